#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "UnitGraphicsSupport.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/texture/ColorFilter.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/application/hud/BattleHudSettings.h"
#include "kivo/application/hud/MenuGaugeIcon.h"
#include "kivo/application/unit/UnitGauges.h"
#include "kivo/application/unit/UnitGaugeDraw.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/platform/ClutSlot.h"
#include "kivo/platform/GameFileRead.h"
#include "qs/UnitPalette.h"
#include "writers/BtxWriter.h"
#include "writers/EntryFileWriter.h"
#include "writers/SpriteAnimWriter.h"

using namespace unitgraphics_test;

namespace {

constexpr u64 kBlock = UnitGraphicTable::EntryBytes;

TEST(UnitGraphicRule, SpecialLooksOverridesAndTheClassGraphic) {
    const Bytes classBytes = ClassTable({12}).build();
    const Bytes unitBytes = UnitTable({{1, 0, 0}, {3, 0, 0}, {5, 777, 0}, {6, 0, 1}, {7, 888, 1}}).build();
    const DataTable classes = DataTable::At(classBytes.data(), classBytes.size(), 0);
    const DataTable units = DataTable::At(unitBytes.data(), unitBytes.size(), 0);
    struct Case {
        const char* what;
        UnitGraphicKey key;
        u16 expected;
    };
    const Case cases[] = {
        {"unit 1, variant 7: class row 51", {1, 10, 7}, 510},
        {"unit 1, variant 9: class row 51", {1, 10, 9}, 510},
        {"unit 1, other variant: its class", {1, 10, 8}, 100},
        {"unit 3, variant 7: class row 55", {3, 10, 7}, 550},
        {"unit 3, variant 9 in class 54: its class", {3, 54, 9}, 540},
        {"unit 3 in another class, variant 9: class row 55", {3, 20, 9}, 550},
        {"another unit with variant 7: no special look", {5, 10, 7}, 777},
        {"the unit row's override", {5, 10, 0}, 777},
        {"byte 89 of the class row beats the override", {5, 12, 0}, 120},
        {"no override, flag byte set: the alternative graphic", {6, 10, 0}, 101},
        {"byte 89 with the flag byte set", {7, 12, 0}, 121},
        {"override with the flag byte set", {7, 10, 0}, 888},
        {"a unit past the unit table reads row 0", {500, 10, 0}, 100},
        {"a class past the class table reads row 0", {5, 200, 0}, 777},
        {"a class past the class table without override", {6, 200, 0}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectUnitGraphic(c.key, classes, units), c.expected) << c.what;

    // Without tables there is no graphic.
    EXPECT_EQ(SelectUnitGraphic({5, 10, 0}, DataTable{}, DataTable{}), 0);
}

class UnitGraphicTableTest : public UnitGraphicsTest {};

Bytes Filled(u64 size, u8 seed) {
    Bytes b(size);
    for (u64 i = 0; i < size; i += 4096)
        b[i] = static_cast<u8>(seed + i / 4096);
    b[size - 1] = seed;
    return b;
}

TEST_F(UnitGraphicTableTest, ASmallGraphicAddedTwiceIsCountedNotCopied) {
    const Bytes a = RawGraphic(40);
    const Bytes b = Filled(9000, 2);
    bank->Add(a.data(), a.size(), 40);
    bank->Add(b.data(), b.size(), 40);
    ASSERT_EQ(bank->Find(40), 0);
    EXPECT_EQ(Refs(40), 2);
    u64 size = 0;
    EXPECT_EQ(std::memcmp(bank->EntryData(0, &size), a.data(), a.size()), 0);
    EXPECT_EQ(size, a.size());
    EXPECT_EQ(bank->nextStart, 1u);

    // The texture goes with the last reference; the bytes stay for the next load to find.
    ASSERT_NE(bank->FindTexture(40, 0), nullptr);
    bank->Release(40);
    EXPECT_TRUE(bank->entries[0].holder.texture);
    bank->Release(40);
    EXPECT_EQ(Refs(40), 0);
    EXPECT_FALSE(bank->entries[0].holder.texture);
    bank->Release(40); // nothing left to release
    EXPECT_EQ(Refs(40), 0);

    // A free entry is taken from the next start on, wrapping past the last one.
    bank->nextStart = 104;
    bank->Add(a.data(), a.size(), 41);
    bank->Add(a.data(), a.size(), 42);
    EXPECT_EQ(bank->Find(41), 104);
    EXPECT_EQ(bank->Find(42), 0) << "entry 0 is free again";
}

TEST_F(UnitGraphicTableTest, ALargeGraphicTakesConsecutiveEntriesAndReplacesItsEarlierCopy) {
    const Bytes small = Filled(100, 3);
    bank->Add(small.data(), small.size(), 10);
    const Bytes large = Filled(UnitGraphicTable::EntryBytes + 1, 4);
    bank->Add(large.data(), large.size(), 12);
    EXPECT_EQ(bank->entries[1].id, 12);
    EXPECT_EQ(bank->entries[2].id, 12);
    EXPECT_EQ(Refs(12), 1);
    EXPECT_EQ(bank->nextStart, 3u);
    EXPECT_EQ(std::memcmp(bank->EntryData(1), large.data(), large.size()), 0);

    // Added again, whatever its references: the old pair goes first, and the entries close up.
    bank->AddReference(12);
    const Bytes other = Filled(UnitGraphicTable::EntryBytes + 7, 5);
    bank->Add(other.data(), other.size(), 12);
    EXPECT_EQ(bank->entries[1].id, 12);
    EXPECT_EQ(bank->entries[2].id, 12);
    EXPECT_EQ(bank->entries[1].refs, 1);
    EXPECT_EQ(bank->entries[3].id, UnitGraphicTable::NoGraphic);
    EXPECT_EQ(bank->EntryData(2)[UnitGraphicTable::EntryBytes + 6 - UnitGraphicTable::EntryBytes], 5);

    // No run long enough: nothing is added.
    const Bytes huge = Filled(104 * UnitGraphicTable::EntryBytes, 6);
    bank->Add(huge.data(), huge.size(), 13);
    EXPECT_FALSE(bank->Contains(13));
    EXPECT_TRUE(bank->Contains(10));
}

TEST_F(UnitGraphicTableTest, CompactMovesTheUsedEntriesDownInOrderAndRebuildsTheirTextures) {
    std::vector<Bytes> raws;
    for (u16 id = 0; id < 8; ++id) {
        raws.push_back(RawGraphic(20 + id));
        bank->Add(raws.back().data(), raws.back().size(), static_cast<u16>(20 + id));
    }
    ASSERT_NE(bank->FindTexture(24, 0), nullptr);
    const auto before = bank->entries[4].holder.texture;
    bank->Release(23);
    bank->Release(25);
    bank->Compact();
    const u16 expected[] = {20, 21, 22, 24, 26, 27};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bank->entries[i].id, expected[i]) << i;
        EXPECT_EQ(bank->entries[i].refs, 1) << i;
        EXPECT_EQ(std::memcmp(bank->EntryData(i), raws[expected[i] - 20].data(), raws[expected[i] - 20].size()), 0)
            << i;
    }
    for (int i = 6; i < 8; ++i)
        EXPECT_EQ(bank->entries[i].id, UnitGraphicTable::NoGraphic) << i;
    // The moved entry lost its texture and builds it again from its new place.
    EXPECT_FALSE(bank->entries[3].holder.texture);
    MenuDynamicTexture* holder = bank->FindTexture(24, 0);
    ASSERT_NE(holder, nullptr);
    EXPECT_NE(holder->texture, before);
    EXPECT_EQ(holder->texture->Pixels()[0], static_cast<u8>(5024));

