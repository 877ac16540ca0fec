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
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/application/hud/BattleHudSettings.h"
#include "kivo/application/hud/MenuGaugeIcon.h"
#include "kivo/application/unit/UnitGauges.h"
#include "kivo/application/unit/UnitGaugeDraw.h"
#include "kivo/platform/GameFileRead.h"
#include "writers/BtxWriter.h"
#include "writers/EntryFileWriter.h"
#include "writers/SpriteAnimWriter.h"

using namespace unitgraphics_test;

namespace {

constexpr u64 kBlock = UnitTextureBank::RawBlockSize;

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

class RawStoreTest : public UnitGraphicsTest {};

Bytes Filled(u64 size, u8 seed) {
    Bytes b(size);
    for (u64 i = 0; i < size; i += 4096)
        b[i] = static_cast<u8>(seed + i / 4096);
    b[size - 1] = seed;
    return b;
}

TEST_F(RawStoreTest, APictureTakesAsManyConsecutiveFreeBlocksAsItsSizeNeeds) {
    const Bytes one = Filled(kBlock, 1); // exactly one block
    const Bytes twoAndHalf = Filled(kBlock * 5 / 2, 2);
    const Bytes small = Filled(100, 3);
    EXPECT_EQ(bank->RegisterRawGraphic(one.data(), one.size(), 11), 0);
    EXPECT_EQ(bank->RegisterRawGraphic(twoAndHalf.data(), twoAndHalf.size(), 12), 1);
    EXPECT_EQ(bank->entries[1].blockCount, 3);
    EXPECT_EQ(bank->RegisterRawGraphic(small.data(), small.size(), 13), 4); // after blocks 1-3

    u64 size = 0;
    const u8* raw = bank->RawGraphic(1, &size);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(size, twoAndHalf.size());
    EXPECT_EQ(raw, bank->rawGraphics + kBlock);
    EXPECT_EQ(std::memcmp(raw, twoAndHalf.data(), size), 0);
    EXPECT_EQ(bank->FindEntry(12), 1);
    EXPECT_EQ(bank->FindEntry(0), -1);

    // Block 0 alone is free again: a two-block picture goes behind the others, a small one
    // into block 0.
    bank->ReleaseRawGraphic(11);
    EXPECT_EQ(bank->FindEntry(11), -1);
    const Bytes two = Filled(2 * kBlock, 4);
    EXPECT_EQ(bank->RegisterRawGraphic(two.data(), two.size(), 14), 5);
    EXPECT_EQ(bank->RegisterRawGraphic(small.data(), small.size(), 15), 0);
}

TEST_F(RawStoreTest, ANumberAlreadyPresentOnlyGainsAUse) {
    const Bytes a = Filled(5000, 1);
    const Bytes b = Filled(9000, 2);
    ASSERT_EQ(bank->RegisterRawGraphic(a.data(), a.size(), 40), 0);
    EXPECT_EQ(bank->RegisterRawGraphic(b.data(), b.size(), 40), 0);
    EXPECT_EQ(bank->RegisterRawGraphic(nullptr, 0, 40), 0);
    EXPECT_EQ(bank->entries[0].useCount, 3);
    u64 size = 0;
    EXPECT_EQ(std::memcmp(bank->RawGraphic(0, &size), a.data(), a.size()), 0);
    EXPECT_EQ(size, a.size());

    bank->ReleaseRawGraphic(40);
    bank->ReleaseRawGraphic(40);
    EXPECT_EQ(bank->FindEntry(40), 0);
    bank->ReleaseRawGraphic(40);
    EXPECT_EQ(bank->FindEntry(40), -1);
    EXPECT_EQ(bank->RawGraphic(0, &size), nullptr);
    bank->ReleaseRawGraphic(40); // nothing left to release
}

TEST_F(RawStoreTest, AFullStoreRefusesAndStaysAsItWas) {
    const Bytes third = Filled(35 * kBlock, 9);
    ASSERT_EQ(bank->RegisterRawGraphic(third.data(), third.size(), 1), 0);
    ASSERT_EQ(bank->RegisterRawGraphic(third.data(), third.size(), 2), 35);
    ASSERT_EQ(bank->RegisterRawGraphic(third.data(), third.size(), 3), 70);

    const Bytes tiny = Filled(16, 5);
    EXPECT_EQ(bank->RegisterRawGraphic(tiny.data(), tiny.size(), 4), -1);
    EXPECT_EQ(bank->FindEntry(4), -1);
    EXPECT_EQ(bank->rawGraphics[70 * kBlock], third[0]); // nothing was copied anywhere

    // A freed run of 35 blocks takes 35 but not 36.
    bank->ReleaseRawGraphic(2);
    const Bytes tooLong = Filled(35 * kBlock + 1, 6);
    EXPECT_EQ(bank->RegisterRawGraphic(tooLong.data(), tooLong.size(), 5), -1);
    EXPECT_EQ(bank->RegisterRawGraphic(third.data(), third.size(), 6), 35);

    struct Case {
        const char* what;
        const void* bytes;
        u64 size;
        u16 number;
    };
    const Bytes some = Filled(64, 1);
    bank->ReleaseRawGraphic(6);
    const Case refused[] = {
        {"number 0", some.data(), some.size(), 0},
        {"no bytes", nullptr, 64, 7},
        {"no size", some.data(), 0, 7},
        {"more than the whole store", some.data(), 106 * kBlock, 7},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(bank->RegisterRawGraphic(c.bytes, c.size, c.number), -1) << c.what;
        EXPECT_EQ(bank->FindEntry(7), -1) << c.what;
    }
    UnitTextureBank storeless;
    EXPECT_EQ(storeless.RegisterRawGraphic(some.data(), some.size(), 7), -1);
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
        manager.Reset();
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

TEST_F(EntryGraphicsTest, APackBringsItsUnitGraphicsAndTheUnitsOwnGraphicFollows) {
    const Bytes big = Filled(kBlock * 5 / 2, 7);
    files.files[{UnitGraphicPackFileId, 4}] = Pack({{5, big}, {0x10003, Filled(64, 1)}, {7, RawGraphic(7)}});
    files.files[{UnitGraphicFileId, 9}] = RawGraphic(9);
    const u32 allocations = ObjectAllocations();

    manager.ReadGraphic(4, 9);
    EXPECT_EQ(files.asked, (std::vector<std::pair<u16, u16>>{{30, 4}, {20, 9}}));
    EXPECT_EQ(bank->FindEntry(5), 0);
    EXPECT_EQ(bank->entries[0].blockCount, 3);
    EXPECT_EQ(bank->FindEntry(7), 3);
    EXPECT_EQ(bank->FindEntry(9), 4);
    EXPECT_EQ(bank->FindEntry(3), -1); // the picture item is not a unit graphic
    u64 size = 0;
    EXPECT_EQ(std::memcmp(bank->RawGraphic(0, &size), big.data(), big.size()), 0);
    EXPECT_EQ(manager.UnitGraphicCount(), 3u);
    // Both loads came from the "OBJECT" area and were given back.
    ASSERT_EQ(files.allocated.size(), 2u);
    EXPECT_EQ(ObjectAllocations(), allocations);

    // A graphic that the pack brought, or that is present already, is not read again.
    files.asked.clear();
    manager.ReadGraphic(4, 5);
    EXPECT_EQ(Reads(UnitGraphicFileId), 0);
    EXPECT_EQ(bank->entries[0].useCount, 1); // one use per manager

    // The reset gives every use back.
    manager.Reset();
    EXPECT_EQ(manager.UnitGraphicCount(), 0u);
    for (u16 g : {5, 7, 9})
        EXPECT_EQ(bank->FindEntry(g), -1) << g;
}

TEST_F(EntryGraphicsTest, AGraphicOfAnotherLoaderKeepsItsUseAfterTheReset) {
    const Bytes raw = RawGraphic(9);
    ASSERT_EQ(bank->RegisterRawGraphic(raw.data(), raw.size(), 9), 0); // the army's
    manager.ReadGraphic(4, 9);                                         // no pack 4
    EXPECT_EQ(Reads(UnitGraphicFileId), 0);
    EXPECT_EQ(bank->entries[0].useCount, 2);
    manager.Reset();
    EXPECT_EQ(bank->FindEntry(9), 0);
    EXPECT_EQ(bank->entries[0].useCount, 1);
}

TEST_F(EntryGraphicsTest, DamagedPacksAndMissingFilesRegisterNothing) {
    Bytes counted = Pack({{5, Filled(64, 1)}});
    counted[4] = 0xFF; // an item count past the file
    Bytes reversed = Pack({{5, Filled(64, 1)}});
    std::memcpy(reversed.data() + 8, &reversed[12], 4); // item 0 starts where it ends
    Bytes outside = Pack({{5, Filled(64, 1)}});
    const u32 far = 0x7FFFFFFF;
    std::memcpy(outside.data() + 12, &far, 4); // item 0 ends far past the file
    const Bytes cases[] = {counted, reversed, outside, Bytes(5, 0), Bytes{}};
    const u32 allocations = ObjectAllocations();
    for (const Bytes& pack : cases) {
        files.files[{UnitGraphicPackFileId, 1}] = pack;
        manager.ReadGraphic(1, 0);
        EXPECT_EQ(bank->FindEntry(5), -1) << (&pack - cases);
    }
    manager.ReadGraphic(2, 33); // neither the pack nor the graphic exist
    EXPECT_EQ(bank->FindEntry(33), -1);
    EXPECT_EQ(manager.UnitGraphicCount(), 0u);
    EXPECT_EQ(ObjectAllocations(), allocations);
}

TEST_F(EntryGraphicsTest, TheLoadHolderSeesTheBytesWhileTheyAreLoaded) {
    files.files[{UnitGraphicFileId, 21}] = RawGraphic(21);
    void* holder = reinterpret_cast<void*>(1);
    EXPECT_TRUE(manager.ReadUnitGraphicAsync(21, &holder));
    ASSERT_EQ(files.allocated.size(), 1u);
    EXPECT_EQ(holder, nullptr); // freed once registered
    EXPECT_EQ(bank->FindEntry(21), 0);
    EXPECT_FALSE(manager.ReadUnitGraphicAsync(22, nullptr));
    EXPECT_FALSE(manager.ReadUnitGraphicAsync(0, nullptr));
}

TEST_F(EntryGraphicsTest, TheEntryFileRequestsEachRowsGraphicsAndASecondFileReplacesThem) {
    kivo::tools::EntryFileWriter a;
    a.addEntry(Bytes(EntryRecordSize, 1), {9, 4});
    a.addEntry(Bytes(EntryRecordSize, 2), {11, 6});
    files.files[{EntryFileId, 1}] = a.build();
    files.files[{UnitGraphicPackFileId, 4}] = Pack({{7, RawGraphic(7)}});
    files.files[{UnitGraphicFileId, 9}] = RawGraphic(9);
    files.files[{UnitGraphicFileId, 11}] = RawGraphic(11);
    kivo::tools::EntryFileWriter b;
    b.addEntry(Bytes(EntryRecordSize, 3), {12, 0});
    files.files[{EntryFileId, 2}] = b.build();
    files.files[{UnitGraphicFileId, 12}] = RawGraphic(12);

    ENTRY_MANAGER entry;
    entry.resources.bank = bank.get();
    entry.readImpl(1);
    EXPECT_EQ(entry.Count(), 2);
    for (u16 g : {7, 9, 11})
        EXPECT_GE(bank->FindEntry(g), 0) << g;
    entry.readImpl(2);
    for (u16 g : {7, 9, 11})
        EXPECT_EQ(bank->FindEntry(g), -1) << g;
    EXPECT_GE(bank->FindEntry(12), 0);
    entry.resources.Reset();
    EXPECT_EQ(bank->FindEntry(12), -1);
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
            if (r.opcode == 0x11) {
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
    const int entry = bank->RegisterRawGraphic(raw.data(), raw.size(), 40);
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

TEST_F(UnitBodyTest, AHoveringBodyIsLiftedAlongTheLightUnlessBlocked) {
    const Bytes raw = RawGraphic(40);
    ASSERT_GE(bank->RegisterRawGraphic(raw.data(), raw.size(), 40), 0);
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
    ASSERT_GE(bank->RegisterRawGraphic(raw.data(), raw.size(), 40), 0);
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
    auto texture = std::make_shared<Kivo::Platform::CpuTexture>();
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
    ASSERT_GE(bank->RegisterRawGraphic(plain.data(), plain.size(), 40), 0);
    const int entry = bank->RegisterRawGraphic(special.data(), special.size(), 510);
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
    ASSERT_GE(bank->RegisterRawGraphic(raw.data(), raw.size(), 40), 0);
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
    const u8* SlotTexture(int slot) const { return reinterpret_cast<const u8*>(GetDynamicTexture(slot)->texture.get()); }

    std::unique_ptr<Battle> battle;
    std::unique_ptr<Kivo::Framework::MenuResourceManager> menu;
    std::map<int, Bytes> textures;
};

TEST_F(UnitShadowTest, AStandingUnitsShadowLiesJustAboveItsCell) {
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
        int draws;   // two strips per part of the frame
        f32 depth;   // the depth base plus the override layer, else the layer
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
