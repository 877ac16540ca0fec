#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/save/GameImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/save/EntryRecord.h"
#include "kivo/application/save/StageSnapshot.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/SaveDataBase.h"
#include "ks/memory/MemoryArea.h"
#include "ks/util/LittleEndian.h"
#include "ov/memory/Memory.h"
#include "writers/SaveImageWriter.h"

using namespace Kivo::Application;
namespace SI = Kivo::Framework::SaveImage;

namespace {

// Nested records of other subsystems, as fixed byte counts: a unit record of 8 bytes, an item
// instance of 10 (full) or 6 (short), a flag store and an entry record of 5 and 7 bytes.
constexpr u32 UnitAt = 200, UnitBytes = 8, FullInstance = 10, ShortInstance = 6;
int g_flagReads = 0, g_eventResets = 0, g_ringReads = 0;
bool g_lastRingRead = false;

void InstallFakes(bool programEntry = false) {
    GameImageSerialisers s;
    s.writeUnitRecord = [](SaveWriteStream& out, const UNIT_PARAM& p) {
        out.Write(reinterpret_cast<const u8*>(&p) + UnitAt, UnitBytes);
    };
    s.readUnitRecord = [](u32, SaveReadCursor& in, UNIT_PARAM& p) {
        in.Read(reinterpret_cast<u8*>(&p) + UnitAt, UnitBytes);
    };
    s.writeItemInstance = [](SaveWriteStream& out, const u8* i, bool full) {
        out.Write(i, full ? FullInstance : ShortInstance);
    };
    s.readItemInstance = [](u32, SaveReadCursor& in, u8* i, bool full) {
        in.Read(i, full ? FullInstance : ShortInstance);
    };
    s.writeFlagStore = [](SaveWriteStream& out) { out.Zero(5); };
    s.readFlagStore = [](u32, SaveReadCursor& in) {
        in.Skip(5);
        ++g_flagReads;
    };
    s.resetEventStateAfterLoad = [](bool ring) {
        ++g_eventResets;
        g_lastRingRead = ring;
    };
    s.writeFortuneRing = [](SaveWriteStream& out) { out.Zero(3); };
    s.readFortuneRing = [](u32, SaveReadCursor&) { ++g_ringReads; };
    s.writeEntry = [](SaveWriteStream& out, const ENTRY_MANAGER&) { out.Zero(7); };
    s.readEntry = [](u32, SaveReadCursor& in, ENTRY_MANAGER&) { in.Skip(7); };
    if (programEntry) InstallEntryAndItemSerialisers(s);
    SetGameImageSerialisers(s);
}

// Block 11 is the battle manager's restart snapshot.
void ReleaseSavedState() {
    Ov::Memory::Free(g_battleManager.savedState);
    g_battleManager.savedState = nullptr;
    g_battleManager.savedStateSize = 0;
}

struct Fixture {
    std::unique_ptr<ARMY> army = std::make_unique<ARMY>();
    std::unique_ptr<ARMY_SAVE_PART> armyPart = std::make_unique<ARMY_SAVE_PART>();
    std::unique_ptr<GAME_PROGRESS_RECORD> progress = std::make_unique<GAME_PROGRESS_RECORD>();
    std::unique_ptr<BATTLE_SAVE_PART> battle = std::make_unique<BATTLE_SAVE_PART>();
    std::unique_ptr<ENTRY_MANAGER> entry = std::make_unique<ENTRY_MANAGER>();
    std::unique_ptr<GAME_PROGRESS> gameProgress = std::make_unique<GAME_PROGRESS>();
    u8 earned[EarnedChallengeSize] = {};
    GameImageState State() {
        return {army.get(), armyPart.get(), progress.get(), battle.get(), entry.get(), gameProgress.get(), earned};
    }
    ~Fixture() { ReleaseSavedState(); }
};

void FillState(Fixture& f) {
    std::strcpy(f.army->firstName.text, "Lanterns");
    f.army->firstName.defaultNameId = 7;
    f.army->firstName.languageTag = 2;
    std::strcpy(f.army->secondName.text, "kept only until saved");
    f.army->secondName.defaultNameId = 9;
    f.army->roster[3].inUse = 1;
    std::strcpy(f.army->roster[3].name.text, "Orsa");
    f.army->roster[3].name.defaultNameId = 31;
    std::memset(reinterpret_cast<u8*>(&f.army->roster[3].param) + UnitAt, 0x5A, UnitBytes);
    f.army->roster[104].inUse = 1;
    f.army->stock.itemCount[292] = 4;
    f.army->stock.itemCount[760] = 12;
    f.army->stock.spellCount[999] = 3;
    f.army->stock.secondBlockOwned[124] = 0x81;
    f.army->stock.instanceOwned[10] = 0x10;
    f.army->customSlots[84].inUse = 1;
    f.army->entryBytesA[104] = 6;
    f.army->entryBytesB[127] = 8;
    f.armyPart->armyWord = 0xA1B2C3D4;
    f.armyPart->flagByte = 3;
    f.armyPart->table80[79] = {9, 0x01020304};
    f.armyPart->roster[3].value1 = 77;
    f.armyPart->roster[3].table[99] = {5, 6};
    f.armyPart->roster[3].part192[191] = 0xEE;
    f.armyPart->slotsTail.value = -5;
    f.armyPart->items.instances[999][FullInstance - 1] = 0x44;
    f.armyPart->items.numbers[999] = 1234;
    f.armyPart->items.next = 1235;
    f.armyPart->value7[6] = 0x77;
    f.armyPart->slotsInUse[10] = 0x10;
    f.armyPart->record250[249] = 0x25;
    f.progress->entries[79] = {0x1122334455667788ull, 0x99};
    f.progress->work.orders.head[67] = 0x68;
    f.progress->work.orders.list1[0] = 760;
    f.progress->work.orders.list3[263] = 3999;
    f.progress->work.orders.list5[1535] = 15;
    f.progress->table2688[2687] = 0x26;
    f.progress->value64 = 0xFEDCBA9876543210ull;
    f.progress->work.rosterOrder[104] = {4, 3};
    f.progress->work.formations[4][11] = {3, 2, 3, 0};
    f.progress->work.formationSet = 4;
    f.progress->valueB32b = 0xCAFE;
    f.progress->count = 120;
    f.progress->table120[119] = 0x12;
    f.progress->work.changed = 1;
    f.army->money = 123456;
    f.army->pointPool = 321;
    f.army->selectSeenBits[0] = 0x81;
    f.army->selectSeenBits[255] = 0x40;
    f.army->knownIds[0] = 0x22;   // item 1 and 5
    f.army->knownIds[355] = 0x3F; // the last ids of the set
    f.gameProgress->lifetimeMoney = 0xFFFFFFF0u;
    f.gameProgress->lifetimeCount = 17;
    f.gameProgress->sortieSlots[0][0] = 1;
    f.gameProgress->sortieSlots[0][1] = 3;
    f.gameProgress->sortieSlots[29][0] = 30;
    f.gameProgress->sortieSlots[29][1] = 104;
    f.battle->packed8[7] = 0x08;
    f.battle->records30[29] = {};
    f.battle->records30[29].flag = 1;
    f.battle->records30[29].value = 0x3030;
    f.battle->record80[79] = 0x80;
    f.battle->record75[74] = 0x75;
    f.battle->flag16 = 1;
    f.battle->value16 = -3;
    f.battle->byte16 = 0x16;
    f.battle->bytes16[12] = 0x13;
    f.battle->items.instances[0][ShortInstance - 1] = 0x55;
    f.battle->items.numbers[0] = 41;
    f.battle->entryValue = 0x5555;
    f.battle->entryLast = 0x6666;
    g_battleManager.savedState = Ov::Memory::Allocate(3, 16, Ov::Memory::MS_BATTLE, "test", 0);
    std::memcpy(g_battleManager.savedState, "abc", 3);
    g_battleManager.savedStateSize = 3;
}

std::vector<u32> BlockOrder(const Kivo::Framework::SaveDataBase& image) {
    std::vector<u32> ids;
    u64 at = SI::HeaderSize;
    while (at + SI::BlockHeaderSize <= image.capacity) {
        const u32 id = ks::util::loadLE32(image.image + at);
        if (id == SI::EndId) break;
        ids.push_back(id);
        at = SI::Align4(at + SI::BlockHeaderSize + ks::util::loadLE32(image.image + at + 4));
    }
    return ids;
}

// Adopts a copy of `bytes` as the loaded image.
void Load(Kivo::Framework::SaveDataBase& image, const std::vector<u8>& bytes) {
    void* copy = Ov::Memory::Allocate(bytes.size() + 1, 16, Ov::Memory::MS_SAVELOAD, "test", 0);
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    image.Adopt(copy, bytes.size());
}

class GameImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::SetupMemoryAreas(); }
    void SetUp() override {
        InstallFakes();
        SetLanguage(1);
    }
    void TearDown() override { SetGameImageSerialisers({}); }
};

