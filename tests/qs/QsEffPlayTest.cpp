// Effect instances, their step, definition and sequence runs, over files from the writer.
#include <map>
#include <vector>

#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/effect/EffectHooks.h"
#include "kivo/application/title/ChrMake.h"
#include "qs/QsEffControl.h"
#include "qs/QsEffSound.h"
#include "qs/QsTestSupport.h"

using namespace qs_test;

namespace {

class QsEffPlayTest : public QsTest {
protected:
    void SetUp() override {
        QsTest::SetUp();
        QsEffSoundInit();
    }

    // A list effect of definition `entry` of `text`, loaded as the common file.
    QsEffInstance* StartList(const std::string& text, u32 entry, u32 targetCount = 0, i32 repeatInterval = 0) {
        g_qsLibrary.commonFile = LoadText(text);
        handle = QsEffAllocHandle(entry);
        QsEffStartParams p{};
        Kivo::Application::InitEffectStartParams(p, handle, 1);
        p.targets = targets;
        p.targetSize = 32;
        p.targetCount = targetCount;
        p.repeatInterval = repeatInterval;
        EXPECT_EQ(QsEffStartList(p, -1), handle);
        return QsEffFindInstance(handle);
    }
    static void Update(int n = 1) {
        for (int i = 0; i < n; ++i)
            QsEffUpdateGroup(2, 0x1F);
    }
    static QsEffDefRun* Run(const QsEffInstance* i) { return i->defRuns[0]; }
    // The sequence runs of the first definition run by sequence slot number.
    static std::vector<const QsEffSeqRun*> RunsOf(const QsEffInstance* i, u8 sequenceSlot) {
        std::vector<const QsEffSeqRun*> out;
        if (i->defRuns[0] == nullptr) return out;
        for (const QsEffSeqRun* s : i->defRuns[0]->runs)
            if (s != nullptr && s->sequence == i->defRuns[0]->def->sequences[sequenceSlot]) out.push_back(s);
        return out;
    }

    QsEffHandle handle = 0;
    u8 targets[32 * 8] = {};
};

// Definition 1 plays sequence 1, whose spawner cue keeps it for `end` frames.
std::string Short(int end, const std::string& defFields = "") {
    return "def 1 start.1=1 " + defFields + "\nsequence 1 1 cues=2\ncue 1 1 1 1 start=0 end=" + std::to_string(end) +
           "\n";
}

TEST_F(QsEffPlayTest, ANewListInstanceIsSetUpForItsFirstUpdate) {
    QsEffInstance* i = StartList(Short(3), 1);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->group, 2);
    EXPECT_EQ(i->phase, QsPhaseStarting);
    EXPECT_EQ(i->entry, 1);
    EXPECT_EQ(i->targetIndex, -1);
    for (u8 t : i->drawParams.tint)
        EXPECT_EQ(t, 128);
    for (f32 s : i->drawParams.scale)
        EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(i->position.w, 1.0f);
    EXPECT_EQ(i->spawnerList.first, nullptr);
    for (const QsEffRegistration& e : i->spawnerList.entries)
        EXPECT_EQ(e.id, -1);
    EXPECT_NE(i->stateFlags & QsStateStarted, 0);
    EXPECT_NE(i->flags & QsInstOneShot, 0);
    EXPECT_EQ(QsEffGetListState(handle), 3);
    EXPECT_EQ(QsEffStartList({0, nullptr, 0, 0, 0, {}, {}, handle, 0}, -1), 0u) << "one instance per node";
    Update();
    EXPECT_EQ(i->phase, QsPhaseRunning);
    EXPECT_NE(Run(i), nullptr);
}

TEST_F(QsEffPlayTest, FrameSkipTwoAdvancesOnEveryThirdUpdate) {
    QsEffInstance* i = StartList(Short(100), 1);
    Update(); // the definition starts
    i->frameSkip = 2;
    std::vector<f32> times;
    for (int k = 0; k < 9; ++k) {
        Update();
        times.push_back(i->playedTime);
    }
    EXPECT_EQ(times, (std::vector<f32>{0, 0, 1, 1, 1, 2, 2, 2, 3}));
}

