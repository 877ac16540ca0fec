#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/texture/ColorFilter.h"
#include "kivo/application/texture/PictureData.h"
#include "kivo/application/texture/TextureBank.h"
#include "kivo/application/texture/UnitGraphicTable.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "writers/PictureWriter.h"

using Kivo::Application::MenuUnitPictureDraw;
using Kivo::Application::RotatingTextureBankB;
using Kivo::Application::UnitGraphicTable;
using kivo::tools::Bytes;

namespace {

// An image record with one 8-bit image and one palette.
Bytes Picture(u64 id, std::vector<u32> palette = {0xFF102030, 0x80FFFFFF}) {
    kivo::tools::ImageRecordSpec spec;
    kivo::tools::PictureImage image;
    image.width = 16;
    image.height = 8;
    image.bitsPerPixel = 8;
    image.id = id;
    image.pixels.assign(128, static_cast<u8>(id));
    spec.image = image;
    spec.palettes = {std::move(palette)};
    return kivo::tools::imageRecord(spec);
}

u32 ColorAt(const u8* p, u32 i) {
    u32 c;
    std::memcpy(&c, p + 4 * i, 4);
    return c;
}

// A table with room for the first 20 entries' graphics (no test adds more), 17 raw graphics
// added under ids 0-16, and the slot buffers of both halves.
class UnitGraphicTableDecodeTest : public ::testing::Test {
protected:
    static constexpr int Entries = 17;
    static constexpr int Room = 20;
    UnitGraphicTableDecodeTest()
        : table(std::make_unique<UnitGraphicTable>()),
          block(new u8[Room * UnitGraphicTable::EntryBytes]),
          slotBuffers(2 * UnitGraphicTable::SlotsPerHalf * UnitGraphicTable::SlotBufferSize) {
        table->data = block.get();
        table->halfBuffers[0] = slotBuffers.data();
        table->halfBuffers[1] = slotBuffers.data() + UnitGraphicTable::SlotsPerHalf * UnitGraphicTable::SlotBufferSize;
        for (u64 i = 0; i < Entries; ++i) {
            raws.push_back(kivo::tools::rawUnitGraphic(Picture(1000 + i), kivo::tools::pictureBlock(2, Picture(i))));
            table->Add(raws.back().data(), raws.back().size(), static_cast<u16>(i));
        }
    }
    bool Sprite(u16 id, int mode, Ov::Graphics::CommandContext* context = nullptr) {
        return table->FindTexture(id, mode, context) != nullptr;
    }
    int SlotsInUse() const {
        int n = 0;
        for (const auto& s : table->decode.halves[table->decode.currentHalf])
            n += s.inUse;
        return n;
    }
    const UnitGraphicTable::Entry& EntryOf(u16 id) const { return table->entries[table->Find(id)]; }

    kivo::test::DeviceScope scope;
    std::unique_ptr<UnitGraphicTable> table;
    std::unique_ptr<u8[]> block;
    std::vector<u8> slotBuffers;
    std::vector<Bytes> raws;
};

} // namespace

TEST_F(UnitGraphicTableDecodeTest, AHalfHandsOutFifteenSlotsAndTheNextHalfFifteenMore) {
    for (u16 i = 0; i < 15; ++i)
        ASSERT_TRUE(Sprite(i, 1)) << i;
    EXPECT_EQ(SlotsInUse(), 15);
    EXPECT_FALSE(Sprite(15, 1));
    // A sprite already in a slot of this half is still found.
    EXPECT_TRUE(Sprite(3, 1));
    EXPECT_EQ(EntryOf(3).holder.texture->Pixels()[0], 3);

    table->Advance();
    EXPECT_EQ(table->decode.currentHalf, 1);
    EXPECT_EQ(SlotsInUse(), 0);
    EXPECT_TRUE(Sprite(15, 1));
    EXPECT_EQ(SlotsInUse(), 1);
}

TEST_F(UnitGraphicTableDecodeTest, ASlotKeepsTheRawGraphicAddressAndTheDecodedPicture) {
    ASSERT_TRUE(Sprite(2, 1));
    const UnitGraphicTable::Slot& slot = table->decode.halves[0][0];
    EXPECT_EQ(slot.inUse, 1);
    EXPECT_EQ(slot.picture, 2);
    const u8* stored = table->EntryData(table->Find(2));
    EXPECT_EQ(slot.rawGraphic, stored);
    u64 address;
    std::memcpy(&address, table->SlotBuffer(0, 0), 8);
    EXPECT_EQ(address, reinterpret_cast<uintptr_t>(stored));
    const Bytes picture = Picture(2);
    EXPECT_EQ(slot.dataSize, picture.size());
    EXPECT_EQ(0, std::memcmp(table->SlotBuffer(0, 0) + 8, picture.data(), picture.size()));

    // Two updates later the same half is current again: the slot's bytes are reused.
    table->Advance();
    table->Advance();
    const auto texture = EntryOf(2).holder.texture;
    ASSERT_TRUE(Sprite(2, 1));
    EXPECT_EQ(table->decode.halves[0][0].inUse, 1);
    EXPECT_EQ(table->decode.halves[0][1].inUse, 0);
    EXPECT_EQ(EntryOf(2).holder.texture, texture);
}

