#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "kivo/application/draw/DrawHelpers.h"
#include "kivo/platform/GraphicsDeviceFrame.h"
#include "ov/memory/Memory.h"

using namespace Kivo::Application;
using draw_test::ReadRecords;
using draw_test::Record;

namespace {

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override { context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024)); }
    std::vector<Record> Records() const { return ReadRecords(context.GetFirst()); }
    Ov::Graphics::CommandContext context;
};

using LightTest = ContextTest;

TEST_F(LightTest, PayloadScalesColoursByIntensityAndScale) {
    Kivo::Platform::LightRow rows[2] = {};
    Kivo::Platform::LightRow& r = rows[1];
    const u8 ambient[4] = {255, 51, 0, 102};
    const u8 diffuse[4] = {255, 0, 51, 255};
    const u8 specular[4] = {0, 255, 255, 51};
    std::memcpy(r.ambient, ambient, 4);
    std::memcpy(r.diffuse, diffuse, 4);
    std::memcpy(r.specular, specular, 4);
    r.intensity1 = 0.5f;
    r.intensity2 = 2.0f;
    r.scale = 0.25f;
    r.value = 0xA1B2C3D4u;
    std::fill(std::begin(r.unread), std::end(r.unread), 0xFFFFFFFFu);
    const Kivo::Platform::LightTable table{rows, 2};

    RecordLightColors(table, context, false, 1);
    EXPECT_TRUE(Records().empty());
    RecordLightColors(table, context, true, 2); // outside the table
    EXPECT_TRUE(Records().empty());
    RecordLightColors(table, context, true, 1);
    const std::vector<Record> rec = Records();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].opcode, 0x32);
    ASSERT_EQ(rec[0].size, 96u);
    const struct {
        u32 offset;
        f32 value;
    } floats[] = {
        {0, 0.5f},   {4, 0.1f},   {8, 0.0f},   {12, 0.2f},            // ambient x 0.5
        {16, 2.0f},  {20, 0.4f},  {24, 0.0f},  {28, 0.8f},            // ambient x 2
        {48, 0.25f}, {52, 0.0f},  {56, 0.05f}, {60, 1.0f},            // diffuse rgb x 0.25, a kept
        {64, 0.0f},  {68, 0.25f}, {72, 0.25f}, {76, 0.2f},            // specular likewise
    };
    for (const auto& f : floats) {
        SCOPED_TRACE("offset " + std::to_string(f.offset));
        EXPECT_NEAR(rec[0].At<f32>(f.offset), f.value, 1e-6f);
    }
    EXPECT_EQ(rec[0].At<u32>(32), 0xA1B2C3D4u);
    for (u32 zero : {36u, 40u, 44u, 80u, 84u, 88u, 92u})
        EXPECT_EQ(rec[0].At<u32>(zero), 0u) << zero;
}

// Frame table: divisor at 4, offset table at 16 (frame offsets from 20), one frame at 32.
std::vector<u8> SpriteData(u8 divisor, std::initializer_list<std::array<i32, 6>> parts) {
    std::vector<u8> d(32 + 6 + 12 * parts.size(), 0);
    d[4] = divisor;
    auto put32 = [&](u32 at, u32 v) { std::memcpy(&d[at], &v, 4); };
    auto put16 = [&](u32 at, i32 v) {
        const u16 u = static_cast<u16>(v);
        std::memcpy(&d[at], &u, 2);
    };
    put32(8, 16);
    put32(20, 32);
    d[33] = static_cast<u8>(parts.size());
    u32 at = 38;
    for (const auto& p : parts) {
        for (i32 v : p) {
            put16(at, v);
            at += 2;
        }
    }
    return d;
}

using SpriteTest = ContextTest;

