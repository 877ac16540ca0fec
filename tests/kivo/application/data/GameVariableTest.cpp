#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/platform/GameFileRead.h"
#include "ks/util/LittleEndian.h"

using namespace Kivo::Application;
using kivo::tools::bitVariable;
using kivo::tools::byteVariable;
using kivo::tools::kClearMark;
using kivo::tools::nibbleVariable;
using kivo::tools::SystemDataWriter;
using kivo::tools::VariableTableWriter;
using kivo::tools::wordVariable;

namespace {

class GameVariableTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        std::memset(Work(), 0, GameFlagWorkStore().size);
    }
    static FlagStore Store() { return GameFlagWorkStore(); }
    static u8* Work() { return GameFlagWorkStore().bytes; }
};

TEST_F(GameVariableTest, DescriptorKindsAddressTheirRegions) {
    struct Case {
        u32 descriptor;
        int value;
        u32 byte;
        u8 expectLow;  // the byte after the write
        u8 expectHigh; // the following byte (16-bit values)
        int readBack;
    };
    const Case cases[] = {
        {bitVariable(3, 5), 7, 3, 0x20, 0, 1}, // any non-zero sets the bit
        {nibbleVariable(10, false), 0x1C, 522, 0x0C, 0, 0x0C},
        {nibbleVariable(10, true), 9, 522, 0x90, 0, 9},
        {byteVariable(100), 300, 1124, 44, 0, 44},
        {wordVariable(3), 0x1234, 1158, 0x34, 0x12, 0x1234},
    };
    VariableTableWriter vars;
    for (u32 i = 0; i < 5; ++i)
        vars.setVariable(10 + i, cases[i].descriptor);
    vars.setVariable(20, 0);        // kind 0
    vars.setVariable(21, 5 | 0x10); // kind 5
    LoadVariables(vars);
    for (u32 i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        std::memset(Work(), 0, GameFlagWorkStore().size);
        SetVariable(Store(), 10 + i, c.value);
        EXPECT_EQ(Work()[c.byte], c.expectLow);
        EXPECT_EQ(Work()[c.byte + 1], c.expectHigh);
        EXPECT_EQ(GetVariable(Store(), 10 + i), c.readBack);
    }
    // Writing one nibble keeps the other; clearing a bit keeps its neighbours.
    std::memset(Work(), 0xFF, GameFlagWorkStore().size);
    SetVariable(Store(), 11, 0);
    EXPECT_EQ(Work()[522], 0xF0);
    SetVariable(Store(), 10, 0);
    EXPECT_EQ(Work()[3], 0xDF);
    // Other kinds and rows outside the table read 0 and write nothing.
    for (int row : {20, 21, 22, -1, 100000}) {
        EXPECT_EQ(GetVariable(Store(), row), 0) << row;
        SetVariable(Store(), row, 1);
    }
    for (u32 i = 0; i < GameFlagWorkStore().size; ++i) {
        if (i != 522 && i != 3) {
            ASSERT_EQ(Work()[i], 0xFF) << i;
        }
    }
}

TEST_F(GameVariableTest, IndexesOutsideTheirAreaAreNoVariable) {
    VariableTableWriter vars;
    vars.setVariable(1, wordVariable(24));           // one past the 24 words
    vars.setVariable(2, byteVariable(128));          // one past the 128 bytes
    vars.setVariable(3, nibbleVariable(512, false)); // nibble 1,024
    vars.setVariable(4, wordVariable(23));           // the last word
    vars.setVariable(5, byteVariable(127));
    vars.setVariable(6, nibbleVariable(511, true));
    vars.setVariable(7, bitVariable(511, 7)); // the last bit
    LoadVariables(vars);
    std::vector<u8> work(FlagStoreSize + 16, 0xEE);
    const FlagStore store{work.data(), FlagStoreSize};
    const std::vector<u8> before = work;
    for (int row : {1, 2, 3}) {
        SetVariable(store, row, 0x1234);
        EXPECT_EQ(GetVariable(store, row), 0) << row;
    }
    EXPECT_EQ(work, before);
    SetVariable(store, 4, 70000); // the low 16 bits
    EXPECT_EQ(GetVariable(store, 4), 4464);
    EXPECT_EQ(work[1198], 0x70);
    EXPECT_EQ(work[1199], 0x11);
    SetVariable(store, 5, 9);
    EXPECT_EQ(work[1151], 9);
    SetVariable(store, 6, 0x1F); // high half takes 0xF, low half kept
    EXPECT_EQ(work[1023], 0xFE);
    EXPECT_EQ(GetVariable(store, 6), 15);
    SetVariable(store, 7, 0);
    EXPECT_EQ(work[511], 0x6E);
    // Nothing past the store is ever touched, and a smaller store bounds every access.
    for (u32 i = FlagStoreSize; i < work.size(); ++i)
        EXPECT_EQ(work[i], 0xEE) << i;
    const FlagStore small{work.data(), 1150};
    EXPECT_EQ(GetVariable(small, 5), 0);
    SetVariable(small, 5, 1);
    EXPECT_EQ(work[1151], 9);
    EXPECT_EQ(GetVariable(FlagStore{}, 5), 0);
}

