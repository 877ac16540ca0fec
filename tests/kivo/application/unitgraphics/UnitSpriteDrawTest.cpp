#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "UnitGraphicsSupport.h"
#include "kivo/application/draw/UnitSpriteDraw.h"
#include "kivo/platform/GraphicsDeviceFrame.h"

using namespace unitgraphics_test;

namespace {

// Frame data of one frame with one part {x -8, y -16, 16 x 16, u 0, v 0}, divisor 1.
Bytes FrameData() {
    Bytes d(38, 0);
    d[4] = 1;
    const u32 table = 12;
    const u32 frame = 20;
    std::memcpy(d.data() + 8, &table, 4);
    std::memcpy(d.data() + table + 4, &frame, 4);
    d[frame + 1] = 1;
    const i16 part[6] = {-8, -16, 16, 16, 0, 0};
    std::memcpy(d.data() + frame + 6, part, sizeof part);
    return d;
}

struct PassCall {
    char what;
    f32 x, y;
};
std::vector<PassCall> g_calls;

class RecordingPasses final : public UnitSpritePasses {
public:
    void DrawOutline(Ov::Graphics::CommandContext&, const UnitSpriteUnit&, f32 x, f32 y) override {
        g_calls.push_back({'o', x, y});
    }
    void DrawShadow(Ov::Graphics::CommandContext&, const UnitSpriteUnit&, f32 x, f32 y) override {
        g_calls.push_back({'s', x, y});
    }
};
void RecordHud(Ov::Graphics::CommandContext&, f32 x, f32 y) {
    g_calls.push_back({'h', x, y});
}

class UnitSpriteDrawTest : public UnitGraphicsTest {
protected:
    void SetUp() override {
        UnitGraphicsTest::SetUp();
        classBytes = ClassTable().build();
        unitBytes = UnitTable({{2, 0, 0}}).build();
        kivo::tools::SubTableWriter constants(4);
        constants.ensureRows(300);
        constants.setU32(258, 0, 2); // the kind-3 light row
        // The light byte table lies 224 bytes into the sub-table (its rows start after the
        // 16-byte header, 4 bytes each).
        auto put = [&](u32 at, u8 v) { constants.setU8((at - 16) / 4, (at - 16) % 4, v); };
        put(224 + 2 * 5 + 0, 1); // flags row 5, kind 1
        put(224 + 2 * 5 + 1, 3); // flags row 5, other kinds
        constantBytes = constants.build();
        sources.table = bank.get();
        sources.classTable = DataTable::At(classBytes.data(), classBytes.size(), 0);
        sources.unitTable = DataTable::At(unitBytes.data(), unitBytes.size(), 0);
        sources.constants = DataTable::At(constantBytes.data(), constantBytes.size(), 0);

        for (u32 i = 0; i < 4; ++i) {
            Kivo::Platform::LightRow& r = lightRows[i];
            std::memset(&r, 0, sizeof r);
            r.ambient[0] = static_cast<u8>(10 * (i + 1));
            r.intensity1 = 1.0f;
            r.intensity2 = 0.5f;
            r.scale = 1.0f;
            r.value = 100 + i;
        }
        lights.rows = lightRows;
        lights.rowCount = 4;
        sources.lights = &lights;
        textures.entryOfIndex[9] = 17;
        sources.textures = &textures;

        frames = FrameData();
        object.mode = 1;
        object.paletteIndex = 9;
        object.sprite.frameData = frames.data();
        object.sprite.frameDataSize = static_cast<u32>(frames.size());
        object.sprite.flags = Sprite::Visible;
        part = {100.0f, 50.0f, 80.0f, 40.0f, false};
        unit.key = {2, 4, 0}; // graphic 40
        unit.kind = 3;
        g_calls.clear();
        SetUnitSpritePasses(&passes);
        SetUnitHudPass(RecordHud);
    }
    void TearDown() override {
        SetUnitSpritePasses(nullptr);
        SetUnitHudPass(nullptr);
        UnitGraphicsTest::TearDown();
    }
    int Register(u16 id, const Bytes& picture) {
        raws.push_back(kivo::tools::rawUnitGraphic(picture, kivo::tools::pictureBlock(2, picture)));
        return AddGraphic(raws.back(), id);
    }
    bool Draw(kivo::test::RecordedList& d) { return DrawUnitSprite(d.list, object, window, part, unit, sources); }
    static std::vector<u16> Without(std::vector<u16> ops, u16 op) {
        std::erase(ops, op);
        return ops;
    }