TEST_F(GameImageTest, WritersLayTheBlocksInTheirOrderAndClearTheChangedFlag) {
    Fixture f;
    FillState(f);
    Kivo::Framework::SaveDataBase image(GameImageVersions::Current);
    const u32 used = WriteGameImage(image, f.State());
    EXPECT_EQ(BlockOrder(image), (std::vector<u32>{0, 1, 2, 4, 8, 9, 10, 12, 13, 3, 5, 6, 7, 11, 14}));
    EXPECT_EQ(used, image.GetUsedSize());
    EXPECT_EQ(image.ImageVersion(), GameImageVersions::Current);
    EXPECT_EQ(f.progress->work.changed, 0);
    u32 length = 0;
    ASSERT_NE(image.FindChunk(2, &length, nullptr), nullptr);
    EXPECT_EQ(length, 23667u + 4);
    ASSERT_NE(image.FindChunk(5, &length, nullptr), nullptr);
    // The entry record (the fakes' seven bytes) comes before the free space.
    EXPECT_EQ(length, 4 + 7 + 59842 + 4 + 1 + 1 + 2 + 4 + 1012 + 4u);
    ASSERT_NE(image.FindChunk(6, &length, nullptr), nullptr);
    EXPECT_EQ(length, 30 * 96 + 4u);

    f.progress->work.changed = 1;
    const u32 small = WriteGameImageNoBattle(image, f.State());
    EXPECT_EQ(BlockOrder(image), (std::vector<u32>{0, 1, 2, 4, 8, 9, 10, 12, 13, 14}));
    ASSERT_NE(image.FindChunk(ArmyExtensionBlock, &length, nullptr), nullptr);
    EXPECT_EQ(length, ArmyExtensionSize + 4);
    EXPECT_LT(small, used);
    EXPECT_EQ(f.progress->work.changed, 0);
}

