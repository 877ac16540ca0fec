#pragma once
// The notice window: short notices (an item obtained, something new available, a warning) that
// slide in at the screen edge, stay a while and slide out, up to four at once. Game code queues
// them in the progress record; the window takes them when nothing else is going on. Made once at
// start-up under menu layer 3; it lives for the whole run.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/data/ProgressNotices.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

struct GAME_PROGRESS_RECORD;

// The menu data's notice table: one 20-byte row per notice kind.
inline constexpr u32 MenuNoticeTableWord = 84;
// A world-map notice: shown only while the world map is up and ready.
inline constexpr u8 NoticeConditionWorldMap = 2;

struct NoticeTableRow {
    i32 displayFrames = 0;
    u8 condition = 0;
    i32 iconNumber = 0;
    i32 textId = 0;
    i32 textId2 = 0;
};

// The row of a notice kind; a kind the table lacks reads as the zero row.
NoticeTableRow ReadNoticeRow(const DataTable& table, u32 kind);
NoticeTableRow GetNoticeRow(u32 kind);

// What the window asks of the rest of the game before it takes queued notices.
struct NoticeGate {
    bool screenClear = true;    // no fade running and the screen not covered
    bool saveLoadUp = false;    // a save/load window is open
    bool eventRunning = false;  // an event script runs
    bool worldMapScene = false; // the scene is the world map
    bool worldMapReady = false; // the world map exists and its map is shown
    bool battleAllows = true;   // no battle record, or one that lets notices through
};
// The gate as the game stands now.
NoticeGate CurrentNoticeGate();

class MenuNoticeWindow : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_notice";
    static constexpr int SlotCount = 4;
    static constexpr u32 TouchAreaPane = 0x6ABF4A82;
    // Per slot: root, icon, main text, text A, text B.
    static constexpr u32 SlotPanes[SlotCount][5] = {
        {0xC9AED814, 0x57CA4DB7, 0x27A0B938, 0x0AB6007B, 0x94D295D8},
        {0xC86CB223, 0x56082780, 0x2662D30F, 0xB20A671E, 0x2C6EF2BD},
        {0x512F1066, 0xCF4B85C5, 0xBF21714A, 0xB42591A3, 0x2A410400},
        {0x50ED7A51, 0xCE89EFF2, 0xBEE31B7D, 0x0C99F6C6, 0x92FD6365},
    };
    enum : u8 { SlotFree = 0, SlotSlidingIn = 1, SlotShown = 2, SlotSlidingOut = 3, SlotReserved = 4 };
    static constexpr i32 SeNotice = 62, SeWarning = 63;
    static constexpr u32 WarningKind = 3;

    struct Slot {
        u32 rootHash = 0;
        f32 timer = 0.0f;
        u8 state = SlotFree;
    };

    // Made, opened and put under menu layer 3's root; null when the window cannot be made.
    static MenuNoticeWindow* Create();
    static MenuNoticeWindow* Current();
    // The game's teardown: the window destroyed, the pointer cleared.
    static void DestroyResident();

    MenuNoticeWindow();
    ~MenuNoticeWindow() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // The slide steps of the four slots (one update).
    void AnimateSlots();
    // Takes what the gate lets through from the queue and shows it; the number taken.
    int TakeNotices(GAME_PROGRESS_RECORD& record, const NoticeGate& gate);
    int AllocSlot();
    void ShowNotice(int slot, const NoticeEntry& entry, int extraFrames);
    void ResetSlots();
    void OnTouch(f32 x, f32 y);

    u8 isOpen = 0;
    Slot slots[SlotCount];
    u8 nextSlot = 0;
    u8 touched = 0;

private:
    Framework::MenuDrawObject* Pane(int slot, int which) const;
    void OnCreate();
};

} // namespace Kivo::Application
