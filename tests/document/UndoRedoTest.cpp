/*
 * Tests undo history at three levels: the two snapshot stacks of UndoRedoManager, a small editor
 * model that encodes, restores and rebuilds a real document, and SnapshotReadAhead, which decodes
 * snapshots before they are asked for. The history holds opaque bytes and never needs to
 * understand them; encoding and decoding are done by DocumentManager. A snapshot is recorded
 * before a change, and each undo or redo hands over the current state in exchange for the stored
 * one.
 */
#include "DocumentTestSupport.h"
#include "GoldenProject.h"
#include "animation/AnimationController.h"
#include "document/DocumentManager.h"
#include "document/SnapshotReadAhead.h"
#include "document/TrackRebuild.h"
#include "document/UndoRedoManager.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;

namespace {
// Builds an expected stack, oldest snapshot first.
QList<QByteArray> snapshots(std::initializer_list<const char*> names) {
    QList<QByteArray> out;
    for (const char* n : names)
        out.append(QByteArray(n));
    return out;
}
} // namespace

// With six saves and room for five, S1 falls out at the old end while S6 stays newest.
TEST(UndoRedoManagerTest, KeepsTheFiveNewestSnapshots) {
    UndoRedoManager history;
    for (const char* s : {"S1", "S2", "S3", "S4", "S5", "S6"})
        history.saveState(s);
    EXPECT_EQ(history.undoStack(), snapshots({"S2", "S3", "S4", "S5", "S6"}));
    EXPECT_TRUE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
}

// The "X" passed in must not land on the opposite stack when there is nothing to return, or a redo
// would appear from nowhere.
TEST(UndoRedoManagerTest, UndoWithoutHistoryChangesNothing) {
    UndoRedoManager history;
    QSignalSpy changes(&history, &UndoRedoManager::historyChanged);
    EXPECT_EQ(history.undo("X"), std::nullopt);
    EXPECT_EQ(history.redo("X"), std::nullopt);
    EXPECT_TRUE(history.undoStack().isEmpty());
    EXPECT_TRUE(history.redoStack().isEmpty());
    EXPECT_EQ(changes.count(), 0);
}

TEST(UndoRedoManagerTest, UndoAndRedoSwapTheCurrentSnapshot) {
    UndoRedoManager history;
    QSignalSpy canRedo(&history, &UndoRedoManager::canRedoChanged);
    history.saveState("S1");
    // undo takes the current state and returns the previous one; "X" moves to the redo stack so
    // that redo can bring it back.
    EXPECT_EQ(history.undo("X"), QByteArray("S1"));
    EXPECT_TRUE(history.undoStack().isEmpty());
    EXPECT_EQ(history.redoStack(), snapshots({"X"}));
    EXPECT_FALSE(history.canUndo());
    EXPECT_TRUE(history.canRedo());
    EXPECT_EQ(history.redo("Y"), QByteArray("X"));
    EXPECT_EQ(history.undoStack(), snapshots({"Y"}));
    EXPECT_TRUE(history.redoStack().isEmpty());
    // Once when undo made redo possible, once when redo used it up.
    EXPECT_EQ(canRedo.count(), 2);

    // A new change after an undo ends the redo history.
    history.undo("Z");
    ASSERT_TRUE(history.canRedo());
    history.saveState("S2");
    EXPECT_FALSE(history.canRedo());
    EXPECT_TRUE(history.redoStack().isEmpty());
}

// Clearing an empty history changes no value, yet both signals are still sent.
TEST(UndoRedoManagerTest, ClearingAlwaysAnnounces) {
    UndoRedoManager history;
    QSignalSpy changes(&history, &UndoRedoManager::historyChanged);
    QSignalSpy canUndo(&history, &UndoRedoManager::canUndoChanged);
    history.clearHistory();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(canUndo.count(), 1);
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
}

namespace {

// A minimal editor model: elements and a controller, snapshotted and restored through the
// document manager.
struct Model {
    // Declared before the manager, which receives its address in configure, so it is destroyed
    // later.
    AnimationController controller;
    std::vector<CanvasElement> elements;
    DocumentManager manager;
    UndoRedoManager history;