    // A table without its memory takes nothing.
    UnitGraphicTable bare;
    bare.Add(raws[0].data(), raws[0].size(), 1);
    EXPECT_FALSE(bare.Contains(1));
}

TEST_F(UnitGraphicTableTest, AFullTableTakesNothing) {
    const Bytes one = Filled(64, 1);
    for (u16 id = 0; id < UnitGraphicTable::EntryCount; ++id)
        bank->Add(one.data(), one.size(), static_cast<u16>(100 + id));
    bank->Add(one.data(), one.size(), 7);
    EXPECT_FALSE(bank->Contains(7));
    bank->Add(one.data(), one.size(), UnitGraphicTable::NoGraphic);
    EXPECT_EQ(bank->Find(UnitGraphicTable::NoGraphic), -1);
}

TEST_F(UnitGraphicTableTest, APictureOfAnEntrysSizeIsKeptAndOneByteMoreIsIgnored) {
    const Bytes exact(PictureCache::EntryBytes, 3);
    const Bytes over(PictureCache::EntryBytes + 1, 4);
    EXPECT_TRUE(cache->Add(exact.data(), static_cast<u32>(exact.size()), 1));
    EXPECT_FALSE(cache->Add(over.data(), static_cast<u32>(over.size()), 2));
    EXPECT_TRUE(cache->Contains(1));
    EXPECT_FALSE(cache->Contains(2));
    EXPECT_EQ(cache->At(cache->Find(1)).size, PictureCache::EntryBytes);
}

TEST_F(UnitGraphicTableTest, AShownPictureIsFoundAgainAndAnotherOptionDecodesIntoTheOtherBuffer) {
    const Bytes block = kivo::tools::pictureBlock(2, Picture(9));
    ASSERT_TRUE(cache->Add(block.data(), static_cast<u32>(block.size()), 9));
    Kivo::Framework::MenuImageDrawObject image;
    ASSERT_EQ(ApplyCachedPicture(&image, 9, -1, false, false), 1);
    const PictureCache::DisplayBuffer& first = cache->Display(cache->CurrentChannel(), 0);
    EXPECT_EQ(first.id, 9);
    EXPECT_EQ(first.inUse, 1);
    EXPECT_EQ(image.texture, first.holder.BackEndTexture());
    const auto texture = first.holder.texture;

    // The same picture with another option byte: the other display buffer, sepia colours.
    ASSERT_EQ(ApplyCachedPicture(&image, 9, -1, true, false), 1);
    const PictureCache::DisplayBuffer& second = cache->Display(cache->CurrentChannel(), 1);
    EXPECT_EQ(second.id, 9);
    EXPECT_EQ(second.optionB, 1);
    u8* colors = nullptr;
    u32 bytes = 0;
    ASSERT_TRUE(second.holder.GetPalette(0, colors, bytes));
    u32 c0 = 0;
    std::memcpy(&c0, colors, 4);
    EXPECT_EQ(c0, ApplyColorFilter(0xFF102030));
    // Both buffers busy this frame: a third picture is not shown.
    ASSERT_TRUE(cache->Add(block.data(), static_cast<u32>(block.size()), 10));
    EXPECT_EQ(ApplyCachedPicture(&image, 10, -1, false, false), 0);

    // Two flips later the first channel is current again and finds the picture undecoded.
    cache->FlipChannel();
    cache->FlipChannel();
    ASSERT_EQ(ApplyCachedPicture(&image, 9, -1, false, false), 1);
    EXPECT_EQ(cache->Display(cache->CurrentChannel(), 0).holder.texture, texture);

    // A picture that would decode past its display buffer is not shown.
    Bytes overflowing = block;
    kivo::tools::putU32(overflowing, 8, static_cast<u32>(PictureCache::DisplayBytes + 1));
    ASSERT_TRUE(cache->Add(overflowing.data(), static_cast<u32>(overflowing.size()), 11));
    cache->FlipChannel();
    EXPECT_EQ(ApplyCachedPicture(&image, 11, -1, false, false), 0);
}

