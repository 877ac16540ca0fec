#include <gtest/gtest.h>

#include <vector>
#include "sonk/effect/EffectRow.h"
#include "sonk/SonkTestSupport.h"

namespace {

using sonk::EffectRow;
using sonk::EffectSnapshotEntry;

class EffectTest : public ::testing::Test {
protected:
    sonk_test::ScopedEngineHeap hooks;
};

TEST_F(EffectTest, FactoryBuildsPassThroughAndRefusesTypesAbove21) {
    sonk::Effect* e = sonk::CreateEffect(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetTypeId(), 0);
    EXPECT_EQ(e->GetFirstParameterId(), -1);
    EXPECT_EQ(e->GetParameterIdEnd(), -1);
    EXPECT_EQ(e->bypassed, 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(e) % 16, 0u);
    f32 out = 7.0f;
    EXPECT_EQ(e->GetParameter(&out, 0x200), 0);
    EXPECT_EQ(out, 7.0f);
    f32 samples[8 * 4];
    for (int i = 0; i < 32; ++i)
        samples[i] = f32(i);
    sonk::RenderBlock block{samples, 4, 4, 8};
    e->Render(&block);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(samples[i], f32(i));
    delete e;

    EXPECT_EQ(sonk::CreateEffect(22), nullptr);
    EXPECT_EQ(sonk::CreateEffect(-1), nullptr);
    ASSERT_NE(sonk::GetEffectTypeInfo(21), nullptr);
    EXPECT_EQ(sonk::GetEffectTypeInfo(21)->firstParameterId, 0x1700);
    EXPECT_EQ(sonk::GetEffectTypeInfo(1)->presetRecordBytes, 128);
    EXPECT_EQ(sonk::GetEffectTypeInfo(22), nullptr);
}

TEST_F(EffectTest, RowPlacesValidEffectsInAdjacentColumns) {
    struct Case {
        std::vector<u8> types;
        i32 placed;
    };
    const Case cases[] = {
        {{0, 30, 0}, 2},      // a type above 21 between two valid ones
        {{0, 0, 0, 0, 0}, 4}, // a fifth effect has no column
        {{22, 255}, 0},
        {{0, 0, 200, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        EffectRow row;
        EXPECT_EQ(row.Build(c.types.data(), i32(c.types.size())), c.placed);
        for (i32 col = 0; col < EffectRow::ColumnCount; ++col) {
            if (col < c.placed) {
                ASSERT_NE(row.Get(col), nullptr);
                EXPECT_EQ(row.Get(col)->bypassed, 1); // placed effects start bypassed
            } else {
                EXPECT_EQ(row.Get(col), nullptr);
            }
        }
        sonk::RenderableEffect* chain[4];
        EXPECT_EQ(row.GetChain(chain), c.placed);
        row.Destroy();
    }
}

TEST_F(EffectTest, EffectWhoseMemoryFailsIsSkipped) {
    EffectRow row;
    const u8 types[] = {0, 0};
    sonk_test::TrackingHeap::Get().failAfter = 0;
    EXPECT_EQ(row.Build(types, 2), 0);
    sonk_test::TrackingHeap::Get().failAfter = -1;
    EXPECT_EQ(row.Build(types, 2), 2);
    row.Destroy();
}

// Records what a snapshot asks of it.
struct RecordingEffect : sonk::Effect {
    i32 GetTypeId() const override { return 5; }
    i32 ApplyPreset(const void* block, u32 version, f32 fade) override {
        if (block == nullptr) return -1;
        presets.push_back({block, version, fade});
        return 0;
    }
    struct Call {
        const void* block;
        u32 version;
        f32 fade;
    };
    std::vector<Call> presets;
};

const u8 kPresetBlock[16] = {};

const void* Lookup(i32 type, i32 number, u8* version, void* context) {
    static_cast<std::vector<std::pair<i32, i32>>*>(context)->push_back({type, number});
    *version = 3;
    return number == 9 ? nullptr : kPresetBlock;
}

// A snapshot's own block that the end of its record cuts short is not read; the channel gain
// reads only its eight gains of the 48-byte layout, so a 32-byte block serves.
TEST_F(EffectTest, ASnapshotBlockCutShortByItsRecordIsNotRead) {
    EffectRow rows[1];
    sonk::Effect* gain = sonk::CreateEffect(15);
    ASSERT_NE(gain, nullptr);
    rows[0].columns[0] = gain;
    rows[0].count = 1;
    const f32 block[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    EffectSnapshotEntry entry{0, 0, true, 0, 0, block, 0, 28};
    ApplyEffectSnapshotEntry(rows, 1, entry, 0.0f, nullptr, nullptr);
    f32 value = -1.0f;
    ASSERT_EQ(gain->GetParameter(&value, 0xC07), 0);
    EXPECT_EQ(value, 0.0f); // a new channel gain silences its row
    EXPECT_EQ(gain->bypassed, 0);
    entry.blockSize = 32;
    ApplyEffectSnapshotEntry(rows, 1, entry, 0.0f, nullptr, nullptr);
    ASSERT_EQ(gain->GetParameter(&value, 0xC07), 0);
    EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(sonk::PresetBytesRead(15), 32u);
    EXPECT_EQ(sonk::PresetBytesRead(11), 72u);
    EXPECT_EQ(sonk::PresetBytesRead(1), 128u);
    rows[0].Destroy();
}

TEST_F(EffectTest, SnapshotsSwitchAndLoadEffects) {
    EffectRow rows[2];
    auto* a = new RecordingEffect();
    auto* b = new RecordingEffect();
    auto* c = new RecordingEffect();
    rows[0].columns[0] = a;
    rows[0].columns[1] = b;
    rows[1].columns[3] = c;
    rows[0].count = 2;
    rows[1].count = 1;
    std::vector<std::pair<i32, i32>> lookups;
    const u8 own[16] = {};

    const EffectSnapshotEntry entries[] = {
        {0, 0, true, 0, 2, own, 0},      // new format: enable and load its own block
        {0, 1, true, 4, 2, own, 0},      // enable without a preset
        {1, 3, false, 0, 0, nullptr, 7}, // old format: preset 7 of the effect's type
        {1, 2, false, 0, 0, nullptr, 7}, // no effect there
        {5, 0, true, 0, 2, own, 0},      // no such row
    };
    for (const EffectSnapshotEntry& e : entries)
        ApplyEffectSnapshotEntry(rows, 2, e, 0.5f, &Lookup, &lookups);
    EXPECT_EQ(a->bypassed, 0);
    ASSERT_EQ(a->presets.size(), 1u);
    EXPECT_EQ(a->presets[0].block, own);
    EXPECT_EQ(a->presets[0].version, 2u);
    EXPECT_EQ(a->presets[0].fade, 0.5f);
    EXPECT_EQ(b->bypassed, 0);
    EXPECT_TRUE(b->presets.empty());
    EXPECT_EQ(c->bypassed, 0);
    ASSERT_EQ(c->presets.size(), 1u);
    EXPECT_EQ(c->presets[0].block, kPresetBlock);
    EXPECT_EQ(c->presets[0].version, 3u);
    EXPECT_EQ(lookups, (std::vector<std::pair<i32, i32>>{{5, 7}}));

    // Leave alone and bypass, in both formats.
    ApplyEffectSnapshotEntry(rows, 2, {0, 0, true, 2 | 1, 0, own, 0}, 0.0f, &Lookup, &lookups);
    EXPECT_EQ(a->bypassed, 0);
    ApplyEffectSnapshotEntry(rows, 2, {0, 0, true, 1, 0, own, 0}, 0.0f, &Lookup, &lookups);
    EXPECT_EQ(a->bypassed, 1);
    ApplyEffectSnapshotEntry(rows, 2, {1, 3, false, 0, 0, nullptr, 254}, 0.0f, &Lookup, &lookups);
    EXPECT_EQ(c->bypassed, 0);
    ApplyEffectSnapshotEntry(rows, 2, {1, 3, false, 0, 0, nullptr, 255}, 0.0f, &Lookup, &lookups);
    EXPECT_EQ(c->bypassed, 1);
    ApplyEffectSnapshotEntry(rows, 2, {1, 3, false, 0, 0, nullptr, 253}, 0.0f, &Lookup, &lookups);
    EXPECT_EQ(c->bypassed, 0);
    EXPECT_EQ(c->presets.size(), 1u);

    // Snapshot -1 bypasses every effect of every row.
    sonk::BypassAllEffects(rows, 2);
    EXPECT_EQ(a->bypassed, 1);
    EXPECT_EQ(b->bypassed, 1);
    EXPECT_EQ(c->bypassed, 1);
    rows[0].Destroy();
    rows[1].Destroy();
}

} // namespace
