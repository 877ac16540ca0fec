// File resources: set-up, checks against their records, release, texture-source resolution and
// frame-animation look-up.
#include <vector>

#include "kivo/framework/SoundBanks.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderTexture.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/TextureKesto.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/TextureFactory.h"
#include "qs/QsTestSupport.h"
#include "support/RenderDevice.h"

using namespace qs_test;
using kivo::tools::Bytes;

namespace {

std::vector<i32> g_unloaded;

class QsEffResourceTest : public QsTest {
protected:
    void SetUp() override {
        QsTest::SetUp();
        g_unloaded.clear();
        g_qsLibrary.hooks.unloadBank = [](i32 handle) {
            g_unloaded.push_back(handle);
            Kivo::Framework::UnloadSoundBank(handle, true);
        };
    }
    // A texture source block laid out as inside a texture layer.
    static std::vector<u8> Source(u8 kind, const void* sheet, const void* anim, u8 loopMode) {
        std::vector<u8> s(0x50, 0);
        s[0] = kind;
        s[QsEffLayout::LayerLoopModeAt - QsEffLayout::LayerSourceKindAt] = loopMode;
        std::memcpy(s.data() + (QsEffLayout::LayerSheetPtrAt - QsEffLayout::LayerSourceKindAt), &sheet, 8);
        std::memcpy(s.data() + (QsEffLayout::LayerAnimationPtrAt - QsEffLayout::LayerSourceKindAt), &anim, 8);
        return s;
    }
};

TEST_F(QsEffResourceTest, TexturesAndPalettesAreSetUpFromTheirBodies) {
    // Textures are made by the graphics manager.
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no render device";
    kivo::test::GfxCore core;
    Ov::Graphics::ksGraphics::KestoGraphicsManager graphics(16, 16, 16, 16, core.pool.get());
    LoadText(R"(
texture 0 1 2 2 name=spark scale=2.5
texture 0 2 0 0
texture 0 3 2 2 form=1
palette 0 1 255 0
palette 0 2 0 2
palette 0 3 1 1
palette 0 4 7 3
)");
    auto* t1 = static_cast<QsEffTexture*>(QsEffFindResource(0, 'R', 1));
    ASSERT_NE(t1, nullptr);
    EXPECT_STREQ(t1->name, "spark");
    EXPECT_EQ(t1->width, 2);
    EXPECT_FLOAT_EQ(t1->scale, 2.5f);
    ASSERT_NE(t1->texture, nullptr);
    ASSERT_NE(Ov::Graphics::ksGraphics::EngineOf(t1->texture.get()), nullptr);
    EXPECT_EQ(Ov::Graphics::ksGraphics::EngineOf(t1->texture.get())->getWidth(), 2u);
    EXPECT_EQ(t1->texture->name, "kivos_img(spark)");
    EXPECT_EQ(static_cast<QsEffTexture*>(QsEffFindResource(0, 'R', 2))->texture, nullptr) << "size 0: no texture";
    EXPECT_EQ(static_cast<QsEffTexture*>(QsEffFindResource(0, 'R', 3))->texture, nullptr) << "not a BTX block";

    auto* none = static_cast<QsEffPalette*>(QsEffFindResource(0, 'S', 1));
    ASSERT_NE(none, nullptr) << "form 255 is a one-byte body";
    EXPECT_EQ(none->count, 0);
    EXPECT_EQ(static_cast<QsEffPalette*>(QsEffFindResource(0, 'S', 2))->count, 2);
    EXPECT_EQ(static_cast<QsEffPalette*>(QsEffFindResource(0, 'S', 3))->count, 1);
    auto* odd = static_cast<QsEffPalette*>(QsEffFindResource(0, 'S', 4));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->palettes, nullptr) << "an unknown form sets up nothing";

    QsEffReleaseResource(0, 'R', 1);
    EXPECT_EQ(QsEffFindResource(0, 'R', 1), nullptr);
    QsEffFreeAll(); // the textures go before the graphics manager
}