    // Tests edit the elements directly, so this has to run again before each encoding for the
    // manager to see the present state.
    void configure() {
        manager.configure(elements, &controller, std::nullopt, {}, nullptr, QSizeF(1280, 720));
    }
    // Call this before the edit: the saved bytes are what undo will return to.
    void recordBeforeChange() {
        configure();
        const auto snapshot = manager.encodeProjectState();
        ASSERT_TRUE(snapshot);
        history.saveState(*snapshot);
    }
    void apply(const ProjectData& data) {
        elements = data.elements;
        // Old tracks go first, so that a track absent from the restored state does not linger. The
        // rebuild is given the restored elements because it skips tracks whose element it cannot
        // find.
        controller.clearAllTracks();
        rebuildTracks(controller, data.tracks, data.elements);
        configure();
    }
    // One step as the editor takes it: snapshot the current state, move through the
    // history, decode what comes back.
    std::optional<ProjectData> step(bool undo) {
        // Returns the decoded state without applying it; the caller does that with apply. The
        // result is empty when encoding fails, the history has nothing to give, or the snapshot
        // does not decode. In that last case the history has already moved.
        configure();
        const auto current = manager.encodeProjectState();
        if (!current)
            return std::nullopt;
        const auto snapshot = undo ? history.undo(*current) : history.redo(*current);
        if (!snapshot)
            return std::nullopt;
        return DocumentManager::decodeProjectState(*snapshot);
    }
    std::vector<double> positionKeyframeTimes() const {
        if (elements.empty())
            return {};
        auto track =
            controller.getTrack<QPointF>(json::uuidString(elements[0].id) + QStringLiteral("_position"));
        return track ? track->keyframeTimes() : std::vector<double>{};
    }
};

// The few values that the edits in the walk change, enough to tell neighbouring states apart.
struct State {
    std::size_t elementCount;
    double firstX;
    std::vector<double> keyframeTimes;
};

State stateOf(const Model& m) {
    // With no elements the position reads as -1, a value the walk below does not use.
    return State{m.elements.size(), m.elements.empty() ? -1.0 : m.elements[0].position.x(),
                 m.positionKeyframeTimes()};
}

void expectState(const Model& m, const State& s, int step) {
    const State now = stateOf(m);
    EXPECT_EQ(now.elementCount, s.elementCount) << "step " << step;
    EXPECT_EQ(now.firstX, s.firstX) << "step " << step;
    EXPECT_EQ(now.keyframeTimes, s.keyframeTimes) << "step " << step;
}

} // namespace

TEST(UndoWalkTest, FiveStepsDownAndBackUpThroughRecordedStates) {
    Model m;
    CanvasElement first(CanvasElement::ElementType::rectangle, QPointF(0, 0), QSizeF(10, 10),
                        QStringLiteral("A"));
    m.elements = {first};
    const QString track = json::uuidString(first.id) + QStringLiteral("_position");
    // Gives the first state one keyframe at time 0, so the track already exists when the second
    // change looks it up.
    m.controller.addTrack<QPointF>(track, [](const QPointF&) {})->addKeyframe({0, QPointF(0, 0), {}});

    // Entry 0 is the state before any change, and entry n the state after n changes, six in all.
    std::vector<State> states{stateOf(m)};
    // Five undoable changes: move, add a keyframe, add an element, move, remove an element.
    auto change = [&](const std::function<void()>& edit) {
        // The order matters: the snapshot holds the state before the edit, the recorded entry the
        // one after it.
        m.recordBeforeChange();
        edit();
        states.push_back(stateOf(m));
    };
    change([&] { m.elements[0].position.setX(100); });
    change([&] { m.controller.getTrack<QPointF>(track)->addKeyframe({2, QPointF(50, 50), {}}); });
    change([&] {
        m.elements.push_back(CanvasElement(CanvasElement::ElementType::ellipse, QPointF(5, 5), QSizeF(1, 1),
                                           QStringLiteral("B")));
    });
    change([&] { m.elements[0].position.setX(200); });
    change([&] { m.elements.pop_back(); });
    // Five is also the limit of the history. A sixth change would drop the oldest snapshot, and
    // the walk could no longer reach entry 0.
    ASSERT_EQ(m.history.undoStack().size(), 5);

    // Undo walks back through every recorded state without recording new steps.
    for (int step = 4; step >= 0; --step) {
        // The document stands at entry 5, so the first undo must give entry 4.
        const auto data = m.step(true);
        ASSERT_TRUE(data) << step;
        m.apply(*data);
        expectState(m, states[std::size_t(step)], step);
        // Each undo takes one snapshot from one stack and adds one to the other: 4 and 1, then 3
        // and 2, down to 0 and 5.
        EXPECT_EQ(m.history.undoStack().size() + m.history.redoStack().size(), 5);
    }
    EXPECT_EQ(m.step(true), std::nullopt);
    EXPECT_FALSE(m.history.canUndo());

    // Redo climbs back up to the newest state.
    for (int step = 1; step <= 5; ++step) {
        const auto data = m.step(false);
        ASSERT_TRUE(data) << step;
        m.apply(*data);
        expectState(m, states[std::size_t(step)], step);
    }
    EXPECT_EQ(m.step(false), std::nullopt);
    EXPECT_EQ(m.history.undoStack().size(), 5);
}

