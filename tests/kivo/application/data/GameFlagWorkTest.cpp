#include "kivo/application/data/GameFlagWork.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/framework/SaveDataBase.h"
#include "writers/FlagWorkWriter.h"

using namespace Kivo::Application;
using kivo::tools::bitVariable;
using kivo::tools::byteVariable;
using kivo::tools::FlagWorkValues;
using kivo::tools::GameDataWriter;
using kivo::tools::nibbleVariable;
using kivo::tools::VariableTableWriter;

namespace {

constexpr u32 Current = GameImageVersions::Current;

// Descriptor rows of the fixture.
constexpr int StoryByte = 3000; // a byte variable that a slot rolls back
constexpr int KeptByte = 3001;  // negative descriptor: a slot leaves it alone
constexpr int Bit30Byte = 3002; // descriptor bit 30: a copy leaves it alone
constexpr int CharState = 470, CharJoin = 520;

// Unit ids and their character numbers (unit table byte 47).
struct UnitCharacter {
    u16 unitId;
    u8 character;
};
constexpr UnitCharacter Units[] = {{10, 1}, {11, 2}, {3, 3}, {12, 4}, {13, 5}, {14, 6}};

std::vector<u8> Serialise(const GAME_FLAG_WORK& work) {
    std::vector<u8> bytes(GAME_FLAG_WORK::StreamSize + 16);
    SaveWriteStream out(bytes.data(), bytes.size());
    work.Write(0x81000001, out); // the newest layout whatever the version
    EXPECT_FALSE(out.failed);
    bytes.resize(GetSaveStreamSize(out));
    return bytes;
}

// Every field with a different byte value (the 0/1 fields hold 1).
FlagWorkValues Pattern() {
    FlagWorkValues v;
    for (u32 i = 0; i < v.store.size(); ++i)
        v.store[i] = static_cast<u8>(i * 7 + 1);
    for (u32 i = 0; i < v.state.size(); ++i)
        v.state[i] = static_cast<u8>(i * 3 + 5);
    v.state[80 + 2] = 1, v.state[80 + 3] = 1; // state bytes 3, 4
    v.state[156] = 1, v.state[158] = 1;       // state bytes 9, 11
    v.state[173] = 0;                         // the zero byte
    v.state[177] = 1;                         // state byte 19
    v.long1 = 0x11223344;
    v.word10 = 0x5566;
    for (u32 s = 0; s < v.slots.size(); ++s) {
        for (u32 i = 0; i < 6; ++i)
            v.slots[s].head[i] = static_cast<u8>(s * 11 + i);
        for (u32 i = 0; i < v.slots[s].store.size(); ++i)
            v.slots[s].store[i] = static_cast<u8>(i + s);
        for (u32 i = 0; i < 8; ++i)
            v.slots[s].date[i] = static_cast<u8>(s + i * 13);
    }
    v.quad1 = 0x0102030405060708ull;
    v.byte20 = 1;
    v.long2 = 0xA1B2C3D4;
    v.byte21 = 0x77;
    return v;
}

class GameFlagWorkTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        std::memset(g_battleCarry, 0, sizeof g_battleCarry);
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
        VariableTableWriter vars;
        for (int n = 1; n <= 6; ++n) {
            vars.setVariable(CharState + n, nibbleVariable(2 * n, false));
            vars.setVariable(CharJoin + n, nibbleVariable(2 * n, true));
        }
        vars.setVariable(2109, bitVariable(100, 0)); // a bit takes 1 for any non-zero byte
        for (int i = 1; i < 8; ++i)
            vars.setVariable(2109 + i, byteVariable(40 + i));
        vars.setVariable(StoryByte, byteVariable(60));
        vars.setVariable(KeptByte, byteVariable(61) | 0x80000000u);
        vars.setVariable(Bit30Byte, byteVariable(62) | 0x40000000u);
        LoadVariables(vars);
        GameDataWriter w;
        auto& units = w.table(25, 64);
        for (const UnitCharacter& u : Units)
            units.setU8(u.unitId, 47, u.character);
        LoadGameData(w);
    }
    static FlagStore Live() { return g_gameFlagWork.flags.View(); }
    static FlagStore SlotStore(int index) { return g_gameFlagWork.slots[index].store.View(); }
    static ARMY_UNIT_SLOT& AddRosterUnit(int slot, u16 unitId, u16 variantFlags) {
        ARMY_UNIT_SLOT& e = g_army.roster[slot];
        e.inUse = 1;
        e.param.unitId = unitId;
        e.param.variantFlags = variantFlags;
        e.param.derived[0] = 90;
        e.param.pool0 = 12;
        e.param.blockCHead = 5;
        e.param.poolC = 6;
        e.param.poolC2 = 7;
        return e;
    }
};