TEST_F(QsEffResourceTest, BodiesThatDoNotFitTheirRecordAreRefused) {
    kivo::tools::EffectFileWriter w;
    Bytes sheet = kivo::tools::effectSheetBody(2, {{}, {}}, {1});
    ks::util::storeLE16(sheet.data(), 40); // 40 frames claimed, 2 stored
    w.resource(0, 'P', 1, sheet);
    Bytes tex = kivo::tools::effectTextureBody(64, 64, Bytes(16, 0), "big");
    w.resource(0, 'R', 1, tex); // 16 bytes of pixels for a 64 x 64 picture
    Bytes mesh = kivo::tools::effectMeshBody(1, {});
    ks::util::storeLE16(mesh.data() + 18, 17); // more than 16 entries
    w.resource(0, 'T', 1, mesh);
    Bytes anim = kivo::tools::effectAnimationBody({{}});
    ks::util::storeLE16(anim.data(), 9);
    w.resource(0, 'Q', 1, anim);
    w.resource(0, 'X', 1, Bytes(8, 0));
    QsEffFile* f = LoadBytes(w.build());
    EXPECT_EQ(QsEffFindResource(0, 'P', 1), nullptr);
    EXPECT_EQ(QsEffFindResource(0, 'T', 1), nullptr);
    EXPECT_EQ(QsEffFindResource(0, 'Q', 1), nullptr);
    auto* t = static_cast<QsEffTexture*>(QsEffFindResource(0, 'R', 1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->texture, nullptr) << "pixels short of the picture make no texture";
    EXPECT_EQ(f->resources.count, 1);
}

TEST_F(QsEffResourceTest, SoundBanksLoadThroughTheSoundLayerAndAreReleasedBeforeAReload) {
    QsEffFile* f = LoadText(R"(
bank 0 1 77 32
bank 0 2 78 8
bank 0 1 79 32
)");
    auto* b = static_cast<QsEffBank*>(QsEffFindResource(0, 'W', 1));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bankId, 79);
    ASSERT_EQ(g_unloaded.size(), 1u) << "the redefinition released the first bank";
    EXPECT_GE(g_unloaded[0], 0);
    EXPECT_GE(b->handle, 0);
    EXPECT_EQ(static_cast<i32>(ks::util::loadLE32(b->body + 4)), b->handle);
    auto* failed = static_cast<QsEffBank*>(QsEffFindResource(0, 'W', 2));
    EXPECT_EQ(failed->handle, -1) << "an image too short to be a bank";
    EXPECT_EQ(f->resources.soundBankCount, 2);
    EXPECT_EQ(f->resources.banks[0].bankId, 79);
    EXPECT_EQ(f->resources.banks[1].bankId, 78);
    EXPECT_EQ(f->resources.banks[1].handle, -1);
    const int loaded = Kivo::Framework::GetLoadedSoundBankCount();
    QsEffReleaseAllResources();
    EXPECT_EQ(Kivo::Framework::GetLoadedSoundBankCount(), loaded - 1);
    EXPECT_EQ(f->resources.soundBankCount, 0);
}

