#pragma once
// Shared pieces of the unit graphics tests: class and unit tables with known graphics, raw unit
// graphics made by the picture writer, a unit texture bank over its real store, and a command
// list read back record by record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/core/TextureBanks.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/texture/TextureBank.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "kivo/application/unit/UnitGraphic.h"
#include "ks/memory/MemoryArea.h"
#include "writers/GameDataWriter.h"
#include "writers/PictureWriter.h"
#include "writers/SpriteAnimWriter.h"

namespace unitgraphics_test {

using namespace Kivo::Application;
using kivo::tools::Bytes;

constexpr u32 kClassStride = 160;
constexpr u32 kUnitStride = 64;

// Class rows c get graphics 10c (at 144) and 10c + 1 (at 146); rows in `forced` have byte 89 = 1.
inline kivo::tools::SubTableWriter ClassTable(std::initializer_list<u32> forced = {12}) {
    kivo::tools::SubTableWriter t(kClassStride);
    t.ensureRows(60);
    for (u32 c = 0; c < 60; ++c) {
        t.setU16(c, UnitGraphicColumn::classGraphic, static_cast<u16>(10 * c));
        t.setU16(c, UnitGraphicColumn::classAltGraphic, static_cast<u16>(10 * c + 1));
    }
    for (u32 c : forced)
        t.setU8(c, UnitGraphicColumn::classForcesOwnGraphic, 1);
    return t;
}

struct UnitRowSpec {
    u32 unit;
    u16 override;
    u8 flag;
};
inline kivo::tools::SubTableWriter UnitTable(std::initializer_list<UnitRowSpec> rows) {
    kivo::tools::SubTableWriter t(kUnitStride);
    t.ensureRows(10);
    for (const UnitRowSpec& r : rows) {
        t.setU16(r.unit, UnitGraphicColumn::unitGraphicOverride, r.override);
        t.setU8(r.unit, UnitGraphicColumn::unitFlagByte, r.flag);
    }
    return t;
}

// An image record with one 8-bit 16 x 8 image of id `id` and one palette.
inline Bytes Picture(u64 id, std::vector<u32> palette = {0xFF102030, 0x80FFFFFF, 0x01020304}) {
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

// Animation data of one cell shown by motion 0 of set 0 for 10 ticks.
inline Bytes OneCellSprite(kivo::tools::SpriteAnimCell cell) {
    kivo::tools::SpriteAnimWriter anim;
    anim.addCell(std::move(cell));
    kivo::tools::SpriteAnimMotion m;
    m.length = 10;
    m.commands.push_back(kivo::tools::spriteCommand(0, 0, 0));
    anim.setMotion(0, 0, m);
    return anim.build();
}

// A raw unit graphic: a ready picture and the same kind of picture in a compressed block.
inline Bytes RawGraphic(u64 id) {
    return kivo::tools::rawUnitGraphic(Picture(5000 + id), kivo::tools::pictureBlock(2, Picture(id)));
}

// A picture with an aura and a mask layer.
inline Bytes LayeredPicture(u64 id) {
    kivo::tools::PictureImage layer;
    layer.width = 16;
    layer.height = 8;
    layer.bitsPerPixel = 8;
    layer.pixels.assign(128, 7);
    layer.id = id + 1;
    const Bytes aura = kivo::tools::pictureImage(layer);
    layer.id = id + 2;
    const Bytes mask = kivo::tools::pictureImage(layer);
    return kivo::tools::picturePack(kivo::tools::kPackKindLayered, {Picture(id), aura, mask});
}

// Memory areas and game data as the game has them, a device for the textures, and the
// unit-graphic table and picture cache with their memory in the "OBJECT" area, installed as
// the game's.
class UnitGraphicsTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        // The device takes its frame buffers from the memory areas, so it lives inside them.
        scope = std::make_unique<kivo::test::DeviceScope>();
        bank = std::make_unique<UnitGraphicTable>();
        ASSERT_TRUE(bank->AllocateMemory());
        saved = g_unitGraphicTable;
        g_unitGraphicTable = bank.get();
        savedCache = GetPictureCache();
        cache = std::make_unique<PictureCache>();
        cache->Init();
        ASSERT_TRUE(cache->AllocateMemory());
    }
    void TearDown() override {
        g_unitGraphicTable = saved;
        bank->ReleaseMemory();
        bank.reset();
        cache->Destroy();
        cache.reset();
        SetPictureCache(savedCache);
        scope.reset();
        GameDataTest::TearDown();
    }
    static u32 ObjectAllocations() { return ks::memory::GetAreaPool(Ov::Memory::MS_OBJECT)->getAllocationCount(); }

    std::unique_ptr<kivo::test::DeviceScope> scope;
    // Adds a graphic; its entry, -1 when the table did not take it.
    int AddGraphic(const Bytes& raw, u16 id) {
        bank->Add(raw.data(), raw.size(), id);
        return bank->Find(id);
    }
    // Entry `id`'s reference count, 0 when absent.
    u16 Refs(u16 id) const {
        const int i = bank->Find(id);
        return i < 0 ? 0 : bank->entries[i].refs;
    }

    std::unique_ptr<UnitGraphicTable> bank;
    UnitGraphicTable* saved = nullptr;
    std::unique_ptr<PictureCache> cache;
    PictureCache* savedCache = nullptr;
};

} // namespace unitgraphics_test