TEST_F(GameImageTest, AWrittenImageReadsBackIntoAFreshState) {
    Fixture saved;
    FillState(saved);
    Kivo::Framework::SaveDataBase image(GameImageVersions::Current);
    ASSERT_GT(WriteGameImage(image, saved.State()), 0u);

    Fixture f;
    f.entry->count = 9;
    g_flagReads = g_eventResets = g_ringReads = 0;
    EXPECT_TRUE(ReadGameImage(image, GameImageMask::LoadMask, f.State()));
    EXPECT_STREQ(f.army->firstName.text, "Lanterns");
    EXPECT_EQ(f.army->firstName.defaultNameId, 7);
    EXPECT_EQ(f.army->firstName.languageTag, 2);
    // The second name is emptied whatever was saved.
    EXPECT_EQ(f.army->secondName.text[0], 0);
    EXPECT_EQ(f.army->secondName.defaultNameId, 0);
    EXPECT_EQ(f.army->secondName.languageTag, GetLanguage() + 1);
    EXPECT_EQ(f.army->roster[3].inUse, 1);
    EXPECT_STREQ(f.army->roster[3].name.text, "Orsa");
    EXPECT_EQ(f.army->roster[3].name.defaultNameId, 31);
    EXPECT_EQ(reinterpret_cast<const u8*>(&f.army->roster[3].param)[UnitAt + UnitBytes - 1], 0x5A);
    EXPECT_EQ(f.army->roster[104].inUse, 1);
    EXPECT_EQ(f.army->stock.itemCount[292], 4);
    EXPECT_EQ(f.army->stock.itemCount[760], 12);
    EXPECT_EQ(f.army->stock.spellCount[999], 3);
    EXPECT_EQ(f.army->stock.secondBlockOwned[124], 0x81);
    EXPECT_EQ(f.army->stock.instanceOwned[10], 0x10);
    EXPECT_EQ(f.army->customSlots[84].inUse, 1);
    EXPECT_EQ(f.army->entryBytesA[104], 6);
    EXPECT_EQ(f.army->entryBytesB[127], 8);
    EXPECT_EQ(f.armyPart->armyWord, 0xA1B2C3D4u);
    EXPECT_EQ(f.armyPart->flagByte, 3);
    EXPECT_EQ(f.armyPart->table80[79].value, 9);
    EXPECT_EQ(f.armyPart->table80[79].word, 0x01020304u);
    EXPECT_EQ(f.armyPart->roster[3].value1, 77u);
    EXPECT_EQ(f.armyPart->roster[3].table[99].word, 6u);
    EXPECT_EQ(f.armyPart->roster[3].part192[191], 0xEE);
    EXPECT_EQ(f.armyPart->slotsTail.value, -5);
    EXPECT_EQ(f.armyPart->items.instances[999][FullInstance - 1], 0x44);
    EXPECT_EQ(f.armyPart->items.numbers[999], 1234u);
    EXPECT_EQ(f.armyPart->items.next, 1235u);
    EXPECT_EQ(f.armyPart->value7[6], 0x77);
    EXPECT_EQ(f.armyPart->slotsInUse[10], 0x10);
    EXPECT_EQ(f.armyPart->record250[249], 0x25);
    EXPECT_EQ(f.progress->entries[79].value, 0x1122334455667788ull);
    EXPECT_EQ(f.progress->entries[79].word, 0x99);
    EXPECT_EQ(f.progress->work.orders.head[67], 0x68);
    EXPECT_EQ(f.progress->work.orders.list1[0], 760);
    EXPECT_EQ(f.progress->work.orders.list3[263], 3999);
    EXPECT_EQ(f.progress->work.orders.list5[1535], 15);
    EXPECT_EQ(f.progress->table2688[2687], 0x26);
    EXPECT_EQ(f.progress->value64, 0xFEDCBA9876543210ull);
    EXPECT_EQ(f.progress->work.rosterOrder[104].slot, 3);
    EXPECT_EQ(f.progress->work.formations[4][11].slot, 3);
    EXPECT_EQ(f.progress->work.formations[4][11].y, 2);
    EXPECT_EQ(f.progress->work.formationSet, 4) << "the current formation set";
    EXPECT_EQ(f.progress->valueB32b, 0xCAFEu);
    EXPECT_EQ(f.progress->table120[119], 0x12);
    EXPECT_EQ(f.army->money, 123456u);
    EXPECT_EQ(f.army->pointPool, 321);
    EXPECT_EQ(f.army->selectSeenBits[0], 0x81) << "the new marks already shown";
    EXPECT_EQ(f.army->selectSeenBits[255], 0x40);
    EXPECT_EQ(f.army->knownIds[0], 0x22);
    EXPECT_EQ(f.army->knownIds[355], 0x3F);
    EXPECT_EQ(f.gameProgress->lifetimeMoney, 0xFFFFFFF0u);
    EXPECT_EQ(f.gameProgress->lifetimeCount, 17u);
    EXPECT_EQ(f.gameProgress->sortieSlots[0][1], 3);
    EXPECT_EQ(f.gameProgress->sortieSlots[29][0], 30);
    EXPECT_EQ(f.gameProgress->sortieSlots[29][1], 104);
    EXPECT_EQ(f.gameProgress->sortieSlots[1][1], -1);
    EXPECT_EQ(f.battle->packed8[7], 0x08);
    EXPECT_EQ(f.battle->records30[29].flag, 1);
    EXPECT_EQ(f.battle->records30[29].value, 0x3030);
    EXPECT_EQ(f.battle->record80[79], 0x80);
    EXPECT_EQ(f.battle->record75[74], 0x75);
    EXPECT_EQ(f.battle->flag16, 1);
    EXPECT_EQ(f.battle->value16, -3);
    EXPECT_EQ(f.battle->byte16, 0x16);
    EXPECT_EQ(f.battle->bytes16[12], 0x13);
    EXPECT_EQ(f.battle->items.instances[0][ShortInstance - 1], 0x55);
    EXPECT_EQ(f.battle->items.numbers[0], 41u);
    EXPECT_EQ(f.battle->entryValue, 0x5555u);
    EXPECT_EQ(f.battle->entryLast, 0x6666u);
    ASSERT_EQ(g_battleManager.savedStateSize, 3u);
    EXPECT_EQ(std::memcmp(g_battleManager.savedState, "abc", 3), 0);
    EXPECT_EQ(f.entry->count, 0);
    EXPECT_EQ(g_flagReads, 1);
    EXPECT_EQ(g_ringReads, 1);
    EXPECT_EQ(g_eventResets, 1);
    EXPECT_TRUE(g_lastRingRead);
}