    Bytes classBytes, unitBytes, constantBytes, frames;
    std::vector<Bytes> raws;
    Kivo::Platform::LightRow lightRows[4];
    Kivo::Platform::LightTable lights;
    Kivo::Platform::TextureTable textures;
    UnitSpriteSources sources;
    UnitSpriteDrawObject object;
    UnitSpriteWindow window;
    UnitSpritePart part;
    UnitSpriteUnit unit;
    RecordingPasses passes;
};

TEST_F(UnitSpriteDrawTest, NoGraphicOrNoLoadedGraphicDrawsNothing) {
    struct Case {
        const char* what;
        UnitGraphicKey key;
        int mode;
    };
    ASSERT_GE(Register(40, Picture(40)), 0);
    const Case cases[] = {
        {"graphic id 0", {2, 0, 0}, 1}, // class row 0 names graphic 0
        {"graphic not in the bank", {2, 5, 0}, 1},
        {"a mode the bank does not know", {2, 4, 0}, 7},
    };
    for (const Case& c : cases) {
        kivo::test::RecordedList d;
        unit.key = c.key;
        object.mode = static_cast<u8>(c.mode);
        EXPECT_FALSE(Draw(d)) << c.what;
        EXPECT_EQ(d.list.CountCommands(), 0u) << c.what;
    }
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(UnitSpriteDrawTest, ALayeredTextureRecordsItsLightAndSecondLayer) {
    const int entry = Register(40, LayeredPicture(40));
    ASSERT_GE(entry, 0);
    kivo::test::RecordedList d;
    ASSERT_TRUE(Draw(d));
    const auto& texture = bank->entries[entry].holder.texture;
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->layers.size(), 2u);

    // Bind, light, colour, palette (texture table: its bind), second layer, sprite frame.
    EXPECT_EQ(d.Opcodes(), (std::vector<u16>{0x08, 0x32, 0x19, 0x08, 0x08, 0x13, 0x18, 0x2A, 0x09, 0x24, 0x13}));
    const auto records = d.Records();
    EXPECT_EQ(records[0].I32(0), 0);
    EXPECT_EQ(records[0].U64(4), reinterpret_cast<uintptr_t>(texture.get()));
    u8 expected[96];
    ASSERT_TRUE(BuildLightColors(lights, 2, expected)); // row 258 of the constants says 2
    EXPECT_EQ(std::memcmp(records[1].payload.data(), expected, 96), 0);
    EXPECT_EQ(records[4].I32(0), 1);
    EXPECT_EQ(records[4].U64(4), reinterpret_cast<uintptr_t>(texture->layers[1].get()));
}

TEST_F(UnitSpriteDrawTest, APlainTextureHasNoLightAndNoSecondLayer) {
    ASSERT_GE(Register(40, Picture(40)), 0);
    kivo::test::RecordedList d;
    ASSERT_TRUE(Draw(d));
    EXPECT_EQ(d.Opcodes(), (std::vector<u16>{0x08, 0x19, 0x08, 0x13, 0x18, 0x2A, 0x09, 0x24, 0x13}));
}

TEST_F(UnitSpriteDrawTest, TheLightRowFollowsTheUnitKind) {
    struct Case {
        u8 kind;
        u8 flags;
        u32 expected;
    };
    const Case cases[] = {{3, 5, 2}, {3, 0, 2}, {1, 5, 1}, {2, 5, 3}, {0, 5, 3}, {1, 5 + 32, 1}, {1, 6, 0}};
    for (const Case& c : cases) {
        unit.kind = c.kind;
        unit.flags = c.flags;
        EXPECT_EQ(UnitSpriteLightRow(unit, sources.constants), c.expected) << int(c.kind) << " " << int(c.flags);
    }
    EXPECT_EQ(UnitSpriteLightRow(unit, DataTable{}), 0u);
}

TEST_F(UnitSpriteDrawTest, TheSpriteSitsAtThePartsCentreAboveItsBottom) {
    ASSERT_GE(Register(40, Picture(40)), 0);
    for (bool quarter : {false, true}) {
        SCOPED_TRACE(quarter);
        g_calls.clear();
        part = quarter ? UnitSpritePart{100.0f, 50.0f, 320.0f, 160.0f, true}
                       : UnitSpritePart{100.0f, 50.0f, 80.0f, 40.0f, false};
        kivo::test::RecordedList d;
        ASSERT_TRUE(Draw(d));
        ASSERT_EQ(g_calls.size(), 2u);
        EXPECT_EQ(g_calls[0].what, 'o');
        EXPECT_EQ(g_calls[1].what, 's');
        EXPECT_FLOAT_EQ(g_calls[0].x, 140.0f);
        EXPECT_FLOAT_EQ(g_calls[0].y, 84.0f);
        // The part {-8, -16, 16 x 16} at scale 1.
        for (const auto& r : d.Records()) {
            if (r.opcode != 0x09) continue;
            const auto* v = reinterpret_cast<const SpriteVertex*>(r.U64(0));
            EXPECT_FLOAT_EQ(v[0].x, 132.0f);
            EXPECT_FLOAT_EQ(v[0].y, 68.0f);
            EXPECT_FLOAT_EQ(v[1].x, 148.0f);
            EXPECT_FLOAT_EQ(v[1].y, 84.0f);
        }
    }
}

TEST_F(UnitSpriteDrawTest, TheHudPassIsDrawnTwentyHigherForStateBitsZeroAndTwo) {
    ASSERT_GE(Register(40, Picture(40)), 0);
    struct Case {
        u8 state;
        bool hud;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, false}, {4, true}, {5, true}, {0xFA, false}};
    for (const Case& c : cases) {
        g_calls.clear();
        unit.stateByte = c.state;
        kivo::test::RecordedList d;
        ASSERT_TRUE(Draw(d));
        const bool drawn = !g_calls.empty() && g_calls.back().what == 'h';
        EXPECT_EQ(drawn, c.hud) << int(c.state);
        if (drawn) {
            EXPECT_FLOAT_EQ(g_calls.back().x, 140.0f);
            EXPECT_FLOAT_EQ(g_calls.back().y, 64.0f);
        }
    }
}