TEST_F(UnitGraphicTableDecodeTest, TheUseCountdownBindsTheReadyPictureOnce) {
    kivo::test::RecordedList list;
    ASSERT_TRUE(Sprite(4, 1));
    EXPECT_EQ(EntryOf(4).useCountdown, 4);
    for (int i = 0; i < 3; ++i)
        table->Advance();
    EXPECT_EQ(EntryOf(4).useCountdown, 1);
    ASSERT_TRUE(Sprite(4, 0, &list.list));
    EXPECT_EQ(EntryOf(4).useCountdown, 0);
    EXPECT_EQ(EntryOf(4).holder.texture->Pixels()[0], static_cast<u8>(1004)); // the ready picture
    ASSERT_TRUE(Sprite(4, 0, &list.list));
    EXPECT_EQ(list.Opcodes(), std::vector<u16>{0x08});
    table->Advance();
    EXPECT_EQ(EntryOf(4).useCountdown, 0);
    EXPECT_FALSE(Sprite(4, 2));
    EXPECT_FALSE(Sprite(99, 1)) << "an absent graphic";
}

TEST_F(UnitGraphicTableDecodeTest, ADamagedRawGraphicUsesNoSlot) {
    Bytes damaged = raws[0];
    kivo::tools::putU32(damaged, 16, static_cast<u32>(damaged.size() + 100)); // block end past the graphic
    Bytes cut = raws[0];
    u32 blockStart;
    Kivo::Application::ReadLE32(cut.data(), cut.size(), 12, blockStart);
    kivo::tools::putU32(cut, 16, blockStart + 20); // the block ends inside its coded data
    table->Add(damaged.data(), damaged.size(), 40);
    table->Add(cut.data(), cut.size(), 41);
    EXPECT_FALSE(Sprite(40, 1));
    EXPECT_FALSE(Sprite(41, 1));
    EXPECT_EQ(SlotsInUse(), 0);
    EXPECT_EQ(table->decode.halves[0][0].rawGraphic, nullptr);
    Bytes header(12, 0);
    table->Add(header.data(), header.size(), 42);
    EXPECT_FALSE(Sprite(42, 0)) << "no ready picture offset inside the graphic";
}

namespace {

class RotatingBankTest : public ::testing::Test {
protected:
    RotatingBankTest()
        : bank(std::make_unique<RotatingTextureBankB>()),
          store(RotatingTextureBankB::IndexCount * RotatingTextureBankB::PictureBlockSize),
          buffers(4 * RotatingTextureBankB::PictureBufferSize) {
        bank->pictures = store.data();
        bank->halfBuffers[0] = buffers.data();
        bank->halfBuffers[1] = buffers.data() + 2 * RotatingTextureBankB::PictureBufferSize;
        for (int i = 0; i < 6; ++i) {
            const Bytes block = kivo::tools::pictureBlock(1, Picture(50 + i, {0xFF6080A0, 0x40102030}));
            std::memcpy(store.data() + i * RotatingTextureBankB::PictureBlockSize, block.data(), block.size());
            bank->index[i].picture = static_cast<i16>(200 + i);
            bank->index[i].storedSize = static_cast<u32>(block.size());
        }
    }
    bool Draw(i16 picture, u8 flags = 0, f32 sepia = 0.0f) {
        MenuUnitPictureDraw object;
        object.picture = picture;
        object.flags = flags;
        return bank->DrawMenuUnitPicture(object, 255, sepia, list.list);
    }

    kivo::test::DeviceScope scope;
    kivo::test::RecordedList list;
    std::unique_ptr<RotatingTextureBankB> bank;
    std::vector<u8> store;
    std::vector<u8> buffers;
};

} // namespace

TEST_F(RotatingBankTest, TwoPicturesPerHalfAndTheThirdWaitsForTheFlip) {
    EXPECT_TRUE(Draw(200));
    EXPECT_TRUE(Draw(201));
    EXPECT_FALSE(Draw(202));
    // A picture already held with the same flags is drawn again from its entry.
    EXPECT_TRUE(Draw(200));
    EXPECT_EQ(bank->entries[0].picture, 200);
    EXPECT_EQ(bank->entries[1].picture, 201);
    bank->Flip();
    EXPECT_EQ(bank->currentHalf, 1);
    EXPECT_TRUE(Draw(202));
    EXPECT_EQ(bank->entries[2].picture + bank->entries[3].picture, 202);
    bank->Flip();
    EXPECT_EQ(bank->entries[0].inUse + bank->entries[1].inUse, 0);
}

