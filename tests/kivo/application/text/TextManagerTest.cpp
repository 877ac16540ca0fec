#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/SystemDataManager.h"
#include "ks/util/LittleEndian.h"
#include "kivo/platform/GameFileRead.h"
#include "writers/EventDataPackWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;
using kivo::tools::TextPackWriter;
using kivo::tools::textTag;

namespace {

class TextManagerTest : public kivo_test::GameDataTest {};

std::string Str(const char* s) { return s ? std::string(s) : std::string("<null>"); }

TEST_F(TextManagerTest, LabelsResolveToTextsOrFallBack) {
    AddPack(4000, 1, TextPackWriter::single({{"menu_ok", "OK"}, {"menu_cancel", "Cancel"}}));
    EXPECT_EQ(Str(text->GetText("menu_ok")), "OK");
    EXPECT_EQ(Str(text->GetText("menu_cancel", true)), "Cancel");
    // A label no pack defines shows as itself, or null when asked.
    const char* missing = "menu_missing";
    EXPECT_EQ(text->GetText(missing), missing);
    EXPECT_EQ(text->GetText(missing, true), nullptr);
    EXPECT_EQ(text->GetText(nullptr), nullptr);
    // Case matters; no normalisation.
    EXPECT_EQ(Str(text->GetText("MENU_OK", true)), "<null>");
}

TEST_F(TextManagerTest, TagPrefixIsSkippedOnLabelsButKeptOnTexts) {
    const std::string tagged = textTag(2) + "menu_ok"; // 5 + 6 + 6 bytes of records
    const std::string taggedText = textTag(0) + "OK";
    AddPack(4000, 1, TextPackWriter::single({{"menu_ok", taggedText}}));
    EXPECT_EQ(Str(text->GetText(tagged.c_str())), taggedText);
    EXPECT_EQ(Str(SkipTextTag(taggedText.c_str())), "OK");
    // A missing tagged label comes back without its tag.
    const std::string taggedMissing = textTag(1) + "nothing";
    EXPECT_EQ(Str(text->GetText(taggedMissing.c_str())), "nothing");
}

// The packs the served file 4000 holds, by index; other files are not there.
Bytes g_servedPacks[2];

bool ServeTextPacks(const Kivo::Platform::GameFileRequest& request, Kivo::Platform::GameFileAllocate allocate,
                    Kivo::Platform::GameFileReceive receive, void* user) {
    if (request.fileId != SystemTextFileId || request.index >= 2 || g_servedPacks[request.index].empty()) return false;
    const Bytes& pack = g_servedPacks[request.index];
    void* destination = allocate(pack.size(), user);
    if (destination == nullptr) return false;
    std::memcpy(destination, pack.data(), pack.size());
    receive(destination, pack.size(), user);
    return true;
}

// The start-up's system text: the pack of the text language once, languages past the last one
// taking pack 1, and a language without a pack leaving labels as they are.
TEST_F(TextManagerTest, TheSystemTextPackOfTheLanguageIsAddedOnce) {
    const Kivo::Platform::GameFileReader saved = Kivo::Platform::g_gameFileReader;
    const int language = GetLanguage();
    Kivo::Platform::SetGameFileReader(ServeTextPacks);
    g_servedPacks[1] = TextPackWriter::single({{"menu_ok", "OK"}});
    struct Case {
        int language;
        const char* shown;
    };
    for (const Case c : {Case{1, "OK"}, Case{9, "OK"}, Case{0, "menu_ok"}}) {
        text = std::make_unique<TEXT_MANAGER>();
        g_textManager = text.get();
        SetLanguage(c.language);
        LoadSystemText();
        EXPECT_EQ(Str(text->GetText("menu_ok")), c.shown) << c.language;
        EXPECT_EQ(text->flag, 1) << c.language;
        LoadSystemText();
        EXPECT_EQ(text->PackCount(), std::string(c.shown) == "OK" ? 1u : 0u) << c.language;
    }
    SetLanguage(language);
    Kivo::Platform::SetGameFileReader(saved);
    g_servedPacks[1].clear();
}

TEST(TextTagTest, SkippingStopsAtTheTerminator) {
    struct Case {
        std::string bytes;
        std::string rest;
    };
    const Case cases[] = {
        {textTag(0) + "abc", "abc"},
        {textTag(1) + "abc", "abc"},
        {textTag(2) + "abc", "abc"},
        {"plain", "plain"},
        {std::string("\xEF\xA3", 2), std::string("\xEF\xA3", 2)}, // not a tag
        // The chain bit promises another record but the string ends inside it.
        {textTag(0).substr(0, 3) + "\x03" "AB", ""},
        {textTag(1).substr(0, 10), ""},
    };
    for (const Case& c : cases) {
        // Exactly the string and its terminator: a walk past it would read beyond the block.
        std::unique_ptr<char[]> exact(new char[c.bytes.size() + 1]);
        std::memcpy(exact.get(), c.bytes.c_str(), c.bytes.size() + 1);
        const char* rest = SkipTextTag(exact.get());
        ASSERT_GE(rest, exact.get());
        ASSERT_LE(rest, exact.get() + c.bytes.size());
        EXPECT_EQ(std::string(rest), c.rest);
    }
}

TEST_F(TextManagerTest, AliasSelectsTheFirstVariantColumn) {
    kivo::tools::SystemDataWriter sys;
    sys.addAlias(textTag(0) + "btn_jump", "btn_jump_v1", "btn_jump_v2", "btn_jump_v3");
    sys.addAlias("btn_menu", "btn_menu_v1", "btn_menu_v2", "btn_menu_v3");
    LoadSystemData(sys);
    AddPack(4000, 1,
            TextPackWriter::single({{"btn_jump", "Jump"}, {"btn_jump_v1", "Jump (1)"}, {"btn_jump_v2", "Jump (2)"}}));
    EXPECT_EQ(Str(text->GetText("btn_jump")), "Jump (1)");
    // A replacement that no pack defines comes back as the replacement label.
    EXPECT_EQ(Str(text->GetText("btn_menu")), "btn_menu_v1");
    EXPECT_EQ(text->GetText("btn_menu", true), nullptr);
}

TEST_F(TextManagerTest, AliasMapIsBuiltOnceTheTableAppears) {
    AddPack(4000, 1, TextPackWriter::single({{"a", "A"}, {"b", "B"}}));
    EXPECT_EQ(Str(text->GetText("a")), "A"); // no system data yet: no aliases
    kivo::tools::SystemDataWriter sys;
    sys.addAlias("a", "b", "x", "y");
    LoadSystemData(sys);
    EXPECT_EQ(Str(text->GetText("a")), "B");
    // Released system data takes its aliases with it instead of leaving stale keys.
    g_systemData.Release();
    EXPECT_EQ(Str(text->GetText("a")), "A");
}

TEST_F(TextManagerTest, LaterPacksWinAndRemovalRestores) {
    AddPack(4000, 1, TextPackWriter::single({{"title", "Base"}, {"only_a", "A"}}));
    AddPack(4001, 0, TextPackWriter::single({{"title", "Patched"}, {"only_b", "B"}}));
    EXPECT_EQ(Str(text->GetText("title")), "Patched");
    EXPECT_EQ(Str(text->GetText("only_a")), "A");

    EXPECT_FALSE(text->RemoveResource(4001, 1));
    ASSERT_TRUE(text->RemoveResource(4001, 0));
    EXPECT_EQ(Str(text->GetText("title")), "Base");
    EXPECT_EQ(Str(text->GetText("only_b")), "only_b");
    EXPECT_FALSE(text->RemoveResource(4001, 0));

    // Removing the earlier pack keeps what the later one defines.
    AddPack(4001, 0, TextPackWriter::single({{"title", "Patched"}}));
    ASSERT_TRUE(text->RemoveResource(4000, 1));
    EXPECT_EQ(Str(text->GetText("title")), "Patched");
    EXPECT_EQ(text->GetText("only_a", true), nullptr);
    EXPECT_EQ(text->PackCount(), 1u);
}

TEST_F(TextManagerTest, LaterRowsOfOnePackWin) {
    AddPack(4000, 1, TextPackWriter::single({{"dup", "first"}, {"dup", "second"}}));
    EXPECT_EQ(Str(text->GetText("dup")), "second");
}

TEST_F(TextManagerTest, BypassReturnsLabelsUntouched) {
    const std::string tagged = textTag(0) + "menu_ok";
    AddPack(4000, 1, TextPackWriter::single({{"menu_ok", "OK"}}));
    text->bypass = 1;
    EXPECT_EQ(text->GetText(tagged.c_str()), tagged.c_str());
    EXPECT_EQ(text->GetText("menu_ok", true), nullptr);
    text->bypass = 0;
    EXPECT_EQ(Str(text->GetText("menu_ok")), "OK");
}

TEST_F(TextManagerTest, TextAndContentMapsFollowTheirBlocks) {
    TextPackWriter w;
    for (int i = 0; i < 3; ++i)
        w.addBlock();
    w.addRow(0, "in_block0", "Zero");
    w.addRow(2, "in_block2", "Two");
    w.addRawBlock(kivo::tools::toBytes("not a text block"));
    AddPack(4000, 1, w.build());

    const char* zero = text->GetText("in_block0");
    const TEXT_ROW* row = text->FindRowByText(zero);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Str(row->label), "in_block0");
    EXPECT_NE(text->FindRowByContents("Zero"), nullptr);
    EXPECT_EQ(text->FindRowByContents("Two"), nullptr); // block 2 is not a content block
    EXPECT_NE(text->FindRowByText(text->GetText("in_block2")), nullptr);

