#include <gtest/gtest.h>

#include <vector>
#include "sonk/SonkTestSupport.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/effect/EffectPresets.h"
#include "writers/SoundConfigWriter.h"

namespace {

using kivo::tools::SoundConfigWriter;

struct Call {
    std::vector<u8> block;
    u32 version;
    f32 fade;
};

// Keeps what a snapshot hands it; type 5 has 16-byte presets.
struct Recorder : sonk::Effect {
    i32 GetTypeId() const override { return 5; }
    i32 ApplyPreset(const void* block, u32 version, f32 fade) override {
        if (block == nullptr) return -1;
        const u8* b = static_cast<const u8*>(block);
        calls.push_back({std::vector<u8>(b, b + 16), version, fade});
        return 0;
    }
    std::vector<Call> calls;
};

TEST(EffectPresetTest, SnapshotEntriesFromTheConfigurationReachTheirEffects) {
    sonk_test::ScopedEngineHeap heap;
    SoundConfigWriter w;
    for (u32 type = 0; type < 6; ++type)
        w.addPresets(1, u8(40 + type), sonk::EffectPresetSize(i32(type)), 3);
    // {version, block offset, row, column, value, flags}: old-format preset 2 for (0, 0); a
    // new-format entry with its own block for (1, 1); bypass (0, 1); an entry for an empty cell.
    w.addSnapshot(2, "duel", {{0, 0, 0, 0, 2, 0}, {1, 8, 1, 1, 7, 0}, {1, 8, 0, 1, 0, 1}, {0, 0, 1, 3, 1, 0}}, {});
    const kivo::tools::Bytes file = w.build();
    sonk::ConfigImage image;
    ASSERT_EQ(image.Load(file.data(), file.size(), "sonk.config"), 0);
    const sonk::ConfigView config = image.View();

    u8 version = 0;
    const u8* preset =
        static_cast<const u8*>(sonk::FindEffectPreset(5, 2, &version, const_cast<sonk::ConfigView*>(&config)));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset[0], 2); // the writer fills preset n with n
    EXPECT_EQ(version, 45);
    EXPECT_EQ(sonk::FindEffectPreset(5, 3, &version, const_cast<sonk::ConfigView*>(&config)), nullptr);
    EXPECT_EQ(sonk::FindEffectPreset(9, 0, &version, const_cast<sonk::ConfigView*>(&config)), nullptr);

    sonk::EffectRow rows[2];
    auto* a = new Recorder();
    auto* b = new Recorder();
    auto* c = new Recorder();
    a->bypassed = b->bypassed = c->bypassed = 1;
    rows[0].columns[0] = a;
    rows[0].columns[1] = b;
    rows[1].columns[1] = c;
    ASSERT_EQ(config.SnapshotCount(), 1u);
    sonk::ApplyEffectSnapshotEntries(rows, 2, config, config.Snapshot(0), 0.25f);

    EXPECT_EQ(a->bypassed, 0);
    ASSERT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(a->calls[0].block[0], 2);
    EXPECT_EQ(a->calls[0].version, 45u);
    EXPECT_EQ(a->calls[0].fade, 0.25f);
    EXPECT_EQ(b->bypassed, 1);
    EXPECT_TRUE(b->calls.empty());
    EXPECT_EQ(c->bypassed, 0);
    ASSERT_EQ(c->calls.size(), 1u);
    EXPECT_EQ(c->calls[0].version, 7u);
    rows[0].Destroy();
    rows[1].Destroy();
}

} // namespace