TEST_F(GameVariableTest, ShortSpaceHasItsOwnAreas) {
    std::vector<u8> work(FlagStoreSize, 0);
    const FlagStore store{work.data(), FlagStoreSize};
    struct Case {
        u32 descriptor;
        int value;
        u32 byte;
        u8 expect;
        int readBack;
    };
    const Case cases[] = {
        {bitVariable(0, 3), 1, 1200, 0x08, 1},           {bitVariable(15, 7), 5, 1215, 0x80, 1},
        {nibbleVariable(0, true), 0x1A, 1216, 0xA0, 10}, {nibbleVariable(31, false), 7, 1247, 0x07, 7},
        {byteVariable(15), 300, 1263, 44, 44},
    };
    for (const Case& c : cases) {
        std::fill(work.begin(), work.end(), 0);
        WriteShortVariableAt(store, c.descriptor, c.value);
        EXPECT_EQ(work[c.byte], c.expect) << c.byte;
        EXPECT_EQ(ReadShortVariableAt(store, c.descriptor), c.readBack) << c.byte;
    }
    // No word kind, and indexes past the short areas are no variable.
    std::fill(work.begin(), work.end(), 0);
    for (u32 d : {wordVariable(0), bitVariable(16, 0), nibbleVariable(32, false), byteVariable(16)}) {
        WriteShortVariableAt(store, d, 0xFF);
        EXPECT_EQ(ReadShortVariableAt(store, d), 0);
    }
    EXPECT_EQ(std::count(work.begin(), work.end(), 0), static_cast<long>(work.size()));
}

TEST_F(GameVariableTest, FixedNumberReadersAreTruthValues) {
    VariableTableWriter vars;
    vars.setVariable(1171, byteVariable(5));
    vars.setVariable(1972, bitVariable(10, 2));
    LoadVariables(vars);
    Work()[1024 + 5] = 9;
    EXPECT_EQ(ReadGameFlag1171(Store()), 1);
    EXPECT_EQ(ReadGameFlag1972(Store()), 0);
    Work()[10] = 0x04;
    EXPECT_EQ(ReadGameFlag1972(Store()), 1);
}

TEST(FlagBitTest, WritesOnlyAChangedBitBelow128) {
    u8 bits[FlagBitArrayBytes] = {};
    SetFlagBit(bits, 101, 3); // the lowest bit of the value counts
    EXPECT_EQ(bits[12], 0x20);
    SetFlagBit(bits, 101, 2);
    EXPECT_EQ(bits[12], 0x00);
    SetFlagBit(bits, 127, 1);
    EXPECT_EQ(bits[15], 0x80);
    u8 copy[FlagBitArrayBytes];
    std::memcpy(copy, bits, sizeof(bits));
    SetFlagBit(bits, 128, 1);
    SetFlagBit(bits, 0xFFFFFFFFu, 1);
    EXPECT_EQ(std::memcmp(copy, bits, sizeof(bits)), 0);
    EXPECT_EQ(GetProgressData(), &g_gameProgress);
}

TEST_F(GameVariableTest, ClearMarkedVariablesSkipsRowZero) {
    VariableTableWriter vars;
    vars.setVariable(0, byteVariable(0) | kClearMark);
    vars.setVariable(1, byteVariable(1) | kClearMark);
    vars.setVariable(2, byteVariable(2));
    vars.setVariable(3, bitVariable(0, 1) | kClearMark);
    vars.setVariable(4, nibbleVariable(0, true) | kClearMark);
    vars.setVariable(5, wordVariable(0) | kClearMark);
    vars.setVariable(6, 0 | kClearMark); // kind 0 is never cleared
    LoadVariables(vars);
    std::memset(Work(), 0xFF, GameFlagWorkStore().size);
    ClearMarkedVariables(Store());
    EXPECT_EQ(Work()[1024], 0xFF); // row 0
    EXPECT_EQ(Work()[1025], 0x00);
    EXPECT_EQ(Work()[1026], 0xFF);
    EXPECT_EQ(Work()[0], 0xFD);
    EXPECT_EQ(Work()[512], 0x0F);
    EXPECT_EQ(Work()[1152], 0x00);
    EXPECT_EQ(Work()[1153], 0x00);
}

