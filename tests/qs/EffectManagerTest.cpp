// The effect manager's start-up from the effect file group, its frame driver and the game's
// effect calls, over a temporary content directory read through the game file layer.
#include <memory>
#include <thread>

#include "content/ContentBuilder.h"
#include "nn/diag/Log.h"
#include "nn/host/HostOptions.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleSnapshot.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/platform/FileLayerTestSupport.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/CommandContext.h"
#include "qs/QsEffControl.h"
#include "support/CommandRecords.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffResource.h"
#include "qs/QsEffSound.h"
#include "writers/EffectFileWriter.h"
#include "writers/GameDataWriter.h"

namespace {

using filelayer_test::FileLayerTest;
using Kivo::Application::Effect::g_effectManager;
namespace Gfx = Kivo::Graphics;

class EffectManagerTest : public FileLayerTest {
protected:
    void TearDown() override {
        Kivo::Application::EffectShutdown();
        QsEffShutdownTables();
        g_qsLibrary = {};
        g_effectManager.initialised = 0;
        g_effectManager.library = nullptr;
        Gfx::ClearDrawStages();
        Kivo::Application::EffectGameStepCount = 1;
        FileLayerTest::TearDown();
    }

    static std::vector<u8> Effect(const std::string& text) {
        std::vector<u8> bytes;
        std::string error;
        EXPECT_TRUE(kivo::tools::buildEffectFile(text, &bytes, &error)) << error;
        return kivo::tools::lz4Entry(bytes);
    }

    // Group 200 with `common` as file 2; without it file 2 is listed but not on disk.
    void WriteGroup(const std::string* common, std::vector<u8> settings) {
        kivo::tools::FileTableFile group;
        group.fileId = 200;
        kivo::tools::FileTableRange r;
        r.first = 0;
        r.elements.push_back(Add("effect/settings.bin", settings));
        r.elements.push_back(Add("effect/numbers.bin", kivo::tools::effectNumberTable({5, 1, 7})));
        if (common != nullptr)
            r.elements.push_back(Add("effect/common.efx", Effect(*common)));
        else
            r.elements.push_back({"effect/common.efx", 64});
        r.elements.push_back(Add("effect/fallback.efx", Effect("def 1 start.1=1")));
        group.ranges.push_back(r);
        WriteTable({group});
        MountLayer();
    }