TEST_F(QsEffPlayTest, OneShotEndsLoopReplaysAndHoldStays) {
    {
        SCOPED_TRACE("one-shot");
        QsEffInstance* i = StartList(Short(3), 1);
        (void)i;
        Update(8);
        EXPECT_EQ(QsEffGetListState(handle), 0) << "ended and released";
        EXPECT_EQ(g_qsLibrary.groupLists[2], nullptr);
    }
    {
        SCOPED_TRACE("loop");
        QsEffInstance* i = StartList(Short(3), 1);
        i->flags = static_cast<u8>(i->flags & ~QsInstOneShot);
        i->targetHitMask = 5;
        std::vector<int> phases;
        for (int k = 0; k < 6; ++k) {
            Update();
            phases.push_back(i->phase);
        }
        EXPECT_EQ(phases, (std::vector<int>{1, 1, 1, 1, 2, 1}));
        EXPECT_EQ(i->targetHitMask, 0u);
        QsEffRelease(handle);
    }
    {
        SCOPED_TRACE("hold at end");
        QsEffInstance* i = StartList(Short(3), 1);
        i->flags |= QsInstHoldAtEnd;
        Update(8);
        EXPECT_EQ(i->phase, QsPhaseStopped);
        EXPECT_EQ(QsEffGetListState(handle), 4);
        QsEffRelease(handle);
        EXPECT_EQ(g_qsLibrary.groupLists[2], nullptr);
    }
}