TEST_F(GameVariableTest, UnitOrVariableLooksAtTheRosterFirst) {
    VariableTableWriter vars;
    vars.setVariable(480, byteVariable(7));
    vars.setVariable(471, byteVariable(8));
    LoadVariables(vars);
    Work()[1024 + 7] = 5;
    Work()[1024 + 8] = 6;
    EXPECT_EQ(ReadUnitOrVariable(Store(), 470), 0);
    EXPECT_EQ(ReadUnitOrVariable(Store(), 471), 6);
    g_army.roster[4].inUse = 1;
    g_army.roster[4].param.unitId = 1;
    EXPECT_EQ(ReadUnitOrVariable(Store(), 471), 2);
    g_army.roster[4].param.flags = 0x20;
    EXPECT_EQ(ReadUnitOrVariable(Store(), 471), 1);
    g_army.roster[4].inUse = 0;
    EXPECT_EQ(ReadUnitOrVariable(Store(), 471), 6);
    EXPECT_EQ(ReadUnitOrVariable(Store(), 480), 5);
}

TEST_F(GameVariableTest, ChartVariablesByRange) {
    VariableTableWriter vars;
    vars.setVariable(1702 + 5, byteVariable(1));
    vars.setVariable(1916 + 120, byteVariable(2));
    vars.setVariable(3526 + 200, byteVariable(3));
    LoadVariables(vars);
    Work()[1025] = 9;
    Work()[1026] = 4;
    Work()[1027] = 1;
    struct Case {
        int index;
        int value;
    };
    for (const Case c : {Case{5, 9}, Case{6, 0}, Case{120, 2}, Case{121, 0}, Case{200, 2}, Case{-1, 0}})
        EXPECT_EQ(ReadChartVariable(Store(), c.index), c.value) << c.index;
}

TEST_F(GameVariableTest, ConditionalValues) {
    SystemDataWriter sys;
    VariableTableWriter vars;
    vars.setVariable(1, byteVariable(1)); // variable A
    vars.setVariable(2, byteVariable(2)); // variable B
    vars.setVariable(3, byteVariable(3));
    sys.setConditionalCode(1, 5);
    sys.setConditionalCode(2, -1);
    sys.setConditionalCode(3, 0);
    sys.setConditionalCode(4, -1); // no conditions
    sys.setConditionalCode(6, -3);
    sys.addCondition(6, 3, 1, 40);
    sys.addCondition(2, 1, 3, 2);
    sys.addCondition(2, 2, 0, 7);
    sys.addCondition(0, 3, 5, -9); // id 0 rows carry on the run of id 2
    sys.addCondition(6, 3, 0, 41); // another id ends it
    sys.addCondition(2, 3, 0, 99); // a second run of id 2 is never reached
    LoadSystemData(sys);
    LoadVariables(vars);

    EXPECT_EQ(GetConditionalValue(1), 5);
    EXPECT_EQ(GetConditionalValue(3), -1);
    EXPECT_EQ(GetConditionalValue(4), -1);
    EXPECT_EQ(GetConditionalValue(99), -1);
    Work()[1025] = 3; // A >= 3
    EXPECT_EQ(GetConditionalValue(2), 2);
    Work()[1025] = 2;
    EXPECT_EQ(GetConditionalValue(2), 7); // B >= 0 always holds
    // Thresholds compare as signed values: a negative threshold is met by 0.
    SystemDataWriter signedSys;
    VariableTableWriter signedSysVars;
    signedSysVars.setVariable(1, byteVariable(1));
    signedSys.setConditionalCode(1, -1);
    signedSys.addCondition(1, 1, 200, 1);
    signedSys.addCondition(0, 1, -2, -4);
    LoadSystemData(signedSys);
    LoadVariables(signedSysVars);
    Work()[1025] = 0;
    EXPECT_EQ(GetConditionalValue(1), -4);
}

TEST_F(GameVariableTest, ConditionRunWithIdZeroRowsBetweenItsOwn) {
    SystemDataWriter sys;
    VariableTableWriter vars;
    vars.setVariable(1, byteVariable(1));
    sys.setConditionalCode(8, -1);
    sys.addCondition(8, 1, 10, 1);
    sys.addCondition(0, 1, 8, 2);
    sys.addCondition(8, 1, 6, 3);
    sys.addCondition(0, 1, 4, 4);
    sys.addCondition(9, 1, 0, 5);
    LoadSystemData(sys);
    LoadVariables(vars);
    struct Case {
        u8 value;
        int result;
    };
    for (const Case c : {Case{10, 1}, Case{8, 2}, Case{6, 3}, Case{4, 4}, Case{3, -1}}) {
        Work()[1025] = c.value;
        EXPECT_EQ(GetConditionalValue(8), c.result) << int(c.value);
    }
}