TEST_F(UnitSpriteDrawTest, TheWindowsAlphaScalesTheDrawObject) {
    ASSERT_GE(Register(40, Picture(40)), 0);
    object.color = 0xFFFFFFFF;
    object.alpha = 255;
    object.alpha2 = 255;
    window.alpha = 128;
    kivo::test::RecordedList d;
    ASSERT_TRUE(Draw(d));
    EXPECT_EQ(object.alpha, 128); // 255 x 128 x 129 >> 15
    EXPECT_EQ(object.color, 0xFF808080u);
    for (const auto& r : d.Records()) {
        if (r.opcode != 0x19) continue;
        f32 c[4];
        std::memcpy(c, r.payload.data(), sizeof c);
        EXPECT_FLOAT_EQ(c[0], 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(c[3], 1.0f);
    }
}

TEST_F(UnitSpriteDrawTest, TheUnitsOwnPaletteIsCopiedOtherwiseTheTextureTableBindsIt) {
    ASSERT_GE(Register(40, Picture(40)), 0);
    const u32 own[2] = {0x11223344, 0x55667788};
    unit.palette = reinterpret_cast<const u8*>(own);
    unit.paletteBytes = sizeof own;
    kivo::test::RecordedList d;
    ASSERT_TRUE(Draw(d));
    EXPECT_EQ(Without(d.Opcodes(), 0x11).size(), d.Opcodes().size() - 1);
    for (const auto& r : d.Records()) {
        if (r.opcode != 0x11) continue;
        const auto* copy = reinterpret_cast<const u8*>(r.U64(0));
        EXPECT_NE(copy, unit.palette);
        EXPECT_EQ(std::memcmp(copy, own, sizeof own), 0);
        EXPECT_EQ(r.I32(8), 2);
    }
    EXPECT_EQ(textures.requestCount, 0); // the texture table was not asked

    // Without its own palette a greyed unit forces the texture-table entry's load.
    unit.palette = nullptr;
    struct Case {
        u8 greyed;
        u32 flagBit;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}}) {
        textures = {};
        textures.entryOfIndex[9] = 17;
        unit.greyed = c.greyed;
        kivo::test::RecordedList t;
        ASSERT_TRUE(Draw(t));
        EXPECT_EQ(textures.entries[17].flags & 1, c.flagBit) << int(c.greyed);
        EXPECT_EQ(Without(t.Opcodes(), 0x11), t.Opcodes());
    }
}

} // namespace
