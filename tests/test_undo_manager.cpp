/*
 * Tests UndoManager through real Qt event-loop turns. Actions registered during one turn collect
 * into one group, and the manager closes that group by itself once the turn ends, unless event
 * grouping is off. Each test registers closures against plain addresses used as targets, calls
 * nextTurn so the pending close runs, then replays with undo and redo and checks a log or a value.
 * Replaying an action that registers again fills the opposite stack, which is how Value yields its
 * redo history.
 */
#include "platform/UndoManager.h"

#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Lets the event loop finish its current turn.
void nextTurn() {
    // The zero-delay timer quits a nested loop, giving work queued for the current turn a chance
    // to run first, such as the group close the tests rely on.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// A property whose setter records how to set it back, as the model objects do.
struct Value {
    UndoManager& undo;
    int value = 0;

    void set(int newValue) {
        const int old = value;
        // Captures the value before the change. When undo replays set(old), that call registers
        // again with the then-current value, and that registration becomes the redo action.
        undo.registerUndo(this, [this, old] { set(old); });
        value = newValue;
    }
};

// Records `label` when replayed.
UndoManager::Action note(QStringList& log, const QString& label) {
    // The log is captured by reference and must outlive the manager's history; the label is
    // copied.
    return [&log, label] { log.append(label); };
}

TEST(UndoManagerTest, RegistrationsOfOneTurnFormOneGroupReplayedInReverse) {
    UndoManager undo;
    QStringList log;
    int a = 0;
    int b = 0;
    // Both calls fall in the same turn, so they share one group, and undoing it replays second
    // before first.
    undo.registerUndo(&a, note(log, "first"));
    undo.registerUndo(&b, note(log, "second"));
    nextTurn();
    undo.registerUndo(&a, note(log, "next turn"));
    nextTurn();

    undo.undo();
    EXPECT_EQ(log, QStringList({"next turn"}));
    undo.undo();
    EXPECT_EQ(log, QStringList({"next turn", "second", "first"}));
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManagerTest, UndoClosesTheGroupOfTheCurrentTurnFirst) {
    UndoManager undo;
    Value v{undo};
    v.set(1);
    v.set(2);
    ASSERT_TRUE(undo.canUndo());

    // No turn has ended, so undo first closes the open group holding both sets. It then replays
    // the actions in reverse: 2 goes back to 1, then to 0.
    undo.undo();

    EXPECT_EQ(v.value, 0);
    EXPECT_FALSE(undo.canUndo());
    // The replays registered set(2) and then set(1); redo runs them in reverse, ending at 2.
    undo.redo();
    EXPECT_EQ(v.value, 2);
}

TEST(UndoManagerTest, ActionsRegisteredWhileReplayingBecomeTheOppositeHistory) {
    UndoManager undo;
    Value v{undo};
    // One group per turn, so the history holds three separate changes.
    for (int i = 1; i <= 3; ++i) {
        v.set(i);
        nextTurn();
    }

    undo.undo();
    EXPECT_EQ(v.value, 2);
    undo.undo();
    EXPECT_EQ(v.value, 1);
    undo.redo();
    EXPECT_EQ(v.value, 2);
    EXPECT_TRUE(undo.canRedo()) << "redo must keep the rest of the redo history";
    undo.redo();
    EXPECT_EQ(v.value, 3);
    EXPECT_FALSE(undo.canRedo());

    for (int expected : {2, 1, 0}) {
        undo.undo();
        EXPECT_EQ(v.value, expected);
    }
    EXPECT_FALSE(undo.canUndo());
    // Undo on an empty stack does nothing.
    undo.undo();
    EXPECT_EQ(v.value, 0);
}

TEST(UndoManagerTest, ReplayIsReportedToTheActions) {
    UndoManager undo;
    QStringList seen;
    // Records which replay flag is up, then registers itself again so the replay leaves an entry
    // on the opposite stack.
    std::function<void()> flip = [&] {
        seen.append(undo.isUndoing() ? "undoing" : undo.isRedoing() ? "redoing" : "plain");
        undo.registerUndo(&seen, flip);
    };
    undo.registerUndo(&seen, flip);

    undo.undo();
    undo.redo();

    EXPECT_EQ(seen, QStringList({"undoing", "redoing"}));
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_FALSE(undo.isRedoing());
}

TEST(UndoManagerTest, NewRegistrationClearsRedoButDisabledOneDoesNot) {
    UndoManager undo;
    Value v{undo};
    v.set(1);
    nextTurn();
    undo.undo();
    ASSERT_TRUE(undo.canRedo());

    // While registration is disabled, set(7) changes the value but records nothing and leaves redo
    // alone.
    undo.disableUndoRegistration();
    v.set(7);
    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.canRedo());

    // An enabled registration empties the redo stack; its action restores 7, the value that set(5)
    // replaced.
    v.set(5);
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(v.value, 7);
}