TEST_F(QsEffPlayTest, KillFromAnyPhaseEndsInPhase100) {
    for (u8 phase : {0, 1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(int(phase));
        QsEffInstance* i = StartList(Short(50), 1);
        Update(2);
        i->phase = phase;
        EXPECT_TRUE(QsEffKill(handle));
        EXPECT_EQ(i->phase, QsPhaseDead);
        EXPECT_EQ(Run(i), nullptr);
        Update(3);
        EXPECT_EQ(i->phase, QsPhaseDead);
        EXPECT_EQ(QsEffGetListState(handle), 4);
        QsEffRelease(handle);
    }
    EXPECT_FALSE(QsEffKill(handle)) << "a released handle";
    EXPECT_FALSE(QsEffRestart(0));
}

TEST_F(QsEffPlayTest, RestartAndRestartWithPlayTheEntryAgain) {
    QsEffInstance* i = StartList(Short(50), 1);
    Update(5);
    const QsVec4 origin{1, 2, 3, 1};
    EXPECT_TRUE(QsEffRestartWith(handle, 7, targets, 32, 2, origin, origin, 1));
    EXPECT_EQ(i->phase, QsPhaseStarting);
    EXPECT_EQ(i->targetCount, 2);
    EXPECT_EQ(i->origin.y, 2.0f);
    Update();
    EXPECT_EQ(i->playedTime, 0.0f);
    ASSERT_FALSE(RunsOf(i, 1).empty());
    EXPECT_EQ(RunsOf(i, 1)[0]->repeatIndex, 1) << "the new target index";
}

// A restart, a restart with new targets and a kill free the instance's runs: the current
// pointers the last update left on them do not come back, and the effect plays its entry again.
TEST_F(QsEffPlayTest, RestartsAndKillsLeaveNoCurrentRunInTheRunsTheyFree) {
    struct Case {
        const char* name;
        bool (*act)(QsEffHandle, u8*);
        u8 phase;
    } cases[] = {
        {"restart", [](QsEffHandle h, u8*) { return QsEffRestart(h); }, QsPhaseStarting},
        {"restart with", [](QsEffHandle h, u8* t) { return QsEffRestartWith(h, 7, t, 32, 1, {}, {}, 0); },
         QsPhaseStarting},
        {"kill", [](QsEffHandle h, u8*) { return QsEffKill(h); }, QsPhaseDead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QsEffInstance* i = StartList(Short(50), 1);
        Update(2);
        ASSERT_NE(g_qsCurrentSeqRun, nullptr) << "the update leaves its last run current";
        ASSERT_TRUE(c.act(handle, targets));
        EXPECT_EQ(i->phase, c.phase);
        EXPECT_EQ(g_qsCurrentDefRun, nullptr);
        EXPECT_EQ(g_qsCurrentSeqRun, nullptr);
        if (c.phase == QsPhaseStarting) {
            Update();
            EXPECT_NE(Run(i), nullptr) << "it plays again";
        }
        QsEffRelease(handle);
        Update();
    }
}

TEST_F(QsEffPlayTest, FadesCountDownAndEndAtOnceWhenTheyCannotCount) {
    struct Case {
        i16 frames, left;
        f32 dt;
        std::vector<f32> factors; // after each step while the fade runs
        int endsAt;               // the step in which the fade bit clears
    };
    const Case cases[] = {
        {10, 10, 1.0f, {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f}, 10},
        {0, 0, 1.0f, {}, 1},  // no frames: no division
        {0, 5, 1.0f, {}, 1},  // a fade of 0 frames with frames left
        {10, 3, 5.0f, {}, 1}, // a step past what is left does not wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << "/" << c.left << " by " << c.dt);
        QsEffInstance* i = StartList(Short(100), 1);
        Update();
        i->flags |= QsInstFadeOthers;
        i->fadeFrames = c.frames;
        i->fadeLeft = c.left;
        i->fadeFactor = 1.0f;
        int step = 0;
        std::vector<f32> factors;
        while ((i->flags & QsInstFadeOthers) != 0 && step < 20) {
            QsEffMakeCurrent(i);
            (void)QsEffStepInstance(c.dt);
            ++step;
            if ((i->flags & QsInstFadeOthers) != 0) factors.push_back(i->fadeFactor);
        }
        EXPECT_EQ(step, c.endsAt);
        ASSERT_EQ(factors.size(), c.factors.size());
        for (size_t k = 0; k < factors.size(); ++k)
            EXPECT_NEAR(factors[k], c.factors[k], 1e-6f);
        EXPECT_TRUE(RunsOf(i, 1).empty()) << "the faded runs stop with the fade";
        QsEffRelease(handle);
    }
}

TEST_F(QsEffPlayTest, DefinitionStartTakesTheLayerAndTheIntervalRules) {
    struct Case {
        std::string fields;
        i32 interval;
    };
    const Case cases[] = {
        {"loopstart=12 frame.2=4", 8},
        {"loopstart=3 frame.2=4", 0},
        {"interval=1 intervalend=20 loopstart=5", 15},
        {"interval=1 intervalend=2 loopstart=5", 0}, // the end before the loop start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        QsEffInstance* i = StartList(Short(10, c.fields + " layer=0x35"), 1);
        Update();
        ASSERT_NE(Run(i), nullptr);
        EXPECT_EQ(Run(i)->interval, c.interval);
        EXPECT_EQ((i->stateFlags & QsStateLayerMask) >> QsStateLayerShift, 5);
        QsEffRelease(handle);
    }
    // Restart with a missing index: 1 falls back to the first definition, others start nothing.
    QsEffInstance* i = StartList("def 4 start.1=1\nsequence 4 1 cues=2\ncue 4 1 1 1 end=10\n", 1);
    Update();
    ASSERT_NE(Run(i), nullptr);
    EXPECT_EQ(Run(i)->def->index, 4);
    QsEffMakeCurrent(i);
    QsEffRestartDef(2);
    EXPECT_EQ(Run(i), nullptr);
}

TEST_F(QsEffPlayTest, StartSequencesAtFramesZeroAndTen) {
    QsEffInstance* i = StartList("def 1 start.1=1 start.2=2 frame.2=10\n"
                                 "sequence 1 1 cues=2\ncue 1 1 1 1 end=30\n"
                                 "sequence 1 2 cues=2\ncue 1 2 1 1 end=30\n",
                                 1);
    Update();
    EXPECT_EQ(RunsOf(i, 1).size(), 1u);
    EXPECT_TRUE(RunsOf(i, 2).empty());
    for (int frame = 1; frame <= 10; ++frame) {
        Update();
        EXPECT_EQ(RunsOf(i, 2).size(), frame >= 10 ? 1u : 0u) << frame;
    }
    EXPECT_EQ(i->runCounter, Run(i)->runCounter - 1) << "the second start sequence sets the run counter";
}

// Runs of the loop sequence (slot 3) as they first appear: {update, repeat index}.
std::vector<std::pair<int, int>> LoopStarts(QsEffPlayTest* t, QsEffInstance* i, int updates,
                                            std::vector<int>* endAt = nullptr) {
    std::vector<std::pair<int, int>> out;
    std::map<int, bool> seen;
    // The handle is kept: an ended instance's memory is freed.
    const QsEffHandle handle = i->handle;
    for (int u = 1; u <= updates && QsEffFindInstance(handle) == i; ++u) {
        QsEffUpdateGroup(2, 0x1F);
        if (QsEffFindInstance(handle) != i) break;
        if (i->defRuns[0] == nullptr) continue;
        for (const QsEffSeqRun* s : i->defRuns[0]->runs) {
            if (s == nullptr || seen[s->runNumber]) continue;
            seen[s->runNumber] = true;
            if (s->sequence == i->defRuns[0]->def->sequences[3]) out.push_back({u, s->repeatIndex});
            if (s->sequence == i->defRuns[0]->def->sequences[4] && endAt != nullptr) endAt->push_back(u);
        }
    }
    (void)t;
    return out;
}

const char* LoopDef = "sequence 1 3 cues=2\ncue 1 3 1 1 end=2\nsequence 1 4 cues=2\ncue 1 4 1 1 end=2\n";

TEST_F(QsEffPlayTest, TheLoopRunsOverTheTargetsAtItsInterval) {
    {
        SCOPED_TRACE("stop after the last target");
        QsEffInstance* i = StartList(std::string("def 1 loop=3 repeat=1 stoplast=1 end=4\n") + LoopDef, 1, 3, 5);
        std::vector<int> endAt;
        const auto starts = LoopStarts(this, i, 40, &endAt);
        EXPECT_EQ(starts, (std::vector<std::pair<int, int>>{{1, 0}, {6, 1}, {11, 2}}));
        ASSERT_EQ(endAt.size(), 1u) << "the end sequence follows the loop";
        EXPECT_GT(endAt[0], 11);
        EXPECT_EQ(QsEffGetListState(handle), 0) << "and then the effect ends";
    }
    {
        SCOPED_TRACE("wrapping round the targets");
        QsEffInstance* i = StartList(std::string("def 1 loop=3 repeat=1 end=4\n") + LoopDef, 1, 3, 5);
        const auto starts = LoopStarts(this, i, 27);
        EXPECT_EQ(starts, (std::vector<std::pair<int, int>>{{1, 0}, {6, 1}, {11, 2}, {16, 3}, {21, 0}, {26, 1}}));
        QsEffRelease(handle);
    }
}

TEST_F(QsEffPlayTest, EntryFifteenPlaysAtTheStartOnlyWithoutTargets) {
    const std::string text = "def 1 startentry=1 entry.15=5 start.1=1\nsequence 1 1 cues=2\ncue 1 1 1 1 end=20\n"
                             "sequence 1 5 cues=2\ncue 1 5 1 1 end=20\n";
    for (u32 targetCount : {0u, 2u}) {
        SCOPED_TRACE(targetCount);
        QsEffInstance* i = StartList(text, 1, targetCount);
        Update();
        const auto runs = RunsOf(i, 5);
        ASSERT_EQ(runs.size(), targetCount == 0 ? 1u : 0u);
        if (!runs.empty()) {
            EXPECT_EQ(runs[0]->tag, 15);
        }
        EXPECT_EQ(QsEffHasRunTag(handle, 15), targetCount == 0);
        QsEffRelease(handle);
    }
}

TEST_F(QsEffPlayTest, ASeventeenthRunIsNotCreatedWhileTheRunCounterAdvances) {
    QsEffInstance* i = StartList(Short(10) + "sequence 1 2 cues=2\ncue 1 2 1 1 endless=1\n", 1);
    Update();
    QsEffDefRun* run = Run(i);
    ASSERT_NE(run, nullptr);
    const i8 before = run->runCounter;
    QsEffSequence* endless = run->def->sequences[2];
    for (int k = 0; k < 16; ++k)
        QsEffSeqRunCreate(run, endless, 0);
    int used = 0;
    for (const QsEffSeqRun* s : run->runs)
        used += s != nullptr;
    EXPECT_EQ(used, 16);
    EXPECT_EQ(run->runCounter, before + 16);
    std::map<int, int> numbers;
    for (const QsEffSeqRun* s : run->runs)
        ++numbers[s->runNumber];
    EXPECT_EQ(numbers.size(), 16u) << "run numbers stay unique";
}

TEST_F(QsEffPlayTest, StopOperationsFreeTheRunsTheyName) {
    QsEffInstance* i = StartList("def 1\nsequence 1 2 cues=2\ncue 1 2 1 1 endless=1\n", 1);
    Update();
    QsEffMakeCurrent(i);
    QsEffStartDef(1);
    QsEffDefRun* run = Run(i);
    ASSERT_NE(run, nullptr);
    QsEffSequence* seq = run->def->sequences[2];
    auto fill = [&] {
        QsEffDefRunRelease(run);
        run->runCounter = 1;
        for (u8 tag : {0, 3, 3, 0})
            QsEffSeqRunCreateTagged(run, seq, tag, 0);
    };
    auto numbers = [&] {
        std::vector<int> out;
        for (const QsEffSeqRun* s : run->runs)
            if (s != nullptr) out.push_back(s->runNumber);
        return out;
    };
    fill();
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4}));
    QsEffStopTagged(run, 3);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 4}));
    fill();
    QsEffStopRunOf(run, 2, nullptr);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 3, 4}));
    QsEffStopRunOf(run, 3, seq);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 3, 4})) << "runs of the spared sequence stay";
    fill();
    QsEffStopOtherNumbers(run, 2, nullptr);
    EXPECT_EQ(numbers(), (std::vector<int>{2}));
    fill();
    QsEffStopOthers(run, run->runs[1], nullptr);
    EXPECT_EQ(numbers(), (std::vector<int>{2}));
    fill();
    QsEffStopOrFade(run, 8);
    EXPECT_EQ(numbers().size(), 4u) << "a fade of more than one frame";
    EXPECT_NE(i->flags & QsInstFadeOthers, 0);
    EXPECT_EQ(i->markedRun, -1);
    QsEffStopOrFade(run, 1);
    EXPECT_TRUE(numbers().empty());
}