TEST_F(GameImageTest, TheMaskSelectsBlocksAndAnAbsentBlockTenIsZeroed) {
    std::string error;
    // Blocks 0 and 10 only; bit 13 clear.
    const std::vector<u8> withTen =
        kivo::tools::WriteSaveImage("image 0x81000102\nblock 10\nzeros 250\n", "ten", &error);
    const std::vector<u8> none = kivo::tools::WriteSaveImage("image 0x81000102\nblock 9\nzeros 75\n", "nine", &error);
    ASSERT_FALSE(none.empty()) << error;
    Fixture f;
    f.armyPart->record250[0] = 1;
    f.battle->record75[0] = 1;
    Kivo::Framework::SaveDataBase image(0);
    Load(image, withTen);
    ReadGameImage(image, GameImageMask::Army, f.State());
    EXPECT_EQ(f.armyPart->record250[0], 1); // present but not selected: kept
    Load(image, none);
    ReadGameImage(image, GameImageMask::Army, f.State());
    EXPECT_EQ(f.armyPart->record250[0], 0); // absent: zeroed even with bit 13 clear
    EXPECT_EQ(f.battle->record75[0], 1);    // bit 12 clear
    ReadGameImage(image, GameImageMask::Record75, f.State());
    EXPECT_EQ(f.battle->record75[0], 0);
    // An image without block 0 leaves the army as it was.
    f.army->roster[0].inUse = 1;
    ReadGameImage(image, GameImageMask::LoadMask, f.State());
    EXPECT_EQ(f.army->roster[0].inUse, 1);
}

