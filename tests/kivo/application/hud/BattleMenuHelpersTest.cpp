// The battle menu helpers: the ease rates, the key curve the pop-ups rise on, the rotated chip
// corners and what the chip draw records, the picture cache's reuse of free entries, the
// terrain modifiers from a written terrain table and the status icon numbers.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../../framework/AreaPool.h"
#include "../data/GameDataFixture.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/application/hud/BattleMenuHelpers.h"
#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/hud/UnitNumPopup.h"
#include "kivo/application/menu/MenuEase.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "ks/memory/MemorySys.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/CommandContext.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;

namespace {

TEST(CalcEaseRateTest, TheThreeTypesAtStartMiddleAndEnd) {
    struct Case {
        int type;
        i32 duration, t;
        f32 rate;
    } cases[] = {
        {0, 10, 0, 0.0f},  {0, 10, 5, 0.5f}, {0, 10, 10, 1.0f},       {1, 10, 0, 0.0f},  {1, 10, 5, 0.70710677f},
        {1, 10, 10, 1.0f}, {2, 10, 0, 0.0f}, {2, 10, 5, 0.29289323f}, {2, 10, 10, 1.0f}, {2, 10, 20, 1.0f},
        {0, 0, 0, 1.0f},   {1, 0, -3, 1.0f}, {2, 0, 7, 1.0f},         {5, 10, 3, 1.0f},  {-1, 10, 3, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CalcEaseRate(c.type, c.duration, c.t), c.rate, 1e-5f) << c.type << " " << c.duration << " " << c.t;
}

// The pop-ups' rise: seven points, blends into each point.
constexpr KeyCurvePoint Rise[7] = {{0, 0, 0, 0, 0},     {0, 100, 32, 255, 1}, {0, 40, 64, 255, 2}, {0, -20, 96, 255, 1},
                                   {0, 0, 112, 255, 2}, {0, 0, 213, 255, 0},  {0, 0, 256, 0, 0}};

TEST(EvalKeyCurveTest, SegmentsBlendByTheLaterPointsKind) {
    struct Case {
        i32 t;
        i16 rise;
        u16 alpha;
    } cases[] = {
        {0, 0, 0},      // the first point
        {16, 70, 180},  // sine out: int(sin(pi/4) * 256) = 181 -> 100 * 181 >> 8
        {32, 100, 255}, // on point 1
        {48, 82, 255},  // sine in: w = 256 - 181 = 75 -> 100 + (-60 * 75 >> 8)
        {96, -20, 255}, // on point 3
        {150, 0, 255},  // linear between two equal points
        {234, 0, 130},  // linear fade: w = 21 * 256 / 43 = 125 -> 255 + (-255 * 125 >> 8)
        {256, 0, 0},    // the last point
    };
    for (const Case& c : cases) {
        const KeyCurveValue v = EvalKeyCurve(Rise, 7, c.t);
        EXPECT_EQ(v.rise, c.rise) << c.t;
        EXPECT_EQ(v.alpha, c.alpha) << c.t;
    }
    // Past the last point the last segment goes on.
    EXPECT_EQ(EvalKeyCurve(Rise, 7, 300).rise, 0);
    EXPECT_EQ(static_cast<i16>(EvalKeyCurve(Rise, 7, 299).alpha), -255);
}

TEST(EvalKeyCurveTest, HalvingWeightIgnoresTheSegmentLength) {
    struct Case {
        i32 e, d, w;
    } cases[] = {{0, 10, 0}, {1, 10, 128}, {2, 100, 192}, {8, 3, 255}, {12, 3, 256}};
    for (const Case& c : cases)
        EXPECT_EQ(KeyCurveWeight(3, c.e, c.d), c.w) << c.e;
    EXPECT_EQ(KeyCurveWeight(0, 5, 0), 0);
    EXPECT_EQ(EvalKeyCurve(nullptr, 0, 5).rise, 0);
}

TEST(DrawRotatedChipTest, CornersLieAtTheFourAnglesAroundTheOffsetCentre) {
    f32 px[4], py[4];
    RotatedChipCorners(100.0f, 50.0f, 0.5f, px, py); // half-diagonal 8, centre (108, 58)
    const f32 degrees[4] = {210, 300, 120, 30};
    for (int i = 0; i < 4; ++i) {
        const f32 a = degrees[i] * 3.14159265f / 180.0f;
        EXPECT_NEAR(px[i], 108.0f + 8.0f * std::cos(a), 1e-4f) << i;
        EXPECT_NEAR(py[i], 58.0f + 8.0f * std::sin(a), 1e-4f) << i;
        EXPECT_NEAR(std::hypot(px[i] - 108.0f, py[i] - 58.0f), 8.0f, 1e-4f);
    }
    // Neighbouring corners are a right angle apart: the chip stays square.
    EXPECT_NEAR((px[1] - px[0]) * (px[2] - px[0]) + (py[1] - py[0]) * (py[2] - py[0]), 0.0f, 1e-3f);
}

TEST(DrawRotatedChipTest, RecordsFourWhiteVerticesWithTheAlphaAndScaledTexels) {
    ks::memory::MemorySys::getInstance(); // before the area table, as at start-up
    framework_test::AreaPool area(8, 1u << 20, "chip test");
    Ov::Graphics::CommandContext context;
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 1u << 18));
    DrawRotatedChip(context, 32.0f, 16.0f, 0x80, 0.0f, 0.0f, 0.5f, 1.0f);
    const u8* block = nullptr;
    i32 format = 0, draws = 0;
    for (const u8* c = context.GetFirst(); c != nullptr; c = Ov::Graphics::NextCommand(c)) {
        const u16 op = Ov::Graphics::ReadCommandOpcode(c);
        const u8* p = Ov::Graphics::CommandPayload(c);
        if (op == 0x09) block = reinterpret_cast<const u8*>(static_cast<uintptr_t>(ks::util::loadLE64(p)));
        if (op == 0x2A) format = static_cast<i32>(ks::util::loadLE32(p));
        if (op == 0x24) ++draws;
    }
    EXPECT_EQ(format, VertexFormatRotatedChip);
    EXPECT_EQ(draws, 1);
    ASSERT_NE(block, nullptr);
    const f32 u[4] = {16, 24, 16, 24}, v[4] = {8, 8, 16, 16};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(ks::util::loadLEF32(block + 24 * i), u[i]) << i;
        EXPECT_FLOAT_EQ(ks::util::loadLEF32(block + 24 * i + 4), v[i]) << i;
        EXPECT_EQ(ks::util::loadLE32(block + 24 * i + 8), 0x80FFFFFFu) << i;
    }
    context.Init();
}