// Control by handle ---------------------------------------------------------------------------

// Definition 1 spawns two children of definition 2 at frame 0 and plays sound 7 for itself.
const char* Family = "def 1 start.1=1\nsequence 1 1 cues=2\ncue 1 1 1 2 end=40\n"
                     "command 13 0 v1=2 v3=1\ncommand 13 0 v1=2 v3=1\ncommand 29 0 v1=7 v2=100\n"
                     "def 2 entry.1=3\nsequence 2 3 cues=2\ncue 2 3 1 2 end=40\ncommand 29 0 v1=8 v2=50 extra=1\n";

TEST_F(QsEffPlayTest, ChildrenFollowTheParentsPositionActivityAndUserData) {
    g_qsLibrary.hooks.spawnChild = Kivo::Application::Effect::EffectHookSpawnChild;
    QsEffInstance* parent = StartList(Family, 1);
    Update();
    std::vector<QsEffInstance*> children;
    QsEffForEachChild(parent, [&](QsEffInstance* c) { children.push_back(c); });
    ASSERT_EQ(children.size(), 2u);
    for (QsEffInstance* c : children) {
        EXPECT_EQ(c->childMode, 2);
        EXPECT_TRUE(QsEffHasRunTag(c->handle, 1)) << "the child plays its entry";
    }
    Kivo::Application::EffectSetPosition(handle, 4.0f, 5.0f, 6.0f);
    for (QsEffInstance* c : children) {
        EXPECT_EQ(c->position.x, 4.0f);
        EXPECT_EQ(c->position.z, 6.0f);
        EXPECT_EQ(c->position.w, 1.0f);
    }
    QsEffSetActive(handle, false);
    for (QsEffInstance* c : children)
        EXPECT_NE(c->stateFlags & QsStateDisabled, 0);
    QsEffSetActive(handle, true);
    EXPECT_EQ(parent->stateFlags & QsStateDisabled, 0);
    int marker = 0;
    QsEffSetUserData(handle, &marker);
    for (QsEffInstance* c : children)
        EXPECT_EQ(c->userData, &marker);
    const QsEffHandle first = children[0]->handle;
    QsEffRelease(handle);
    EXPECT_EQ(QsEffFindListNode(first), nullptr) << "children go with their run";
}