    static std::vector<u8> Settings(u32 records) {
        std::vector<kivo::tools::Bytes> rs;
        for (u32 k = 0; k < records; ++k) {
            kivo::tools::Bytes b(116, 0);
            for (u32 w = 0; w < 29; ++w)
                ks::util::storeLE32(b.data() + 4 * w, 1000 * (k + 1) + w);
            rs.push_back(b);
        }
        return kivo::tools::effectSettingsFile(rs);
    }
};

// Definition 1 keeps a run going on layer `layer` for 100 frames.
std::string Common(int layer = 1) {
    return "def 1 start.1=1 layer=" + std::to_string(layer) + "\nsequence 1 1 cues=2\ncue 1 1 1 1 end=100\n";
}

TEST_F(EffectManagerTest, StartUpCopiesTheSettingsLoadsTheCommonFileAndInstallsThePasses) {
    const std::string common = Common();
    WriteGroup(&common, Settings(2));
    ASSERT_TRUE(g_effectManager.Initialize(true));
    EXPECT_TRUE(g_effectManager.EffectsEnabled());
    EXPECT_EQ(g_effectManager.settingsCount, 2u);
    EXPECT_EQ(ks::util::loadLE32(g_effectManager.settings[1] + 4 * 3), 2003u);
    EXPECT_EQ(g_qsModelShaderParams[0], 1000u) << "record 0 reaches the shader parameters";
    EXPECT_EQ(g_qsModelShaderParams[28], 1028u);
    ASSERT_NE(g_qsLibrary.commonFile, nullptr);
    EXPECT_NE(g_qsLibrary.commonFile->defs[1], nullptr);
    EXPECT_EQ(g_qsLibrary.effectFileGroup, 200u);
    EXPECT_EQ(g_effectManager.EffectNumber(2), 7);
    EXPECT_EQ(g_effectManager.EffectNumber(3), -1) << "past the table";
    for (int e = 0; e < Gfx::DrawStageCount; ++e) {
        const bool pass = e == 1 || e == 4 || e == 6 || e == 9 || e == 17;
        EXPECT_EQ(Gfx::g_drawStages[e].preDraw != nullptr, pass) << e;
        if (!pass) continue;
        EXPECT_EQ(Gfx::g_drawStages[e].installed, 1);
        EXPECT_EQ(Gfx::g_drawStages[e].passMask, 3u);
        EXPECT_NE(Gfx::g_drawStages[e].draw, nullptr);
        EXPECT_NE(Gfx::g_drawStages[e].postDraw, nullptr);
    }
    EXPECT_NE(g_qsLibrary.hooks.spawnChild, nullptr);
    EXPECT_NE(g_qsLibrary.hooks.unloadBank, nullptr);
    EXPECT_EQ(g_qsFrameTexture.width, 480);
    EXPECT_EQ(g_qsFrameTexture.height, 270);
}

TEST_F(EffectManagerTest, FourSettingsRecordsAtMostAndNoneFromAnEmptyTable) {
    for (u32 records : {0u, 6u}) {
        SCOPED_TRACE(records);
        const std::string common = Common();
        WriteGroup(&common, Settings(records));
        ASSERT_TRUE(g_effectManager.Initialize(true));
        EXPECT_EQ(g_effectManager.settingsCount, records > 4 ? 4u : records);
        EXPECT_EQ(g_qsModelShaderParams[1], records == 0 ? 0u : 1001u);
        Kivo::Application::EffectShutdown();
        DestroyLayer();
    }
}

TEST_F(EffectManagerTest, AMissingCommonFileDisablesEffectsWithALogLine) {
    WriteGroup(nullptr, Settings(1));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(g_effectManager.Initialize(true));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("200/2"), std::string::npos) << log;
    EXPECT_NE(log.find("effects disabled"), std::string::npos) << log;
    EXPECT_FALSE(g_effectManager.EffectsEnabled());
    EXPECT_EQ(g_qsLibrary.commonFile, nullptr);
    // A list effect then cannot start, and the frame driver runs on.
    const QsEffHandle h = Kivo::Application::EffectCreate(0, 0);
    QsEffStartParams p;
    Kivo::Application::InitEffectStartParams(p, h, 1);
    EXPECT_EQ(Kivo::Application::EffectStart(&p), 0u);
    Kivo::Application::EffectFrameUpdate(0);
}

TEST_F(EffectManagerTest, DoubleSpeedStepsClassesOneAndFourTwice) {
    const std::string common = Common(3);
    WriteGroup(&common, Settings(1));
    ASSERT_TRUE(g_effectManager.Initialize(true));
    QsEffInstance* byClass[5] = {};
    for (u32 c = 0; c < 5; ++c) {
        const QsEffHandle h = Kivo::Application::EffectCreate(1, 0); // number 1: definition 1
        ASSERT_NE(h, 0u);
        QsEffStartParams p;
        Kivo::Application::InitEffectStartParams(p, h, c);
        ASSERT_EQ(Kivo::Application::EffectStart(&p), h);
        byClass[c] = QsEffFindInstance(h);
    }
    Kivo::Application::EffectFrameUpdate(1); // each definition starts
    for (QsEffInstance* i : byClass)
        EXPECT_EQ(i->phase, QsPhaseRunning);
    Kivo::Application::EffectFrameUpdate(1);
    const f32 expected[5] = {1, 3, 1, 1, 3};
    for (u32 c = 0; c < 5; ++c)
        EXPECT_EQ(byClass[c]->playedTime, expected[c]) << "class " << c;
    // Layer 3 ran: its pass (entry 6) is enabled, the others are skipped.
    for (int e : {1, 4, 6, 9, 17})
        EXPECT_EQ(Gfx::g_drawStages[e].enabled, e == 6 ? 1 : 0) << e;
    Kivo::Application::EffectGameStepCount = 3;
    Kivo::Application::EffectFrameUpdate(0);
    for (u32 c = 0; c < 5; ++c)
        EXPECT_EQ(byClass[c]->playedTime, expected[c] + 3) << "class " << c;
}