TEST(PictureCacheTest, TheEntryAfterTheLastIsRefusedUntilOneIsReleased) {
    ks::memory::MemorySys::getInstance(); // before the area table, as at start-up
    framework_test::AreaPool area(2, 20u << 20, "picture test");
    PictureCache cache;
    ASSERT_TRUE(cache.AllocateMemory());
    std::vector<u8> bytes(PictureCache::EntryBytes, 0x5A);
    for (int i = 0; i < PictureCache::EntryCount; ++i)
        ASSERT_TRUE(cache.Add(bytes.data(), 16, static_cast<i16>(100 + i))) << i;
    // All 105 held: the 106th distinct picture is refused, a held one gains a reference.
    EXPECT_FALSE(cache.Add(bytes.data(), 16, 999));
    EXPECT_FALSE(cache.Contains(999));
    EXPECT_TRUE(cache.Add(bytes.data(), 16, 100));
    EXPECT_EQ(cache.At(0).refs, 2);
    // Released pictures stay until a new one takes their entry, searched from the next start.
    cache.Release(110);
    cache.Release(105);
    EXPECT_TRUE(cache.Contains(105));
    bytes[0] = 0x11;
    ASSERT_TRUE(cache.Add(bytes.data(), 32, 999));
    EXPECT_EQ(cache.Find(999), 5);
    EXPECT_FALSE(cache.Contains(105));
    EXPECT_TRUE(cache.Contains(110));
    EXPECT_EQ(cache.EntryData(5)[0], 0x11);
    EXPECT_EQ(cache.At(5).size, 32u);
    // Too large for an entry, and the "none" id.
    EXPECT_FALSE(cache.Add(bytes.data(), PictureCache::EntryBytes + 1, 7));
    EXPECT_FALSE(cache.Add(bytes.data(), 4, PictureCache::NoPicture));
    EXPECT_TRUE(cache.Add(bytes.data(), 4, 110));
}

