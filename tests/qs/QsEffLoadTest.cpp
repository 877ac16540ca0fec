// Magic effect files read through the game file layer from a temporary content directory.
#include "kivo/platform/FileLayerTestSupport.h"
#include "qs/QsEffLoad.h"
#include "qs/QsEffResource.h"
#include "content/ContentBuilder.h"
#include "ks/gfx/GfxFixture.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "writers/EffectFileWriter.h"
#include "support/RenderDevice.h"

namespace {

using filelayer_test::FileLayerTest;

std::vector<i32> g_unloaded;

class QsEffLoadTest : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        g_qsLibrary = {};
        QsEffInitTables();
        g_unloaded.clear();
        g_qsLibrary.hooks.unloadBank = [](i32 handle) { g_unloaded.push_back(handle); };
    }
    void TearDown() override {
        QsEffFreeAll();
        QsEffShutdownTables();
        g_qsLibrary = {};
        FileLayerTest::TearDown();
    }

    static std::vector<u8> Effect(const std::string& text) {
        std::vector<u8> bytes;
        std::string error;
        EXPECT_TRUE(kivo::tools::buildEffectFile(text, &bytes, &error)) << error;
        return kivo::tools::lz4Entry(bytes);
    }

    // Group 200: files 0-2 empty stand-ins, 3 the fallback, 4 and 5 magic files; 6 is listed
    // but not on disk.
    void WriteEffects() {
        kivo::tools::FileTableFile group;
        group.fileId = 200;
        kivo::tools::FileTableRange r;
        r.first = 0;
        for (int i = 0; i <= 2; ++i)
            r.elements.push_back(Add("effect/" + std::to_string(i) + ".efx", Effect("")));
        r.elements.push_back(Add("effect/3.efx", Effect("def 0 entry.1=1\ndef 3")));
        r.elements.push_back(Add("effect/4.efx", Effect("def 0\ndef 4\nbank 0 1 40 32")));
        r.elements.push_back(Add("effect/5.efx", Effect("def 0\ndef 5")));
        r.elements.push_back({"effect/6.efx", 64});
        group.ranges.push_back(r);
        WriteTable({group});
    }

    void Frame() {
        fs->Update();
        QsEffUpdateLoads();
    }
    // Frames until the slot has its file context.
    bool RunUntilReady(QsEffHandle h) {
        for (int i = 0; i < 5000; ++i) {
            const QsEffMagicSlot* s = QsEffFindSlot(h);
            if (s == nullptr) return false;
            if (s->state.load() == QsSlotReady) return true;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(QsEffLoadTest, OneFileIsReadAtATimeAndTheSecondSlotWaits) {
    WriteEffects();
    MountLayer();
    files.Close("4.efx");
    const QsEffHandle h4 = QsEffLoadEffect(4, 0, 0);
    const QsEffHandle h5 = QsEffLoadEffect(5, 0, 1);
    ASSERT_NE(h4, 0u);
    ASSERT_NE(h5, 0u);
    files.WaitAtGate();
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(QsEffFindSlot(h4)->state.load(), QsSlotReading);
    EXPECT_EQ(QsEffFindSlot(h5)->state.load(), QsSlotWaiting);
    EXPECT_EQ(QsEffGetState(h5), 0);
    EXPECT_EQ(QsEffFindSlot(h5)->special, 1);
    files.Open();
    ASSERT_TRUE(RunUntilReady(h4));
    ASSERT_TRUE(RunUntilReady(h5));
    EXPECT_EQ(QsEffGetState(h4), 2);
    const QsEffFile* f4 = QsEffFindSlot(h4)->file;
    const QsEffFile* f5 = QsEffFindSlot(h5)->file;
    ASSERT_NE(f4, nullptr);
    ASSERT_NE(f5, nullptr);
    EXPECT_NE(f4->defs[4], nullptr);
    EXPECT_NE(f5->defs[5], nullptr);
    EXPECT_EQ(f5->fileId, 5);
    EXPECT_EQ(files.Order(), (std::vector<std::string>{"FileTable.bin", "4.efx", "5.efx"}));
}

TEST_F(QsEffLoadTest, AMissingMagicFilePlaysFileThree) {
    WriteEffects();
    MountLayer();
    for (u32 number : {9u, 6u}) {
        const QsEffHandle h = QsEffLoadEffect(number, 0, 0);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(QsEffFindSlot(h)->fileIndex, 3) << number;
        ASSERT_TRUE(RunUntilReady(h));
        EXPECT_NE(QsEffFindSlot(h)->file->defs[3], nullptr);
    }
}

TEST_F(QsEffLoadTest, AReleasedContextIsFreedTwoFramesAfterItsLastInstanceEnds) {
    WriteEffects();
    MountLayer();
    const QsEffHandle h = QsEffLoadEffect(4, 0, 0);
    ASSERT_TRUE(RunUntilReady(h));
    QsEffMagicSlot* s = QsEffFindSlot(h);
    QsEffFile* f = s->file;
    s->instance = QsEffNewInstance(f, 1, h);
    s->state.store(QsSlotStarted);
    // A list effect of another group still draws from the file's resources.
    QsEffInstance* other = QsEffNewInstance(f, 3, 0x20001000);
    EXPECT_TRUE(QsEffReleaseSlot(h));
    EXPECT_EQ(g_qsLibrary.groupLists[1], nullptr) << "the slot's instances go at once";
    EXPECT_EQ(g_qsLibrary.deferredFiles, f);
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(g_qsLibrary.deferredFiles, f) << "still in use";
    EXPECT_TRUE(g_unloaded.empty());
    QsEffUnlinkInstance(other);
    QsEffDestroyInstance(other, true);
    Frame();
    EXPECT_EQ(g_qsLibrary.deferredFiles, f) << "freed only after its frames";
    Frame();
    EXPECT_EQ(g_qsLibrary.deferredFiles, nullptr);
    EXPECT_EQ(g_unloaded.size(), 1u) << "its sound bank was unloaded with it";
}

} // namespace

namespace {

// The sample content's effect files, built by the content builder and loaded as the game does.
class QsEffSampleContentTest : public QsEffLoadTest {};

TEST_F(QsEffSampleContentTest, TheCommonAndFallbackFilesLoadWithTheirListEffect) {
    // The effects' textures are made by the graphics manager.
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no render device";
    kivo::test::GfxCore core;
    Ov::Graphics::ksGraphics::KestoGraphicsManager graphics(16, 16, 16, 16, core.pool.get());
    kivo::content::BuildContent(KIVO_CONTENT_SOURCE_DIR, dir + "/data");
    nn::host::Options().dataDir = dir + "/data";
    MountLayer();
    for (u32 number : {2u, 3u}) {
        const QsEffHandle h = QsEffLoadEffect(number, 0, 0);
        ASSERT_TRUE(RunUntilReady(h)) << number;
        const QsEffFile* f = QsEffFindSlot(h)->file;
        ASSERT_NE(f->flags & QsEffFileValid, 0) << number;
        const QsEffDef* d = f->defs[0];
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->sequences[1], nullptr);
        const QsEffCue* cue = d->sequences[1]->cues[0];
        ASSERT_NE(cue, nullptr);
        EXPECT_EQ(cue->kind, 1);
        // Index 0 names no spawner or element: the sample's are number 1.
        const u8* element = f->elementDefs[1];
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element[QsEffLayout::ElementTypeAt], 2) << "a sprite: point elements draw nothing";
        ASSERT_NE(f->spawnerDefs[1], nullptr);
        const QsEffSheet* sheet;
        std::memcpy(&sheet, element + 0x2a0, sizeof sheet);
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(sheet->textures[0], nullptr);
        EXPECT_NE(sheet->textures[0]->texture, nullptr);
        EXPECT_TRUE(sheet->textures[0]->texture->IsValid());
    }
    QsEffFreeAll(); // the textures go before the graphics manager
}

} // namespace
