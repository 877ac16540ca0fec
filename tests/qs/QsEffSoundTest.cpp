// Effect sounds over the real sound engine and sound driver (the engine's sound objects are
// the engine tests' fakes).
#include <vector>

#include "../sonk/SonkTestSupport.h"
#include "../sonk/engine/EngineFakes.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/effect/EffectHooks.h"
#include "koru/driver/SoundDriver.h"
#include "qs/QsEffControl.h"
#include "qs/QsEffSound.h"
#include "qs/QsTestSupport.h"
#include "sonk/engine/Engine.h"
#include "writers/SoundBankWriter.h"
#include "writers/SoundConfigWriter.h"

using namespace qs_test;
namespace Sd = KORU::Quil::Engine::Sd;

namespace {

struct Objects : sonk_test::FakeObjects {
    sonk::ResultCode StartSoundFromBank(sonk::BankObject*, i32, sonk::SoundCallback*, u64, i32, u64,
                                        sonk::Handle* out) override {
        *out = (sonk::Handle{1} << 32) | (static_cast<u64>(++count) << 16) | sonk::kHandleKindSound;
        return 0;
    }
    u32 count = 0;
};

class QsEffSoundTest : public QsTest {
protected:
    void SetUp() override {
        QsTest::SetUp();
        QsEffSoundInit();
        kivo::tools::SoundConfigWriter w;
        w.addBus(2, 0, -1, 1.0f, {}, {0}, "master");
        config = w.build();
        sonk::InitParams p;
        p.allocate = &sonk_test::TrackingHeap::Allocate;
        p.release = &sonk_test::TrackingHeap::Release;
        p.configuration = config.data();
        p.configurationSize = config.size();
        ASSERT_EQ(sonk::Initialize(p), 0);
        Sd::CreateDriver();
        kivo::tools::SoundBankWriter bank(kivo::tools::SoundBankWriter::Kind::Sound, 3);
        for (u16 i = 0; i < 4; ++i) {
            kivo::tools::SoundRecordSpec s;
            s.id = static_cast<u16>(30 + i);
            s.name = "se" + std::to_string(i);
            bank.addSound(s);
        }
        image = bank.build();
        ASSERT_EQ(Sd::CreateBankController(image.data(), 2), 2);
    }
    void TearDown() override {
        QsEffSoundStopAll();
        QsTest::TearDown();
        Sd::DestroyDriverControllers();
        sonk::Finalize();
        Sd::DestroyDriverHandlers();
    }
    // A prepared sound of the driver: its play id.
    i32 Prepare(i32 state) {
        Sd::Driver::BankController* bank = Sd::BankControllerTable[2].controller;
        const i32 id = bank->PlaySound(0, 1);
        EXPECT_GE(id, 0);
        bank->Sound(bank->SoundCount() - 1).controller->SetState(state);
        return id;
    }
    static QsEffSoundRecord* Play(i32 id, QsEffInstance* instance = nullptr, QsEffSeqRun* run = nullptr) {
        QsEffSoundRecord* last = g_qsSounds.activeLast;
        QsEffSoundPlay(id, instance, run, 0, 100);
        return g_qsSounds.activeLast != last ? g_qsSounds.activeLast : nullptr;
    }