TEST_F(GameImageTest, TheArmyExtensionLoadsFromEveryImage) {
    // Block 0 alone (an image written before the extension), then with extensions written by
    // the fixture writer: a sound one, one whose money is past its cap and one without a version.
    Fixture saved;
    saved.army->stock.itemCount[5] = 2;
    saved.army->stock.spellCount[7] = 1;
    Kivo::Framework::SaveDataBase written(GameImageVersions::Current);
    ASSERT_TRUE(written.Setup("SaveData", Ov::Memory::MS_SAVELOAD, 0x40000, Ov::Memory::MS_SAVELOAD, 0));
    SaveWriteStream out = written.OpenStream();
    written.BeginChunk(0, out);
    WriteArmyBlock(out, saved.State());
    written.EndChunk(out);
    written.WriteEndMark();
    const std::vector<u8> armyOnly(written.image, written.image + written.GetUsedSize());

    std::string error;
    auto withExtension = [&](const std::string& words, const char* tail = "900 4") {
        std::vector<u8> ext = kivo::tools::WriteSaveImage(
            "image 0x81000102\nblock 13\nwords " + words + "\nzeros 356\nwords " + tail + "\n", "ext", &error);
        EXPECT_FALSE(ext.empty()) << error;
        // Block 0 of the older image, then the extension block in place of its end record.
        std::vector<u8> image(armyOnly.begin(), armyOnly.end() - 32);
        image.insert(image.end(), ext.begin() + SI::HeaderSize, ext.end());
        return image;
    };
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        bool sound;
        u32 money, lifetimeMoney;
        bool knownFromStock;
        u32 fundsSpent = 0;
        u32 battles = 0;
        i32 pointPool = 0;
        u8 firstSeenByte = 0;
    };
    // Version 3 appends the three battle counters, the 60-byte deployment list and 32 map bytes.
    std::string story = "900 4 33 5 6 7";
    for (int i = 0; i < 23; ++i)
        story += " 0";
    std::string seenRest;
    for (int i = 1; i < 64; ++i)
        seenRest += " 0";
    const Case cases[] = {
        {"before the extension", armyOnly, true, 0, 0, true},
        {"extension", withExtension("1 5000"), true, 5000, 900, false},
        {"money past its cap", withExtension("1 0xFFFFFFFF"), true, ArmyMoneyCap, 900, false},
        {"funds spent", withExtension("2 5000", "900 4 33"), true, 5000, 900, false, 33},
        {"story records", withExtension("3 7", story.c_str()), true, 7, 900, false, 33, 5},
        // Version 4 appends the point pool.
        {"point pool", withExtension("4 7", (story + " 12").c_str()), true, 7, 900, false, 33, 5, 12},
        {"a point pool past a signed word", withExtension("4 7", (story + " 0xFFFFFFFF").c_str()), true, 7, 900, false, 33, 5, 0x7FFFFFFF},
        // Version 5 appends the 256 bytes of seen marks.
        {"seen marks", withExtension("5 7", (story + " 12 0x01020304" + seenRest).c_str()), true, 7, 900, false, 33, 5, 12, 4},
        {"a later version", withExtension("6 7", (story + " 12 0x01020304" + seenRest + " 99").c_str()), true, 7, 900, false, 33, 5, 12, 4},
        {"no version", withExtension("0 5000"), false, 0, 0, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.army->money = 77;
        std::memset(f.army->knownIds, 0xFF, sizeof f.army->knownIds);
        f.gameProgress->lifetimeMoney = 55;
        f.gameProgress->fundsSpent = 66;
        f.gameProgress->battleCounters[0] = 88;
        f.army->pointPool = 44;
        f.army->selectSeenBits[0] = 0xEE;
        Kivo::Framework::SaveDataBase image(0);
        Load(image, c.bytes);
        EXPECT_EQ(ReadGameImage(image, GameImageMask::LoadMask, f.State()), c.sound) << c.name;
        EXPECT_EQ(f.army->money, c.money) << c.name;
        EXPECT_EQ(f.gameProgress->lifetimeMoney, c.lifetimeMoney) << c.name;
        EXPECT_EQ(f.gameProgress->lifetimeCount, c.lifetimeMoney != 0 ? 4u : 0u) << c.name;
        EXPECT_EQ(f.gameProgress->fundsSpent, c.fundsSpent) << c.name;
        EXPECT_EQ(f.gameProgress->battleCounters[0], c.battles) << c.name;
        EXPECT_EQ(f.army->pointPool, c.pointPool) << c.name;
        EXPECT_EQ(f.army->selectSeenBits[0], c.firstSeenByte) << c.name;
        OWNED_ID_BITS known;
        std::memcpy(known.bytes, f.army->knownIds, sizeof known.bytes);
        EXPECT_EQ(known.Test(5), c.knownFromStock) << c.name;
        EXPECT_EQ(known.Test(u32(OwnedIdBit(1007))), c.knownFromStock) << c.name;
        EXPECT_FALSE(known.Test(6)) << c.name;
    }
}

TEST_F(GameImageTest, TheEarnedChallengesLoadFromEveryImage) {
    // A whole image written with some bits set, the same image before the block was added, and
    // the block damaged (no version, cut short) or from a later version that appends.
    Fixture saved;
    FillState(saved);
    saved.earned[0] = 0x05;   // challenges 0 and 2
    saved.earned[127] = 0x80; // challenge 1023
    saved.earned[12] = 0x10;  // challenge 100
    for (bool withBattle : {true, false}) {
        Kivo::Framework::SaveDataBase written(GameImageVersions::Current);
        ASSERT_GT(withBattle ? WriteGameImage(written, saved.State()) : WriteGameImageNoBattle(written, saved.State()),
                  0u);
        Fixture f;
        std::memset(f.earned, 0xFF, sizeof f.earned);
        Kivo::Framework::SaveDataBase image(0);
        Load(image, std::vector<u8>(written.image, written.image + written.GetUsedSize()));
        EXPECT_TRUE(ReadGameImage(image, GameImageMask::LoadMask, f.State()));
        EXPECT_EQ(std::memcmp(f.earned, saved.earned, sizeof f.earned), 0) << withBattle;
        EXPECT_EQ(f.army->money, saved.army->money);
    }

    Kivo::Framework::SaveDataBase written(GameImageVersions::Current);
    const u32 used = WriteGameImageNoBattle(written, saved.State());
    ASSERT_GT(used, 0u);
    const std::vector<u8> whole(written.image, written.image + used);
    // Block 14 is the last before the end record: the image up to it is one written before it.
    u64 at = SI::HeaderSize;
    while (ks::util::loadLE32(whole.data() + at) != EarnedChallengeBlock)
        at = SI::Align4(at + SI::BlockHeaderSize + ks::util::loadLE32(whole.data() + at + 4));
    std::vector<u8> older(whole.begin(), whole.begin() + at);
    older.insert(older.end(), whole.end() - 32, whole.end());
    std::string error;
    auto withBlock = [&](const std::string& body) {
        std::vector<u8> block = kivo::tools::WriteSaveImage("image 0x81000102\nblock 14\n" + body, "earned", &error);
        EXPECT_FALSE(block.empty()) << error;
        std::vector<u8> image(whole.begin(), whole.begin() + at);
        image.insert(image.end(), block.begin() + SI::HeaderSize, block.end());
        return image;
    };
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        bool sound;
        u8 first, last;
    };
    const Case cases[] = {
        {"before the block", older, true, 0, 0},
        {"a later version", withBlock("words 2\nbytes 3\nzeros 126\nbytes 64\nwords 9 9\n"), true, 3, 64},
        {"no version", withBlock("words 0\nbytes 3\nzeros 126\nbytes 64\n"), false, 0, 0},
        {"cut short", withBlock("words 1\nbytes 3\nzeros 100\n"), false, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        std::memset(f.earned, 0xFF, sizeof f.earned);
        Kivo::Framework::SaveDataBase image(0);
        Load(image, c.bytes);
        EXPECT_EQ(ReadGameImage(image, GameImageMask::LoadMask, f.State()), c.sound) << c.name;
        EXPECT_EQ(f.earned[0], c.first) << c.name;
        EXPECT_EQ(f.earned[127], c.last) << c.name;
        EXPECT_EQ(f.earned[12], 0) << c.name;
        // The blocks before it still load.
        EXPECT_EQ(f.army->money, saved.army->money) << c.name;
        EXPECT_STREQ(f.army->firstName.text, "Lanterns") << c.name;
    }
}