TEST_F(QsEffPlayTest, PlayEntryTakesEntriesOneToFifteenOnly) {
    QsEffInstance* i = StartList("def 1 entry.1=2 entry.15=2\nsequence 1 2 cues=2\ncue 1 2 1 1 end=10\n", 1);
    for (i32 entry : {0, 16, -1}) {
        EXPECT_FALSE(Kivo::Application::EffectPlayEntry(handle, entry)) << entry;
        EXPECT_EQ(i->phase, QsPhaseStarting) << "untouched";
        EXPECT_EQ(Run(i), nullptr);
    }
    EXPECT_FALSE(Kivo::Application::EffectPlayEntry(handle, 3)) << "an entry without a sequence";
    EXPECT_EQ(i->phase, QsPhaseRunning) << "the definition started for it";
    EXPECT_TRUE(Kivo::Application::EffectGetParam(handle, 1));
    EXPECT_TRUE(QsEffHasRunTag(handle, 1));
    EXPECT_TRUE(Kivo::Application::EffectPlayEntry(handle, 15));
    EXPECT_TRUE(QsEffIsBusy(i));
    EXPECT_FALSE(Kivo::Application::EffectPlayEntry(0x20fff123, 1)) << "a stale handle";
}

TEST_F(QsEffPlayTest, HoldAtEndSetBeforeTheStartKeepsTheLastFrame) {
    g_qsLibrary.commonFile = LoadText(Short(3));
    handle = QsEffAllocHandle(1);
    QsEffSetHoldAtEnd(handle, false);
    QsEffStartParams p;
    Kivo::Application::InitEffectStartParams(p, handle, 1);
    EXPECT_EQ(Kivo::Application::EffectStart(&p), handle);
    QsEffInstance* i = QsEffFindInstance(handle);
    Update(8);
    EXPECT_EQ(i->phase, QsPhaseStopped);
    EXPECT_EQ(QsEffFindInstance(handle), i) << "kept, not released";
    QsEffSetVisible(handle, true);
    EXPECT_EQ(i->flags & QsInstHoldAtEnd, 0);
}

