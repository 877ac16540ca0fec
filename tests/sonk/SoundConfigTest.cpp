#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SonkTestSupport.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/effect/EffectPresets.h"
#include "sonk/pan/PanGains.h"
#include "writers/SoundConfigWriter.h"

namespace {

using kivo::tools::Bytes;
using kivo::tools::SoundConfigWriter;
using sonk_test::ScopedEngineHeap;

sonk::ConfigView ViewOf(const Bytes& b) {
    return sonk::ConfigView(b.data(), static_cast<u32>(b.size()));
}

TEST(SonkConfig, LoadChecksTheTotalSizeAgainstTheFile) {
    ScopedEngineHeap heap;
    Bytes file = SoundConfigWriter::minimalBootConfig();
    sonk::ConfigImage image;
    ASSERT_EQ(image.Load(file.data(), file.size(), "sound/sonk.config"), 0);
    EXPECT_TRUE(image.View().HasBusChunk());
    EXPECT_EQ(image.View().BusCount(), 0u);
    EXPECT_NE(image.View().FindChunk(sonk::MakeTag("bus ")).Data(), file.data() + 16 + 16); // a copy

    struct Case {
        u32 totalSize;
        u64 fileSize;
        const char* says;
    } cases[] = {
        {static_cast<u32>(file.size()) + 1, file.size(), "total size"},
        {15, file.size(), "total size"},
        {static_cast<u32>(file.size()), 12, "shorter than"},
    };
    for (const Case& c : cases) {
        Bytes damaged = file;
        kivo::tools::putU32(damaged, 12, c.totalSize);
        std::string message;
        EXPECT_EQ(image.Load(damaged.data(), c.fileSize, "sound/sonk.config", &message), -1);
        EXPECT_NE(message.find("sound/sonk.config"), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_FALSE(image.View());
    }
    Bytes notConfig = file;
    notConfig[0] = 'x';
    std::string message;
    EXPECT_EQ(image.Load(notConfig.data(), notConfig.size(), "other.bin", &message), -1);
    EXPECT_NE(message.find("other.bin"), std::string::npos);
    EXPECT_FALSE(sonk::ConfigView::IsConfig(notConfig.data()));
    EXPECT_FALSE(sonk::ConfigView::IsConfig(nullptr));
}

TEST(SonkConfig, TheFirstChunkOfATagWinsAndADamagedOffsetSkipsOnlyThatChunk) {
    SoundConfigWriter w;
    w.addLayer(0, "Game");
    w.addLayer(1, "Menu");
    w.addDuplicateChunk("ctgl").records.push_back(Bytes(8, 0));
    w.addCurve(false, {{0, 0, 0}, {1, 1, 0}});
    Bytes file = w.build();
    EXPECT_EQ(ViewOf(file).LayerCount(), 2u);
    EXPECT_EQ(ViewOf(file).FindLayerIndex("Menu"), 1);
    EXPECT_EQ(ViewOf(file).FindLayerIndex("Nothing"), -1);

    // Table order: ctgl, ctgl (second), curv. Break the first chunk: the second of the tag serves.
    kivo::tools::putU32(file, SoundConfigWriter::chunkOffsetAt(0), 0xFFFFFF00u);
    EXPECT_EQ(ViewOf(file).LayerCount(), 1u);
    kivo::tools::putU32(file, SoundConfigWriter::chunkOffsetAt(1), static_cast<u32>(file.size()) - 2);
    EXPECT_EQ(ViewOf(file).LayerCount(), 0u);
    EXPECT_EQ(ViewOf(file).CurveCount(), 1u);
    EXPECT_FLOAT_EQ(ViewOf(file).Curve(0).Value(0.25f), 0.25f);

    // A record offset outside the file yields no record, its neighbours stand.
    SoundConfigWriter c;
    c.addCurve(false, {{0, 0, 0}, {1, 2, 0}});
    c.addCurve(false, {{0, 0, 0}, {1, 4, 0}});
    Bytes curves = c.build();
    const sonk::DataChunk chunk = ViewOf(curves).FindChunk(sonk::MakeTag("curv"));
    const u64 firstEntry = static_cast<u64>(chunk.Data() - curves.data()) + chunk.TableOffset();
    kivo::tools::putU32(curves, firstEntry, 0x7FFFFFFFu);
    EXPECT_FALSE(ViewOf(curves).Curve(0));
    EXPECT_FLOAT_EQ(ViewOf(curves).Curve(1).Value(0.5f), 2.0f);
    EXPECT_FALSE(ViewOf(curves).Curve(2));
    EXPECT_FALSE(ViewOf(curves).Curve(-1));

    // Points running past the file are not offered.
    Bytes cut(curves.begin(), curves.end() - 8);
    kivo::tools::putU32(cut, 12, static_cast<u32>(cut.size()));
    EXPECT_EQ(ViewOf(cut).Curve(1).Points().count, 0);
}

TEST(SonkConfig, CategoriesInFixedAndTableFormAndTheVoiceTotal) {
    for (u8 chunkVersion : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(chunkVersion));
        SoundConfigWriter w;
        w.chunk("ctgr", chunkVersion);
        w.addCategory(0, 1, 16, 0);         // top level, 16 voices
        w.addCategory(1, 2, 8, 0, "Voice"); // top level, name at 16
        w.addCategory(2, 3, 0, 2, "Sub");   // version 2: 0xFFFE at byte 4 makes it a child of 2
        w.addCategory(3, 4, 12, 1, "Step"); // child of 1: not counted
        w.addCategory(3, 5, -4, 0, "Neg");  // negative voice limits count as 0
        w.addCategory(3, 6, 4, 0, "Top");
        const Bytes file = w.build();
        const sonk::ConfigView v = ViewOf(file);
        if (chunkVersion == 0) {
            const sonk::DataChunk chunk = v.FindChunk(sonk::MakeTag("ctgr"));
            EXPECT_EQ(v.Category(1).Data() - v.Category(0).Data(), 32);
            EXPECT_EQ(v.Category(0).Data(), chunk.Data() + chunk.TableOffset());
        }
        ASSERT_EQ(v.CategoryCount(), 6u);
        EXPECT_EQ(v.Category(0).CategoryId(), 1);
        EXPECT_EQ(v.Category(0).Name(), nullptr);
        EXPECT_STREQ(v.Category(1).Name(), "Voice");
        EXPECT_EQ(v.Category(2).I16(4), -2);
        EXPECT_EQ(v.Category(2).ParentId(), 2);
        EXPECT_EQ(v.Category(2).VoiceLimit(), 0);
        EXPECT_STREQ(v.Category(2).Name(), "Sub");
        EXPECT_EQ(v.Category(3).ParentId(), 1);
        EXPECT_EQ(v.Category(4).VoiceLimit(), 0);
        EXPECT_EQ(v.TotalVoiceCount(), 16 + 8 + 4);
        EXPECT_FALSE(v.Category(6));
    }
}

TEST(SonkConfig, BusesWithSendsEffectsAndNamesByVersion) {
    SoundConfigWriter fixed;
    fixed.chunk("bus ", 0);
    fixed.addBus(0, 0, -3, 0.5f, {{1, 0.25f}});
    fixed.addBus(0, 1, 0, 1.0f);
    const Bytes f = fixed.build();
    const sonk::ConfigView fv = ViewOf(f);
    ASSERT_EQ(fv.BusCount(), 2u);
    EXPECT_EQ(fv.Bus(1).Data() - fv.Bus(0).Data(), 48);
    EXPECT_EQ(fv.Bus(0).Output(), -3);
    EXPECT_FLOAT_EQ(fv.Bus(0).OutputLevel(), 0.5f);
    EXPECT_EQ(fv.Bus(0).SendCount(), 1);
    EXPECT_EQ(fv.Bus(0).SendTarget(0), 1);
    EXPECT_FLOAT_EQ(fv.Bus(0).SendLevel(0), 0.25f);
    EXPECT_EQ(fv.Bus(0).Name(), nullptr);

    SoundConfigWriter table;
    table.addBus(1, 0, -4, 1.0f, {}, {3, 12}, "Inline");
    table.addBus(2, -3, -1, 1.0f, {}, {21}, "Reverb bus");
    const Bytes t = table.build();
    const sonk::ConfigView tv = ViewOf(t);
    EXPECT_STREQ(tv.Bus(0).Name(), "Inline");
    EXPECT_EQ(tv.Bus(0).EffectType(0), 3);
    EXPECT_EQ(tv.Bus(0).EffectType(1), 12);
    EXPECT_EQ(tv.Bus(0).EffectType(2), -1);
    EXPECT_STREQ(tv.Bus(1).Name(), "Reverb bus");
    EXPECT_EQ(tv.Bus(1).Slot(), -3);
    EXPECT_EQ(tv.Bus(1).EffectType(0), 21);
}

TEST(SonkConfig, SpeakerAnglesAreReorderedIntoRadians) {
    SoundConfigWriter w;
    w.setSpeakerAngles({330, 30}, {330, 30, 0, 0, 250, 110}, {330, 30, 0, 0, 250, 110, 200, 160});
    const Bytes file = w.build();
    const sonk::SpeakerAngles a = ViewOf(file).GetSpeakerAngles();
    ASSERT_TRUE(a.present);
    const float k = 3.1415927f / 180.0f;
    EXPECT_FLOAT_EQ(a.stereo[0], 30 * k);
    EXPECT_FLOAT_EQ(a.stereo[1], 330 * k);
    const float four[4] = {30, 110, 250, 330};
    const float six[6] = {30, 160, 110, 250, 200, 330};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(a.four[i], four[i] * k) << i;
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(a.six[i], six[i] * k) << i;

    SoundConfigWriter right;
    right.setSpeakerAngles({0, 90}, {}, {});
    const Bytes r = right.build();
    EXPECT_FLOAT_EQ(ViewOf(r).GetSpeakerAngles().stereo[0], 1.5707964f);
    EXPECT_FALSE(ViewOf(SoundConfigWriter::minimalBootConfig()).GetSpeakerAngles().present);
}

TEST(SonkConfig, SpeakerDegreesByOutputChannelAndTheAscendingCheck) {
    SoundConfigWriter w;
    w.setSpeakerAngles({300, 60}, {300, 60, 0, 0, 220, 140}, {300, 60, 0, 0, 220, 140, 260, 100});
    const Bytes file = w.build();
    const sonk::SpeakerAngles a = ViewOf(file).GetSpeakerAngles();
    ASSERT_TRUE(a.present);
    const float six[8] = {300, 60, 0, 0, 220, 140, 260, 100};
    EXPECT_EQ(a.stereoDegrees[0], 300.0f);
    EXPECT_EQ(a.stereoDegrees[1], 60.0f);
    for (int c : {0, 1, 4, 5})
        EXPECT_EQ(a.fourDegrees[c], six[c]) << c;
    for (int c : {0, 1, 4, 5, 6, 7})
        EXPECT_EQ(a.sixDegrees[c], six[c]) << c;
    EXPECT_TRUE(sonk::SpeakerAnglesAscending(a.stereoDegrees, a.fourDegrees, a.sixDegrees));

    // Output 7 at 160 degrees lies after output 5 at 110: the six-speaker circle descends.
    SoundConfigWriter bad;
    bad.setSpeakerAngles({330, 30}, {330, 30, 0, 0, 250, 110}, {330, 30, 0, 0, 250, 110, 200, 160});
    const Bytes b = bad.build();
    const sonk::SpeakerAngles d = ViewOf(b).GetSpeakerAngles();
    EXPECT_FALSE(sonk::SpeakerAnglesAscending(d.stereoDegrees, d.fourDegrees, d.sixDegrees));
}

TEST(SonkConfig, TextDescriptionCoversTheOtherChunks) {
    SoundConfigWriter w;
    std::string error;
    ASSERT_TRUE(w.parseText(R"(
        # boot set
        chunk bus  0
        category 3 1 24 0 SE
        layer 0 Master
        curve level 0 0 0 1 1 0
        parameter Distance 2 4
        parameter Plain
        switch Ground Grass Stone
        event Hit 1
        gains 0.5 0.75 1
        machine 3 4096 1
        speakers 330 30
    )",
                            &error))
        << error;
    w.addPresets(0, 7, sonk::EffectPresetSize(2), 3);
    w.addPresets(2, 9, sonk::EffectPresetSize(1), 2);
    w.addSnapshot(1, "Quiet", {{0, 8, 1, 2, 5, 0}}, {});
    w.addSnapshot(2, "", {{1, 8, 2, 3, 1, 1}}, {{1, 2, 0.5f}});
    w.addSnapshot(4, "Loud", {{1, 8, 4, 0, 2, 6}, {0, 8, 5, 1, 3, 0}}, {});
    w.addDrivenCurve("Distance", 0, 100, 2, 1, 5, 2, 0, 1, {{0, 1, 0}, {1, 0, 0}});
    w.addMacro({1, 2, 3, 4});
    const Bytes file = w.build();
    const sonk::ConfigView v = ViewOf(file);