// Block payloads of each stored form consume exactly their stored size (with the fixed-size
// fakes above).
TEST_F(GameImageTest, ArmyBlockFormsByVersion) {
    struct Case {
        u32 version, size;
    };
    const Case cases[] = {
        {0x81000102, 192147}, {0x81000097, 191803}, {0x81000096, 187799}, {0x81000092, 187788}, {0x81000087, 154188},
        {0x81000085, 153932}, {0x81000075, 127052}, {0x81000067, 126476}, {0x81000065, 126276}, {0x8100004F, 122276},
        {0x81000047, 72076},  {0x81000046, 70415},  {0x81000043, 70047},  {0x81000042, 70039},  {0x81000034, 69819},
        {0x81000030, 65883},  {0x81000022, 54579},  {0x81000021, 54443},  {0x8100001F, 52959},
    };
    for (const Case& c : cases) {
        Fixture f;
        std::vector<u8> payload(c.size, 0);
        SaveReadCursor in(payload.data(), payload.size());
        ReadArmyBlock(c.version, in, f.State());
        EXPECT_FALSE(in.failed) << std::hex << c.version;
        EXPECT_EQ(in.Remaining(), 0u) << std::hex << c.version;
    }
}

TEST_F(GameImageTest, ProgressBlockFormsByVersion) {
    struct Case {
        u32 version, size;
    };
    const Case cases[] = {
        {0x81000102, 23667}, {0x81000100, 23667}, {0x81000099, 23120}, {0x81000088, 22999}, {0x81000081, 21655},
        {0x81000065, 21455}, {0x81000051, 21259}, {0x81000048, 21265}, {0x81000047, 21165}, {0x81000043, 20429},
        {0x81000041, 18259}, {0x81000031, 15407}, {0x81000012, 15387}, {0x81000011, 15383},
    };
    auto army = std::make_unique<ARMY>();
    for (const Case& c : cases) {
        auto p = std::make_unique<GAME_PROGRESS_RECORD>();
        std::vector<u8> payload(c.size, 0);
        SaveReadCursor in(payload.data(), payload.size());
        ReadProgressBlock(c.version, in, *p, *army);
        EXPECT_FALSE(in.failed) << std::hex << c.version;
        EXPECT_EQ(in.Remaining(), 0u) << std::hex << c.version;
    }
}

TEST_F(GameImageTest, OlderFormsResetWhatTheyDoNotStore) {
    // An image of 0x81000047: 55 roster entries and roster-order entries; the rest of the
    // game in play does not survive into it.
    Fixture f;
    f.army->roster[80].inUse = 1;
    f.armyPart->roster[80].value1 = 5;
    f.army->stock.itemCount[292] = 2;
    f.armyPart->value7[0] = 1;
    f.army->entryBytesA[0] = 1;
    f.army->roster[3].param.facing = 2; // a field the (fake) unit record does not store
    f.army->roster[3].param.rosterIndex = 9;
    std::vector<u8> army(72076, 0);
    SaveReadCursor in(army.data(), army.size());
    ReadArmyBlock(0x81000047, in, f.State());
    EXPECT_EQ(f.army->roster[3].param.facing, 0);
    EXPECT_EQ(f.army->roster[3].param.rosterIndex, -1); // a new unit's value
    EXPECT_EQ(f.army->roster[80].inUse, 0);
    EXPECT_EQ(f.armyPart->roster[80].value1, 0u);
    EXPECT_EQ(f.army->stock.itemCount[292], 0);
    EXPECT_EQ(f.armyPart->value7[0], 0); // stored from 0x81000043 on
    EXPECT_EQ(f.army->entryBytesA[0], 0);

    auto p = std::make_unique<GAME_PROGRESS_RECORD>();
    p->work.rosterOrder[80] = {1, 80};
    p->work.formations[3][0].slot = 7;
    p->table2688[2000] = 1;
    p->count = 4;
    std::vector<u8> progress(21165, 0);
    SaveReadCursor pin(progress.data(), progress.size());
    ReadProgressBlock(0x81000047, pin, *p, *f.army);
    EXPECT_EQ(p->work.rosterOrder[80].slot, -1);
    EXPECT_EQ(p->work.formations[3][0].slot, -1);
    EXPECT_EQ(p->table2688[2000], 0);
    EXPECT_EQ(p->count, 0);
}