TEST(PictureCacheTest, AnAbsentPictureLeavesTheDrawObjectAlone) {
    ks::memory::MemorySys::getInstance(); // before the area table, as at start-up
    framework_test::AreaPool area(2, 20u << 20, "picture test");
    PictureCache cache;
    cache.Init();
    ASSERT_TRUE(cache.AllocateMemory());
    const u8 bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(cache.Add(bytes, 8, 42));
    auto* object = reinterpret_cast<Kivo::Framework::MenuDrawObject*>(&cache); // never touched
    EXPECT_EQ(ApplyCachedPicture(object, 43, 0, false, false), 0);
    EXPECT_EQ(ApplyCachedPictureIfAny(object, 0, 0), 0);
    // Bytes that are no picture block show nothing and take no display buffer.
    Kivo::Framework::MenuImageDrawObject image;
    EXPECT_EQ(ApplyCachedPicture(&image, 42, 0, true, false), 0);
    EXPECT_EQ(image.texture, nullptr);
    EXPECT_EQ(cache.Display(cache.CurrentChannel(), 0).inUse, 0);
    EXPECT_TRUE(IsPictureCached(&cache, 42));
    EXPECT_FALSE(IsPictureCached(nullptr, 42));
    cache.Destroy();
    EXPECT_EQ(GetPictureCache(), nullptr);
}

class HudDataTest : public kivo_test::GameDataTest {};

TEST_F(HudDataTest, TerrainModifiersAddTheAffinityPairAndStayAtLeastZero) {
    kivo::tools::GameDataWriter w;
    auto& terrain = w.table(28, 40);
    terrain.ensureRows(4);
    terrain.setI8(2, 21, 10);
    terrain.setI8(2, 22, 5);
    terrain.setI8(2, 23, -3); // affinity 1
    terrain.setI8(2, 24, 4);
    terrain.setI8(2, 25, -20); // affinity 2
    terrain.setI8(2, 26, -1);
    LoadGameData(w);
    struct Case {
        i32 code;
        u8 affinity;
        i32 first, second;
    } cases[] = {{2, 0, 20, 10}, {2, 1, 7, 9}, {2, 2, 0, 4}, {3, 1, 0, 0}, {77, 0, 0, 0}};
    for (const Case& c : cases) {
        const TerrainModifiers m = GetTerrainModifiersFor(c.code, c.affinity);
        EXPECT_EQ(m.first, c.first) << c.code << "/" << int(c.affinity);
        EXPECT_EQ(m.second, c.second) << c.code << "/" << int(c.affinity);
    }
}

TEST_F(HudDataTest, StatusIconNumbersStayInsideTheStatusTable) {
    kivo::tools::GameDataWriter w;
    auto& status = w.table(20, 120);
    status.ensureRows(100);
    status.setU8(3, 99, 17);
    status.setU8(4, 99, 18);
    status.setU8(4, 0, 1); // a row whose first byte is set has no icon
    status.setU8(95, 99, 9);
    LoadGameData(w);
    EXPECT_EQ(GetStatusIconNumber(3), 17);
    EXPECT_EQ(GetStatusIconNumber(4), -1);
    EXPECT_EQ(GetStatusIconNumber(95), -1); // beyond the 89 statuses
    EXPECT_EQ(GetStatusIconNumber(-1), -1);
    EXPECT_STREQ(MakeStatusIconNameS(17), "st_icon01_0017_00_s");
    EXPECT_STREQ(MakeMapInfoBgName(3), "com_parts00_map_info_bg_0003_00");
}

TEST_F(HudDataTest, ABuffCardsNameIsTheMenuTextItsRowNames) {
    kivo::tools::GameDataWriter w;
    auto& cards = w.table(85, 6);
    cards.ensureRows(16);
    cards.setU8(3, 2, 41);
    cards.setU8(15, 2, 42); // the last row: what a card outside the table reads
    LoadGameData(w);
    kivo::tools::MenuDataWriter m;
    auto& texts = m.table(MenuTextFirstWord, 16);
    texts.ensureRows(43);
    texts.setLabel(41, 0, "Swift Card");
    texts.setLabel(42, 0, "Last Card");
    std::vector<u8> file = m.build();
    UseMenuTextFile(file.data(), file.size());
    EXPECT_STREQ(GetBuffCardName(3), "Swift Card");
    EXPECT_STREQ(GetBuffCardName(99), "Last Card");
    EXPECT_STREQ(GetBuffCardName(-1), "Last Card");
    EXPECT_STREQ(GetBuffCardName(4), "") << "byte 0 names entry 0, which has no text";
    UseMenuTextFile(nullptr, 0);
}

} // namespace