TEST_F(EffectManagerTest, EffectIdsMapToFilesAndListEffectsTakeTheirNumber) {
    struct Case {
        u32 id, file;
    } cases[] = {{0, 2},    {608, 2},  {609, 3},    {910, 304},  {979, 373}, {989, 10133},
                 {788, 68}, {789, 76}, {911, 1108}, {991, 1660}, {996, 1796}};
    for (const Case& c : cases)
        EXPECT_EQ(Kivo::Application::MapEffectFile(c.id), c.file) << c.id;
    const std::string common = Common();
    WriteGroup(&common, Settings(1));
    ASSERT_TRUE(g_effectManager.Initialize(true));
    const QsEffHandle h = Kivo::Application::EffectCreate(2, 3);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(QsEffFindListNode(h)->entry, 10u) << "variant 3 + number 7";
    EXPECT_EQ(QsEffFindListNode(h)->userData, nullptr) << "no battle is current";
    EXPECT_EQ(Kivo::Application::EffectCreate(5, 0), 0u) << "an id past the number table";
}

} // namespace

namespace {

// The sample content with the game sound layer started from it, as the game start-up does.
class EffectSampleContentTest : public EffectManagerTest {
protected:
    void TearDown() override {
        Kivo::Application::EffectShutdown();
        Kivo::Framework::DestroySoundManager();
        EffectManagerTest::TearDown();
    }
    Kivo::Application::SystemSaveData saveData;
};

TEST_F(EffectSampleContentTest, TheSampleListAndMagicEffectsPlayToTheirEndWithTheirSounds) {
    kivo::content::BuildContent(KIVO_CONTENT_SOURCE_DIR, dir + "/data");
    nn::host::Options().dataDir = dir + "/data";
    MountLayer();
    Kivo::Framework::StartGameSound(&saveData);
    ASSERT_NE(Kivo::Framework::g_soundManager, nullptr);
    ASSERT_TRUE(Kivo::Framework::g_soundManager->engineStarted);
    ASSERT_TRUE(g_effectManager.Initialize(true));
    struct Case {
        u32 id;
        i32 sound;
        int frames;          // at least
        const char* spawner; // what its spawner logs when it ends
    } cases[] = {
        // Two sparks at the start and every third frame up to frame 20; the ring once.
        {0, 3, 20, ": spawner 1 ends (id 1): 14 emitted, 0 live"},
        {609, 500, 30, ": spawner 1 ends (id 1): 1 emitted, 0 live"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QsEffHandle h = Kivo::Application::EffectCreate(c.id, 0);
        ASSERT_NE(h, 0u);
        auto state = [h] { return QsEffHandleKind(h) == 1 ? QsEffGetState(h) : QsEffGetListState(h); };
        for (int k = 0; k < 5000 && state() != 2; ++k) {
            fs->Update();
            Kivo::Application::EffectFrameUpdate(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(state(), 2) << "loaded";
        QsEffStartParams p;
        Kivo::Application::InitEffectStartParams(p, h, 1);
        ASSERT_EQ(Kivo::Application::EffectStart(&p), h);
        // A magic file's bank plays under its loaded-bank id.
        const QsEffFile* f = QsEffHandleKind(h) == 1 ? QsEffFindSlot(h)->file : g_qsLibrary.commonFile;
        const i32 expected = QsEffSoundMapId(f, c.sound);
        if (QsEffHandleKind(h) == 1) {
            EXPECT_NE(expected, c.sound);
        }
        std::vector<int> states;
        i32 played = 0, playId = -1;
        // The phases and the sound are logged at verbose level 2.
        const int level = nn::diag::GetLogLevel();
        nn::diag::SetLogLevel(2);
        testing::internal::CaptureStderr();
        // A run stays while its sound plays: frames go at about the game's pace until the end.
        for (int k = 0; k < 3000 && state() != 0; ++k) {
            Kivo::Application::EffectFrameUpdate(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (states.empty() || states.back() != state()) states.push_back(state());
            for (const QsEffSoundRecord* r = g_qsSounds.activeFirst; r != nullptr; r = r->next) {
                played = r->soundId;
                if (r->sound >= 0) playId = r->sound;
            }
            Kivo::Framework::UpdateSound();
        }
        const std::string log = testing::internal::GetCapturedStderr();
        nn::diag::SetLogLevel(level);
        char name[16];
        std::snprintf(name, sizeof name, "%08x", h);
        for (const char* line : {": phase 2 -> 1", ": phase 1 -> 3", ": phase 3 -> -1", ": sound ",
                                 ": spawner 1 starts", c.spawner, ": released after "})
            EXPECT_NE(log.find(std::string(name) + line), std::string::npos) << line << "\n" << log;
        EXPECT_EQ(states.front(), 3);
        EXPECT_EQ(state(), 0) << "ended and released";
        EXPECT_EQ(played, expected);
        EXPECT_GE(playId, 0) << "the sound driver took the sound";
    }
}

} // namespace

namespace {

// A map object's row names list effect 1 (definition 1, entries 1 and 2) and its two sequences:
// the object starts it at its place and plays the sequence the background's blend picks.
TEST_F(EffectManagerTest, AMapObjectLoopsItsRowsEffectOnTheSequenceTheBackgroundBlendPicks) {
    const std::string common = "def 1 entry.1=1 entry.2=1 layer=1\nsequence 1 1 cues=2\ncue 1 1 1 1 end=100\n";
    WriteGroup(&common, Settings(1));
    ASSERT_TRUE(g_effectManager.Initialize(true));
    kivo::tools::GameDataWriter w;
    auto& rows = w.table(40, 32);
    rows.ensureRows(3);
    rows.setU16(1, 24, 1);
    rows.setU8(1, 26, 1);
    rows.setU8(1, 27, 2);
    const kivo::tools::Bytes data = w.build();
    ASSERT_TRUE(Kivo::Application::g_battleDataManager.Load(data.data(), data.size()));
    using Kivo::Application::MAP_OBJECT;
    using Kivo::Application::PackedCell;
    struct Case {
        f32 blend;
        i32 plays, rests;
    };
    for (const Case c : {Case{0.0f, 1, 2}, Case{0.74f, 1, 2}, Case{0.75f, 2, 1}, Case{1.0f, 2, 1}, Case{1.25f, 2, 1}}) {
        Kivo::Application::g_bgLoadState.blendB = c.blend;
        MAP_OBJECT o;
        o.Setup(PackedCell{2, 3}, 0, MAP_OBJECT::KindOrdinary, 1, 0, true);
        ASSERT_NE(o.effectHandle, 0u) << c.blend;
        EXPECT_TRUE(Kivo::Application::IsEffectEntryPlaying(o.effectHandle, c.plays)) << c.blend;
        EXPECT_FALSE(Kivo::Application::IsEffectEntryPlaying(o.effectHandle, c.rests)) << c.blend;
        const u32 handle = o.effectHandle;
        o.Release();
        EXPECT_EQ(o.effectHandle, 0u);
        EXPECT_FALSE(Kivo::Application::IsEffectEntryPlaying(handle, c.plays)) << "released with the object";
    }
    MAP_OBJECT plain;
    plain.Setup(PackedCell{2, 3}, 0, MAP_OBJECT::KindOrdinary, 2, 0, true);
    EXPECT_EQ(plain.effectHandle, 0u) << "a row without an effect id makes none";
    Kivo::Application::g_bgLoadState.blendB = 0.0f;
    Kivo::Application::g_battleDataManager.Release();
}

// A resumed or rewound live battle sets its objects up again: the lantern loops its effect and a
// struck one keeps its state. The computer side's scratch copy and the other records stay bare.
TEST_F(EffectManagerTest, ARestoredLiveBattlesLanternLoopsItsEffectAgain) {
    const std::string common = "def 1 entry.1=1 entry.2=1 layer=1\nsequence 1 1 cues=2\ncue 1 1 1 1 end=100\n";
    WriteGroup(&common, Settings(1));
    ASSERT_TRUE(g_effectManager.Initialize(true));
    kivo::tools::GameDataWriter w;
    auto& rows = w.table(40, 32);
    rows.ensureRows(2);
    rows.setU8(1, 1, 5);
    rows.setU16(1, 24, 1);
    rows.setU8(1, 26, 1);
    rows.setU8(1, 27, 2);
    const kivo::tools::Bytes data = w.build();
    ASSERT_TRUE(Kivo::Application::g_battleDataManager.Load(data.data(), data.size()));
    using namespace Kivo::Application;
    const auto b = std::make_unique<Battle>();
    b->mapSize = static_cast<u16>(12 | 10 << 8);
    b->mapObjects[4].Setup(PackedCell{2, 3}, 1, MAP_OBJECT::KindOrdinary, 1, 0, true);
    b->mapObjects[4].mark = 1;
    const auto snapshot = std::make_unique<BattleSnapshot>();
    CaptureBattleSnapshot(*b, *snapshot, nullptr);
    const struct {
        u8 index;
        bool full, loops;
    } cases[] = {{0, true, true}, {0, false, false}, {1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "record " << int(c.index) << " full " << c.full);
        b->index = c.index;
        LoadBattleSnapshot(*b, *snapshot, nullptr, c.full);
        const MAP_OBJECT& o = b->mapObjects[4];
        EXPECT_EQ(o.inUse, 1);
        EXPECT_EQ(o.cell, (PackedCell{2, 3}));
        EXPECT_EQ(o.facing, 1);
        EXPECT_EQ(o.mark, 1) << "the saved state outlasts the set-up";
        EXPECT_EQ(o.effectHandle != 0, c.loops);
        if (c.loops) {
            EXPECT_TRUE(IsEffectEntryPlaying(o.effectHandle, 1));
        }
        if (c.full) {
            EXPECT_EQ(o.maxHitPoints, 5) << "the row's durability, not none";
        }
    }
    b->mapObjects[4].Release();
    g_battleDataManager.Release();
}

TEST_F(EffectManagerTest, ReleasingHandleZeroReleasesTheEffectsOfTheCurrentBattleOnly) {
    const std::string common = Common();
    WriteGroup(&common, Settings(1));
    ASSERT_TRUE(g_effectManager.Initialize(true));
    const QsEffHandle ours = Kivo::Application::EffectCreate(1, 0);
    const QsEffHandle other = Kivo::Application::EffectCreate(1, 0);
    int elsewhere = 0;
    QsEffSetUserData(other, &elsewhere);
    ASSERT_EQ(Kivo::Application::CurrentEffectUserData(), nullptr) << "no battle: the effects without user data";
    g_effectManager.library->ReleaseHandle(0);
    EXPECT_EQ(QsEffFindListNode(ours), nullptr);
    EXPECT_NE(QsEffFindListNode(other), nullptr);
    g_effectManager.library->ReleaseHandle(other);
    EXPECT_EQ(QsEffFindListNode(other), nullptr);
}

} // namespace

namespace {

TEST_F(EffectManagerTest, OnlyThePassesOfLayersThatRanRecordTheirBeginDrawAndEnd) {
    const std::string common = Common(1);
    WriteGroup(&common, Settings(1));
    ASSERT_TRUE(g_effectManager.Initialize(true));
    const QsEffHandle h = Kivo::Application::EffectCreate(1, 0);
    QsEffStartParams p;
    Kivo::Application::InitEffectStartParams(p, h, 1);
    ASSERT_EQ(Kivo::Application::EffectStart(&p), h);
    Kivo::Application::EffectFrameUpdate(0);
    Kivo::Application::EffectFrameUpdate(0);
    Ov::Graphics::CommandContext context;
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024));
    Gfx::RunDrawPass(context, 2);
    std::vector<u16> opcodes;
    for (const kivo::test::CommandRecord& r : kivo::test::ReadCommandRecords(context.GetFirst()))
        opcodes.push_back(r.opcode);
    // Entry 4 (layer 1) alone: begin (mode 0, flag 30 on, flag 1 off, depth 0), draw (1B) and
    // end (1B 7, flag 1 off, 13, depth 0).
    EXPECT_EQ(opcodes, (std::vector<u16>{0x2D, 0x2D, 0x2D, 0x2D, 0x22, 0x1B, 0x1B, 0x2D, 0x13, 0x22}));
    EXPECT_NE(g_qsFrameTexture.width, 0);
}

} // namespace