TEST_F(GameImageTest, DamagedImagesAreReadToTheirEnd) {
    Fixture saved;
    FillState(saved);
    Kivo::Framework::SaveDataBase written(GameImageVersions::Current);
    const u32 used = WriteGameImage(written, saved.State());
    const std::vector<u8> whole(written.image, written.image + used);
    std::string error;
    struct Case {
        std::string name;
        std::vector<u8> bytes;
        bool damaged;
    };
    std::vector<Case> cases;
    // The earned challenges are the last block: 40 bytes before them cuts the stored blob.
    u64 earnedAt = SI::HeaderSize;
    while (ks::util::loadLE32(whole.data() + earnedAt) != EarnedChallengeBlock)
        earnedAt = SI::Align4(earnedAt + SI::BlockHeaderSize + ks::util::loadLE32(whole.data() + earnedAt + 4));
    for (u32 cut : {0u, 63u, 64u, 80u, used / 2, u32(earnedAt) - 40, used - 40})
        cases.push_back({"cut at " + std::to_string(cut), std::vector<u8>(whole.begin(), whole.begin() + cut), true});
    // A block whose length runs past the image.
    cases.push_back(
        {"overlong",
         kivo::tools::WriteSaveImage("image 0x81000102\nblock 0\nzeros 8\nlength 99999\n", "overlong", &error), true});
    // A battle item copy cut short.
    cases.push_back(
        {"short block 7", kivo::tools::WriteSaveImage("image 0x81000102\nblock 7\nzeros 100\n", "b7", &error), true});
    // A stored blob longer than its block.
    cases.push_back(
        {"blob",
         kivo::tools::WriteSaveImage("image 0x81000102\nblock 11\nbytes 255 255 255 255 0 0 0 0 1 2\n", "blob", &error),
         false});
    for (const Case& c : cases) {
        Fixture f;
        ReleaseSavedState(); // the one the written image was made with
        // The previous battle's item copy: a damaged block 7 must not leave it behind.
        f.battle->itemSlots[4].inUse = 1;
        f.battle->itemSlotsTail.value = 3;
        Kivo::Framework::SaveDataBase image(0);
        Load(image, c.bytes);
        EXPECT_EQ(ReadGameImage(image, GameImageMask::LoadMask, f.State()), !c.damaged) << c.name;
        if (c.name == "short block 7") {
            EXPECT_EQ(f.battle->itemSlots[4].inUse, 0);
            EXPECT_EQ(f.battle->itemSlotsTail.value, 0);
        }
        // A cut in the last block keeps the blocks before it, the blob among them.
        const bool blobKept = c.name == "cut at " + std::to_string(used - 40);
        EXPECT_EQ(g_battleManager.savedState != nullptr, blobKept) << c.name;
        EXPECT_EQ(g_battleManager.savedStateSize, blobKept ? 3u : 0u) << c.name;
    }
}

} // namespace