// A game file layer over a map of (file, index) -> bytes that counts what it was asked.
struct FakeFiles {
    std::map<std::pair<u16, u16>, Bytes> files;
    std::vector<std::pair<u16, u16>> asked;
    std::vector<void*> allocated;
};
FakeFiles* g_files = nullptr;

bool ReadFake(const Kivo::Platform::GameFileRequest& request, Kivo::Platform::GameFileAllocate allocate,
              Kivo::Platform::GameFileReceive receive, void* user) {
    g_files->asked.push_back({request.fileId, request.index});
    auto it = g_files->files.find({request.fileId, request.index});
    if (it == g_files->files.end()) return false;
    void* dst = allocate(it->second.size(), user);
    if (dst == nullptr) return false;
    g_files->allocated.push_back(dst);
    std::memcpy(dst, it->second.data(), it->second.size());
    receive(dst, it->second.size(), user);
    return true;
}

// u32 0, i32 n, n + 1 offsets, n ids, then the items.
Bytes Pack(const std::vector<std::pair<u32, Bytes>>& items) {
    Bytes out(8 + 4 * (items.size() + 1) + 4 * items.size());
    auto put = [&](u64 at, u32 v) { std::memcpy(out.data() + at, &v, 4); };
    put(4, static_cast<u32>(items.size()));
    for (u64 i = 0; i < items.size(); ++i) {
        put(8 + 4 * i, static_cast<u32>(out.size()));
        put(8 + 4 * (items.size() + 1) + 4 * i, items[i].first);
        out.insert(out.end(), items[i].second.begin(), items[i].second.end());
    }
    put(8 + 4 * items.size(), static_cast<u32>(out.size()));
    return out;
}

class EntryGraphicsTest : public UnitGraphicsTest {
protected:
    void SetUp() override {
        UnitGraphicsTest::SetUp();
        g_files = &files;
        Kivo::Platform::SetGameFileReader(ReadFake);
    }
    void TearDown() override {
        manager.ReleaseAll();
        Kivo::Platform::SetGameFileReader(nullptr);
        g_files = nullptr;
        UnitGraphicsTest::TearDown();
    }
    int Reads(u16 file) const {
        int n = 0;
        for (const auto& a : files.asked)
            n += a.first == file;
        return n;
    }

    FakeFiles files;
    EntryUnitResourceManager manager;
};

TEST_F(EntryGraphicsTest, APackBringsItsGraphicsAndPicturesAndTheUnitsOwnGraphicFollows) {
    const Bytes big = Filled(kBlock * 5 / 2, 7);
    files.files[{UnitGraphicPackFileId, 4}] =
        Pack({{5, big}, {0x10003, Filled(64, 1)}, {7, RawGraphic(7)}, {0x20004, Filled(8, 2)}});
    files.files[{UnitGraphicFileId, 9}] = RawGraphic(9);
    const u32 allocations = ObjectAllocations();

    manager.ReadGraphic(4, 9);
    EXPECT_EQ(files.asked, (std::vector<std::pair<u16, u16>>{{30, 4}, {20, 9}}));
    EXPECT_EQ(bank->Find(5), 0);
    EXPECT_EQ(bank->entries[2].id, 5) << "2.5 entries' worth takes three";
    EXPECT_EQ(bank->Find(7), 3);
    EXPECT_EQ(bank->Find(9), 4);
    EXPECT_TRUE(cache->Contains(3));
    EXPECT_FALSE(cache->Contains(4)) << "an item of another kind";
    EXPECT_EQ(std::memcmp(bank->EntryData(0), big.data(), big.size()), 0);
    // The unit's own graphic is not among the ids the manager gives back.
    EXPECT_EQ(manager.GraphicCount(), 2u);
    EXPECT_EQ(manager.PictureCount(), 1u);
    EXPECT_EQ(ObjectAllocations(), allocations) << "the single graphic's buffer went back";

    // A graphic the pack brought is not read again; the pack adds its references again.
    files.asked.clear();
    manager.ReadGraphic(4, 5);
    EXPECT_EQ(Reads(UnitGraphicFileId), 0);
    EXPECT_EQ(Refs(7), 2);
    EXPECT_EQ(Refs(5), 1) << "a large graphic is replaced, not counted";
    EXPECT_TRUE(manager.IsGraphicLoaded(3, 5));
    EXPECT_FALSE(manager.IsGraphicLoaded(4, 5)) << "no picture 4";
    EXPECT_FALSE(manager.IsGraphicLoaded(3, 6)) << "no graphic 6";

    // One release per recorded id; a second ReleaseAll gives back nothing.
    manager.ReleaseAll();
    EXPECT_EQ(manager.GraphicCount(), 0u);
    EXPECT_EQ(Refs(5), 0);
    EXPECT_EQ(Refs(7), 0);
    EXPECT_EQ(Refs(9), 1) << "read on its own, never recorded";
    EXPECT_EQ(cache->At(cache->Find(3)).refs, 0);
    bank->AddReference(7);
    manager.ReleaseAll();
    EXPECT_EQ(Refs(7), 1);
}