TEST_F(QsEffPlayTest, UpdateClassesGroupHoldAndTheUserDataFilterDecideWhoAdvances) {
    QsEffInstance* i = StartList(Short(50), 1);
    Update();
    i->updateClass = 3;
    QsEffUpdateGroup(2, 0x12);
    EXPECT_EQ(i->playedTime, 0.0f) << "class 3 is not in the mask";
    QsEffUpdateGroup(2, 0x08);
    EXPECT_EQ(i->playedTime, 1.0f);
    g_qsLibrary.groupRunMask = 15 & ~2;
    Update(3);
    EXPECT_EQ(i->playedTime, 1.0f) << "a held group keeps its running instances";
    g_qsLibrary.groupRunMask = 15;
    int other = 0, mine = 0;
    i->userData = &mine;
    g_qsLibrary.userDataFilter = &other;
    Update();
    EXPECT_EQ(i->playedTime, 1.0f);
    g_qsLibrary.userDataFilter = &mine;
    Update();
    EXPECT_EQ(i->playedTime, 2.0f);
    g_qsLibrary.userDataFilter = nullptr;
}

} // namespace

namespace {

// What the game hooks heard.
std::vector<std::string> g_heard;

class QsEffCommandTest : public QsEffPlayTest {
protected:
    void SetUp() override {
        QsEffPlayTest::SetUp();
        g_heard.clear();
        QsEffHooks& h = g_qsLibrary.hooks;
        h.event = [](i32 code, u32 a, u32 b) -> u32 {
            g_heard.push_back("event " + std::to_string(code) + " " + std::to_string(a) + " " + std::to_string(b));
            return code == 36 ? 9 : 0;
        };
        h.targetHit = [](u32, i32 index) { g_heard.push_back("hit " + std::to_string(index)); };
        h.darken = [](i32 frames) { g_heard.push_back("darken " + std::to_string(frames)); };
        h.brighten = [](i32 frames) { g_heard.push_back("brighten " + std::to_string(frames)); };
        h.targetFlag = [](i32 index) { g_heard.push_back("flag " + std::to_string(index)); };
        h.unitsShown = [](i32) { g_heard.push_back("shown"); };
        h.unitsHidden = [](i32) { g_heard.push_back("hidden"); };
    }
};

TEST_F(QsEffCommandTest, CommandsRunAtTheirFrameInStoredOrderAndNeverLate) {
    QsEffInstance* i = StartList("def 1 start.1=1\nsequence 1 1 cues=2\ncue 1 1 1 2 end=10\n"
                                 "command 25 0 v1=4\ncommand 26 2 v1=5\ncommand 24 2 v1=1\n"
                                 "command 99 3\ncommand 24 3 v1=2\n",
                                 1);
    Update(); // frame 0
    EXPECT_EQ(g_heard, std::vector<std::string>{"darken 4"});
    Update(); // frame 1: nothing
    Update(); // frame 2
    Update(); // frame 3: an unknown type is skipped
    EXPECT_EQ(g_heard, (std::vector<std::string>{"darken 4", "brighten 5", "shown", "hidden"}));
    // Restarting at a later time does not run the earlier frames' commands late.
    QsEffMakeCurrent(i);
    g_heard.clear();
    i->defRuns[0]->runs[0]->time = 5.0f;
    Update(2);
    EXPECT_TRUE(g_heard.empty());
}

TEST_F(QsEffCommandTest, LastOnlyCommandsRunForTheLastTargetAndTargetCommandsCheckTheIndex) {
    StartList("def 1 loop=3 repeat=1\nsequence 1 3 cues=2\ncue 1 3 1 2 end=2\n"
              "command 1 0\ncommand 24 0 last=1\n",
              1, 4, 1);
    Update(5); // the loop's indices 0 to 4
    EXPECT_EQ(g_heard, (std::vector<std::string>{"hit 0", "hit 1", "hit 2", "hit 3", "flag 3"}))
        << "index 4 is past the targets and hits nothing";
}

TEST_F(QsEffCommandTest, AListEndingCommandStopsTheCueAndEventsCarryTheirValues) {
    QsEffInstance* i = StartList("def 1 start.1=1\nsequence 1 1 cues=2\ncue 1 1 1 2 end=10\n"
                                 "command 33 0 v1=7 v2=8\ncommand 36 1\ncommand 35 2\ncommand 34 2\n"
                                 "command 15 3\ncommand 29 3 v1=5\n",
                                 1);
    Update(4);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"event 33 7 8", "event 36 0 0", "event 35 9 0", "event 34 0 0"}));
    EXPECT_EQ(i->eventFlags, 0u);
    EXPECT_EQ(g_qsSounds.activeCount, 0) << "the sound after command 15 did not run";
    // An instance that ends with event 33 active tells the game.
    g_heard.clear();
    i->eventFlags = 1 | 2 | (4u << 3);
    QsEffRelease(handle);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"event 35 4 0", "event 34 0 0"}));
}