// Block 5 carries the stage's entry record (the stage snapshot of the entry manager) and block 7
// the battle's item copy, taken when the image is written from the item-record object (the
// battle's custom items) and the program's army part (the item instances and their numbers).
TEST_F(GameImageTest, TheEntryRecordAndTheBattleItemsReadBackFieldByField) {
    Fixture saved;
    FillState(saved);
    StageSnapshot& snapshot = saved.entry->stageSnapshot;
    std::strcpy(snapshot.name, "Union of the First Moon");
    snapshot.teamBlock[0] = 0x5A;
    snapshot.stock.itemCount[7] = 3;
    snapshot.money = 1234;
    snapshot.deployCount = 2;
    struct Unit {
        u32 entry;
        const char* name;
        u16 unitId;
        u8 classId, level;
    };
    const Unit units[] = {{0, "Arlen", 1, 14, 7}, {9, "Mira", 2, 3, 5}};
    for (const Unit& u : units) {
        SortieEntry& e = snapshot.entries[u.entry];
        e.inUse = 1;
        std::strcpy(e.name, u.name);
        e.param.unitId = u.unitId;
        e.param.classId = u.classId;
        e.param.level = u.level;
    }
    ItemRecords* records = GetItemRecords();
    ASSERT_NE(records, nullptr);
    const CUSTOM_ITEM_SLOT keptRecordSlot = records->customSlots[3];
    const CUSTOM_ITEM_SLOT keptArmySlot = g_army.customSlots[3];
    records->customSlots[3].inUse = 1;
    std::strcpy(records->customSlots[3].name.text, "Ember Blade");
    g_army.customSlots[3].inUse = 0;
    ITEM_INSTANCES& liveItems = GetGameImageState().armyPart->items;
    const u8 keptInstanceByte = liveItems.instances[5][0];
    const u32 keptNumber = liveItems.numbers[5], keptNext = liveItems.next;
    liveItems.instances[5][0] = 0x77;
    liveItems.numbers[5] = 42;
    liveItems.next = 43;

    // The values after the entry record stay where every image has them, whichever record the
    // hooks write.
    for (bool program : {false, true}) {
        SCOPED_TRACE(program ? "the program's entry record" : "the fakes' seven bytes");
        InstallFakes(program);
        Kivo::Framework::SaveDataBase image(GameImageVersions::Current);
        ASSERT_GT(WriteGameImage(image, saved.State()), 0u);
        if (program) {
            // The name record (49 bytes of text, variant, id), the 55-byte team block, then the
            // sortie entries, each starting with its in-use byte.
            u32 length = 0, guard = 0;
            const u8* block = image.FindChunk(5, &length, &guard);
            ASSERT_NE(block, nullptr);
            const u8* record = block + 4;
            EXPECT_STREQ(reinterpret_cast<const char*>(record), "Union of the First Moon");
            EXPECT_EQ(record[52], 0x5A);
            EXPECT_EQ(record[107], 1);
        }
        Fixture f;
        EXPECT_TRUE(ReadGameImage(image, GameImageMask::LoadMask, f.State()));
        EXPECT_EQ(f.battle->entryValue, 0x5555u);
        EXPECT_EQ(f.battle->entryLast, 0x6666u);
        const StageSnapshot& read = f.entry->stageSnapshot;
        if (!program) {
            EXPECT_EQ(read.money, 0u);
            continue;
        }
        EXPECT_STREQ(read.name, "Union of the First Moon");
        EXPECT_EQ(read.teamBlock[0], 0x5A);
        EXPECT_EQ(read.stock.itemCount[7], 3);
        EXPECT_EQ(read.money, 1234u);
        EXPECT_EQ(read.deployCount, 2);
        for (const Unit& u : units) {
            const SortieEntry& e = read.entries[u.entry];
            EXPECT_EQ(e.inUse, 1) << u.name;
            EXPECT_STREQ(e.name, u.name);
            EXPECT_EQ(e.param.unitId, u.unitId) << u.name;
            EXPECT_EQ(e.param.classId, u.classId) << u.name;
            EXPECT_EQ(e.param.level, u.level) << u.name;
        }
        EXPECT_EQ(read.entries[1].inUse, 0);
        EXPECT_EQ(f.battle->itemSlots[3].inUse, 1);
        EXPECT_STREQ(f.battle->itemSlots[3].name.text, "Ember Blade");
        EXPECT_EQ(f.battle->items.instances[5][0], 0x77);
        EXPECT_EQ(f.battle->items.numbers[5], 42u);
        EXPECT_EQ(f.battle->items.next, 43u);
    }
    records->customSlots[3] = keptRecordSlot;
    g_army.customSlots[3] = keptArmySlot;
    liveItems.instances[5][0] = keptInstanceByte;
    liveItems.numbers[5] = keptNumber;
    liveItems.next = keptNext;
}

// Block 5 of each stored form: the free space after the entry record (the fakes' seven bytes)
// depends on the version, and the oldest images take the last value from the clock.
TEST_F(GameImageTest, EntryBlockFormsByVersion) {
    InstallFakes();
    struct Case {
        u32 version, free;
        bool last;
    };
    const Case cases[] = {
        {0x81000102, 59842, true}, {0x81000098, 59842, true}, {0x81000097, 60186, true},
        {0x81000096, 64190, true}, {0x81000069, 64190, true}, {0x81000068, 64190, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        std::vector<u8> payload(4 + 7 + c.free + 12, 0);
        u8* values = payload.data() + 4 + 7 + c.free;
        values[0] = 0x34, values[1] = 0x12, values[4] = 9, values[5] = 8, values[8] = 0x78, values[9] = 0x56;
        SaveReadCursor in(payload.data(), payload.size());
        ReadEntryBlock(c.version, in, f.State());
        EXPECT_FALSE(in.failed) << std::hex << c.version;
        EXPECT_EQ(f.battle->entryValue, 0x1234u) << std::hex << c.version;
        EXPECT_EQ(f.battle->entryByte, 9) << std::hex << c.version;
        EXPECT_EQ(f.battle->entryLowByte, 8) << std::hex << c.version;
        if (c.last) {
            EXPECT_EQ(f.battle->entryLast, 0x5678u) << std::hex << c.version;
            EXPECT_EQ(in.Remaining(), 0u) << std::hex << c.version;
        }
    }
}

TEST(VersionedManagerRecordTest, TheFullAndTheOldFormReadBackWhatWasWritten) {
    u8 record[80];
    for (int i = 0; i < 80; ++i) {
        record[i] = static_cast<u8>(i + 1);
    }
    u8 bytes[96] = {};
    SaveWriteStream out(bytes, sizeof bytes);
    WriteVersionedManagerRecord(record, out);
    bytes[80] = 0xEE; // what follows the record in the stream
    struct Case {
        u32 version;
        u64 consumed;
        int kept;
    };
    for (const Case c : {Case{0x81000061, 80, 80}, Case{0x81000060, 16, 16}, Case{0x81000001, 16, 16}}) {
        u8 back[80];
        std::memset(back, 0xCC, sizeof back);
        SaveReadCursor in(bytes, sizeof bytes);
        ReadVersionedManagerRecord(back, c.version, in);
        EXPECT_FALSE(in.failed);
        EXPECT_EQ(in.Remaining(), sizeof bytes - c.consumed);
        for (int i = 0; i < 80; ++i) {
            EXPECT_EQ(back[i], i < c.kept ? record[i] : 0) << i;
        }
    }
    // A stream cut inside the record fails the read.
    u8 back[80];
    SaveReadCursor cut(bytes, 40);
    ReadVersionedManagerRecord(back, 0x81000061, cut);
    EXPECT_TRUE(cut.failed);
}