TEST(UndoManagerTest, ExplicitGroupsNestAndOnlyTheOutermostCloses) {
    QStringList log;
    int target = 0;
    const auto reg = [&](UndoManager& undo, const char* label) {
        undo.registerUndo(&target, note(log, label));
    };
    const struct {
        const char* label;
        bool groupsByEvent;
        std::function<void(UndoManager&)> build;
        QStringList expectedFirstUndo;
    } cases[] = {
        {"explicit groups across turns",
         false,
         [&](UndoManager& undo) {
             // With event grouping off, only explicit groups collect actions. The inner end leaves
             // the outer group open even across a turn, so a, b and c form one group.
             undo.beginUndoGrouping();
             reg(undo, "a");
             undo.beginUndoGrouping();
             reg(undo, "b");
             undo.endUndoGrouping();
             nextTurn();
             reg(undo, "c");
             undo.endUndoGrouping();
         },
         {"c", "b", "a"}},
        {"explicit group inside the event's group",
         true,
         [&](UndoManager& undo) {
             // The event's group is already open, so the explicit group nests inside it and
             // everything closes together at the turn.
             reg(undo, "a");
             undo.beginUndoGrouping();
             reg(undo, "b");
             undo.endUndoGrouping();
             reg(undo, "c");
             nextTurn();
         },
         {"c", "b", "a"}},
        {"explicit group before the event's group",
         true,
         [&](UndoManager& undo) {
             // This explicit group opens and closes before any event group exists, so it stands
             // alone, and b is undone by itself.
             undo.beginUndoGrouping();
             reg(undo, "a");
             undo.endUndoGrouping();
             reg(undo, "b");
             nextTurn();
         },
         {"b"}},
    };
    for (const auto& c : cases) {
        UndoManager undo;
        undo.setGroupsByEvent(c.groupsByEvent);
        log.clear();
        c.build(undo);

        undo.undo();
        EXPECT_EQ(log, c.expectedFirstUndo) << c.label;
    }
}

TEST(UndoManagerTest, GroupsAreNeverEmptyAndUngroupedRegistrationsAreDropped) {
    UndoManager undo;
    undo.setGroupsByEvent(false);
    // An explicit group with no actions adds nothing to the history.
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    EXPECT_FALSE(undo.canUndo());

    int target = 0;
    bool ran = false;
    // With event grouping off and no group open, this action is discarded rather than kept for
    // later.
    undo.registerUndo(&target, [&ran] { ran = true; });
    nextTurn();
    EXPECT_FALSE(undo.canUndo());
    undo.undo();
    EXPECT_FALSE(ran);
}

TEST(UndoManagerTest, DisablingRegistrationNests) {
    UndoManager undo;
    Value v{undo};
    // Disables are counted, so one enable after two leaves registration off.
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    v.set(1);
    EXPECT_FALSE(undo.canUndo());

    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    v.set(2);
    undo.undo();
    EXPECT_EQ(v.value, 1);
}

TEST(UndoManagerTest, RemovingATargetClearsItFromEveryStackAndTheOpenGroup) {
    UndoManager undo;
    QStringList log;
    int x = 0;
    int y = 0;
    // Builds three turns: {x1}, {x2, y2}, {y3}. When replayed, y3 registers redo actions for both
    // targets.
    undo.registerUndo(&x, note(log, "x1"));
    nextTurn();
    undo.registerUndo(&x, note(log, "x2"));
    undo.registerUndo(&y, note(log, "y2"));
    nextTurn();
    undo.registerUndo(&y, [&] {
        log.append("y3");
        undo.registerUndo(&x, note(log, "redo x"));
        undo.registerUndo(&y, note(log, "redo y"));
    });
    nextTurn();
    undo.undo();
    ASSERT_EQ(log, QStringList({"y3"}));

    // Purging x strips redo x from the redo group and x2 from the second group, and empties the
    // first group, which must then be dropped.
    undo.removeAllActionsWithTarget(&x);
    log.clear();
    undo.redo();
    EXPECT_EQ(log, QStringList({"redo y"}));
    undo.undo();
    EXPECT_EQ(log, QStringList({"redo y", "y2"}));
    EXPECT_FALSE(undo.canUndo()) << "a group left empty must be dropped";

    log.clear();
    // Both actions land in the still-open group, so the purge must reach into it before undo
    // closes it.
    undo.registerUndo(&x, note(log, "x4"));
    undo.registerUndo(&y, note(log, "y4"));
    undo.removeAllActionsWithTarget(&x);
    undo.undo();
    EXPECT_EQ(log, QStringList({"y4"}));
}

TEST(UndoManagerTest, RemoveAllActionsClearsBothStacksAndTheOpenGroup) {
    UndoManager undo;
    Value v{undo};
    for (int i = 1; i <= 3; ++i) {
        v.set(i);
        nextTurn();
    }
    undo.undo();
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());

    // Leaves an open group whose close is still pending; clearing must empty it so the later close
    // adds nothing.
    v.set(4);
    undo.removeAllActions();
    nextTurn();
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManagerTest, DestroyedManagerIgnoresItsPendingGroupClose) {
    auto undo = std::make_unique<UndoManager>();
    int target = 0;
    undo->registerUndo(&target, [] {});
    undo.reset();
    // The scheduled close fires after the manager is gone; the test passes by not crashing.
    nextTurn();
    SUCCEED();
}

} // namespace