    Objects objects;
    kivo::tools::Bytes config, image;
};

TEST_F(QsEffSoundTest, StopFadesAreWholeMillisecondsInDriverTicks) {
    EXPECT_FLOAT_EQ(QsEffSoundFadeSeconds(30), 0.5f);
    EXPECT_FLOAT_EQ(QsEffSoundFadeSeconds(1), 4800.0f / 300000.0f);
    EXPECT_FLOAT_EQ(QsEffSoundFadeSeconds(0), 0.0f);
    // A damaged command's frame count: the longest fade the ticks can say, never an overflow.
    EXPECT_FLOAT_EQ(QsEffSoundFadeSeconds(16777216), 2147483647.0f / 300000.0f);
    EXPECT_FLOAT_EQ(QsEffSoundFadeSeconds(INT32_MIN), -2147483648.0f / 300000.0f);
}

TEST_F(QsEffSoundTest, FileBanksMapTheIdUnlessTheirLoadFailed) {
    QsEffFile* f = LoadText("");
    f->resources.banks[0] = {40, 0x40000003};
    f->resources.banks[1] = {41, -1};
    g_qsCurrentFile = f;
    struct Case {
        i32 id, played;
    } cases[] = {{40, 0x40000003}, {41, 41}, {42, 42}};
    for (const Case& c : cases) {
        QsEffSoundRecord* r = Play(c.id);
        ASSERT_NE(r, nullptr) << c.id;
        EXPECT_EQ(r->soundId, c.played) << c.id;
    }
    EXPECT_EQ(Play(0), nullptr) << "id 0 plays nothing";
    EXPECT_EQ(Play(-5), nullptr);
}

TEST_F(QsEffSoundTest, TheSweepFreesFinishedAndUnknownSoundsOnly) {
    struct Case {
        i32 state; // driver state, or 9: a play id no slot lists
        bool stays;
    } cases[] = {{Sd::Driver::SoundStateStarted, true},
                 {Sd::Driver::SoundStatePaused, true},
                 {Sd::Driver::SoundStateReleased, false},
                 {Sd::Driver::SoundStatePrepared, false},
                 {9, false}};
    std::vector<QsEffSoundRecord*> records;
    for (const Case& c : cases) {
        QsEffSoundRecord* r = Play(5);
        ASSERT_NE(r, nullptr);
        r->sound = c.state == 9 ? 0x7777 : Prepare(c.state);
        records.push_back(r);
    }
    QsEffSoundSweep();
    EXPECT_EQ(g_qsSounds.activeCount, 2);
    EXPECT_EQ(g_qsSounds.freeCount, 30);
    for (size_t i = 0; i < records.size(); ++i) {
        bool active = false;
        for (const QsEffSoundRecord* r = g_qsSounds.activeFirst; r != nullptr; r = r->next)
            active |= r == records[i];
        EXPECT_EQ(active, cases[i].stays) << i;
    }
    EXPECT_EQ(Sd::BankControllerTable[2].searching, 0) << "the look-up leaves the slot free";
}

TEST_F(QsEffSoundTest, ThirtyTwoRecordsAtMostUntilTheSweepFreesOne) {
    QsEffSoundRecord* first = nullptr;
    for (int k = 0; k < 32; ++k) {
        QsEffSoundRecord* r = Play(5);
        ASSERT_NE(r, nullptr) << k;
        r->sound = Prepare(Sd::Driver::SoundStateStarted);
        if (k == 0) first = r;
    }
    EXPECT_EQ(Play(6), nullptr);
    QsEffSoundSweep();
    EXPECT_EQ(Play(6), nullptr) << "every sound still plays";
    Sd::BankControllerTable[2].controller->Sound(0).controller->SetState(Sd::Driver::SoundStateReleased);
    QsEffSoundSweep();
    QsEffSoundRecord* again = Play(6);
    EXPECT_EQ(again, first) << "the freed record is taken again";
}

TEST_F(QsEffSoundTest, StoppingAnEffectsSoundsStopsItsChildrensAndMutesThem) {
    g_qsLibrary.hooks.spawnChild = Kivo::Application::Effect::EffectHookSpawnChild;
    g_qsLibrary.commonFile = LoadText("def 1 start.1=1\nsequence 1 1 cues=2\ncue 1 1 1 2 end=40\n"
                                      "command 13 0 v1=2 v3=1\ncommand 29 0 v1=7 v2=100\n"
                                      "def 2 entry.1=3\nsequence 2 3 cues=2\ncue 2 3 1 2 end=40\n"
                                      "command 29 0 v1=8 v2=50 extra=1\n");
    const QsEffHandle h = QsEffAllocHandle(1);
    QsEffStartParams p;
    Kivo::Application::InitEffectStartParams(p, h, 1);
    ASSERT_EQ(Kivo::Application::EffectStart(&p), h);
    QsEffUpdateGroup(2, 0x1F);
    ASSERT_EQ(g_qsSounds.activeCount, 2) << "the parent's and the child's";
    QsEffInstance* parent = QsEffFindInstance(h);
    QsEffInstance* child = nullptr;
    QsEffForEachChild(parent, [&](QsEffInstance* c) { child = c; });
    ASSERT_NE(child, nullptr);
    for (QsEffSoundRecord* r = g_qsSounds.activeFirst; r != nullptr; r = r->next) {
        EXPECT_EQ(r->soundId, r->instance == parent ? 7 : 8);
        EXPECT_EQ(r->group, r->instance == parent ? 0u : 1u);
        r->sound = Prepare(Sd::Driver::SoundStateStarted);
    }
    QsEffStopSounds(h);
    for (const QsEffSoundRecord* r = g_qsSounds.activeFirst; r != nullptr; r = r->next)
        EXPECT_EQ(r->sound, -1);
    EXPECT_EQ(parent->soundsMuted, 1u);
    EXPECT_EQ(child->soundsMuted, 1u);
    QsEffSoundSweep();
    EXPECT_EQ(g_qsSounds.activeCount, 0);
    // A muted effect plays its sound command no more.
    QsEffMakeCurrent(parent);
    QsEffRestartDef(1);
    for (const QsEffSoundRecord* r = g_qsSounds.activeFirst; r != nullptr; r = r->next)
        EXPECT_NE(r->instance, parent) << "only the new child plays";
    EXPECT_NE(parent->defRuns[0], nullptr);
}

TEST_F(QsEffSoundTest, ARunStaysAliveWhileItsSoundRecordIsListed) {
    g_qsLibrary.commonFile = LoadText("def 1 start.1=1\nsequence 1 1 cues=2\ncue 1 1 1 2 end=0\n"
                                      "command 29 0 v1=7 v2=100\n");
    const QsEffHandle h = QsEffAllocHandle(1);
    QsEffStartParams p;
    Kivo::Application::InitEffectStartParams(p, h, 1);
    ASSERT_EQ(QsEffStartList(p, -1), h);
    QsEffUpdateGroup(2, 0x1F);
    ASSERT_EQ(g_qsSounds.activeCount, 1);
    g_qsSounds.activeFirst->sound = Prepare(Sd::Driver::SoundStateStarted);
    for (int k = 0; k < 5; ++k)
        QsEffUpdateGroup(2, 0x1F);
    EXPECT_EQ(QsEffGetListState(h), 3) << "the sound keeps the run";
    QsEffSoundStopRun(g_qsSounds.activeFirst->run, 30, 0);
    EXPECT_EQ(g_qsSounds.activeFirst->sound, -1);
    QsEffUpdateGroup(2, 0x1F);
    EXPECT_EQ(QsEffGetListState(h), 3) << "stopped but still listed until the sweep";
    QsEffSoundSweep();
    for (int k = 0; k < 3; ++k)
        QsEffUpdateGroup(2, 0x1F);
    EXPECT_EQ(QsEffGetListState(h), 0);
}

} // namespace