TEST_F(SpriteTest, VerticesFollowScaleOffsetsAndMirrorFlags) {
    // One part: x -2, y 2, 8 x 6 at texel (10, 20); divisor 2, scale 4 -> k = 2.
    const std::vector<u8> data = SpriteData(2, {{-2, 2, 8, 6, 10, 20}});
    const struct {
        u32 flags;
        f32 x0, x1, y0, y1;
        i16 u0, u1, v0, v1;
    } cases[] = {
        // base x = 3 x 4 + 100 = 112, base y = 5 x 4 + 50 = 70; u0 = trunc(10 x 1.5 + 0.7) = 15
        // Mirroring turns the part about the sprite's origin: -(x + w) .. -x in part units.
        {0, 108, 124, 74, 86, 15, 27, 30, 39},
        {Sprite::MirrorX, 100, 116, 74, 86, 27, 15, 30, 39},
        {Sprite::MirrorY, 108, 124, 54, 66, 15, 27, 39, 30},
        {Sprite::MirrorX | Sprite::MirrorY, 100, 116, 54, 66, 27, 15, 39, 30},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("flags " + std::to_string(k.flags));
        context.Clear();
        Sprite s{data.data(), static_cast<u32>(data.size()), Sprite::Visible | k.flags, 0, 3.0f, 5.0f};
        ASSERT_EQ(DrawSpriteFrame(s, context, 0.7f, 0.2f, 100.0f, 50.0f, 4.0f, 1.5f), 1u);
        const std::vector<Record> rec = Records();
        ASSERT_EQ(rec.size(), 6u);
        const u16 ops[] = {0x13, 0x18, 0x2A, 0x09, 0x24, 0x13};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(rec[i].opcode, ops[i]);
        EXPECT_EQ(rec[0].At<i32>(0), 0);
        EXPECT_EQ(rec[2].At<i32>(0), 97);
        EXPECT_EQ(rec[4].At<i32>(0), 6);
        EXPECT_EQ(rec[4].At<i32>(4), 2);
        EXPECT_EQ(rec[5].At<i32>(0), 1);
        SpriteVertex v[2];
        std::memcpy(v, reinterpret_cast<const void*>(static_cast<uintptr_t>(rec[3].At<u64>(0))), sizeof(v));
        EXPECT_FLOAT_EQ(v[0].x, k.x0);
        EXPECT_FLOAT_EQ(v[1].x, k.x1);
        EXPECT_FLOAT_EQ(v[0].y, k.y0);
        EXPECT_FLOAT_EQ(v[1].y, k.y1);
        EXPECT_EQ(v[0].u, k.u0);
        EXPECT_EQ(v[1].u, k.u1);
        EXPECT_EQ(v[0].v, k.v0);
        EXPECT_EQ(v[1].v, k.v1);
        EXPECT_EQ(v[0].z, 0.0f);
    }
}

TEST_F(SpriteTest, HiddenTruncatedOrZeroDivisorSpritesDrawNothing) {
    const std::vector<u8> good = SpriteData(2, {{0, 0, 4, 4, 0, 0}, {4, 0, 4, 4, 4, 0}});
    std::vector<u8> zeroDivisor = good;
    zeroDivisor[4] = 0;
    std::vector<u8> badOffset = good;
    const u32 far = 0xFFFFFFF0u;
    std::memcpy(&badOffset[20], &far, 4);
    const struct {
        const char* name;
        const std::vector<u8>* data;
        u32 size;
        u32 flags;
        u32 frame;
    } cases[] = {
        {"hidden", &good, static_cast<u32>(good.size()), 0, 0},
        {"parts cut short", &good, static_cast<u32>(good.size() - 1), Sprite::Visible, 0},
        {"frame past the table", &good, static_cast<u32>(good.size()), Sprite::Visible, 1000},
        {"zero divisor", &zeroDivisor, static_cast<u32>(good.size()), Sprite::Visible, 0},
        {"frame offset outside", &badOffset, static_cast<u32>(good.size()), Sprite::Visible, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Sprite s{k.data->data(), k.size, k.flags, k.frame, 0.0f, 0.0f};
        EXPECT_EQ(DrawSpriteFrame(s, context, 0, 0, 0, 0, 1.0f, 1.0f), 0u);
        EXPECT_TRUE(Records().empty());
    }
    Sprite s{good.data(), static_cast<u32>(good.size()), Sprite::Visible, 0, 0.0f, 0.0f};
    EXPECT_EQ(DrawSpriteFrame(s, context, 0, 0, 0, 0, 1.0f, 1.0f), 2u);
    EXPECT_EQ(Records()[4].At<i32>(4), 4);
}

class TextureTableTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        table = std::make_unique<Kivo::Platform::TextureTable>();
        table->entryOfIndex[5] = 17;
        table->entryOfIndex[6] = 234;
        table->entryOfIndex[7] = 233;
        table->entries[17].slot = 3;
        table->entries[17].request = 42;
        table->entries[17].texture = draw_test::FakeTexture<9>();
    }
    std::vector<std::pair<u16, u16>> Requests() const {
        std::vector<std::pair<u16, u16>> out;
        for (u32 i = 0; i < table->requestCount; ++i)
            out.emplace_back(table->requests[i].code, table->requests[i].value);
        return out;
    }
    std::unique_ptr<Kivo::Platform::TextureTable> table;
};

