#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/core/GameMain.h"
#include "kivo/application/core/GameStartup.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SaveLoadManager.h"
#include "writers/GameDataWriter.h"

namespace {

using namespace Kivo::Application;

TEST(GameStartupTest, TheFirstInputDeviceFollowsTheKeyboardAndPadZero) {
    struct Case {
        bool keyboard;
        bool pad;
        u32 padMode;
        u8 mode;
        u16 source;
    };
    const Case cases[] = {
        {false, false, 0, 2, 1},                        // no pad 0: the second device
        {true, false, 3, 2, 1},  {true, true, 3, 2, 1}, // a pad with its mode word set, and a keyboard
        {false, true, 3, 1, 0},                         // a pad with its mode word set, no keyboard: the pad
        {false, true, 0, 2, 1},                         // a pad whose mode word is 0
        {true, true, 0, 2, 1},
    };
    for (const Case& c : cases) {
        const StartupInputDevice d = ChooseStartupInputDevice(c.keyboard, c.pad, c.padMode);
        EXPECT_EQ(d.mode, c.mode) << c.keyboard << c.pad << c.padMode;
        EXPECT_EQ(d.source, c.source) << c.keyboard << c.pad << c.padMode;
        // The pair is what the menus and the next frame's input state start from.
        Kivo::Framework::g_menuSystem.inputMode = Kivo::Framework::g_menuSystem.glyphMode = 3;
        Kivo::Framework::g_inputDevices.source = Kivo::Framework::g_menuInputState.source = 2;
        StoreStartupInputDevice(d);
        EXPECT_EQ(Kivo::Framework::g_menuSystem.inputMode, c.mode);
        EXPECT_EQ(Kivo::Framework::g_menuSystem.glyphMode, c.mode);
        EXPECT_EQ(Kivo::Framework::g_inputDevices.source, c.source);
        EXPECT_EQ(Kivo::Framework::g_menuInputState.source, c.source);
    }
    Kivo::Framework::g_menuSystem.inputMode = Kivo::Framework::g_menuSystem.glyphMode = 0;
    Kivo::Framework::g_inputDevices.source = Kivo::Framework::g_menuInputState.source = 0;
}

std::vector<int> g_calls;

void Record(void* arguments) {
    g_calls.push_back(static_cast<u8*>(arguments)[0]);
}

TEST(GameStartupTest, TheTransitionStackStartsEmptyAndTheTeardownRunsItsLiveEntriesFromTheTop) {
    g_calls.clear();
    TransitionStack* stack = CreateTransitionStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(g_transitionStack, stack);
    EXPECT_EQ(stack->top, 8u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 16, 0u);
    // Entries 5-7 are live; 4 lies below the top and is not run, 6 has no callback.
    stack->top = 5;
    for (u32 i = 4; i < TransitionStack::Size; ++i) {
        stack->entries[i].arguments[0] = static_cast<u8>(10 + i);
        stack->entries[i].callback = i == 6 ? nullptr : Record;
    }
    UnwindTransitionStack();
    EXPECT_EQ(g_calls, (std::vector<int>{15, 17}));
    EXPECT_EQ(g_transitionStack, nullptr);
    UnwindTransitionStack(); // nothing left: nothing runs
    EXPECT_EQ(g_calls.size(), 2u);
}

class NeverStarts : public Kivo::Framework::SaveLoadManager::Operation {
public:
    bool Start(Ov::IO::SaveIoManager&) override { return true; }
};

TEST(GameStartupTest, APendingSaveLoadIsDrivenUntilItStopsAndTheStartUpGoesOn) {
    EXPECT_EQ(DrivePendingSaveLoad(), 0); // no manager

    Kivo::Framework::SaveLoadManager manager;
    Kivo::Framework::SaveLoadManager* saved = Kivo::Framework::g_saveLoadManager;
    Kivo::Framework::g_saveLoadManager = &manager;
    EXPECT_EQ(DrivePendingSaveLoad(), 0); // no operation

    // An operation not yet started (state 0) without a save IO: one poll, and it stops in the
    // error state with the start's result words.
    manager.Install(new NeverStarts);
    manager.state = Kivo::Framework::SaveLoadManager::StateIdle;
    manager.resultKind = 0;
    EXPECT_EQ(DrivePendingSaveLoad(), 1);
    EXPECT_EQ(manager.state, Kivo::Framework::SaveLoadManager::StateError);
    EXPECT_EQ(manager.resultKind, 2u);
    EXPECT_EQ(DrivePendingSaveLoad(), 0);
    manager.ClearOperation();
    Kivo::Framework::g_saveLoadManager = saved;
}

} // namespace

namespace {

// Rows 610 to 625 of a table that stops before row 626: the last slots' base row is missing.
TEST(GameStartupTest, CustomItemRecordsStartAsTheirBaseItemsWithNoSlotInUse) {
    kivo::tools::SubTableWriter items(Kivo::Application::ItemRecordSize);
    for (u32 row = 610; row <= 625; ++row)
        items.setU16(row, 0, static_cast<u16>(row));
    const kivo::tools::Bytes bytes = items.build();
    auto records = std::make_unique<ItemRecords>();
    std::memset(static_cast<void*>(records.get()), 0x5A, sizeof(ItemRecords));

    EXPECT_EQ(SetUpItemRecords(*records, DataTable::At(bytes.data(), bytes.size(), 0)), 80u);
    const struct {
        u32 slot;
        u16 baseRow;
    } cases[] = {{0, 610}, {4, 610}, {5, 611}, {42, 618}, {79, 625}, {80, 0}, {84, 0}};
    for (const auto& c : cases) {
        u16 first = 0;
        std::memcpy(&first, records->customRecords[c.slot].bytes, sizeof first);
        EXPECT_EQ(first, c.baseRow) << "slot " << c.slot;
    }
    for (const CUSTOM_ITEM_SLOT& slot : records->customSlots)
        ASSERT_EQ(slot.inUse, 0);
    EXPECT_EQ(records->individualRecords[999].bytes[151], 0);
    EXPECT_EQ(records->reserved[0], 0x5A); // the bytes between the slots and the second block stay
}

} // namespace