TEST_F(EntryGraphicsTest, TheFiftyFirstLoadIsRefused) {
    std::vector<std::pair<u32, Bytes>> items;
    for (u32 id = 1; id <= 51; ++id)
        items.push_back({id, Filled(64, static_cast<u8>(id))});
    files.files[{UnitGraphicPackFileId, 1}] = Pack(items);
    manager.ReadGraphic(1, 1);
    EXPECT_EQ(manager.GraphicCount(), EntryUnitResourceManager::IdCapacity);
    EXPECT_TRUE(bank->Contains(50));
    EXPECT_FALSE(bank->Contains(51)) << "a load the list cannot give back is not made";
}

TEST_F(EntryGraphicsTest, DamagedPacksAndMissingFilesLoadNothing) {
    Bytes counted = Pack({{5, Filled(64, 1)}});
    counted[4] = 0xFF; // an item count past the file
    Bytes reversed = Pack({{5, Filled(64, 1)}});
    std::memcpy(reversed.data() + 8, &reversed[12], 4);
    reversed[8] += 1; // item 0 starts after it ends
    Bytes outside = Pack({{5, Filled(64, 1)}});
    const u32 far = 0x7FFFFFFF;
    std::memcpy(outside.data() + 12, &far, 4); // item 0 ends far past the file
    const Bytes cases[] = {counted, reversed, outside, Bytes(5, 0), Bytes{}};
    const u32 allocations = ObjectAllocations();
    for (const Bytes& pack : cases) {
        files.files[{UnitGraphicPackFileId, 1}] = pack;
        manager.ReadGraphic(1, 0xFFFF);
        EXPECT_FALSE(bank->Contains(5)) << (&pack - cases);
    }
    manager.ReadGraphic(2, 33); // neither the pack nor the graphic exist
    EXPECT_FALSE(bank->Contains(33));
    EXPECT_EQ(manager.GraphicCount(), 0u);
    EXPECT_EQ(ObjectAllocations(), allocations);
}

TEST_F(EntryGraphicsTest, AnEntryFileLoadsEachRowsGraphicsAndAnEmptyOneReleasesThem) {
    kivo::tools::EntryFileWriter a;
    a.addEntry(Bytes(EntryRecordSize, 1), {9, 4});
    a.addEntry(Bytes(EntryRecordSize, 2), {11, 6});
    files.files[{EntryFileId, 1}] = a.build();
    files.files[{UnitGraphicPackFileId, 4}] = Pack({{7, RawGraphic(7)}});
    files.files[{UnitGraphicPackFileId, 6}] = Pack({{11, RawGraphic(11)}});
    files.files[{UnitGraphicFileId, 9}] = RawGraphic(9);
    kivo::tools::EntryFileWriter none;
    files.files[{EntryFileId, 2}] = none.build();

    ENTRY_MANAGER entry;
    entry.resources.table = bank.get();
    entry.resources.cache = cache.get();
    entry.readImpl(1);
    EXPECT_EQ(entry.Count(), 2);
    for (u16 g : {7, 9, 11})
        EXPECT_EQ(Refs(g), 1) << g;
    entry.readImpl(2);
    EXPECT_EQ(entry.Count(), 0);
    EXPECT_EQ(Refs(7), 0);
    EXPECT_EQ(Refs(11), 0);
}