    EXPECT_EQ(v.TotalVoiceCount(), 24);
    EXPECT_NEAR(v.Curve(0).Value(0.5f), 0.00398107f, 1e-7f);
    ASSERT_EQ(v.ParameterCount(), 3u);
    EXPECT_STREQ(v.Parameter(0).Name(), "Distance");
    EXPECT_TRUE(v.Parameter(0).HasRates());
    EXPECT_FLOAT_EQ(v.Parameter(0).FallRate(), 4.0f);
    EXPECT_FALSE(v.Parameter(1).HasRates());
    EXPECT_EQ(v.Parameter(2).Kind(), sonk::ParameterRecord::kSwitchGroup);
    EXPECT_STREQ(v.Parameter(2).MemberName(1), "Stone");
    EXPECT_EQ(v.Parameter(2).MemberName(2), nullptr);
    EXPECT_FALSE(v.Parameter(3));

    EXPECT_EQ(v.EventCount(), 1u);
    EXPECT_EQ(sonk::EventNameBucket(""), 0u);
    EXPECT_EQ(sonk::EventNameBucket("Hit"), ((72u * 138 + 105) * 138 + 116) % 257);

    float gains[3];
    v.GetOutputGains(gains);
    EXPECT_FLOAT_EQ(gains[1], 0.75f);
    SoundConfigWriter none;
    const Bytes n = none.build();
    ViewOf(n).GetOutputGains(gains);
    EXPECT_FLOAT_EQ(gains[0], 1.0f);

