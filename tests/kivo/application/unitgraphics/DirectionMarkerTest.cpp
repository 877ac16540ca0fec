// The arrows around a unit choosing its facing: four flat quads half a cell out, each cut from
// its direction's column of the arrow atlas, the chosen one from the row of the marker's frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "UnitGraphicsSupport.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/draw/DirectionMarker.h"
#include "kivo/framework/MenuResourceManager.h"
#include "writers/BtxWriter.h"

using namespace unitgraphics_test;

namespace {

class DirectionMarkerTest : public UnitGraphicsTest {
protected:
    void SetUp() override {
        UnitGraphicsTest::SetUp();
        menu = std::make_unique<Kivo::Framework::MenuResourceManager>();
        Kivo::Framework::g_menuResourceManager = menu.get();
        atlas = kivo::tools::btxFromRgba("bt_direction_arrows", 64, 64, Bytes(64 * 64 * 4, 200));
        ASSERT_TRUE(LoadTexturePack(menu->SlotAt(DirectionArrowTexture), atlas.data(), atlas.size(), nullptr, -1));
    }
    void TearDown() override {
        Kivo::Framework::g_menuResourceManager = nullptr;
        menu.reset();
        UnitGraphicsTest::TearDown();
    }
    // The {u, v, x, y, z} x 4 of each quad drawn, and the texture bound to slot 0.
    struct Drawn {
        std::vector<std::array<f32, 20>> quads;
        const void* texture = nullptr;
    };
    static Drawn Draw(const DirectionMarker& marker, const Vec4& at, u8 selected) {
        kivo::test::RecordedList d;
        EXPECT_EQ(DrawArrows(marker, d.list, at, selected), 4u);
        Drawn out;
        const f32* pending = nullptr;
        for (const auto& r : d.Records()) {
            if (r.opcode == 0x08 && r.I32(0) == 0) out.texture = reinterpret_cast<const void*>(r.U64(4));
            if (r.opcode == 0x09) pending = reinterpret_cast<const f32*>(r.U64(0));
            if (r.opcode == 0x24 && pending != nullptr) {
                EXPECT_EQ(r.I32(0), 4);
                EXPECT_EQ(r.I32(4), 4);
                std::array<f32, 20> q;
                std::copy(pending, pending + 20, q.begin());
                out.quads.push_back(q);
            }
        }
        return out;
    }

    std::unique_ptr<Kivo::Framework::MenuResourceManager> menu;
    Bytes atlas;
};

TEST_F(DirectionMarkerTest, TheChosenArrowTakesItsFramesRowInItsOwnColumnOnly) {
    const struct {
        u8 selected;
        u8 frame;
        f32 chosenRow; // v of the chosen quad's first row
    } cases[] = {{4, 0, 0.0f}, {255, 2, 0.0f}, {1, 2, 0.75f}, {0, 0, 0.25f}, {3, 1, 0.5f}};
    const Vec4 at{3.5f, 0.8f, 2.5f, 1.0f};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << int(c.selected) << " frame " << int(c.frame));
        DirectionMarker marker;
        marker.frame = c.frame;
        const Drawn drawn = Draw(marker, at, c.selected);
        EXPECT_EQ(drawn.texture, GetDynamicTexture(DirectionArrowTexture)->texture.get());
        ASSERT_EQ(drawn.quads.size(), 4u);
        const f32 along[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        for (u32 d = 0; d < 4; ++d) {
            const f32* q = drawn.quads[d].data();
            const f32 v0 = d == c.selected ? c.chosenRow : 0.0f;
            // Column d, a quarter wide and high; corners in the order (0, 0), (1, 0), (0, 1), (1, 1).
            EXPECT_FLOAT_EQ(q[0], 0.25f * d) << d;
            EXPECT_FLOAT_EQ(q[5], 0.25f * d + 0.25f) << d;
            EXPECT_FLOAT_EQ(q[1], v0) << d;
            EXPECT_FLOAT_EQ(q[16], v0 + 0.25f) << d;
            // A flat cell-sized quad centred half a cell out in its direction.
            EXPECT_FLOAT_EQ((q[2] + q[17]) / 2, at.x + 0.5f * along[d][0]) << d;
            EXPECT_FLOAT_EQ((q[4] + q[19]) / 2, at.z + 0.5f * along[d][1]) << d;
            EXPECT_FLOAT_EQ(q[17] - q[2], 1.0f) << d;
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(q[5 * k + 3], at.y) << d;
        }
    }
}

TEST_F(DirectionMarkerTest, TheMarkersFrameRunsZeroToTwoAndRoundAgain) {
    DirectionMarker marker;
    std::vector<u8> frames;
    for (int i = 0; i < 4 * 8; ++i) {
        marker.Advance();
        if (i % 8 == 7) frames.push_back(marker.frame);
    }
    EXPECT_EQ(frames, (std::vector<u8>{1, 2, 0, 1}));
}

} // namespace

namespace {

// A dynamic texture by its slot: only the texture's bind without a palette; nothing for an
// empty slot or one outside the 27.
TEST_F(DirectionMarkerTest, ADynamicTextureBindsByItsSlotAndNothingOutsideThem) {
    const struct {
        int index;
        bool bound;
    } cases[] = {{DirectionArrowTexture, true}, {8, false}, {27, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        kivo::test::RecordedList d;
        const MenuDynamicTexture* holder = BindMenuDynamicTexture(d.list, c.index, -1);
        EXPECT_EQ(holder != nullptr, c.bound);
        const auto records = d.Records();
        if (!c.bound) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        EXPECT_EQ(holder, GetDynamicTexture(DirectionArrowTexture));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].opcode, 0x08);
        EXPECT_EQ(records[0].I32(0), 0);
    }
}

} // namespace