TEST_F(RotatingBankTest, UnknownOrEmptyPicturesDrawNothing) {
    bank->index[5].storedSize = 0;
    EXPECT_FALSE(Draw(205));
    EXPECT_FALSE(Draw(999));
    EXPECT_TRUE(list.Records().empty());
}

TEST_F(RotatingBankTest, ADrawUploadsThePaletteAndBindsTheTexture) {
    ASSERT_TRUE(Draw(201));
    ASSERT_TRUE(Draw(201));
    const auto records = list.Records();
    ASSERT_EQ(list.Opcodes(), (std::vector<u16>{0x11, 0x08, 0x11, 0x08}));
    const u8* uploaded = reinterpret_cast<const u8*>(static_cast<uintptr_t>(records[2].U64(0)));
    EXPECT_EQ(records[2].I32(8), 2);
    EXPECT_EQ(ColorAt(uploaded, 0), 0xFF6080A0u);
    EXPECT_EQ(ColorAt(uploaded, 1), 0x40102030u);
    EXPECT_EQ(records[3].U64(4), reinterpret_cast<uintptr_t>(bank->entries[0].holder.texture.get()));
}

TEST_F(RotatingBankTest, GreyedAndSepiaPicturesSwitchStateAndTransformTheirPalette) {
    ASSERT_TRUE(Draw(203, 0x40, 1.0f));
    const auto records = list.Records();
    ASSERT_EQ(list.Opcodes(), (std::vector<u16>{0x2D, 0x2D, 0x11, 0x08}));
    EXPECT_EQ(records[0].I32(0), 1024);
    EXPECT_EQ(records[0].I32(4), 1);
    EXPECT_EQ(records[1].I32(0), 512);
    const u8* uploaded = reinterpret_cast<const u8*>(static_cast<uintptr_t>(records[2].U64(0)));
    using Kivo::Application::ApplyColorFilter;
    using Kivo::Application::GreyColor;
    EXPECT_EQ(ColorAt(uploaded, 0), GreyColor(ApplyColorFilter(0xFF6080A0)));
    EXPECT_EQ(ColorAt(uploaded, 1), GreyColor(ApplyColorFilter(0x40102030)));
    // The same picture without the flags is a different drawing entry.
    ASSERT_TRUE(Draw(203));
    EXPECT_EQ(bank->entries[0].greyed + bank->entries[1].greyed, 1);
    EXPECT_FALSE(Draw(203, 0x20));
}

TEST_F(RotatingBankTest, TheDrawObjectsAlphaAndColourAreScaled) {
    struct Case {
        u8 alpha, windowAlpha, alpha2;
        u32 color;
        u8 expectedAlpha;
        u32 expectedColor;
    };
    const Case cases[] = {
        {255, 255, 255, 0xFF804020, 255, 0xFF804020},
        {128, 255, 255, 0xFF804020, 128, 0xFF402010},
        {255, 255, 128, 0xFF804020, 255, 0x80804020},
        {255, 0, 255, 0xFFFFFFFF, 0, 0xFF000000},
    };
    for (const Case& c : cases) {
        bank->Flip(); // fresh entries each time
        bank->Flip();
        MenuUnitPictureDraw object;
        object.picture = 200;
        object.alpha = c.alpha;
        object.alpha2 = c.alpha2;
        object.color = c.color;
        ASSERT_TRUE(bank->DrawMenuUnitPicture(object, c.windowAlpha, 0.0f, list.list));
        EXPECT_EQ(object.alpha, c.expectedAlpha);
        EXPECT_EQ(object.color, c.expectedColor);
    }
}

TEST_F(RotatingBankTest, ADamagedPictureBlockDrawsNothing) {
    bank->index[0].storedSize = 20; // shorter than the coded picture
    EXPECT_FALSE(Draw(200));
    EXPECT_TRUE(list.Records().empty());
    EXPECT_EQ(bank->entries[0].inUse + bank->entries[1].inUse, 0);
    EXPECT_FALSE(bank->entries[0].holder.texture);
    // Without picture buffers nothing is decoded either.
    bank->index[0].storedSize = 4096;
    bank->halfBuffers[0] = nullptr;
    EXPECT_FALSE(Draw(200));
}

TEST(ColorFilter, GreyAndSepiaTransforms) {
    using Kivo::Application::ApplyColorFilter;
    using Kivo::Application::GreyColor;
    EXPECT_EQ(GreyColor(0x7F646464), 0x7F5A465Au); // (100, 100, 100) -> (90, 70, 90)
    EXPECT_EQ(GreyColor(0x12050505), 0x12000000u); // not below 0
    EXPECT_EQ(ApplyColorFilter(0x33000000), 0x33000014u); // black -> (20, 0, 0)
    EXPECT_EQ(ApplyColorFilter(0xFFFFFFFF), 0xFFD6FCFFu); // white -> (255, 252, 214)
}
