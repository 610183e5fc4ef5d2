#pragma once

#include <functional>
#include <memory>
#include <vector>

// Undo and redo of closures. Every registration belongs to a target (any object's address), so the
// actions of one object can be dropped when it goes away. Registrations made in one turn of the
// event loop form one group unless a group is opened explicitly; undo replays the newest group in
// reverse order. Actions registered while undoing form the redo group, and actions registered
// while redoing form a new undo group. A registration outside undo and redo clears the redo stack.
class UndoManager {
public:
    using Action = std::function<void()>;

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    void registerUndo(const void* target, Action action);

    void beginUndoGrouping();
    void endUndoGrouping();
    // Off: registrations open and close no group of their own; callers group explicitly.
    void setGroupsByEvent(bool groupsByEvent);

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    void removeAllActions();
    void removeAllActionsWithTarget(const void* target);

private:
    struct Entry {
        const void* target;
        Action action;
    };
    using Group = std::vector<Entry>;

    void closeOpenGroups();
    void scheduleEventGroupClose();
    // Moves the open group onto `stack` unless it is empty.
    void pushOpenGroup(std::vector<Group>& stack);
    void replay(std::vector<Group>& from, std::vector<Group>& to, bool& replaying);

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    Group openGroup_;
    int groupDepth_ = 0;
    bool eventGroupOpen_ = false;
    bool groupsByEvent_ = true;
    bool undoing_ = false;
    bool redoing_ = false;
    int disabled_ = 0;
    // Guards scheduled closes against a destroyed manager.
    std::shared_ptr<bool> alive_;
};
