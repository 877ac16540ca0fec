// The picture panel's sequence over a group table and a cache slot whose entries are filled by
// hand (a code not in it reads as still loading: there is no file layer).
#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/encyclopedia/PicturePanel.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "kivo/platform/FileCache.h"
#include "ov/graphics/CommandContext.h"
#include "writers/BtxWriter.h"
#include "writers/GameDataWriter.h"
#include "writers/SpriteAnimWriter.h"

using namespace Kivo::Application;
using HadrelReport::HRTable;
using HadrelReport::PicturePanel;
using Kivo::Platform::CacheSlot;

namespace {

struct Row {
    u16 group;
    u16 picture;
    i16 duration;
    i16 spriteMotion; // motion + 1 of sprite 1
    i16 x, y;
};

class PicturePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        language = GetLanguage();
        SetLanguage(1);
        kivo::tools::SpriteAnimWriter w;
        w.addCell({0, {{-4, -4, 8, 8, 0, 0}}, {}});
        kivo::tools::SpriteAnimMotion m;
        m.length = 8;
        m.commands.push_back(kivo::tools::spriteCommand(0, 0, 0));
        w.setMotion(1, 0, m);
        sprites = w.build();
        slot.entries = entries;
        slot.entryCount = 4;
        slot.clock = 10;
    }
    void TearDown() override {
        panel.Reset();
        SetLanguage(language);
    }

    void Build(const std::vector<Row>& rows) {
        kivo::tools::SubTableWriter t(PicturePanel::RowBytes);
        u32 r = 1;
        for (const Row& row : rows) {
            t.ensureRows(r + 1);
            t.setU16(r, 0, row.group);
            t.setU16(r, 2, row.picture);
            t.setI16(r, 4, row.x);
            t.setI16(r, 6, row.y);
            t.setI16(r, 8, row.spriteMotion);
            t.setI16(r, 22, row.duration);
            ++r;
        }
        table = t.build();
        panel.Setup(HRTable{table.data(), table.size()}, sprites.data(), sprites.size(), nullptr, 0);
    }
    // Picture `index` of file 700 is in the cache (a 4 x 4 picture).
    void Cache(int entry, u16 index) {
        pictures[entry] = kivo::tools::btxFromRgba("p" + std::to_string(index), 4, 4, std::vector<u8>(64, 200));
        entries[entry] = {nullptr, pictures[entry].data(), static_cast<u32>(pictures[entry].size()), (700u << 16) | index, 0,
                          CacheSlot::EntryValid | CacheSlot::EntryLoaded};
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            panel.Update(slot);
            ++slot.clock;
        }
    }

    kivo::test::DeviceScope scope;
    int language = 0;
    kivo::tools::Bytes sprites, table;
    std::vector<u8> pictures[4];
    CacheSlot::Entry entries[4];
    CacheSlot slot;
    PicturePanel panel;
};

TEST_F(PicturePanelTest, AGroupOfOneRowNeverPreloadsAndShowsForEver) {
    Build({{1, 1000, 3, 2, 10, 20}, {2, 1010, 5, 2, 0, 0}, {2, 1020, 5, 2, 0, 0}});
    Cache(0, 1001);
    panel.Select(1, false);
    Frames(40);
    EXPECT_EQ(panel.frame, 0);
    EXPECT_EQ(panel.picture, 1001u);
    EXPECT_EQ(panel.nextPicture, 0u);
    EXPECT_EQ(panel.ready, 1);
    EXPECT_EQ(panel.sprites[0].active, 1);
    EXPECT_EQ(panel.sprites[0].x, 10);
    EXPECT_EQ(panel.sprites[0].y, 20);
    EXPECT_EQ(panel.groupSizes[2], 2);
    EXPECT_EQ(panel.groupSizes[3], 0);
    // A group without rows shows nothing.
    panel.Select(3, false);
    Frames(2);
    EXPECT_EQ(panel.picture, 0u);
    EXPECT_EQ(panel.frame, -1);
}