TEST_F(GameVariableTest, TriggerReadiness) {
    VariableTableWriter vars;
    vars.setVariable(30, bitVariable(1, 0));
    vars.setVariable(31, byteVariable(5));
    vars.setVariable(32, 0);
    LoadVariables(vars);
    Work()[1] = 1;
    Work()[1029] = 2;
    const TriggerRecord ready{30, 44, 9};
    EXPECT_EQ(IsTriggerReady(ready, 7, 44), 1);
    EXPECT_EQ(IsTriggerReady(ready, 9, 44), 1);
    EXPECT_EQ(IsTriggerReady(ready, 8, 44), 0);
    EXPECT_EQ(IsTriggerReady(ready, 7, 45), 0);
    EXPECT_EQ(IsTriggerReady({31, 44, 9}, 7, 44), 0); // reads 2, not 1
    EXPECT_EQ(IsTriggerReady({32, 44, 9}, 7, 44), 0); // kind 0
    Work()[TriggerBitsAt + 1] = 0x02;                 // one-shot bit 9 spent
    EXPECT_EQ(IsTriggerReady(ready, 7, 44), 0);
    EXPECT_EQ(IsTriggerReady({30, 44, 0xFFFF}, 7, 44), 0); // bit outside the store
}

TEST_F(GameVariableTest, Variable2178IsClampedAndOnlyRaised) {
    VariableTableWriter vars;
    vars.setVariable(2178, byteVariable(10));
    vars.setVariable(2198, bitVariable(2, 3));
    LoadVariables(vars);
    kivo::tools::GameDataWriter data;
    data.table(54, 4).setI32(259, 0, 60);
    data.table(54, 4).setI32(265, 0, 45);
    LoadGameData(data);
    u8& v = Work()[1034];
    struct Case {
        u8 stored;
        int clamped;
    };
    for (const Case c : {Case{0, 1}, Case{30, 30}, Case{99, 60}}) {
        v = c.stored;
        EXPECT_EQ(GetClampedVariable2178(Store()), c.clamped);
    }
    LevelCaps.first = -4; // a cap below 1 still gives 1
    EXPECT_EQ(GetClampedVariable2178(Store()), 1);
    LevelCaps.first = 60;
    v = 50;
    RaiseVariable2178(Store(), 40);
    EXPECT_EQ(v, 50);
    RaiseVariable2178(Store(), 55);
    EXPECT_EQ(v, 55);
    v = 10;
    RaiseVariable2178FromData(Store());
    EXPECT_EQ(v, 45);
    EXPECT_EQ(GetVariable(Store(), 2198), 1);
    SetVariable2198Inverted(Store(), 3);
    EXPECT_EQ(GetVariable(Store(), 2198), 0);
    SetVariable2198Inverted(Store(), 2);
    EXPECT_EQ(GetVariable(Store(), 2198), 1);
}

TEST_F(GameVariableTest, FixedRowReaders) {
    VariableTableWriter vars;
    const int rows[] = {1175, 1176, 1177, 2086, 2182, 1092};
    for (u32 i = 0; i < 6; ++i)
        vars.setVariable(rows[i], bitVariable(100, i));
    LoadVariables(vars);
    bool (*const readers[])(const FlagStore&) = {IsVariable1175Set, IsVariable1176Set, IsVariable1177Set,
                                                 IsVariable2086Set, IsVariable2182Set, IsVariable1092Set};
    for (u32 i = 0; i < 6; ++i) {
        Work()[100] = static_cast<u8>(1u << i);
        for (u32 j = 0; j < 6; ++j)
            EXPECT_EQ(readers[j](Store()), i == j) << i << " " << j;
    }
}