    EXPECT_EQ(v.GetMachineSettings().value, 4096u);
    EXPECT_EQ(v.GetMachineSettings().byte1, 3);
    EXPECT_TRUE(v.GetMachineSettings().flag);
    EXPECT_TRUE(v.HasBusChunk());

    EXPECT_EQ(v.Presets(0).PresetCount(), 3u);
    EXPECT_EQ(v.Presets(0).Value(), 7);
    EXPECT_EQ(v.Presets(0).Preset(2, 2).U8(0), 2);
    EXPECT_EQ(v.Presets(0).Preset(2, 2).Size(), 32u);
    EXPECT_FALSE(v.Presets(0).Preset(2, 3));
    EXPECT_EQ(v.Presets(1).PresetCount(), 2u);
    EXPECT_EQ(v.Presets(1).Preset(1, 1).Size(), 128u);

    sonk::SnapshotRecord::EffectSetting e{};
    sonk::SnapshotRecord::LevelSetting l{};
    EXPECT_EQ(v.Snapshot(0).LevelSettingCount(), 0); // version 1: no level settings
    ASSERT_TRUE(v.Snapshot(0).GetEffectSetting(0, &e));
    EXPECT_EQ(e.bus, 1);
    EXPECT_EQ(e.value, 5);
    ASSERT_TRUE(v.Snapshot(1).GetLevelSetting(0, &l));
    EXPECT_EQ(l.bus, 1);
    EXPECT_EQ(l.slot, 2);
    EXPECT_FLOAT_EQ(l.level, 0.5f);
    ASSERT_TRUE(v.Snapshot(2).GetEffectSetting(1, &e));
    EXPECT_EQ(e.bus, 5);
    EXPECT_EQ(e.flags, 0); // entry version 0 has no flags
    ASSERT_TRUE(v.Snapshot(2).GetEffectSetting(0, &e));
    EXPECT_EQ(e.flags, 6);
    EXPECT_FALSE(v.Snapshot(3));