TEST_F(PicturePanelTest, RowsFollowTheirDurationsAndARowWithoutPictureKeepsThePreviousOne) {
    // Row 1 has no picture of its own; its sprite is hidden (motion + 1 = 1).
    Build({{1, 1000, 2, 2, 0, 0}, {1, 0, 3, 2, 5, 6}, {1, 1010, 1, 1, 0, 0}});
    Cache(0, 1001);
    Cache(1, 1011);
    panel.Select(1, false);
    struct Step {
        int frames;
        i32 frame;
        u32 picture, next;
        i32 spriteX;
        u16 active;
    };
    // After each run of frames: the row shown, its picture, the one read ahead (rows without a
    // picture are passed over) and sprite 1.
    const Step steps[] = {
        {1, 0, 1001, 1011, 0, 1}, {1, 0, 1001, 1011, 0, 1}, {1, 1, 1001, 1011, 5, 1},
        {2, 1, 1001, 1011, 5, 1}, {1, 2, 1011, 1001, 0, 0}, {1, 0, 1001, 1011, 0, 1},
    };
    for (const Step& s : steps) {
        Frames(s.frames);
        SCOPED_TRACE(s.frame);
        EXPECT_EQ(panel.frame, s.frame);
        EXPECT_EQ(panel.picture, s.picture);
        EXPECT_EQ(panel.nextPicture, s.next);
        EXPECT_EQ(panel.sprites[0].x, s.spriteX);
        EXPECT_EQ(panel.sprites[0].active, s.active);
    }
}

TEST_F(PicturePanelTest, ARowWaitsForItsPictureAndTheLanguagePicksTheVersion) {
    Build({{1, 1000, 1, 2, 0, 0}, {1, 1010, 1, 2, 0, 0}});
    Cache(0, 1001);
    panel.Select(1, false);
    Frames(1);
    // Row 1's picture is not in the cache: the row holds, its frames do not count down.
    Frames(10);
    EXPECT_EQ(panel.frame, 1);
    EXPECT_EQ(panel.picture, 1011u);
    EXPECT_EQ(panel.ready, 0);
    EXPECT_EQ(panel.remaining, 1);
    Cache(1, 1011);
    Frames(1);
    EXPECT_EQ(panel.ready, 1);
    EXPECT_EQ(panel.remaining, 0);
    // French from the next row on: base + 2.
    SetLanguage(2);
    Cache(2, 1002);
    Frames(1);
    EXPECT_EQ(panel.frame, 0);
    EXPECT_EQ(panel.picture, 1002u);
    EXPECT_EQ(panel.nextPicture, 1012u);
}

TEST_F(PicturePanelTest, ACrossFadeDrawsTheOldPictureUntilTheCallerDrawsAtFullAlpha) {
    Build({{1, 1000, 5, 0, 0, 0}, {2, 1010, 5, 0, 0, 0}});
    Cache(0, 1001);
    Cache(1, 1011);
    Ov::Graphics::CommandContext context;
    panel.Select(1, false);
    Frames(1);
    panel.Draw(context, slot, 0, 0, 0xFFFFFFFFu, 1.0f);
    ASSERT_TRUE(panel.pictureHolder.texture);
    const auto oldTexture = panel.pictureHolder.texture;

    panel.Select(2, true);
    EXPECT_EQ(panel.fadingPicture, 1001u);
    EXPECT_EQ(panel.fadingHolder.texture, oldTexture);
    Frames(1);
    for (u32 alpha : {0x20u, 0x80u, 0xFEu}) {
        panel.Draw(context, slot, 0, 0, alpha << 24 | 0xFFFFFFu, 1.0f);
        EXPECT_EQ(panel.fadingPicture, 1001u) << alpha;
    }
    EXPECT_NE(panel.pictureHolder.texture, oldTexture);
    panel.Draw(context, slot, 0, 0, 0xFFFFFFFFu, 1.0f);
    EXPECT_EQ(panel.fadingPicture, 0u);
    EXPECT_FALSE(panel.fadingHolder.texture);
    // Without a cross-fade nothing lingers.
    panel.Select(1, false);
    EXPECT_EQ(panel.fadingPicture, 0u);
}

} // namespace
