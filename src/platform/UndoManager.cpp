/*
 * Keeps undo and redo as two stacks of groups, with entries gathered into `openGroup_` until
 * something closes it. A registration outside undo and redo opens a group that a zero-delay timer
 * closes on the next event-loop turn, unless an explicit group is still open; in that case the
 * outer `endUndoGrouping()` closes it. `replay()` first moves any open group onto the undo stack,
 * then runs the newest group of one stack. Whatever that run registers becomes one group on the
 * other stack.
 */
#include "platform/UndoManager.h"

#include "platform/Log.h"

#include <QTimer>
#include <algorithm>

namespace {

const char* const kUngroupedRegistrationMessage =
    "UndoManager - registration outside an undo group is dropped";
const char* const kUnbalancedEndMessage = "UndoManager - endUndoGrouping without an open group";

} // namespace

UndoManager::UndoManager() : alive_(std::make_shared<bool>(true)) {}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(const void* target, Action action) {
    if (disabled_ > 0 || !action) {
        return;
    }
    // Replay is checked before grouping and the redo stack is left alone, so entries registered by
    // an undo become the redo group without wiping the redo stack.
    if (undoing_ || redoing_) {
        // Collected by undo() or redo() into the group for the opposite stack.
        openGroup_.push_back({target, std::move(action)});
        return;
    }
    if (groupDepth_ == 0 && !eventGroupOpen_) {
        if (!groupsByEvent_) {
            Log::warning(QString::fromLatin1(kUngroupedRegistrationMessage));
            return;
        }
        // With event grouping on, the first registration of a turn opens the group that
        // `scheduleEventGroupClose()` later closes.
        eventGroupOpen_ = true;
        scheduleEventGroupClose();
    }
    // Any fresh registration invalidates what could be redone.
    redoStack_.clear();
    openGroup_.push_back({target, std::move(action)});
}

void UndoManager::beginUndoGrouping() {
    ++groupDepth_;
}

void UndoManager::endUndoGrouping() {
    if (groupDepth_ == 0) {
        Log::warning(QString::fromLatin1(kUnbalancedEndMessage));
        return;
    }
    --groupDepth_;
    // An explicit group inside the event's group closes with the event; during undo and redo the
    // replay collects everything into one group itself.
    if (groupDepth_ == 0 && !eventGroupOpen_ && !undoing_ && !redoing_) {
        pushOpenGroup(undoStack_);
    }
}

void UndoManager::setGroupsByEvent(bool groupsByEvent) {
    groupsByEvent_ = groupsByEvent;
}

bool UndoManager::canUndo() const {
    // An open group counts as undoable because `undo()` closes it onto the undo stack before
    // popping; during a replay the open group is the one being collected for the other stack.
    return !undoStack_.empty() || (!undoing_ && !redoing_ && !openGroup_.empty());
}

bool UndoManager::canRedo() const {
    return !redoStack_.empty();
}

void UndoManager::undo() {
    replay(undoStack_, redoStack_, undoing_);
}

void UndoManager::redo() {
    replay(redoStack_, undoStack_, redoing_);
}

void UndoManager::replay(std::vector<Group>& from, std::vector<Group>& to, bool& replaying) {
    // Re-entrant undo or redo from inside a running action is ignored.
    if (undoing_ || redoing_) {
        return;
    }
    // Pending entries are closed first, so undo right after a registration in the same turn undoes
    // that registration.
    closeOpenGroups();
    if (from.empty()) {
        return;
    }
    Group group = std::move(from.back());
    from.pop_back();

    replaying = true;
    // Newest entry first: for registrations A then B, B's action runs before A's.
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
        it->action();
    }
    replaying = false;

    // Any grouping begun by the replayed actions is folded into the one collected group.
    groupDepth_ = 0;
    pushOpenGroup(to);
}

void UndoManager::disableUndoRegistration() {
    ++disabled_;
}

void UndoManager::enableUndoRegistration() {
    if (disabled_ > 0) {
        --disabled_;
    }
}

void UndoManager::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    openGroup_.clear();
}

void UndoManager::removeAllActionsWithTarget(const void* target) {
    const auto ofTarget = [target](const Entry& entry) { return entry.target == target; };
    for (std::vector<Group>* stack : {&undoStack_, &redoStack_}) {
        for (Group& group : *stack) {
            std::erase_if(group, ofTarget);
        }
        // Groups left empty by the removal are dropped, so `canUndo()` and `canRedo()` stay
        // truthful.
        std::erase_if(*stack, [](const Group& group) { return group.empty(); });
    }
    std::erase_if(openGroup_, ofTarget);
}

void UndoManager::closeOpenGroups() {
    groupDepth_ = 0;
    eventGroupOpen_ = false;
    pushOpenGroup(undoStack_);
}

void UndoManager::scheduleEventGroupClose() {
    // Only a weak copy is captured: once the manager is destroyed, `alive_` is gone and the lambda
    // does nothing with `this`.
    const std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, [this, alive] {
        // An undo or redo may already have closed the event's group; then there is nothing left to
        // do.
        if (alive.expired() || !eventGroupOpen_) {
            return;
        }
        eventGroupOpen_ = false;
        // An explicit group still open carries the entries on until its end.
        if (groupDepth_ == 0) {
            pushOpenGroup(undoStack_);
        }
    });
}

void UndoManager::pushOpenGroup(std::vector<Group>& stack) {
    if (!openGroup_.empty()) {
        stack.push_back(std::move(openGroup_));
    }
    // Leaves the moved-from vector in a known empty state.
    openGroup_.clear();
}