TEST_F(QsEffCommandTest, StopAndFadeCommandsEndTheirRuns) {
    struct Case {
        const char* command;
        bool fades;
        u8 fadeBit;
    } cases[] = {{"command 11 1 v1=1", false, 0},
                 {"command 11 1 v1=4", true, QsInstFadeMarked},
                 {"command 5 1", false, 0},
                 {"command 3 1", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        QsEffInstance* i = StartList(std::string("def 1 start.1=1\nsequence 1 1 cues=2\ncue 1 1 1 2 end=20\n") +
                                         c.command + "\ncommand 26 1 v1=3\n",
                                     1);
        g_heard.clear();
        Update(2);
        if (c.fades) {
            EXPECT_EQ(i->flags & c.fadeBit, c.fadeBit);
            EXPECT_EQ(i->fadeLeft, 4);
            EXPECT_EQ(g_heard.size(), 1u) << "the run goes on while it fades";
            Update(4);
        } else {
            EXPECT_TRUE(g_heard.empty()) << "the run was gone before the next command";
        }
        EXPECT_TRUE(RunsOf(i, 1).empty());
        QsEffRelease(handle);
    }
}

TEST_F(QsEffCommandTest, TheCallbackCommandCallsTheEffectsCallbackWithItsUserData) {
    static std::vector<std::pair<i32, void*>> calls;
    calls.clear();
    g_qsLibrary.commonFile = LoadText("def 1 start.1=1\nsequence 1 1 cues=2\ncue 1 1 1 2 end=5\ncommand 28 0 v1=42\n");
    handle = QsEffAllocHandle(1);
    int data = 0;
    QsEffSetUserData(handle, &data);
    QsEffSetCallback(handle, [](QsEffHandle, i32 value, void* user) { calls.push_back({value, user}); });
    QsEffStartParams p;
    Kivo::Application::InitEffectStartParams(p, handle, 1);
    ASSERT_EQ(QsEffStartList(p, -1), handle);
    EXPECT_EQ(QsEffFindInstance(handle)->userData, &data) << "set before the start";
    Update();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 42);
    EXPECT_EQ(calls[0].second, &data);
}

} // namespace