// Both descriptor tables come with the common event data: the main one in block 3, the short
// space's in block 4. Before they are loaded, and after their release, every variable reads 0.
TEST_F(GameVariableTest, DescriptorTablesAreTheCommonEventDatasBlocksThreeAndFour) {
    VariableTableWriter vars;
    vars.setVariable(5, byteVariable(9));
    vars.setShortVariable(5, nibbleVariable(3, true));
    Store().bytes[MainBytesAt + 9] = 42;
    Store().bytes[ShortNibblesAt + 3] = 0x70;
    EXPECT_EQ(GetVariable(Store(), 5), 0);
    EXPECT_EQ(GetShortVariableDescriptor(5), 0u);
    LoadVariables(vars);
    EXPECT_EQ(GetVariable(Store(), 5), 42);
    EXPECT_EQ(GetVariableDescriptor(5), byteVariable(9));
    EXPECT_EQ(ReadShortVariableAt(Store(), GetShortVariableDescriptor(5)), 7);
    EXPECT_EQ(GetShortVariableDescriptor(6), 0u);
    // The system data has no variables of its own to offer.
    SystemDataWriter sys;
    LoadSystemData(sys);
    EXPECT_EQ(g_systemData.Section(4).Count(), 0);
    kivo_test::ReleaseVariableTables();
    EXPECT_EQ(GetVariable(Store(), 5), 0);
}

TEST_F(GameVariableTest, SystemDataRejectsShortBytesAndReleases) {
    const kivo::tools::Bytes bytes = SystemDataWriter().build();
    EXPECT_FALSE(g_systemData.Load(bytes.data(), SystemDataManager::HeaderSize - 1));
    EXPECT_FALSE(g_systemData.IsLoaded());
    kivo::tools::Bytes damaged = bytes;
    kivo::tools::putU32(damaged, SystemDataManager::ConditionTableAt, 0xFFFFFF00);
    ASSERT_TRUE(g_systemData.Load(damaged.data(), damaged.size()));
    EXPECT_FALSE(g_systemData.ConditionTable().present());
    ReleaseSystemData();
    EXPECT_FALSE(g_systemData.IsLoaded());
}

// The bytes the served file 300/0 holds in the read test; other files are not there.
kivo::tools::Bytes g_servedSystemData;

bool ServeSystemData(const Kivo::Platform::GameFileRequest& request, Kivo::Platform::GameFileAllocate allocate,
                     Kivo::Platform::GameFileReceive receive, void* user) {
    if (request.fileId != SystemDataManager::FileId || request.index != SystemDataManager::FileIndex) return false;
    void* destination = allocate(g_servedSystemData.size(), user);
    if (destination == nullptr) return false;
    std::memcpy(destination, g_servedSystemData.data(), g_servedSystemData.size());
    receive(destination, g_servedSystemData.size(), user);
    return true;
}

TEST_F(GameVariableTest, TheSystemDataPackIsReadThroughTheFileLayerAndAShortOneIsRefused) {
    const Kivo::Platform::GameFileReader saved = Kivo::Platform::g_gameFileReader;
    ReleaseSystemData();
    std::string error;
    Kivo::Platform::SetGameFileReader(nullptr);
    EXPECT_FALSE(g_systemData.Read(&error));
    EXPECT_EQ(error, "could not be read");

    Kivo::Platform::SetGameFileReader(ServeSystemData);
    g_servedSystemData = SystemDataWriter().build();
    g_servedSystemData.resize(SystemDataManager::HeaderSize - 4);
    EXPECT_FALSE(g_systemData.Read(&error));
    EXPECT_EQ(error, "shorter than its header");
    EXPECT_FALSE(g_systemData.IsLoaded());

    g_servedSystemData = SystemDataWriter().build();
    ASSERT_TRUE(g_systemData.Read(&error));
    EXPECT_TRUE(g_systemData.ConditionTable().present());
    EXPECT_EQ(0, std::memcmp(g_systemData.Data(), g_servedSystemData.data(), g_servedSystemData.size()));
    Kivo::Platform::SetGameFileReader(saved);
    g_servedSystemData.clear();
}

} // namespace

namespace {

// The characters' join states: byte variables 521-570 (a bit and a nibble among them) start at
// 4, except variable 521, which goes back to 0.
TEST_F(GameVariableTest, InitialVariablesPutEveryJoinStateAtFour) {
    VariableTableWriter vars;
    for (u32 row = 521; row <= 570; ++row)
        vars.setVariable(row, byteVariable(row - 500));
    vars.setVariable(530, bitVariable(3, 2));
    vars.setVariable(531, nibbleVariable(5, true));
    vars.setVariable(571, byteVariable(100));
    LoadVariables(vars);
    SetInitialVariables(Store());
    EXPECT_EQ(GetVariable(Store(), 521), 0);
    for (int row = 522; row <= 570; ++row) {
        const int expected = row == 530 ? 1 : 4; // a bit holds any non-zero value as 1
        EXPECT_EQ(GetVariable(Store(), row), expected) << row;
    }
    EXPECT_EQ(GetVariable(Store(), 571), 0);
    EXPECT_EQ(Work()[512 + 5], 0x40) << "the nibble's other half is kept";
}

} // namespace