class UnitBodyTest : public UnitGraphicsTest {
protected:
    void SetUp() override {
        UnitGraphicsTest::SetUp();
        kivo::tools::GameDataWriter w;
        w.table(GameDataWord::classTable, kClassStride) = ClassTable();
        w.table(GameDataWord::unitTable, kUnitStride) = UnitTable({{2, 0, 0}});
        LoadGameData(w);
        unit = std::make_unique<UNIT>();
        unit->inUse = 1;
        unit->param.unitId = 2;
        unit->param.classId = 4; // graphic 40
        unit->world = {2.5f, 1.0f, 3.5f, 1.0f};
        // Frame 0: two parts of the 16 x 8 picture.
        kivo::tools::SpriteAnimWriter anim;
        anim.addCell({0, {{-8, -8, 8, 8, 0, 0}, {0, -8, 8, 8, 8, 0}}});
        kivo::tools::SpriteAnimMotion m;
        m.length = 10;
        m.commands.push_back(kivo::tools::spriteCommand(0, 0, 0));
        anim.setMotion(0, 0, m);
        animation = anim.build();
        unit->display.SetData(animation.data(), animation.size());
        unit->display.SetMotion(0, 0, true);
    }
    void TearDown() override {
        g_battleHudSettings = BattleHudSettings{};
        UnitGraphicsTest::TearDown();
    }
    struct Found {
        const u8* bound = nullptr;
        const u8* palette = nullptr;
        i32 colors = 0;
        int quads = 0;
        const u8* aux = nullptr;
        std::vector<i32> formats; // of each draw
        std::vector<f32> anchors; // x, y, z of each world matrix
    };
    // What the body binds: the back-end texture when there is a graphics manager.
    const u8* BodyTexture(int entry) const {
        const MenuDynamicTexture& h = bank->entries[entry].holder;
        Ov::Graphics::Texture* t = h.BackEndTexture();
        return reinterpret_cast<const u8*>(t != nullptr ? t : h.texture.get());
    }
    Found Draw() {
        kivo::test::RecordedList d;
        unit->Draw(d.list, nullptr);
        Found f;
        i32 format = -1;
        for (const auto& r : d.Records()) {
            if (r.opcode == 0x08 && r.I32(0) == 0) f.bound = reinterpret_cast<const u8*>(r.U64(4));
            // The body's palette; the null one after its draw lets the binding go.
            if (r.opcode == 0x11 && r.U64(0) != 0) {
                f.palette = reinterpret_cast<const u8*>(r.U64(0));
                f.colors = r.I32(8);
                const u8* begin = d.buffer->begin;
                EXPECT_TRUE(f.palette >= begin && f.palette < d.buffer->current) << "not in the frame's memory";
                paletteCopy.assign(f.palette, f.palette + 4 * f.colors);
            }
            if (r.opcode == 0x2A) format = r.I32(0);
            if (r.opcode == 0x24) {
                ++f.quads;
                f.formats.push_back(format);
            }
            if (r.opcode == 0x16)
                for (u32 i = 12; i < 15; ++i)
                    f.anchors.push_back(r.At<f32>(4 * i));
            if (r.opcode == 0x03) f.aux = reinterpret_cast<const u8*>(r.U64(0));
        }
        return f;
    }

    std::unique_ptr<UNIT> unit;
    std::vector<u8> paletteCopy;
    Bytes animation;
};

TEST_F(UnitBodyTest, TheBodyBindsTheLoadedClassGraphicWithACopyOfItsPalette) {
    const Bytes raw = RawGraphic(40);
    const int entry = AddGraphic(raw, 40);
    ASSERT_GE(entry, 0);
    const Found f = Draw();
    ASSERT_NE(bank->entries[entry].holder.texture, nullptr);
    EXPECT_EQ(f.bound, BodyTexture(entry));
    EXPECT_EQ(f.colors, 3);
    const std::vector<u32> expected = {0xFF102030, 0x80FFFFFF, 0x01020304};
    ASSERT_EQ(paletteCopy.size(), 12u);
    EXPECT_EQ(std::memcmp(paletteCopy.data(), expected.data(), 12), 0);
    // The frame's two parts: an upright and a ground strip each, in world vertices at the unit.
    EXPECT_EQ(f.formats, (std::vector<i32>(4, MapSpriteVertexFormat)));
    ASSERT_EQ(f.anchors.size(), 3u);
    EXPECT_FLOAT_EQ(f.anchors[0], 2.5f);
    EXPECT_FLOAT_EQ(f.anchors[1], 1.0f);
    EXPECT_FLOAT_EQ(f.anchors[2], 3.5f);
}

// Once the unit's palette slot shows a colour table the body draws with the slot's colours; before
// that (or with a slot that holds none) it takes a copy of its graphic's own.
TEST_F(UnitBodyTest, TheBodyDrawsWithItsPaletteSlotOnceTheSlotShowsATable) {
    const Bytes raw = RawGraphic(40);
    ASSERT_GE(AddGraphic(raw, 40), 0);
    using namespace Kivo::Platform;
    ResetClutSlots();
    const i16 number = AcquireClutSlot(3, nullptr, 0);
    ASSERT_GE(number, 0);
    unit->slot = 3;
    const i32 savedSlot = g_paletteAnimation.cacheSlots[3];
    const i8 savedTable = g_paletteAnimation.cacheTables[3];
    g_paletteAnimation.cacheSlots[3] = number;
    auto boundPalette = [&]() {
        kivo::test::RecordedList d;
        EXPECT_NE(BindUnitBodyGraphic(*unit, d.list, bank.get()), nullptr);
        std::pair<const u8*, i32> found{nullptr, 0};
        for (const auto& r : d.Records())
            if (r.opcode == 0x11) found = {reinterpret_cast<const u8*>(r.U64(0)), r.I32(8)};
        return found;
    };
    const struct {
        i8 table;
        u32 blocks;
        bool slot;
    } cases[] = {{-1, 2, false}, {2, 0, false}, {2, 2, true}};
    for (const auto& c : cases) {
        g_paletteAnimation.cacheTables[3] = c.table;
        g_clutSlots[number].blockCount = c.blocks;
        const auto [palette, colours] = boundPalette();
        if (c.slot) {
            EXPECT_EQ(palette, reinterpret_cast<const u8*>(g_clutSlots[number].work)) << int(c.table);
            EXPECT_EQ(colours, 16);
            EXPECT_EQ(unit->bodyPaletteSlot, number);
        } else {
            EXPECT_NE(palette, reinterpret_cast<const u8*>(g_clutSlots[number].work)) << int(c.table);
            EXPECT_EQ(colours, 3) << "the graphic's own three colours";
        }
    }
    g_paletteAnimation.cacheSlots[3] = savedSlot;
    g_paletteAnimation.cacheTables[3] = savedTable;
    ResetClutSlots();
}