TEST_F(QsEffResourceTest, SheetFramesResolveByLoopModeAndAnimation) {
    LoadText(R"(
texture 0 1 2 2
texture 0 2 2 2
sheet 0 1 3 1 2
frame 0 1 0 0 0.5 0.5
frame 1 0
frame 1 1 0.5 0 1 0.5
frame 0 3 0 0.5 0.5 1
frame 5 1
animation 0 1
aframe 0 2 2 0
aframe 1 0 0 1
)");
    auto* sheet = static_cast<QsEffSheet*>(QsEffFindResource(0, 'P', 1));
    auto* anim = static_cast<QsEffAnimation*>(QsEffFindResource(0, 'Q', 1));
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(sheet->frameCount, 5);
    EXPECT_EQ(anim->totalDuration, 2);
    const u8* frames = sheet->frames;
    struct Case {
        u8 mode;
        i32 number;
        int frame; // index into the sheet, -1 none
    } cases[] = {
        {1, 0, 0}, {1, 1, 2}, {1, 3, 0}, {1, 4, 2}, {0, 1, 2}, {0, 9, 3}, {2, 2, 3}, {2, 3, -1}, {2, 6, -1}, {7, 0, -1},
    };
    for (const Case& c : cases) {
        const std::vector<u8> src = Source(3, sheet, nullptr, c.mode);
        QsEffTextureRef ref;
        f32 rect[4] = {};
        const void* got = QsEffResolveTextureSource(src.data(), ref, rect, c.number);
        EXPECT_EQ(got, c.frame < 0 ? nullptr : frames + 128 * c.frame) << int(c.mode) << " " << c.number;
    }
    QsEffTextureRef ref;
    f32 rect[4];
    std::vector<u8> src = Source(3, sheet, nullptr, 1);
    ASSERT_EQ(QsEffResolveTextureSource(src.data(), ref, rect, 1), frames + 128 * 2);
    EXPECT_EQ(ref.texture, static_cast<QsEffTexture*>(QsEffFindResource(0, 'R', 2))->texture);
    EXPECT_FLOAT_EQ(rect[0], 0.5f);
    EXPECT_FLOAT_EQ(rect[2], 0.5f);
    EXPECT_FLOAT_EQ(rect[3], 0.5f);
    // Frame 4 names texture 5 of a sheet with two: nothing is drawn (picture 3 in mode 2).
    src = Source(3, sheet, nullptr, 2);
    EXPECT_EQ(QsEffResolveTextureSource(src.data(), ref, rect, 3), nullptr);
    // Through the animation: its one shown frame shows sheet picture 2.
    src = Source(3, sheet, anim, 0);
    EXPECT_EQ(QsEffResolveTextureSource(src.data(), ref, rect, 1), frames + 128 * 3);
}

TEST_F(QsEffResourceTest, AnimationLookUpNeverLoopsForEver) {
    LoadText(R"(
animation 0 1
aframe 0 2 10 0
aframe 0 3 11 0
aframe 1 0 0 2
animation 0 2
aframe 0 2 20 0
aframe 2 0 0 0
aframe 0 5 21 0
animation 0 3
aframe 1 0 0 1
animation 0 4
aframe 1 0 0 1
aframe 1 0 0 0
)");
    auto* a = static_cast<QsEffAnimation*>(QsEffFindResource(0, 'Q', 1));
    auto shown = [](const u8* f) { return f == nullptr ? -1 : static_cast<i16>(ks::util::loadLE16(f + 10)); };
    EXPECT_EQ(shown(QsEffFindAnimationFrame(*a, 1, 0)), 10);
    EXPECT_EQ(shown(QsEffFindAnimationFrame(*a, 4, 0)), 11);
    EXPECT_EQ(shown(QsEffFindAnimationFrame(*a, 9, 1)), 11) << "a jump to itself yields the previous shown frame";
    auto* b = static_cast<QsEffAnimation*>(QsEffFindResource(0, 'Q', 2));
    EXPECT_EQ(shown(QsEffFindAnimationFrame(*b, 5, 0)), 20) << "hold at the end";
    EXPECT_EQ(shown(QsEffFindAnimationFrame(*b, 5, 1)), 20) << "5 - 2 - 2 in the third pass";
    EXPECT_EQ(shown(QsEffFindAnimationFrame(*b, 5, 2)), -1);
    EXPECT_EQ(shown(QsEffFindAnimationFrame(*b, 5, 9)), 21) << "other modes pass over end frames";
    EXPECT_EQ(shown(QsEffFindAnimationFrame(*static_cast<QsEffAnimation*>(QsEffFindResource(0, 'Q', 3)), 3, 1)), -1);
    EXPECT_EQ(shown(QsEffFindAnimationFrame(*static_cast<QsEffAnimation*>(QsEffFindResource(0, 'Q', 4)), 3, 1)), -1)
        << "a cycle of jumps without shown frames";

    u8 cursor[4] = {0, 3, 0, 1};
    EXPECT_EQ(shown(QsEffAdvanceAnimation(*a, cursor)), 11);
    EXPECT_EQ(cursor[0], 1);
    EXPECT_EQ(cursor[1], 1) << "time within the chosen frame";
}

} // namespace