TEST_F(TextureTableTest, BindQueuesLoadAndBindRequestsOnceAndRecordsTheSlot) {
    table->entries[17].flags = 1; // load wanted
    BindTextureTable(context, 5, false, table.get());
    EXPECT_EQ(Requests(), (std::vector<std::pair<u16, u16>>{{0, 17}, {1279, 42}}));
    EXPECT_EQ(table->entries[17].flags & 1, 0u);
    EXPECT_EQ(table->entries[17].flagsByte & 6, 6);
    BindTextureTable(context, 5, false, table.get());
    EXPECT_EQ(table->requestCount, 2); // nothing new
    const std::vector<Record> rec = Records();
    ASSERT_EQ(rec.size(), 2u);
    for (const Record& r : rec) {
        EXPECT_EQ(r.opcode, 0x08);
        EXPECT_EQ(r.At<i32>(0), 3);
        EXPECT_EQ(r.At<u64>(4), reinterpret_cast<uintptr_t>(draw_test::FakeTexture<9>()));
    }
}

TEST_F(TextureTableTest, EntryPastTheTableBindsNothingAndLastEntryBinds) {
    BindTextureTable(context, 6, true, table.get());
    BindTextureTable(context, 300, true, table.get());
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(table->requestCount, 0);
    BindTextureTable(context, 7, false, table.get());
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(TextureTableTest, ForcedBindAndFlagSetQueueUnlessSuspended) {
    BindTextureTable(context, 5, true, table.get());
    EXPECT_EQ(Requests(), (std::vector<std::pair<u16, u16>>{{0, 17}, {1279, 42}}));
    EXPECT_EQ(table->entries[17].flags & 1, 1u);
    // Already requested: another flag set changes nothing.
    SetTextureTableFlag(17, 8, table.get());
    EXPECT_EQ(table->entries[17].flags & 8, 0u);

    table->suspended = 1;
    SetTextureTableFlag(20, 4, table.get());
    EXPECT_EQ(table->entries[20].flags, 4u);
    EXPECT_EQ(table->entries[20].flagsByte, 2);
    EXPECT_EQ(table->requestCount, 2); // suspended: marked but not queued
    SetTextureTableFlag(234, 1, table.get()); // no such entry
    table->suspended = 0;
    SetTextureTableFlag(21, 2, table.get());
    EXPECT_EQ(Requests().back(), (std::pair<u16, u16>{0, 21}));
}

// A full queue refuses and counts; nothing pending is overwritten and the refused entries stay
// unmarked, so they are asked for again once the queue has room.
TEST_F(TextureTableTest, AFullRequestQueueRefusesAndCounts) {
    using Kivo::Platform::TextureTable;
    for (u32 i = 0; i < TextureTable::RequestCapacity - 1; ++i)
        table->requests[i] = {0, 0, static_cast<u16>(100 + i)};
    table->requestCount = TextureTable::RequestCapacity - 1;
    SetTextureTableFlag(30, 4, table.get()); // the last place
    EXPECT_EQ(table->requests[TextureTable::RequestCapacity - 1].value, 30);
    EXPECT_EQ(table->refusedCount, 0u);

    SetTextureTableFlag(31, 4, table.get());
    table->entries[17].flags = 1;
    BindTextureTable(context, 5, false, table.get());
    EXPECT_EQ(table->requestCount, TextureTable::RequestCapacity);
    EXPECT_EQ(table->refusedCount, 3u); // the flag set, the load and the bind of entry 17
    for (u32 i = 0; i < TextureTable::RequestCapacity - 1; ++i)
        ASSERT_EQ(table->requests[i].value, 100 + i);
    EXPECT_EQ(table->requests[TextureTable::RequestCapacity - 1].value, 30);
    EXPECT_EQ(table->entries[31].flags, 0u);
    EXPECT_EQ(table->entries[31].flagsByte, 0);
    EXPECT_EQ(table->entries[17].flags, 1u);
    EXPECT_EQ(table->entries[17].flagsByte, 0);
    EXPECT_EQ(Records().size(), 1u); // the bind itself is still recorded

    // Emptied: the refused entries ask again.
    table->requestCount = 0;
    table->refusedCount = 0;
    SetTextureTableFlag(31, 4, table.get());
    BindTextureTable(context, 5, false, table.get());
    EXPECT_EQ(Requests(), (std::vector<std::pair<u16, u16>>{{0, 31}, {0, 17}, {1279, 42}}));
}

} // namespace