TEST(UndoWalkTest, AnUnreadableSnapshotIsDroppedWithoutChangingTheDocument) {
    Model m;
    m.history.saveState("not a snapshot");
    // The text leaves the undo stack but does not decode, so step returns nothing and there is no
    // data to apply.
    EXPECT_EQ(m.step(true), std::nullopt);
    EXPECT_TRUE(m.history.canRedo()); // the history keeps the move
}

// A read ahead is handed out only for the very bytes it was read from, is what reading them
// gives, and is kept for at most the two snapshots it was last told of.
TEST(SnapshotReadAheadTest, HandsOutOnlyTheReadOfTheSameBytesAndKeepsTwo) {
    // Three designs that encode differently: the full one, one with an element fewer, and that one
    // again with a duration of 9, by which the third is recognised at the end.
    ProjectData design = test::goldenProject();
    const QByteArray first = design.encode(ProjectData::Format::compact);
    design.elements.pop_back();
    const QByteArray second = design.encode(ProjectData::Format::compact);
    design.duration = 9.0;
    const QByteArray third = design.encode(ProjectData::Format::compact);
    // Valid JSON, but elements is a number where a list is needed, so decoding fails.
    const QByteArray unreadable("{\"elements\": 3}");

    SnapshotReadAhead reads;
    // Reads finish in the background, so the test waits for them, and only for a limited time.
    const auto finished = [&] { return QTest::qWaitFor([&] { return reads.readsFinished(); }); };
    reads.keepOnly({first, second, third});
    ASSERT_TRUE(finished());
    EXPECT_EQ(reads.take(third), std::nullopt) << "a third read was kept";
    // Equal bytes in another buffer may stand where the read ones stood: never taken for them.
    const QByteArray copyOfFirst(first.constData(), first.size());
    EXPECT_EQ(reads.take(copyOfFirst), std::nullopt);
    const auto read = reads.take(first);
    // Two optionals are nested: the outer tells whether a read was kept for these bytes, the inner
    // whether they decoded.
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->encode(ProjectData::Format::compact), first);
    EXPECT_EQ((*read)->elements, DocumentManager::decodeProjectState(first)->elements);
    EXPECT_EQ(reads.take(first), std::nullopt) << "a read is handed out once";
    // The takes that returned nothing are not counted.
    EXPECT_EQ(reads.reusedReads(), 1);

    // Told of other snapshots, it drops the read of one no longer named.
    reads.keepOnly({third, unreadable});
    ASSERT_TRUE(finished());
    EXPECT_EQ(reads.take(second), std::nullopt);
    const auto notRead = reads.take(unreadable);
    // A failed decode is kept and handed out like any other read: the outer optional is set, the
    // inner one empty.
    ASSERT_TRUE(notRead);
    EXPECT_EQ(*notRead, std::nullopt);
    const auto last = reads.take(third);
    ASSERT_TRUE(last && *last);
    EXPECT_EQ((*last)->duration, 9.0);
    reads.keepOnly({});
    // Counts the reads of first, unreadable and third; dropping everything leaves the count as it
    // was.
    EXPECT_EQ(reads.reusedReads(), 3);
}