    const sonk::DrivenCurveRecord z = v.DrivenCurve(0);
    EXPECT_STREQ(z.ParameterName(), "Distance");
    EXPECT_EQ(z.Mode(), 2);
    EXPECT_EQ(z.ParameterIndex(), 5u);
    EXPECT_FLOAT_EQ(z.Value(25.0f), 0.75f);
    EXPECT_EQ(v.MacroCommands(0).U8(2), 3);

    std::string bad;
    SoundConfigWriter broken;
    EXPECT_FALSE(broken.parseText("bus 0 x", &bad));
    EXPECT_NE(bad.find("line 1"), std::string::npos);
}

// Rows with their effect lists, preset tables of real blocks and new-format snapshot entries,
// from the text form through the reader into the effects.
TEST(SonkConfig, TextDescriptionWritesEffectRowsPresetsAndSnapshotEntries) {
    ScopedEngineHeap heap;
    SoundConfigWriter w;
    std::string error;
    ASSERT_TRUE(w.parseText(R"(
        bus 2 0 -1 1.0 Master effects 20
        bus 2 1 0 0.8 effects 2 15
        preset 20 3 1 0.5 0.25 0.5 1
        preset 20 3 0 1 0.5
        preset 2 0 -12 0.5 0 0 100 10 1 1
        snapshot Wet 1 0 0.5 | 0 0 preset 20 0 1 0.25 0.125 0.75 0.5 \
            | 1 0 bypass | 1 1 keep | 1 2 enable
    )",
                            &error))
        << error;
    const Bytes file = w.build();
    const sonk::ConfigView v = ViewOf(file);
    ASSERT_EQ(v.BusCount(), 2u);
    EXPECT_EQ(sonk::BusRecord{v.Bus(0)}.EffectCount(), 1);
    EXPECT_EQ(sonk::BusRecord{v.Bus(0)}.EffectType(0), 20);
    EXPECT_EQ(sonk::BusRecord{v.Bus(1)}.EffectType(1), 15);
    EXPECT_STREQ(sonk::BusRecord{v.Bus(1)}.Name(), "");

    u8 version = 0;
    const void* second = sonk::FindEffectPreset(20, 1, &version, const_cast<sonk::ConfigView*>(&v));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(version, 3);
    float wet;
    std::memcpy(&wet, static_cast<const u8*>(second) + 4, 4);
    EXPECT_EQ(wet, 1.0f);
    const void* compressor = sonk::FindEffectPreset(2, 0, &version, const_cast<sonk::ConfigView*>(&v));
    ASSERT_NE(compressor, nullptr);
    i32 column;
    std::memcpy(&column, static_cast<const u8*>(compressor) + 28, 4);
    EXPECT_EQ(column, 1); // the side-chain address is an integer
    EXPECT_EQ(sonk::FindEffectPreset(20, 2, &version, const_cast<sonk::ConfigView*>(&v)), nullptr);

    // The snapshot switches the master's delay on with its own block, leaves the rest alone.
    sonk::EffectRow rows[2];
    const u8 master[] = {20}, music[] = {2, 15};
    ASSERT_EQ(rows[0].Build(master, 1), 1);
    ASSERT_EQ(rows[1].Build(music, 2), 2);
    const sonk::SnapshotRecord snapshot{v.Snapshot(0)};
    sonk::SnapshotRecord::LevelSetting level{};
    ASSERT_TRUE(snapshot.GetLevelSetting(0, &level));
    EXPECT_FLOAT_EQ(level.level, 0.5f);
    sonk::ApplyEffectSnapshotEntries(rows, 2, v, snapshot, 0.0f);
    EXPECT_EQ(rows[0].Get(0)->bypassed, 0);
    float delay = 0;
    EXPECT_EQ(rows[0].Get(0)->GetParameter(&delay, 0x1402), 0);
    EXPECT_FLOAT_EQ(delay, 0.125f);
    EXPECT_EQ(rows[1].Get(0)->bypassed, 1);
    EXPECT_EQ(rows[1].Get(1)->bypassed, 1);
    rows[0].Destroy();
    rows[1].Destroy();

    // The room reverb has no table, but its snapshot blocks reach offset 68.
    SoundConfigWriter room;
    ASSERT_TRUE(room.parseText("snapshot R | 0 0 preset 11 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 4", &error)) << error;
    const Bytes roomFile = room.build();
    sonk::SnapshotRecord::EffectSetting reverb{};
    ASSERT_TRUE(sonk::SnapshotRecord{ViewOf(roomFile).Snapshot(0)}.GetEffectSetting(0, &reverb));
    EXPECT_EQ(reverb.value, 2);
    EXPECT_EQ(reverb.parameters.F32(68), 4.0f);

    struct Bad {
        const char* text;
        const char* why;
    };
    for (const Bad& b : {Bad{"preset 11 0 1", "no preset table"}, Bad{"preset 13 0 1 2 3 4 5", "at most 4"},
                         Bad{"snapshot S | 0 0 louder", "preset, bypass, keep or enable"},
                         Bad{"bus 2 0 -1 1 Master effects", "at least one type"}}) {
        SoundConfigWriter broken;
        std::string why;
        EXPECT_FALSE(broken.parseText(b.text, &why)) << b.text;
        EXPECT_NE(why.find(b.why), std::string::npos) << why;
    }
}

} // namespace
