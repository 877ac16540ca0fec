// The resident tables of parts packs and chip textures, their look-ups and reference counts.
#include "kivo/framework/MenuChipTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "AreaPool.h"
#include "ov/graphics/Texture.h"
#include "ov/memory/Memory.h"
#include "writers/PartsDataWriter.h"

using namespace Kivo::Framework;

namespace {

class MenuChipTextureTest : public ::testing::Test {
protected:
    void SetUp() override { area = std::make_unique<framework_test::AreaPool>(8, 1u << 20, "menu test"); }
    void TearDown() override {
        ReleaseMenuTables();
        area.reset();
    }
    // A pack of id 4 listing chips 2 and 3, copied into the menu area.
    PartsPack* AddPack(u32 code) {
        kivo::tools::PartsDataDesc desc;
        std::string error;
        EXPECT_TRUE(
            kivo::tools::parsePartsDataText("pack id=4\nchip id=1 number=2\nchip id=2 number=3\n", desc, error));
        const kivo::tools::Bytes block = kivo::tools::partsDataBlock(desc);
        auto* copy = static_cast<u8*>(Ov::Memory::Allocate(block.size(), 16, Ov::Memory::MS_MENU, "test", 0));
        std::memcpy(copy, block.data(), block.size());
        return AddPartsPack(code, copy, block.size());
    }
    static ChipTexture* AddChip(u32 code) {
        return AddChipTexture(code, std::make_shared<Ov::Graphics::Texture>(), 16, 16, 0);
    }
    std::unique_ptr<framework_test::AreaPool> area;
};

TEST_F(MenuChipTextureTest, MissesAnswerTheSharedEmptyEntry) {
    EXPECT_EQ(FindChipTexture(0x40002), &EmptyChipTexture());
    EXPECT_EQ(FindPartsPack(0x40000), &EmptyPartsPack());
    ChipTexture* chip = AddChip(0x40002);
    ASSERT_NE(chip, &EmptyChipTexture());
    EXPECT_EQ(FindChipTexture(0x40002), chip);
    chip->flags = ChipTexture::LoadPending; // not loaded yet
    EXPECT_EQ(FindChipTexture(0x40002), &EmptyChipTexture());
    PartsPack* pack = AddPack(0x40000);
    ASSERT_TRUE(pack->IsUsed());
    EXPECT_EQ(pack->flags & (PartsPack::HasChips | PartsPack::HasSprites), PartsPack::HasChips);
    EXPECT_EQ(FindPartsPack(0x40000), pack);
    // A block that is not parts data is freed and refused.
    auto* junk = static_cast<u8*>(Ov::Memory::Allocate(4, 16, Ov::Memory::MS_MENU, "test", 0));
    EXPECT_EQ(AddPartsPack(0x50000, junk, 4), &EmptyPartsPack());
}

TEST_F(MenuChipTextureTest, CountsBelowZeroFreeTheEntries) {
    PartsPack* pack = AddPack(0x40000);
    ChipTexture* a = AddChip(0x40002);
    ChipTexture* b = AddChip(0x40003);
    EXPECT_EQ(AddChip(0x40003), b) << "a second load counts one more user";
    EXPECT_EQ(b->refCount, 1);
    pack->refCount = 1;
    pack->chipUseCount = 1;
    EXPECT_FALSE(ReleasePartsPack(*pack)) << "one user is left";
    EXPECT_FALSE(a->IsLoaded()) << "its count was 0 and dropped below";
    EXPECT_TRUE(b->IsLoaded());
    EXPECT_EQ(b->refCount, 0);
    EXPECT_EQ(pack->chipUseCount, 0);
    EXPECT_TRUE(ReleasePartsPack(*pack));
    EXPECT_FALSE(pack->IsUsed());
    EXPECT_EQ(FindPartsPack(0x40000), &EmptyPartsPack());
    EXPECT_TRUE(b->IsLoaded()) << "the chip use count was spent";

    // With force only a chip whose load is pending goes.
    PartsPack* again = AddPack(0x40000);
    b->flags |= ChipTexture::LoadPending;
    ChipTexture* c = AddChip(0x40002);
    ReleasePackChips(*again, true);
    EXPECT_EQ(b->flags, 0);
    EXPECT_TRUE(c->IsLoaded());
}

} // namespace
