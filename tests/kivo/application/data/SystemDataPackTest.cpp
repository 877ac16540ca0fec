#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GameDataFixture.h"
#include "kivo/application/data/SystemDataManager.h"
#include "ov/memory/Memory.h"
#include "writers/ArcBytes.h"
#include "writers/SystemDataWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;

namespace {

Bytes SamplePack() {
    kivo::tools::SystemDataWriter w;
    w.addAlias("SYS_CONFIRM", "SYS_CONFIRM_PAD", "SYS_CONFIRM_B", "SYS_CONFIRM_C");
    w.setOverlaySize(320, 64);
    w.addSection5Row("FIRST", "SECOND");
    w.addIconCode(0xE000, 7, 1, 2);
    w.setGlyphCode(42, 0xE100, 0);
    return w.build();
}

struct PackFixture : ::testing::Test {
    void SetUp() override { kivo_test::EnsureMemoryAreas(); }
    void TearDown() override { g_systemData.Release(); }
};

} // namespace

TEST_F(PackFixture, PublishesTheSectionsOfAWrittenPack) {
    const Bytes pack = SamplePack();
    ASSERT_TRUE(g_systemData.Load(pack.data(), pack.size()));
    // Sections 0-4 and words 8-13; the sixth pointer stays empty.
    EXPECT_EQ(g_systemData.PublishedSections(), 11u);
    EXPECT_FALSE(g_systemData.SectionPointer(5).present());
    // Word 4's section (the variable descriptors moved to the common event data) is empty.
    EXPECT_TRUE(g_systemData.SectionPointer(2).present());
    EXPECT_EQ(g_systemData.SectionPointer(2).Count(), 0);
    // The alias rows the text manager reads are the word-11 pointer's.
    const DataTable aliases = g_systemData.AliasTable();
    ASSERT_EQ(aliases.base(), g_systemData.SectionPointer(9).base());
    EXPECT_STREQ(aliases.Row(0).Label(0), "SYS_CONFIRM");
    EXPECT_STREQ(aliases.Row(0).Label(24), "SYS_CONFIRM_C");
    EXPECT_EQ(g_systemData.Section(SystemDataManager::OverlaySizeWord).Row(1).U32(0), 320u);
    EXPECT_EQ(g_systemData.Section(SystemDataManager::OverlaySizeWord).Row(1).U32(4), 64u);
    EXPECT_EQ(g_systemData.Section(SystemDataManager::IconCodeWord).Row(0).U16(0), 0xE000);
    EXPECT_EQ(g_systemData.Section(SystemDataManager::GlyphCodeWord).Row(42).U32(0), 0xE100u);
    // Section 5's text fields are addressed from the section plus its word at +12.
    ASSERT_TRUE(g_systemData.Section5().present());
    EXPECT_STREQ(reinterpret_cast<const char*>(g_systemData.Section5Address(0, 0)), "FIRST");
    EXPECT_STREQ(reinterpret_cast<const char*>(g_systemData.Section5Address(0, 1)), "SECOND");
    EXPECT_EQ(g_systemData.Section5Address(1, 0), nullptr);
}

TEST_F(PackFixture, ASectionPastTheEndIsEmptyAndTheRestLoads) {
    Bytes pack = SamplePack();
    kivo::tools::putU32(pack, 4 * SystemDataManager::OverlaySizeWord, static_cast<u32>(pack.size() + 64));
    // A section 5 text offset far outside the pack reads as null.
    const u32 section5 = loadLE32(pack.data() + 4 * SystemDataManager::Section5Word);
    for (int b = 0; b < 8; ++b)
        pack[section5 + 16 + 16 + b] = 0x7F;
    ASSERT_TRUE(g_systemData.Load(pack.data(), pack.size()));
    EXPECT_FALSE(g_systemData.Section(SystemDataManager::OverlaySizeWord).present());
    EXPECT_EQ(g_systemData.PublishedSections(), 10u);
    EXPECT_STREQ(g_systemData.AliasTable().Row(0).Label(0), "SYS_CONFIRM");
    EXPECT_EQ(g_systemData.Section5Address(0, 0), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(g_systemData.Section5Address(0, 1)), "SECOND");
    // A pack shorter than its header is refused.
    EXPECT_FALSE(g_systemData.Load(pack.data(), SystemDataManager::HeaderSize - 1));
}

TEST(SmallSystemTableTest, FindsTheTableOfAnIdByItsEntryId) {
    kivo_test::EnsureMemoryAreas();
    kivo::tools::SubTableWriter first(8), ofTwo(8);
    first.setU32(0, 0, 11);
    ofTwo.setU32(0, 0, 22);
    const Bytes bytes = kivo::tools::keyedPack({{0, first.build()}, {2 * 100 + 101, ofTwo.build()}});
    auto* data = static_cast<u8*>(Ov::Memory::Allocate(bytes.size() + 1, 16, Ov::Memory::MS_STAGE, "test", 0));
    std::memcpy(data, bytes.data(), bytes.size());
    SmallSystemTable table;
    ASSERT_TRUE(table.Adopt(data, bytes.size()));
    EXPECT_EQ(table.EntryCount(), 2u);
    EXPECT_EQ(table.FirstTable().Row(0).U32(0), 11u);
    EXPECT_EQ(table.FindTableOf(2).Row(0).U32(0), 22u);
    EXPECT_FALSE(table.FindTableOf(1).present());
    table.Release();

    // An entry offset outside the pack refuses the whole pack.
    Bytes bad = bytes;
    kivo::tools::putU32(bad, 12, static_cast<u32>(bad.size() + 1));
    data = static_cast<u8*>(Ov::Memory::Allocate(bad.size() + 1, 16, Ov::Memory::MS_STAGE, "test", 0));
    std::memcpy(data, bad.data(), bad.size());
    EXPECT_FALSE(table.Adopt(data, bad.size()));
    EXPECT_FALSE(table.IsLoaded());
}

TEST_F(PackFixture, MovieSoundCuesComeFromTheColumnOfTheVoiceSetting) {
    kivo::tools::SystemDataWriter w;
    w.setMovieSoundCue(11, 20, 21);
    w.setMovieSoundCue(12, 0, 7);
    const Bytes pack = w.build();
    ASSERT_TRUE(g_systemData.Load(pack.data(), pack.size()));
    struct Case {
        u32 movie;
        bool voiceOn;
        i32 cue;
    };
    // Rows the table does not reach have no cue.
    for (const Case& c : {Case{11, false, 20}, Case{11, true, 21}, Case{12, false, 0}, Case{12, true, 7},
                          Case{3, true, 0}, Case{13, false, 0}, Case{4000, true, 0}})
        EXPECT_EQ(g_systemData.MovieSoundCue(c.movie, c.voiceOn), c.cue) << c.movie << " " << c.voiceOn;
    g_systemData.Release();
    EXPECT_EQ(g_systemData.MovieSoundCue(11, false), 0) << "no system data";
}