// In the draw pass the order table holds the body as a sprite entry just ahead of the unit's own
// entry, which then draws no second body; a unit with a model has no body entry.
TEST_F(UnitBodyTest, InTheDrawPassTheBodyIsASpriteEntryAheadOfTheUnitsOwnEntry) {
    const Bytes raw = RawGraphic(40);
    const int entry = AddGraphic(raw, 40);
    ASSERT_GE(entry, 0);
    using namespace Kivo::Platform;
    ResetClutSlots();
    const i16 number = AcquireClutSlot(3, nullptr, 0);
    ASSERT_GE(number, 0);
    unit->slot = 3;
    const i32 savedSlot = g_paletteAnimation.cacheSlots[3];
    const i8 savedTable = g_paletteAnimation.cacheTables[3];
    g_paletteAnimation.cacheSlots[3] = number;
    g_paletteAnimation.cacheTables[3] = 2;
    g_clutSlots[number].blockCount = 2;
    Kivo::Graphics::CreateOrderTables();
    Ov::Graphics::CommandContext frame;
    frame.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024));
    ObjectList list;
    list.Add(unit.get());
    const struct {
        const void* model;
        u32 entries;
        int strips;
    } cases[] = {{nullptr, 2, 4}, {&raw, 1, 0}};
    for (const auto& c : cases) {
        unit->model = c.model;
        Kivo::Graphics::ResetOrderTables(frame);
        AddObjectsToOrderTables(list, Vec4{1.0f, 0.0f, 0.0f, 0.0f});
        Kivo::Graphics::OrderTable* table = Kivo::Graphics::GetOrderTable(5);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetCount(), c.entries);
        kivo::test::RecordedList d;
        Kivo::Graphics::g_currentDrawStage = 5;
        table->Draw(d.list);
        Kivo::Graphics::g_currentDrawStage = -1;
        int strips = 0;
        i32 format = -1;
        const u8* palette = nullptr;
        std::vector<f32> anchors;
        for (const auto& r : d.Records()) {
            if (r.opcode == 0x2A) format = r.I32(0);
            if (r.opcode == 0x24 && format == MapSpriteVertexFormat) ++strips;
            if (r.opcode == 0x11 && palette == nullptr) palette = reinterpret_cast<const u8*>(r.U64(0));
            if (r.opcode == 0x16) anchors.push_back(r.At<f32>(48));
        }
        EXPECT_EQ(strips, c.strips) << (c.model != nullptr);
        if (c.model == nullptr) {
            EXPECT_EQ(palette, reinterpret_cast<const u8*>(g_clutSlots[number].work)) << "the unit's palette slot";
            ASSERT_FALSE(anchors.empty());
            EXPECT_FLOAT_EQ(anchors[0], 3.5f) << "the draw offset moves the body";
        }
    }
    unit->model = nullptr;
    Kivo::Graphics::DestroyOrderTables();
    g_paletteAnimation.cacheSlots[3] = savedSlot;
    g_paletteAnimation.cacheTables[3] = savedTable;
    ResetClutSlots();
}

TEST_F(UnitBodyTest, AHoveringBodyIsLiftedAlongTheLightUnlessBlocked) {
    const Bytes raw = RawGraphic(40);
    ASSERT_GE(AddGraphic(raw, 40), 0);
    g_battleMapMetrics.lightDirection = {0.0f, -4.0f, 0.0f, 0.0f}; // normalised before use
    struct Case {
        u32 flags;
        f32 lift;
    };
    const Case cases[] = {{0, 0.0f},
                          {UnitFlagHover, -0.05f},
                          {UnitFlagHover | UnitFlagLiftBlockA, 0.0f},
                          {UnitFlagHover | UnitFlagLiftBlockB, 0.0f}};
    for (const Case& c : cases) {
        unit->flags = c.flags;
        const Found f = Draw();
        ASSERT_EQ(f.anchors.size(), 3u) << c.flags;
        EXPECT_NEAR(f.anchors[1], 1.0f + c.lift, 1e-5f) << c.flags;
    }
    g_battleMapMetrics = BattleMapMetrics{};
}

// The marks' pictures come from the battle's gauge icon window: without it a unit shows its body
// alone, even while its gauge animates or is asked for, and the arrow has no frames.
TEST_F(UnitBodyTest, WithoutTheGaugeIconWindowOnlyTheBodyDraws) {
    const Bytes raw = RawGraphic(40);
    ASSERT_GE(AddGraphic(raw, 40), 0);
    ASSERT_EQ(GetMenuGaugeIcon(), nullptr);
    unit->param.derived[0] = 20;
    unit->param.pool0 = 10;
    unit->param.ring.head = 0;
    unit->param.ring.tail = 2; // two recent actions
    g_battleHudSettings.showGauges = 1;
    StartGaugeAnimation(unit->gauges, 20, 20, 0);
    const Found f = Draw();
    EXPECT_EQ(f.formats, (std::vector<i32>(4, MapSpriteVertexFormat)));
    kivo::test::RecordedList d;
    EXPECT_FALSE(DrawGaugeFrame(*unit, d.list, Vec4{}, 0, 0, 0));
    EXPECT_FALSE(DrawGaugeBar(*unit, d.list, Vec4{}, 0, 0, 0));
    EXPECT_FALSE(DrawGaugeCover(*unit, d.list, Vec4{}, 0, 0, 0));
    EXPECT_EQ(DrawBuffMarks(*unit, d.list, Vec4{}, 0, 0, 0), 0);
    EXPECT_FALSE(DrawTargetArrow(*unit, d.list, Vec4{}, 0, 0, 0));
    EXPECT_EQ(d.list.CountCommands(), 0u);
    EXPECT_EQ(GetArrowFrameCount(), 0.0f);
}