    ASSERT_TRUE(text->RemoveResource(4000, 1));
    EXPECT_EQ(text->FindRowByText(zero), nullptr);
    EXPECT_EQ(text->FindRowByContents("Zero"), nullptr);
}

u32 BlockAt(const Bytes& b, u32 i) { return loadLE32(b.data() + TextPackWriter::blockOffsetAt(i)); }

TEST_F(TextManagerTest, DamagedPacksKeepTheirSoundRows) {
    TextPackWriter w;
    w.addBlock();
    w.addBlock();
    w.addRow(0, "good", "Good");
    w.addRow(1, "second", "Second");
    const Bytes good = w.build();

    struct Damage {
        const char* what;
        void (*apply)(Bytes&);
        bool first;
        bool second;
    };
    const Damage cases[] = {
        {"block offset past the end",
         [](Bytes& b) { kivo::tools::putU32(b, TextPackWriter::blockOffsetAt(1), 0x7FFFFFF0); }, true, false},
        {"block count beyond the pack", [](Bytes& b) { kivo::tools::putU32(b, 4, 1000000); }, true, true},
        {"negative block count", [](Bytes& b) { kivo::tools::putU32(b, 4, 0xFFFFFFFF); }, false, false},
        {"row count beyond the block", [](Bytes& b) { kivo::tools::putU32(b, BlockAt(b, 1) + 4, 0xFFFFFFFF); },
         true, true},
        {"row stride of zero", [](Bytes& b) {
             kivo::tools::putU32(b, BlockAt(b, 1) + 4, 0xFFFFFFFF);
             kivo::tools::putU32(b, BlockAt(b, 1) + 12, 0);
         }, true, false},
        {"negative row-0 offset", [](Bytes& b) { kivo::tools::putU32(b, BlockAt(b, 1) + 8, 0x80000000); }, true,
         false},
        {"label offset outside the pack", [](Bytes& b) { kivo::tools::putU32(b, BlockAt(b, 1) + 16, 0xFFFFFF00); },
         true, false},
        {"text offset outside the pack", [](Bytes& b) { kivo::tools::putU32(b, BlockAt(b, 1) + 28, 1); }, true,
         false},
        {"block mark damaged", [](Bytes& b) { b[BlockAt(b, 0)] = 'T'; }, false, true},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        TEXT_MANAGER manager;
        Bytes bytes = good;
        d.apply(bytes);
        ASSERT_TRUE(manager.AddResourceBytes(4000, 1, bytes.data(), bytes.size()));
        EXPECT_EQ(manager.GetText("good", true) != nullptr, d.first);
        EXPECT_EQ(manager.GetText("second", true) != nullptr, d.second);
    }
    // A pack shorter than its header registers nothing.
    TEXT_MANAGER manager;
    ASSERT_TRUE(manager.AddResourceBytes(4000, 2, good.data(), 6));
    EXPECT_EQ(manager.GetText("good", true), nullptr);
}

} // namespace

