// Spawners, element emission and the element dispatch, the sequence commands that reach them,
// and the screen-copy records, over effect files from the writer.
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "kivo/application/effect/EffectControl.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffNode.h"
#include "qs/QsEffScreenCopy.h"
#include "qs/QsEffSound.h"
#include "qs/QsEffTrack.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsTestSupport.h"

using namespace qs_test;

namespace {

class QsEffSpawnerTest : public QsTest {
protected:
    void SetUp() override {
        QsTest::SetUp();
        QsEffSoundInit();
        QsEffRandomSetState({1, 2, 3, 4});
    }
    void TearDown() override {
        Drop();
        QsTest::TearDown();
    }
    void Drop() {
        if (instance == nullptr) return;
        QsEffUnlinkInstance(instance);
        QsEffDestroyInstance(instance, true);
        instance = nullptr;
    }
    // A bare instance over a file of `text`, current.
    QsEffInstance* Instance(const std::string& text) {
        Drop();
        QsEffFile* f = LoadText(text);
        instance = QsEffNewInstance(f, 2, 0);
        QsEffMakeCurrent(instance);
        QsEffResetSpawnerList();
        instance->position = {0, 0, 0, 1};
        for (u8& t : instance->drawParams.tint)
            t = 128;
        return instance;
    }
    // One instance step of the current instance.
    void Step(f32 dt = 1.0f) {
        QsEffMakeCurrent(instance);
        (void)QsEffStepInstance(dt);
    }
    QsEffSpawner* First() const { return instance->spawnerList.first; }
    static u32 Live(const QsEffSpawner* s) {
        u32 n = 0;
        for (const QsEffElement* e = s->liveHead; e != nullptr; e = e->next)
            ++n;
        return n;
    }
    static u32 Free(const QsEffSpawner* s) {
        u32 n = 0;
        for (const QsEffElement* e = s->freeHead; e != nullptr; e = e->next)
            ++n;
        return n;
    }
    QsEffInstance* instance = nullptr;
};

// Spawner 1 (shape `shape`) emitting element 1 (type `type`); `fields` go into the spawner.
std::string Emitter(int count, int interval, int life, int pool, const std::string& fields = "", int shape = 0,
                    int type = 0, const std::string& element = "") {
    return "spawner 1 " + std::to_string(shape) + "\nu16 pool " + std::to_string(pool) +
           "\ntrack count int base=0:" + std::to_string(count) +
           "\ntrack interval int base=0:" + std::to_string(interval) +
           "\ntrack life int base=0:" + std::to_string(life) + "\nvec path constant=0\n" + fields + "\nelement 1 " +
           std::to_string(type) + "\n" + element + "\n";
}

TEST_F(QsEffSpawnerTest, SpawningTheSameIdentityAgainReusesTheSpawner) {
    Instance(Emitter(1, 100, 50, 8));
    const u32 a = QsEffSpawn(1, 1, 0, 3, 2, nullptr, 0, 0, 0.0f);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(QsEffSpawn(1, 1, 0, 3, 2, nullptr, 0, 0, 0.0f), a);
    EXPECT_EQ(First()->next, nullptr) << "one spawner";
    EXPECT_EQ(First()->emitted, 2) << "each spawn emits";
    EXPECT_EQ(instance->spawnerList.entries[0].id, 3);
    EXPECT_EQ(instance->spawnerList.entries[0].count, 1) << "registered once";
    // Another sub id is another spawner; a negative id never matches.
    EXPECT_NE(QsEffSpawn(1, 1, 0, 3, 4, nullptr, 0, 0, 0.0f), 0u);
    EXPECT_EQ(instance->spawnerList.entries[0].count, 2);
    (void)QsEffSpawn(1, 1, 0, -1, 0, nullptr, 0, 0, 0.0f);
    (void)QsEffSpawn(1, 1, 0, -1, 0, nullptr, 0, 0, 0.0f);
    int n = 0;
    for (QsEffSpawner* s = First(); s != nullptr; s = s->next)
        ++n;
    EXPECT_EQ(n, 4);
}

TEST_F(QsEffSpawnerTest, BadIndicesAndEmptyPoolsSpawnNothing) {
    Instance(Emitter(1, 1, 5, 0) +
             "spawner 2 9 size=1280\nu16 0x47a 4\nspawner 3 0\nu16 pool 4\nelement 2 10\nelement 3 77\n");
    struct Case {
        u32 spawner, element;
        const char* why;
    } cases[] = {{1, 1, "pool size 0"},         {2, 1, "shape 9"},         {9, 1, "no spawner definition"},
                 {5000, 1, "past the table"},   {3, 0, "element index 0"}, {3, 9, "no element definition"},
                 {3, 3, "unknown element type"}};
    for (const Case& c : cases)
        EXPECT_EQ(QsEffSpawn(c.spawner, c.element, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u) << c.why;
    EXPECT_EQ(First(), nullptr);
    // Type 10 gets no pool: its spawner lives but emits nothing.
    EXPECT_NE(QsEffSpawn(3, 2, 3, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    ASSERT_NE(First(), nullptr);
    EXPECT_EQ(First()->pool, nullptr);
    EXPECT_EQ(First()->emitted, 0);
}

TEST_F(QsEffSpawnerTest, LifeZeroEmitsUntilStoppedAndLifeNStopsAndDiesWithItsLastElement) {
    Instance(Emitter(1, 1, 3, 8));
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    for (int k = 0; k < 40; ++k)
        Step();
    ASSERT_NE(First(), nullptr);
    EXPECT_EQ(First()->emitted, 41);
    First()->stopped = 1;
    for (int k = 0; k < 5; ++k)
        Step();
    EXPECT_EQ(First(), nullptr) << "stopped, then gone with its elements";

    Instance(Emitter(1, 1, 3, 8));
    ASSERT_NE(QsEffSpawn(1, 1, 5, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    for (int k = 0; k < 5; ++k)
        Step();
    const i32 emitted = First()->emitted;
    EXPECT_EQ(emitted, 6) << "the spawn's and one per frame up to its life";
    for (int k = 0; k < 3; ++k)
        Step();
    ASSERT_NE(First(), nullptr) << "its last element still lives";
    EXPECT_EQ(First()->emitted, emitted);
    Step();
    EXPECT_EQ(First(), nullptr);
}

TEST_F(QsEffSpawnerTest, AChildSpawnerNeverEmitsPeriodically) {
    Instance(Emitter(1, 1, 30, 4) + "spawner 2 0\nu16 pool 4\ntrack count int base=0:1\ntrack life int base=0:30\n");
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    QsEffElement* parent = First()->liveHead;
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(QsEffSpawn(2, 1, 0, 1, 1, parent, 0, 0, 0.0f), 0u);
    QsEffSpawner* child = First()->next;
    ASSERT_NE(child, nullptr);
    First()->stopped = 1;
    for (int k = 0; k < 10; ++k)
        Step();
    EXPECT_EQ(child->emitted, 1) << "only the spawn's emission";
}

TEST_F(QsEffSpawnerTest, TheLastSpawnerOfAReleasedRegistrationFreesItsNodes) {
    Instance(Emitter(1, 100, 2, 4) + "node 1 0\n");
    ASSERT_NE(QsEffNodeCreate(1, 1, -1), nullptr);
    ASSERT_NE(QsEffSpawn(1, 1, 1, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    ASSERT_NE(QsEffSpawn(1, 1, 1, 1, 2, nullptr, 0, 0, 0.0f), 0u);
    EXPECT_EQ(instance->spawnerList.entries[0].count, 2);
    EXPECT_EQ(QsEffRequestRegistrationRelease(1, -1), 1);
    QsEffSpawnerRelease(First());
    EXPECT_NE(instance->nodeList.first, nullptr) << "one spawner still holds the registration";
    QsEffSpawnerRelease(First());
    EXPECT_EQ(instance->spawnerList.entries[0].id, -1);
    EXPECT_EQ(instance->nodeList.first, nullptr);
    // Without a request the entry stays at count 0.
    ASSERT_NE(QsEffSpawn(1, 1, 1, 2, 1, nullptr, 0, 0, 0.0f), 0u);
    QsEffSpawnerRelease(First());
    EXPECT_EQ(instance->spawnerList.entries[0].id, 2);
    EXPECT_EQ(QsEffRequestRegistrationRelease(2, -1), 0) << "a count of 0 goes at once";
}

TEST_F(QsEffSpawnerTest, AFullRegistrationTableLeavesTheSpawnerUnregistered) {
    Instance(Emitter(1, 100, 50, 1));
    for (i32 id = 0; id < 33; ++id)
        ASSERT_NE(QsEffSpawn(1, 1, 0, id, 0, nullptr, 0, 0, 0.0f), 0u) << id;
    EXPECT_EQ(instance->spawnerList.entries[31].id, 31);
    EXPECT_FALSE(QsEffRegistered(32, -1));
    QsEffSpawnerRelease(instance->spawnerList.last); // finds no entry
    EXPECT_EQ(instance->spawnerList.entries[31].count, 1);
}

TEST_F(QsEffSpawnerTest, ReleaseRecordInAFileReleasesTheRunningInstancesSpawners) {
    Instance(Emitter(1, 1, 50, 4));
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    ASSERT_NE(QsEffSpawn(1, 1, 0, 2, 1, nullptr, 0, 0, 0.0f), 0u);
    QsEffFile* other = LoadText("release 0x900\n");
    (void)other;
    EXPECT_EQ(instance->spawnerList.first, nullptr);
    EXPECT_EQ(instance->spawnerList.last, nullptr);
    QsEffMakeCurrent(instance);
}

TEST_F(QsEffSpawnerTest, EmissionShapesPlaceTheirElements) {
    struct Case {
        const char* name;
        int shape;
        std::string fields;
        int emits;
        bool (*check)(const QsEffSpawner* s, const QsEffElement* e, int k);
    };
    const Case cases[] = {
        {"shape 1 starts at the path position", 1,
         "vec path\ntrack path base=0:3\ntrack 0x100 base=0:4\ntrack 0x120 base=0:5\ntrack angles base=0:1\n", 3,
         [](const QsEffSpawner*, const QsEffElement* e, int) {
             return e->localPosition.x == 3 && e->localPosition.y == 4 && e->localPosition.z == 5;
         }},
        {"shape 2 ignores the second scale component", 2,
         "track radius base=0:1\ntrack shapescale base=0:2\ntrack 0x598 base=0:100\ntrack 0x5b8 base=0:2\n"
         "u8 velocityframe 3\n",
         2,
         [](const QsEffSpawner* s, const QsEffElement* e, int) {
             return s->emissionFrame.at(1, 1) == 1.0f && s->emissionFrame.at(0, 0) == 2.0f &&
                    e->localPosition.x == 2.0f;
         }},
        {"shape 4 with sampling mode 2 emits at the eight corners", 4,
         "track box base=0:2\ntrack 0x4d0 base=0:2\ntrack 0x4f0 base=0:2\nvec shapescale constant=1\n"
         "u8 sampling 2\nu8 vertical 2\n",
         64,
         [](const QsEffSpawner*, const QsEffElement* e, int) {
             const QsVec4& p = e->localPosition;
             return std::fabs(p.x) == 1.0f && (p.y == 0.0f || p.y == 2.0f) && std::fabs(p.z) == 1.0f;
         }},
        {"shape 7 with sampling mode 3 steps round its ring", 7,
         "track radius base=0:1\ntrack ringcount int base=0:4\nvec shapescale constant=1\nu8 sampling 3\n", 9,
         [](const QsEffSpawner*, const QsEffElement* e, int k) {
             const f32 a = 6.2831855f * static_cast<f32>(k % 4) / 4.0f;
             return std::fabs(e->localPosition.x - std::cos(a)) < 1e-5f &&
                    std::fabs(e->localPosition.z + std::sin(a)) < 1e-5f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance(Emitter(c.emits, 100, 50, c.emits, "u8 placement 1\n" + c.fields, c.shape));
        ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
        int k = 0;
        std::set<std::vector<f32>> seen;
        for (const QsEffElement* e = First()->liveHead; e != nullptr; e = e->next, ++k) {
            EXPECT_TRUE(c.check(First(), e, k)) << "element " << k << " at " << e->localPosition.x << ","
                                                << e->localPosition.y << "," << e->localPosition.z;
            seen.insert({e->localPosition.x, e->localPosition.y, e->localPosition.z});
        }
        EXPECT_EQ(k, c.emits);
        if (c.shape == 4) {
            EXPECT_EQ(seen.size(), 8u) << "every corner, only corners";
        }
    }
}

// The instance's base rotation (the draw parameters' rotation, control record 5) joins the frame
// angles: a quarter turn about y turns an element's start direction, and stateFlags bit 10 holds
// the instance still.
TEST_F(QsEffSpawnerTest, TheInstancesBaseRotationTurnsTheStartDirection) {
    struct Case {
        const char* what;
        f32 yaw;      // radians, the first pair's second angle
        u16 stateFlags;
        f32 wantX, wantZ;
    } cases[] = {
        {"no base rotation", 0.0f, 0, 1.0f, 0.0f},
        {"a quarter turn about y", 1.5707964f, 0, 0.0f, -1.0f},
        {"a quarter turn held still", 1.5707964f, QsStateStill, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance(Emitter(1, 100, 50, 1, "u8 placement 1\ntrack radius base=0:1\nvec shapescale constant=1\n"
                                        "track speed base=0:1\nu8 velocityframe 0\n",
                         2));
        instance->drawParams.rotation[1] = c.yaw;
        instance->stateFlags = static_cast<u16>(instance->stateFlags | c.stateFlags);
        ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
        const QsEffElement* e = First()->liveHead;
        ASSERT_NE(e, nullptr);
        EXPECT_NEAR(e->velocity.x, c.wantX, 1e-5f);
        EXPECT_NEAR(e->velocity.z, c.wantZ, 1e-5f);
    }
}

TEST_F(QsEffSpawnerTest, TheStepSwitchAdvancesTheRotationAndPlacementTwoSplitsTheList) {
    Instance(Emitter(5, 100, 50, 5, "u8 steprotation 1\ntrack angular base=0:0.25\nu8 placement 1\n"));
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    int n = 0;
    for (const QsEffElement* e = First()->liveHead; e != nullptr; e = e->next, ++n) {
        EXPECT_FLOAT_EQ(e->rotation.x, 0.25f * static_cast<f32>(n));
        EXPECT_EQ(e->angularVelocity.x, 0.0f);
    }
    Instance(Emitter(200, 100, 50, 200, "u8 placement 2\n"));
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    // Each element either went in front of those before it or behind them.
    std::vector<const QsEffElement*> order;
    for (const QsEffElement* e = First()->liveHead; e != nullptr; e = e->next)
        order.push_back(e);
    ASSERT_EQ(order.size(), 200u);
    const auto* pool = reinterpret_cast<const u8*>(First()->pool);
    const u32 size = QsEffElementRecordSize(0);
    // The pool hands records out in address order: the first emitted is the first record.
    u32 front = 0;
    for (const QsEffElement* e : order) {
        if (reinterpret_cast<const u8*>(e) == pool) break;
        ++front;
    }
    (void)size;
    EXPECT_GT(front, 70u);
    EXPECT_LT(front, 130u);
}

TEST_F(QsEffSpawnerTest, AnExhaustedPoolEmitsNothingUntilAnElementDies) {
    Instance(Emitter(1, 1, 3, 2));
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    Step(); // 2 live
    EXPECT_EQ(Live(First()), 2u);
    Step();
    Step();
    EXPECT_EQ(First()->emitted, 2) << "no free record";
    Step(); // the first dies at age 4 > 3, freeing a record in the same pass
    Step();
    EXPECT_GT(First()->emitted, 2);
    EXPECT_EQ(Live(First()) + Free(First()), 2u);

    // A burst of billions fills the pool and stops there, at once.
    Instance(Emitter(100000000, 1, 3, 2));
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    Step();
    EXPECT_EQ(First()->emitted, 2);
    EXPECT_EQ(Free(First()), 0u);
}

TEST_F(QsEffSpawnerTest, TheFrameStepFollowsTheTimingModel) {
    // Born in the pass: not stepped by it.
    Instance(Emitter(1, 100, 0, 4, "track rotation base=0:6\ntrack angular base=0:0.5\n"));
    Step();
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    QsEffElement* e = First()->liveHead;
    ASSERT_NE(e, nullptr);
    Step(); // stepped in the next pass only
    EXPECT_EQ(e->age, 1.0f);
    EXPECT_NEAR(e->rotation.x, 0.2168145f, 1e-6f) << "6.5 wraps once";
    // Emitted inside a pass keeps age 0 in it.
    Instance(Emitter(1, 1, 0, 4));
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    Step();
    EXPECT_EQ(First()->liveHead->age, 0.0f) << "placed in front";
    EXPECT_EQ(First()->liveTail->age, 1.0f);
    // Half steps advance a frame every second update.
    Instance(Emitter(1, 100, 0, 4, "track 0x1b0 base=0:1\n"));
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    e = First()->liveHead;
    std::vector<u32> frames;
    for (int k = 0; k < 4; ++k) {
        Step(0.5f);
        frames.push_back(e->frame);
    }
    EXPECT_EQ(frames, (std::vector<u32>{0, 1, 1, 2}));
    EXPECT_EQ(e->localPosition.x, 3.0f) << "two frames of acceleration 1: 1 + 2";
    // Age equal to the life survives; past it the element goes.
    Instance(Emitter(1, 100, 3, 4));
    ASSERT_NE(QsEffSpawn(1, 1, 1, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    e = First()->liveHead;
    Step();
    Step();
    Step();
    EXPECT_EQ(e->age, 3.0f);
    EXPECT_EQ(Live(First()), 1u);
    Step();
    EXPECT_EQ(First(), nullptr) << "the spawner is done and goes with it";
}

TEST_F(QsEffSpawnerTest, InertiaZeroIgnoresGravityAndDamping) {
    const std::string motion = "track speed base=0:1\ntrack inertia base=0:INERTIA\n";
    const std::string element = "track gravity base=0:5\ntrack damping base=0:3\ntrack inertia base=0:1\n";
    auto x = [&](const char* inertia) {
        std::string m = motion;
        m.replace(m.find("INERTIA"), 7, inertia);
        Instance(Emitter(1, 100, 0, 2, m, 0, 0, element));
        (void)QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f);
        QsEffElement* e = First()->liveHead;
        e->velocity = {1, 0, 0, 1};
        Step();
        Step();
        return std::vector<f32>{e->localPosition.x, e->localPosition.y};
    };
    EXPECT_EQ(x("0"), (std::vector<f32>{2.0f, 0.0f}));
    const std::vector<f32> damped = x("10");
    EXPECT_LT(damped[0], 2.0f);
    EXPECT_LT(damped[1], 0.0f) << "gravity pulls down";
}

bool FailInit(QsEffElement*, QsEffSpawner*, f32) {
    return false;
}

TEST_F(QsEffSpawnerTest, AnElementWhoseInitFailsIsBackInTheFreeList) {
    Instance(Emitter(3, 100, 10, 3, "", 0, 2));
    const QsEffElementInitFn kept = QsEffElementRoutinesOf(2).init;
    QsEffElementRoutinesOf(2).init = FailInit;
    (void)QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f);
    QsEffElementRoutinesOf(2).init = kept;
    ASSERT_NE(First(), nullptr);
    EXPECT_EQ(First()->liveHead, nullptr);
    EXPECT_EQ(Free(First()), 3u);
    EXPECT_EQ(First()->emitted, 3);
}

// Trigger slots written into a loaded element definition: the slots of every type long enough
// for them share their bytes with texture-layer tracks, whose fix-up overwrites what a file
// puts there.
struct Trigger {
    u16 spawner;
    u8 mode;
    i16 frame;
    u16 element;
};
void SetTriggers(std::initializer_list<Trigger> slots, u8 arithmetic = 0) {
    u8* d = g_qsCurrentFile->elementDefs[1];
    std::memset(d + QsEffLayout::ElementTriggerSpawnerAt, 0, QsEffLayout::ElementTriggerEnd - 0x450);
    u32 i = 0;
    for (const Trigger& t : slots) {
        std::memcpy(d + QsEffLayout::ElementTriggerSpawnerAt + 2 * i, &t.spawner, 2);
        d[QsEffLayout::ElementTriggerModeAt + i] = t.mode;
        std::memcpy(d + QsEffLayout::ElementTriggerFrameAt + 2 * i, &t.frame, 2);
        std::memcpy(d + QsEffLayout::ElementTriggerElementAt + 2 * i, &t.element, 2);
        ++i;
    }
    d[QsEffLayout::ElementTriggerArithmeticAt] = arithmetic;
}

TEST_F(QsEffSpawnerTest, ChildTriggersFireOnceRepeatedlyAndAtTheEnd) {
    // Element 1 (type 5, long enough for the slots): slot 0 once from frame 2, slot 1 at its end.
    Instance(Emitter(1, 100, 4, 1, "", 0, 5) +
             "spawner 2 0\nu16 pool 4\ntrack count int base=0:1\ntrack life int base=0:9\n"
             "spawner 3 0\nu16 pool 4\ntrack count int base=0:2\ntrack life int base=0:9\nelement 2 0\n");
    SetTriggers({{2, 1, 2, 2}, {3, 3, 0, 2}});
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    QsEffElement* e = First()->liveHead;
    ASSERT_NE(e, nullptr);
    for (int k = 0; k < 4; ++k)
        QsEffTriggerChildSpawners(2, e);
    e->age = 2.0f;
    e->frame = 2;
    QsEffTriggerChildSpawners(2, e);
    QsEffTriggerChildSpawners(2, e);
    int spawners = 0;
    for (const QsEffSpawner* s = First(); s != nullptr; s = s->next)
        ++spawners;
    EXPECT_EQ(spawners, 2) << "slot 0 once, from frame 2";
    QsEffTriggerChildSpawners(3, e);
    ASSERT_NE(instance->spawnerList.last, nullptr);
    EXPECT_EQ(instance->spawnerList.last->defIndex, 3);
    EXPECT_EQ(instance->spawnerList.last->emitted, 2);
    EXPECT_EQ(instance->spawnerList.last->parent, e);
    // Repeating slots fire from their start frame, then every interval of the child spawner.
    Instance(Emitter(1, 100, 40, 1, "", 0, 5) +
             "spawner 2 0\nu16 pool 8\ntrack count int base=0:1\ntrack interval int base=0:3\n"
             "track life int base=0:1\nelement 2 0\n");
    SetTriggers({{2, 2, 1, 2}});
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    e = First()->liveHead;
    std::vector<i32> fired;
    for (u32 f = 0; f < 9; ++f) {
        e->age = static_cast<f32>(f);
        e->frame = f;
        const i32 before = e->triggerFrames[0];
        QsEffTriggerChildSpawners(2, e);
        QsEffTriggerChildSpawners(1, e); // not an update: mode 2 waits
        if (e->triggerFrames[0] != before) fired.push_back(static_cast<i32>(f));
    }
    EXPECT_EQ(fired, (std::vector<i32>{1, 4, 7}));
}

TEST_F(QsEffSpawnerTest, ScreenCopyRecordsAreBuiltSharedAndEmptied) {
    QsEffScreenCopyReset();
    QsEffScreenCopyAcquire(1);
    EXPECT_TRUE(QsEffScreenCopyBuilt());
    EXPECT_EQ(QsEffScreenCopyCount(0), 0);
    EXPECT_EQ(QsEffScreenCopyCount(1), 1);
    EXPECT_EQ(QsEffScreenCopyRecord(0).width, 480);
    EXPECT_EQ(QsEffScreenCopyRecord(1).height, 270);
    EXPECT_EQ(QsEffScreenCopyRecord(1).flags & 3, 3);
    QsEffScreenCopyAcquire(0);
    QsEffScreenCopyReset();
    EXPECT_FALSE(QsEffScreenCopyBuilt());
    EXPECT_EQ(QsEffScreenCopyRecord(0).width, 0);
    QsEffScreenCopyAcquire(0);
    EXPECT_TRUE(QsEffScreenCopyBuilt());
    EXPECT_EQ(QsEffScreenCopyCount(0), 2) << "a reset keeps the counts";
    EXPECT_EQ(QsEffScreenCopyCount(1), 1);
    QsEffScreenCopyRelease(0);
    QsEffScreenCopyRelease(0);
    QsEffScreenCopyState(0) = 7;
    EXPECT_TRUE(QsEffScreenCopyBuilt()) << "record 1 still counts";
    QsEffScreenCopyRelease(1);
    QsEffScreenCopyRelease(1); // already 0: stays 0
    EXPECT_EQ(QsEffScreenCopyCount(1), 0);
    EXPECT_FALSE(QsEffScreenCopyBuilt());
    EXPECT_EQ(QsEffScreenCopyRecord(1).width, 0);
    // Elements acquire for slot bytes 1 and 2 and release exactly those.
    Instance(Emitter(1, 100, 2, 2, "", 0, 5, "u8 0x3f8 2\nu8 0x598 3\nu8 0x738 1\n"));
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    EXPECT_EQ(QsEffScreenCopyCount(0), 1);
    EXPECT_EQ(QsEffScreenCopyCount(1), 1);
    for (int k = 0; k < 4; ++k)
        Step();
    EXPECT_EQ(QsEffScreenCopyCount(0), 0);
    EXPECT_EQ(QsEffScreenCopyCount(1), 0);
    EXPECT_FALSE(QsEffScreenCopyBuilt());
}

TEST_F(QsEffSpawnerTest, ElementsOnANodeThatGoesKeepItsLastMatricesAndOrphanedChildrenStop) {
    Instance(Emitter(1, 100, 30, 2, "u8 attach 2\nu16 node 4\n") + "node 4 0\ntrack position base=0:7\n" +
             "spawner 2 0\nu16 pool 2\ntrack count int base=0:1\ntrack life int base=0:30\n");
    QsEffNode* n = QsEffNodeCreate(4, 1, -1);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(QsEffSpawn(1, 1, 0, 1, 1, nullptr, 0, 0, 0.0f), 0u);
    QsEffElement* e = First()->liveHead;
    ASSERT_EQ(e->parent, &n->world);
    EXPECT_FLOAT_EQ(e->worldPosition.x, 7.0f);
    QsEffFreeNode(n);
    EXPECT_EQ(e->parent, e->parentCopy);
    Step();
    Step();
    EXPECT_FLOAT_EQ(e->worldPosition.x, 7.0f);
    // A child spawner whose parent's pool goes loses the parent and emits no more.
    ASSERT_NE(QsEffSpawn(2, 1, 0, 1, 1, e, 0, 0, 0.0f), 0u);
    QsEffSpawner* child = First()->next;
    QsEffSpawnerRelease(First());
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_NE(child->stopped, 0);
}

// Commands ----------------------------------------------------------------------------------------

class QsEffSpawnerCommandTest : public QsEffSpawnerTest {
protected:
    QsEffInstance* StartList(const std::string& text) {
        g_qsLibrary.commonFile = LoadText(text);
        handle = QsEffAllocHandle(1);
        QsEffStartParams p{};
        Kivo::Application::InitEffectStartParams(p, handle, 1);
        EXPECT_EQ(QsEffStartList(p, -1), handle);
        return QsEffFindInstance(handle);
    }
    static void Update(int n = 1) {
        for (int k = 0; k < n; ++k)
            QsEffUpdateGroup(2, 0x1F);
    }
    QsEffHandle handle = 0;
};

TEST_F(QsEffSpawnerCommandTest, CueSpawnersStartAndCommandFourDestroysOnlyItsRunsSpawners) {
    // Start sequences 1 and 2 (run numbers 1 and 2) each start spawner 1; sequence 2 destroys
    // its own at frame 3.
    QsEffInstance* i = StartList("def 1 start.1=1 start.2=2\n"
                                 "sequence 1 1 cues=2\ncue 1 1 1 1 end=20 spawner=1 element=1\n"
                                 "sequence 1 2 cues=3\ncue 1 2 1 1 end=20 spawner=1 element=1\n"
                                 "cue 1 2 2 2 end=20\ncommand 4 3\n" +
                                 Emitter(1, 1, 50, 30));
    Update(2);
    ASSERT_NE(i->spawnerList.first, nullptr);
    ASSERT_NE(i->spawnerList.first->next, nullptr) << "one spawner per run";
    Update(3);
    ASSERT_NE(i->spawnerList.first, nullptr);
    EXPECT_EQ(i->spawnerList.first->next, nullptr);
    EXPECT_EQ(i->spawnerList.first->id & 0xff, 1);
}

TEST_F(QsEffSpawnerCommandTest, CommandTenRunsTheEndTriggersBeforeReleasing) {
    QsEffInstance* i = StartList("def 1 start.1=1\nsequence 1 1 cues=3\ncue 1 1 1 1 end=20 spawner=1 element=1\n"
                                 "cue 1 1 2 2 end=20\ncommand 10 3 v1=1\n" +
                                 Emitter(1, 1, 50, 30, "", 0, 5) +
                                 "spawner 2 0\nu16 pool 8\ntrack count int base=0:1\ntrack life int base=0:9\n"
                                 "element 2 0\n");
    SetTriggers({{2, 3, 0, 2}});
    Update(3);
    ASSERT_NE(i->spawnerList.first, nullptr);
    const u32 live = Live(i->spawnerList.first);
    EXPECT_GT(live, 0u);
    Update(1);
    QsEffSpawner* own = i->spawnerList.first;
    EXPECT_EQ(Live(own), 0u) << "released";
    u32 children = 0;
    for (const QsEffSpawner* s = own->next; s != nullptr; s = s->next)
        if (s->defIndex == 2) ++children;
    EXPECT_EQ(children, 1u) << "one child spawner for the shared identity, after the end triggers";
    EXPECT_GE(own->next->emitted, static_cast<i32>(live));
}

TEST_F(QsEffSpawnerCommandTest, ACueSlotCountPastTheSlotsRunsTheSixtyFourSlots) {
    // The cue records behind the sequence are no cue pointers.
    QsEffInstance* i = StartList("def 1 start.1=1\nsequence 1 1 cues=79\ncue 1 1 1 1 end=3 spawner=1 element=1\n"
                                 "cue 1 1 2 2 end=3\ncommand 4 9\n" +
                                 Emitter(1, 1, 2, 4));
    ASSERT_EQ(QsEffSequenceCueCount(*g_qsLibrary.commonFile->defs[1]->sequences[1]), 64u);
    Update(3);
    EXPECT_NE(i->spawnerList.first, nullptr);
}

TEST_F(QsEffSpawnerCommandTest, CommandTwoRestartsTheRunsNodes) {
    QsEffInstance* i = StartList("def 1 start.1=1\nsequence 1 1 cues=2 mode=1 nodes=5\ncue 1 1 1 2 end=20\n"
                                 "command 2 4\nnode 5 0\ntrack position base=0:0,100:100\n");
    Update(4);
    ASSERT_NE(i->nodeList.first, nullptr);
    EXPECT_GT(i->nodeList.first->time, 2.0f);
    Update(1);
    EXPECT_EQ(i->nodeList.first->time, 0.0f) << "restarted at the command";
    Update(1);
    EXPECT_EQ(i->nodeList.first->time, 1.0f);
}

} // namespace