// A gauge picture is one camera-facing rectangle of two corners (format 34) over its texture,
// its size the texture's in pixels; a picture without a texture draws nothing.
TEST_F(UnitBodyTest, AGaugePictureIsOneTwoCornerRectangleOfItsTexture) {
    auto texture = std::make_shared<Ov::Graphics::PixelTexture>();
    GaugeImage image;
    image.texture = texture;
    image.width = 20;
    image.height = 8;
    kivo::test::RecordedList d;
    ASSERT_TRUE(DrawGaugeImage(d.list, image, Vec4{1.0f, 2.0f, 3.0f, 1.0f}, 4.0f, 10.0f, 0.5f));
    const GaugeRectVertex* v = nullptr;
    const u8* bound = nullptr;
    std::vector<u16> ops;
    for (const auto& r : d.Records()) {
        ops.push_back(r.opcode);
        if (r.opcode == 0x08) bound = reinterpret_cast<const u8*>(r.U64(4));
        if (r.opcode == 0x09) v = reinterpret_cast<const GaugeRectVertex*>(r.U64(0));
        if (r.opcode == 0x24) {
            EXPECT_EQ(r.I32(0), 6);
            EXPECT_EQ(r.I32(4), 2);
        }
    }
    EXPECT_EQ(ops, (std::vector<u16>{0x08, 0x2A, 0x09, 0x24}));
    EXPECT_EQ(bound, reinterpret_cast<const u8*>(texture.get()));
    ASSERT_NE(v, nullptr);
    // The camera looks along -z here: right is +x, up +y.
    const f32 px = GaugePixel;
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[1].v, 1.0f);
    EXPECT_FLOAT_EQ(v[0].x, 1.0f + 4.0f * px - 10.0f * px);
    EXPECT_FLOAT_EQ(v[0].y, 2.0f + 10.0f * px + 0.5f + 4.0f * px);
    EXPECT_FLOAT_EQ(v[1].x, 1.0f + 4.0f * px + 10.0f * px);
    EXPECT_FLOAT_EQ(v[1].y, 2.0f + 10.0f * px + 0.5f - 4.0f * px);
    EXPECT_FLOAT_EQ(v[1].z, 3.0f);

    kivo::test::RecordedList none;
    EXPECT_FALSE(DrawGaugeImage(none.list, GaugeImage{}, Vec4{}, 0, 0, 0));
    EXPECT_EQ(none.list.CountCommands(), 0u);
}

TEST_F(UnitBodyTest, TheSpecialLookIsLookedUpByItsOwnId) {
    const Bytes plain = RawGraphic(40);
    const Bytes special = RawGraphic(510);
    ASSERT_GE(AddGraphic(plain, 40), 0);
    const int entry = AddGraphic(special, 510);
    unit->param.unitId = 1;
    unit->equipmentKind = 7;
    const Found f = Draw();
    EXPECT_EQ(f.bound, BodyTexture(entry));
}

TEST_F(UnitBodyTest, AnUnloadedGraphicOrTheUnitsOwnModelBindsNoClassGraphic) {
    Found f = Draw(); // graphic 40 not in the bank
    EXPECT_EQ(f.bound, nullptr);
    EXPECT_EQ(f.palette, nullptr);
    EXPECT_EQ(f.quads, 0);

    const Bytes raw = RawGraphic(40);
    ASSERT_GE(AddGraphic(raw, 40), 0);
    static const u8 model[4] = {};
    unit->model = model;
    f = Draw();
    EXPECT_EQ(f.bound, nullptr);
    EXPECT_EQ(f.aux, model);
}

// The ground shadows: a standing unit's shadow on its cell, a flyer's own shape cut from the
// shadow sheet and laid flat on the ground below it.
class UnitShadowTest : public UnitBodyTest {
protected:
    void SetUp() override {
        UnitBodyTest::SetUp();
        battle = std::make_unique<Battle>();
        battle->mapSize = 8 | (8 << 8);
        battle->Cell(2, 3).height = 2;
        unit->battle = battle.get();
        unit->cell = PackedCell{2, 3};
        unit->world = {2.5f, 2 * MapHeightStep, 3.5f, 1.0f};
        // Made inside the test's memory areas, as the game makes it.
        menu = std::make_unique<Kivo::Framework::MenuResourceManager>();
        Kivo::Framework::g_menuResourceManager = menu.get();
    }
    void TearDown() override {
        Kivo::Framework::g_menuResourceManager = nullptr;
        menu.reset();
        battle.reset();
        UnitBodyTest::TearDown();
    }
    void Fill(int slot, u8 shade) {
        textures[slot] = kivo::tools::btxFromRgba("slot" + std::to_string(slot), 16, 8, Bytes(16 * 8 * 4, shade));
        ASSERT_TRUE(LoadTexturePack(menu->SlotAt(slot), textures[slot].data(), textures[slot].size(), nullptr, -1));
    }
    const u8* SlotTexture(int slot) const {
        return reinterpret_cast<const u8*>(GetDynamicTexture(slot)->texture.get());
    }