namespace {

// Rewrites the header of the sub-table whose offset stands at byte `at` of system data.
void DamageSubTable(Bytes& bytes, u32 at, u32 count, u32 stride) {
    const u32 table = ks::util::loadLE32(bytes.data() + at);
    ks::util::storeLE32(bytes.data() + table + 4, count);
    ks::util::storeLE32(bytes.data() + table + 12, stride);
}

// The common event pack with the main descriptor table's header rewritten.
Bytes DamagedVariablePack(const kivo::tools::VariableTableWriter& vars, u32 count, u32 stride) {
    std::vector<Bytes> blocks;
    vars.placeIn(blocks);
    Bytes& table = blocks[kivo::tools::kMainVariableBlock];
    ks::util::storeLE32(table.data() + 4, count);
    ks::util::storeLE32(table.data() + 12, stride);
    return kivo::tools::eventDataPack(blocks);
}

} // namespace

// Outside data walked by its stored count: a table whose stride is 0 under a huge count, or
// whose rows run past the data, is refused at once instead of walked 2^31 times.
TEST_F(TextManagerTest, AliasAndDescriptorTablesThatDoNotFitAreRefused) {
    // Each load gets a text manager of its own, which builds its alias map on first use.
    auto freshText = [&] {
        text = std::make_unique<TEXT_MANAGER>();
        g_textManager = text.get();
        AddPack(4000, 1, TextPackWriter::single({{"a", "A"}, {"b", "B"}}));
    };
    const struct {
        u32 count;
        u32 stride;
    } damages[] = {{0x7FFFFFFF, 0}, {0x7FFFFFFF, 32}, {2, 0}};
    for (const auto& d : damages) {
        SCOPED_TRACE(d.count);
        kivo::tools::SystemDataWriter sys;
        kivo::tools::VariableTableWriter vars;
        sys.addAlias("a", "b", "x", "y");
        vars.setVariable(1, kivo::tools::byteVariable(1) | kivo::tools::kClearMark);
        Bytes bytes = sys.build();
        DamageSubTable(bytes, SystemDataManager::AliasTableAt, d.count, d.stride);
        ASSERT_TRUE(g_systemData.Load(bytes.data(), bytes.size()));
        {
            kivo_test::ServedCommonEventData served(DamagedVariablePack(vars, d.count, d.stride));
            g_eventDataManager.LoadCommonData();
        }
        freshText();
        EXPECT_FALSE(g_systemData.AliasTable().RowsInside());
        EXPECT_EQ(Str(text->GetText("a")), "A") << "no aliases";
        const FlagStore store = GameFlagWorkStore();
        store.bytes[1025] = 7;
        ClearMarkedVariables(store);
        EXPECT_EQ(store.bytes[1025], 7) << "the descriptor table is not walked";
        g_systemData.Release();
    }
    // The same tables undamaged are walked.
    kivo::tools::SystemDataWriter sys;
    kivo::tools::VariableTableWriter vars;
    sys.addAlias("a", "b", "x", "y");
    vars.setVariable(1, kivo::tools::byteVariable(1) | kivo::tools::kClearMark);
    LoadSystemData(sys);
    LoadVariables(vars);
    freshText();
    EXPECT_TRUE(g_systemData.AliasTable().RowsInside());
    EXPECT_EQ(Str(text->GetText("a")), "B");
    const FlagStore store = GameFlagWorkStore();
    store.bytes[1025] = 7;
    ClearMarkedVariables(store);
    EXPECT_EQ(store.bytes[1025], 0);
}