TEST_F(GameFlagWorkTest, SlotNumbersMapOntoTheThirtyTwoSlots) {
    const struct {
        int n;
        int slot;
    } cases[] = {{-5, 0}, {0, 0}, {1, 0}, {2, 1}, {32, 31}, {33, 31}, {40, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(GAME_FLAG_WORK::SlotIndex(c.n), c.slot);
        std::memset(static_cast<void*>(g_gameFlagWork.slots), 0, sizeof g_gameFlagWork.slots);
        g_gameFlagWork.slotWordA = 0x1234;
        g_gameFlagWork.SaveSlot(c.n);
        for (int s = 0; s < 32; ++s)
            EXPECT_EQ(g_gameFlagWork.slots[s].wordA, s == c.slot ? 0x1234 : 0) << s;
    }
}

TEST_F(GameFlagWorkTest, TheNewestLayoutRoundTripsByteForByte) {
    const FlagWorkValues values = Pattern();
    const kivo::tools::Bytes written = kivo::tools::WriteFlagWork(values, Current);
    ASSERT_EQ(written.size(), GAME_FLAG_WORK::StreamSize);
    ASSERT_EQ(GAME_FLAG_WORK::StreamSizeFor(Current), GAME_FLAG_WORK::StreamSize);

    auto work = std::make_unique<GAME_FLAG_WORK>();
    SaveReadCursor in(written.data(), written.size());
    ASSERT_TRUE(work->Read(Current, in));
    EXPECT_EQ(in.Remaining(), 0u);
    // Fields land where the record keeps them.
    EXPECT_EQ(work->flags[1151], values.store[1151]);
    EXPECT_EQ(work->flags[1152], values.store[1152]);
    EXPECT_EQ(work->unitTriggerTable[0], values.state[0] | (values.state[1] << 8));
    EXPECT_EQ(work->slotWordA, values.state[80 + 4 + 8 + 4 + 60 + 4 + 2 + 2 + 2] |
                                   (values.state[80 + 4 + 8 + 4 + 60 + 4 + 2 + 2 + 3] << 8));
    EXPECT_EQ(work->stateLong1, 0x11223344u);
    EXPECT_EQ(work->stateWord10, 0x5566);
    EXPECT_EQ(work->slots[31].store[1263], values.slots[31].store[1263]);
    EXPECT_EQ(work->slots[5].date.year, values.slots[5].date[4] | (values.slots[5].date[5] << 8));
    EXPECT_EQ(work->stateQuad1, 0x0102030405060708ull);
    EXPECT_EQ(work->stateLong2, 0xA1B2C3D4u);
    EXPECT_EQ(work->stateByte21, 0x77);
    EXPECT_EQ(Serialise(*work), written);
}

TEST_F(GameFlagWorkTest, OlderLayoutsLeaveOutTheirLaterFields) {
    const FlagWorkValues values = Pattern();
    const struct {
        u32 version;
        bool long1, word10, quad1, byte20, tail;
    } cases[] = {
        {0x81000044, false, false, false, false, false}, {0x81000064, false, false, false, false, false},
        {0x81000065, true, false, false, false, false},  {0x8100006F, true, false, false, false, false},
        {0x81000070, true, true, false, false, false},   {0x81000073, true, true, true, false, false},
        {0x81000091, true, true, true, true, false},     {0x81000092, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.version);
        const kivo::tools::Bytes bytes = kivo::tools::WriteFlagWork(values, c.version);
        EXPECT_EQ(bytes.size(), GAME_FLAG_WORK::StreamSizeFor(c.version));
        auto work = std::make_unique<GAME_FLAG_WORK>();
        std::memset(static_cast<void*>(work.get()), 0xEE, sizeof *work);
        SaveReadCursor in(bytes.data(), bytes.size());
        ASSERT_TRUE(work->Read(c.version, in));
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(work->stateLong1, c.long1 ? 0x11223344u : 0u);
        EXPECT_EQ(work->stateWord10, c.word10 ? 0x5566 : 0);
        EXPECT_EQ(work->stateQuad1, c.quad1 ? 0x0102030405060708ull : 0u);
        EXPECT_EQ(work->stateByte20, c.byte20 ? 1 : 0);
        EXPECT_EQ(work->stateLong2, c.tail ? 0xA1B2C3D4u : 0u);
        EXPECT_EQ(work->stateByte21, c.tail ? 0x77 : 0);
        EXPECT_EQ(work->slots[31].date.dayCount, values.slots[31].date[0] | (values.slots[31].date[1] << 8) |
                                                     (values.slots[31].date[2] << 16) |
                                                     (static_cast<u32>(values.slots[31].date[3]) << 24));
        // Written back, it is the newest layout.
        EXPECT_EQ(Serialise(*work).size(), GAME_FLAG_WORK::StreamSize);
    }
}

TEST_F(GameFlagWorkTest, ShortAreaStreamsFillTheirRunsAndClearTheRest) {
    FlagWorkValues values;
    values.store.fill(0xFF);
    values.slots[3].store.fill(0xFF);
    const kivo::tools::Bytes bytes = kivo::tools::WriteFlagWork(values, 0x81000044);
    auto work = std::make_unique<GAME_FLAG_WORK>();
    std::memset(static_cast<void*>(work.get()), 0x5A, sizeof *work);
    SaveReadCursor in(bytes.data(), bytes.size());
    ASSERT_TRUE(work->Read(0x81000044, in));
    for (const GameFlagStore* store : {&work->flags, &work->slots[3].store}) {
        for (u32 i = 0; i < 1264; ++i) {
            const bool stored = i < 227 || (i >= 512 && i < 512 + 384) || i >= 1024;
            ASSERT_EQ((*store)[i], stored ? 0xFF : 0) << i;
        }
    }
}

TEST_F(GameFlagWorkTest, ZeroOrOneFieldsReadAsZeroOrOne) {
    FlagWorkValues values = Pattern();
    values.state[80 + 2] = 7, values.state[80 + 3] = 0x80, values.state[156] = 9, values.state[158] = 2;
    values.state[177] = 0x40;
    values.byte20 = 3;
    const kivo::tools::Bytes bytes = kivo::tools::WriteFlagWork(values, Current);
    auto work = std::make_unique<GAME_FLAG_WORK>();
    SaveReadCursor in(bytes.data(), bytes.size());
    ASSERT_TRUE(work->Read(Current, in));
    EXPECT_EQ(work->stateBytes1[2], 1);
    EXPECT_EQ(work->stateBytes1[3], 1);
    EXPECT_EQ(work->stateBytes9[0], 1);
    EXPECT_EQ(work->stateBytes9[1], values.state[157]); // byte 10 as stored
    EXPECT_EQ(work->stateBytes9[2], 1);
    EXPECT_EQ(work->stateByte19, 1);
    EXPECT_EQ(work->stateByte20, 1);
}

TEST_F(GameFlagWorkTest, AShortStreamFailsAndLeavesTheRecordAsItWas) {
    const FlagWorkValues values = Pattern();
    const kivo::tools::Bytes bytes = kivo::tools::WriteFlagWork(values, Current);
    const kivo::tools::Bytes old = kivo::tools::WriteFlagWork(values, 0x81000044);
    g_gameFlagWork.flags[7] = 0x42;
    g_gameFlagWork.slots[9].wordB = 99;
    auto before = std::make_unique<GAME_FLAG_WORK>(g_gameFlagWork);
    const struct {
        const kivo::tools::Bytes* stream;
        u32 version;
        u64 length;
    } cases[] = {{&bytes, Current, 0},
                 {&bytes, Current, 1},
                 {&bytes, Current, 1265},
                 {&bytes, Current, 42454},
                 {&old, 0x81000044, old.size() - 1},
                 {&bytes, Current, 852}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        SaveReadCursor in(c.stream->data(), c.length);
        EXPECT_FALSE(g_gameFlagWork.Read(c.version, in));
        EXPECT_TRUE(in.failed);
        EXPECT_EQ(std::memcmp(&g_gameFlagWork, before.get(), sizeof g_gameFlagWork), 0);
        const u64 shortSize = GameFlagStore::BlockSizeFor(c.version) + 96;
        SaveReadCursor shortForm(c.stream->data(), c.length < shortSize ? c.length : shortSize - 1);
        EXPECT_FALSE(g_gameFlagWork.ReadShort(c.version, shortForm));
        EXPECT_EQ(std::memcmp(&g_gameFlagWork, before.get(), sizeof g_gameFlagWork), 0);
    }
}

TEST_F(GameFlagWorkTest, TheShortFormCarriesTheStoreTriggersAndFirstStateFields) {
    g_gameFlagWork.flags[1200] = 0x3C;
    g_gameFlagWork.unitTriggerTable[39] = 0xBEEF;
    g_gameFlagWork.stateBytes1[3] = 4;
    g_gameFlagWork.stateWords1[2] = 0x0A0B;
    g_gameFlagWork.stateBytes5[3] = 8;
    g_gameFlagWork.stateBlock[0] = 60; // not in the short form
    std::vector<u8> bytes(GAME_FLAG_WORK::ShortStreamSize + 8);
    SaveWriteStream out(bytes.data(), bytes.size());
    g_gameFlagWork.WriteShort(out);
    ASSERT_EQ(GetSaveStreamSize(out), 1361u);
    EXPECT_EQ(bytes[1265 + 78], 0xEF);
    EXPECT_EQ(bytes[1265 + 80 + 4 + 4], 0x0B);
    EXPECT_EQ(bytes[1360], 8);

    auto work = std::make_unique<GAME_FLAG_WORK>();
    std::memset(static_cast<void*>(work.get()), 0, sizeof *work);
    SaveReadCursor in(bytes.data(), 1361);
    ASSERT_TRUE(work->ReadShort(Current, in));
    EXPECT_EQ(std::memcmp(work.get(), &g_gameFlagWork, offsetof(GAME_FLAG_WORK, stateBlock)), 0);
    EXPECT_EQ(work->stateBlock[0], 0);
}

TEST_F(GameFlagWorkTest, SavingASlotCopiesTheStoryStateButNotThePresenceField) {
    g_gameFlagWork.slotWordA = 0x0707;
    g_gameFlagWork.slotByteA = 15;
    g_gameFlagWork.slotByteB = 17;
    g_gameFlagWork.slotWordB = 0x0909;
    GetProgressRecord().valueA32 = 400;
    GetProgressRecord().valueA16 = 1;
    GetProgressRecord().valueA8[0] = 3;
    GetProgressRecord().valueA8[1] = 9;
    for (u32 i = 0; i < FlagStoreSize; ++i)
        g_gameFlagWork.flags[i] = static_cast<u8>(i | 1);
    const u8 carry[8] = {2, 0, 3, 4, 5, 6, 7, 8};
    CopyCarryBytes(g_battleCarry, carry);
    GameFlagSlot& slot = g_gameFlagWork.slots[4];
    std::memset(slot.store.bytes + 1184, 0xAB, 16);

    g_gameFlagWork.SaveSlot(5);
    EXPECT_EQ(slot.wordA, 0x0707);
    EXPECT_EQ(slot.byteA, 15);
    EXPECT_EQ(slot.byteB, 17);
    EXPECT_EQ(slot.wordB, 0x0909);
    EXPECT_EQ(slot.date.dayCount, 400u);
    EXPECT_EQ(slot.date.year, 1);
    EXPECT_EQ(slot.date.month, 3);
    EXPECT_EQ(slot.date.day, 9);
    for (u32 i = 0; i < FlagStoreSize; ++i) {
        if (i == 100 || (i >= 1024 + 41 && i <= 1024 + 47)) continue; // the carry variables
        ASSERT_EQ(slot.store[i], i >= 1184 && i < 1200 ? 0xAB : g_gameFlagWork.flags[i]) << i;
    }
    const FlagStore copy = slot.store.View();
    EXPECT_EQ(GetVariable(copy, 2109), 1);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(GetVariable(copy, 2109 + i), carry[i]) << i;
}

TEST_F(GameFlagWorkTest, LoadingASlotRollsTheStoryAndTheArmyBack) {
    // Live store: characters 1, 2 and 3 in the army, 4 gone, 5 none.
    const int live[] = {0, 1, 1, 1, 2, 0, 2};
    const int slotStates[] = {0, 0, 0, 0, 1, 2, 0};
    for (int n = 1; n <= 6; ++n) {
        SetVariable(Live(), CharState + n, live[n]);
        SetVariable(SlotStore(2), CharState + n, slotStates[n]);
        SetVariable(SlotStore(2), CharJoin + n, 3);
    }
    AddRosterUnit(0, 10, 0);    // character 1: leaves
    AddRosterUnit(1, 11, 0x40); // character 2, kept: the slot has it gone
    AddRosterUnit(2, 3, 0);     // character 3 (unit 3): leaves with item 535
    ARMY_UNIT_SLOT& four = AddRosterUnit(3, 12, 0);
    four.param.templateMarker = 0;
    AddRosterUnit(5, 14, 0); // character 6: gone live, none in the slot
    g_army.stock.itemCount[535] = 4;
    AddOwnedId(ObtainedIdLists(), 535);
    g_gameProgress.dirty = 0;

    SetVariable(SlotStore(2), StoryByte, 44);
    SetVariable(Live(), StoryByte, 10);
    SetVariable(SlotStore(2), KeptByte, 55);
    SetVariable(Live(), KeptByte, 11);
    g_gameFlagWork.slots[2].store[1250] = 0x61; // short spaces come whole
    g_gameFlagWork.flags[1190] = 0x19;          // the presence field stays live
    g_gameFlagWork.slots[2].wordA = 0x2222;
    g_gameFlagWork.slots[2].byteB = 0x33;
    g_gameFlagWork.slots[2].date.dayCount = 77;
    SetVariable(SlotStore(2), 2109, 1);
    SetVariable(SlotStore(2), 2111, 0x9C);

    g_gameFlagWork.LoadSlot(g_gameFlagWork, 3);

    EXPECT_EQ(g_army.roster[0].inUse, 0);
    EXPECT_EQ(g_army.roster[2].inUse, 0);
    EXPECT_EQ(g_army.stock.itemCount[535], 0);
    EXPECT_EQ(ObtainedIdLists().list1[0], 0);
    EXPECT_EQ(g_gameProgress.dirty, 1);
    // Character 2 stays, its flags reset, and the rolled-back state has it gone.
    ASSERT_EQ(g_army.roster[1].inUse, 1);
    EXPECT_EQ(g_army.roster[1].param.variantFlags & 0x60, 0);
    EXPECT_EQ(g_army.roster[1].param.blockCHead, 0);
    EXPECT_EQ(g_army.roster[1].param.poolC, 0);
    EXPECT_EQ(g_army.roster[1].param.poolC2, 0);
    EXPECT_EQ(GetVariable(Live(), CharState + 2), 2);
    // Character 4, gone live and in the army in the slot: marked and refilled, join cleared.
    EXPECT_EQ(four.param.variantFlags & 0x60, 0x60);
    EXPECT_EQ(four.param.templateMarker, 1);
    EXPECT_EQ(four.param.pool0, 90);
    EXPECT_EQ(GetVariable(Live(), CharState + 4), 1);
    EXPECT_EQ(GetVariable(Live(), CharJoin + 4), 0);
    // Character 5, none live and gone in the slot: none.
    EXPECT_EQ(GetVariable(Live(), CharState + 5), 0);
    // Character 6, gone live, none in the slot: gone.
    EXPECT_EQ(GetVariable(Live(), CharState + 6), 2);
    EXPECT_EQ(g_army.roster[5].inUse, 1);
    EXPECT_EQ(GetVariable(Live(), CharState + 1), 0);
    EXPECT_EQ(GetVariable(Live(), CharJoin + 1), 3);

    EXPECT_EQ(GetVariable(Live(), StoryByte), 44);
    EXPECT_EQ(GetVariable(Live(), KeptByte), 11);
    EXPECT_EQ(g_gameFlagWork.flags[1250], 0x61);
    EXPECT_EQ(g_gameFlagWork.flags[1190], 0x19);
    EXPECT_EQ(g_gameFlagWork.slotWordA, 0x2222);
    EXPECT_EQ(g_gameFlagWork.slotByteB, 0x33);
    EXPECT_EQ(GetProgressRecord().valueA32, 77u);
    EXPECT_EQ(g_battleCarry[0], 1);
    EXPECT_EQ(g_battleCarry[2], 0x9C);
}

TEST_F(GameFlagWorkTest, CopyFromTakesWhatACopyCarriesOver) {
    auto source = std::make_unique<GAME_FLAG_WORK>();
    std::memset(static_cast<void*>(source.get()), 0, sizeof *source);
    SetVariable(source->flags.View(), StoryByte, 21);
    SetVariable(source->flags.View(), Bit30Byte, 22);
    SetVariable(source->flags.View(), KeptByte, 23); // bit 31 only: copied
    source->flags[1184] = 0x0F;
    source->flags[1263] = 0xF0;
    source->unitTriggerTable[5] = 0x5555;
    source->stateBytes1[0] = 1, source->stateBytes1[1] = 2, source->stateBytes1[2] = 3, source->stateBytes1[3] = 4;
    SetVariable(Live(), Bit30Byte, 9);

    g_gameFlagWork.CopyFrom(*source);
    EXPECT_EQ(GetVariable(Live(), StoryByte), 21);
    EXPECT_EQ(GetVariable(Live(), Bit30Byte), 9);
    EXPECT_EQ(GetVariable(Live(), KeptByte), 23);
    EXPECT_EQ(g_gameFlagWork.flags[1184], 0x0F);
    EXPECT_EQ(g_gameFlagWork.flags[1263], 0xF0);
    EXPECT_EQ(g_gameFlagWork.unitTriggerTable[5], 0x5555);
    EXPECT_EQ(g_gameFlagWork.stateBytes1[0], 1);
    EXPECT_EQ(g_gameFlagWork.stateBytes1[1], 2);
    EXPECT_EQ(g_gameFlagWork.stateBytes1[2], 0);
    EXPECT_EQ(g_gameFlagWork.stateBytes5[3], 3);
}

// The hooks the start-up installs carry the flag work through a whole game image.
TEST_F(GameFlagWorkTest, AGameImageBringsTheGameVariablesBack) {
    GameImageSerialisers hooks;
    InstallFlagWorkSerialisers(hooks);
    SetGameImageSerialisers(hooks);
    u8 mirror = 1;
    static u8* mirrorAt = nullptr;
    mirrorAt = &mirror;
    SetFlagWorkMirrorByteSource([] { return *mirrorAt; });
    SetVariable(Live(), StoryByte, 200);
    g_gameFlagWork.slots[31].date.dayCount = 1234;
    g_gameFlagWork.stateByte21 = 6;
    auto saved = std::make_unique<GAME_FLAG_WORK>(g_gameFlagWork);
    saved->stateByte19 = 1;

    Kivo::Framework::SaveDataBase image(Current);
    ASSERT_GT(WriteGameImage(image, GetGameImageState()), 0u);
    u32 length = 0;
    ASSERT_NE(image.FindChunk(1, &length, nullptr), nullptr);
    EXPECT_EQ(length, GAME_FLAG_WORK::StreamSize + 4);

    std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
    EXPECT_TRUE(ReadGameImage(image, GameImageMask::Flags, GetGameImageState()));
    EXPECT_EQ(GetVariable(Live(), StoryByte), 200);
    EXPECT_EQ(std::memcmp(&g_gameFlagWork, saved.get(), sizeof g_gameFlagWork), 0);

    SetFlagWorkMirrorByteSource(nullptr);
    SetGameImageSerialisers({});
}

// The world map's previous area marker (state byte 18) and the army's graphics variant are two
// bytes: a save and its load keep the marker and leave the units' variant to the variant byte,
// which the load's graphics refresh copies in (7 and 9 are unit 1's special graphics).
TEST_F(GameFlagWorkTest, AGameImageKeepsTheAreaMarkerApartFromTheUnitsGraphicsVariant) {
    GameImageSerialisers hooks;
    InstallFlagWorkSerialisers(hooks);
    SetGameImageSerialisers(hooks);
    const ArmyServices services = GetArmyServices();
    InstallArmyServices();
    const struct {
        u8 marker;
        u8 variant; // the live variant byte at the load
    } cases[] = {{7, 0}, {21, 0}, {0, 9}, {9, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "marker " << int(c.marker) << ", variant " << int(c.variant));
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        ARMY_UNIT_SLOT& hero = AddRosterUnit(0, 1, 0);
        hero.param.graphicsVariant = 0;
        StoryField::SetByte(StoryField::PreviousLocationNumber, c.marker);
        Kivo::Framework::SaveDataBase image(Current);
        ASSERT_GT(WriteGameImage(image, GetGameImageState()), 0u);
        EXPECT_EQ(hero.param.graphicsVariant, 0) << "the save changes no unit";

        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        g_gameFlagWork.graphicsVariant = c.variant;
        hero.param.graphicsVariant = 0x55;
        EXPECT_TRUE(ReadGameImage(image, GameImageMask::Army | GameImageMask::RefreshGraphics | GameImageMask::Flags,
                                  GetGameImageState()));
        EXPECT_EQ(StoryField::Byte(StoryField::PreviousLocationNumber), c.marker);
        EXPECT_EQ(g_army.roster[0].param.graphicsVariant, c.variant);
        EXPECT_EQ(g_gameFlagWork.graphicsVariant, c.variant) << "the stream does not carry it";
    }
    SetArmyServices(services);
    SetGameImageSerialisers({});
}

} // namespace