namespace {

TEST_F(QsEffPlayTest, CharacterCreationsHandleCallsOnAListEffect) {
    QsEffInstance* i = StartList("def 1 entry.1=2 entry.2=2\nsequence 1 2 cues=2\ncue 1 2 1 1 end=10\n", 1);
    EXPECT_EQ(Kivo::Application::EffectLoadedState(handle), 3) << "started";
    EXPECT_EQ(Kivo::Application::EffectLoadedState(0x70000000u), -1) << "a handle of neither kind";
    EXPECT_FALSE(Kivo::Application::IsEffectEntryPlaying(handle, 2));
    ASSERT_TRUE(Kivo::Application::EffectPlayEntry(handle, 2));
    EXPECT_TRUE(Kivo::Application::IsEffectEntryPlaying(handle, 2));
    EXPECT_FALSE(Kivo::Application::IsEffectEntryPlaying(handle, 1)) << "another entry";
    EXPECT_FALSE(Kivo::Application::IsEffectEntryPlaying(handle, 0));
    QsEffSetIntValue(handle, 300);
    EXPECT_EQ(i->externalValue, 300u);
    Update();
    ASSERT_NE(g_qsCurrentSeqRun, nullptr);
    QsEffReset(handle);
    EXPECT_EQ(Run(i), nullptr) << "the runs are gone";
    EXPECT_EQ(g_qsCurrentSeqRun, nullptr) << "and no current run points into them";
    EXPECT_FALSE(Kivo::Application::IsEffectEntryPlaying(handle, 2));
    EXPECT_TRUE(Kivo::Application::EffectPlayEntry(handle, 2)) << "and it plays again";
    EXPECT_FALSE(QsEffShareTexture(handle, "a", handle, "b")) << "no such textures: nothing changes";
}

} // namespace

namespace {

TEST_F(QsEffPlayTest, CharacterCreationWaitsForAReadQueuedBehindAnother) {
    Kivo::Application::Title::ChrMakeEffects& fx = Kivo::Application::Title::LibraryChrMakeEffects();
    QsEffMagicSlot* s = QsEffTakeSlot();
    ASSERT_NE(s, nullptr);
    s->state.store(QsSlotWaiting);
    EXPECT_EQ(QsEffGetState(s->handle), 0) << "the library reads a queued read as no effect";
    EXPECT_EQ(fx.LoadState(s->handle), 1) << "the creation keeps waiting for it";
    s->state.store(QsSlotReady);
    EXPECT_EQ(fx.LoadState(s->handle), 2);
    s->state.store(QsSlotTaken);
    EXPECT_EQ(fx.LoadState(s->handle), 0) << "a slot whose read failed";
    EXPECT_EQ(fx.LoadState(0x70000000u), -1) << "a handle of neither kind";
}

} // namespace