    std::unique_ptr<Battle> battle;
    std::unique_ptr<Kivo::Framework::MenuResourceManager> menu;
    std::map<int, Bytes> textures;
};

TEST_F(UnitShadowTest, AStandingUnitsShadowLiesJustAboveItsCell) {
    Fill(GroundShadowTexture, 30);
    kivo::test::RecordedList d;
    unit->DrawShadow(d.list);
    const f32* vertices = nullptr;
    int draws = 0;
    for (const auto& r : d.Records()) {
        if (r.opcode == 0x09) vertices = reinterpret_cast<const f32*>(r.U64(0));
        if (r.opcode == 0x24) ++draws;
    }
    ASSERT_EQ(draws, 1);
    ASSERT_NE(vertices, nullptr);
    // {u, v, x, y, z}: flat just above the cell's top, so the map's faces do not cover it.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(vertices[5 * i + 3], 2 * MapHeightStep + 0.01f, 1e-5f) << i;
}

TEST_F(UnitShadowTest, AFlyerCastsItsOwnShapeFromTheShadowSheet) {
    unit->flags = UnitFlagFlying;
    unit->world.y += 1.0f;
    unit->display.alpha = 200;
    unit->spriteOffset = {0.25f, 0.0f, -0.5f, 0.0f};
    unit->depthBase = 100;
    unit->layer = 3;
    const u32 tints[2] = {unit->display.colors[0], unit->display.colors[1]};
    struct Case {
        const char* what;
        bool sheet;
        i16 overrideLayer;
        int draws; // two strips per part of the frame
        f32 depth; // the depth base plus the override layer, else the layer
    };
    const Case cases[] = {{"no shadow sheet", false, 0, 0, 0.0f},
                          {"its layer", true, 0, 4, 103.0f},
                          {"the override layer", true, 7, 4, 107.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sheet) Fill(ShadowSpriteTexture, 20);
        unit->overrideLayer = c.overrideLayer;
        kivo::test::RecordedList d;
        unit->DrawShadow(d.list);
        std::vector<u16> order;
        const u8* bound = nullptr;
        const MapSpriteVertex* vertices = nullptr;
        f32 depth = 0.0f;
        f32 at[3] = {};
        int draws = 0;
        for (const auto& r : d.Records()) {
            if (r.opcode == 0x08 && r.I32(0) == 0) bound = reinterpret_cast<const u8*>(r.U64(4));
            if (r.opcode == 0x09 && vertices == nullptr) vertices = reinterpret_cast<const MapSpriteVertex*>(r.U64(0));
            if (r.opcode == 0x22) depth = r.At<f32>(0);
            if (r.opcode == 0x16)
                for (int i = 0; i < 3; ++i)
                    at[i] = r.At<f32>(4 * (12 + i));
            if (r.opcode == 0x24) ++draws;
            if (r.opcode == 0x13 || r.opcode == 0x16 || r.opcode == 0x22 || r.opcode == 0x2A) order.push_back(r.opcode);
        }
        EXPECT_EQ(draws, c.draws);
        EXPECT_EQ(unit->display.colors[0], tints[0]) << "the body keeps its own tint";
        EXPECT_EQ(unit->display.colors[1], tints[1]);
        if (c.draws == 0) continue;
        EXPECT_EQ(bound, SlotTexture(ShadowSpriteTexture));
        EXPECT_EQ(order, (std::vector<u16>{0x13, 0x16, 0x22, 0x2A, 0x13}));
        EXPECT_FLOAT_EQ(depth, c.depth);
        // On the ground under the flyer, moved by the sprite offset.
        EXPECT_FLOAT_EQ(at[0], 2.75f);
        EXPECT_NEAR(at[1], 2 * MapHeightStep + 0.01f, 1e-5f);
        EXPECT_FLOAT_EQ(at[2], 3.0f);
        ASSERT_NE(vertices, nullptr);
        // The shadow's value is the display's alpha, which the quads then scale by once more.
        EXPECT_EQ(vertices[0].colour >> 24, 200u * 200u / 255u);
    }
}

TEST_F(UnitShadowTest, TheOverlayDrawsFromTheOverlaySheetOnlyWhenItHasAFrame) {
    kivo::test::RecordedList d;
    EXPECT_FALSE(unit->DrawOverlaySprite(d.list, unit->world)) << "no overlay sheet";
    Fill(OverlaySpriteTexture, 30);
    EXPECT_FALSE(unit->DrawOverlaySprite(d.list, unit->world)) << "an overlay record without data";
    EXPECT_EQ(d.list.CountCommands(), 0u);
    unit->overlay.SetData(animation.data(), animation.size());
    unit->overlay.SetMotion(0, 0, true);
    EXPECT_TRUE(unit->DrawOverlaySprite(d.list, unit->world));
    const u8* bound = nullptr;
    for (const auto& r : d.Records())
        if (r.opcode == 0x08 && r.I32(0) == 0) bound = reinterpret_cast<const u8*>(r.U64(4));
    EXPECT_EQ(bound, SlotTexture(OverlaySpriteTexture));
}

} // namespace
