#pragma once
// The records the battle command menus share: the request the battle flow submits, the command
// reference they report, the pointed-command preview, the callback mixin, and the hooks through
// which the menus ask the battle flow about the battle.
#include <functional>

#include "common/Types.h"

namespace Kivo::Application {

class UNIT;

// What the battle flow asks a menu to show. Always copied whole.
struct BattleCommandRequest {
    // Kinds: 0 full set, 1 and 2 reduced sets, 4 one entry (main panel); 3 and 5 the action
    // menu; 6 none.
    static constexpr u8 KindNone = 6;

    UNIT* unit = nullptr;
    u8 kind = KindNone;
    u8 withLastEntry = 0;
    u8 blocked = 0;
    u8 swapFirstCommand = 0;
    u8 lockCommand23 = 0;
    u8 lockCommand5 = 0;
    u8 resumeCursor = 0;
    u8 lockCommand3 = 0;
    u8 cursorOnCommand2 = 0;
    f32 positionX = 0, positionY = 0; // 1920 by 1080
    u8 unitIsCurrent = 0;

    // The byte flags from the requester's 16-bit flag word.
    static BattleCommandRequest FromFlags(UNIT* unit, u8 kind, u16 flags, bool blocked);
    bool AnyLock() const { return swapFirstCommand != 0 || lockCommand5 != 0 || lockCommand23 != 0; }
};

// A command reference: command 0 none, 1 cancelled.
struct CommandRef {
    i16 command = 0;
    i16 value = -1;
    i32 param = -1;
    void Reset() { *this = CommandRef{}; }
    bool operator==(const CommandRef&) const = default;
};

// Battle command ids the menus act on.
namespace BattleCommand {
enum : i16 {
    Cancelled = 1,
    Move = 2,
    Return = 3,
    Wait = 4,
    Skills = 5, // the unit's skills
    Mode = 14,
    Attack = 15,
    End = 16,
    UnitSwitch = 17,
    CycleSetting = 18,
    ActionCategories = 23, // the action categories, each a sub panel of its actions
    Confirm37 = 37,
    Confirm38 = 38,
    Objective = 39,
    FortuneRing = 42,
    Camera = 45,
    SpeedUp = 46,
    Other = 48,
    RewindShortcut = 49,
    HelpShortcut = 50,
};
}

namespace BattleMenu {

struct CommandPreviewInfo {
    CommandRef ref;
    u8 flag = 1;
    void Reset() { *this = CommandPreviewInfo{}; }
};

// Second base of the battle command menus.
class BattleContextMenuSuper {
public:
    // Counts how often the pointed entry matched the list cursor, so a preview is withdrawn
    // only after it was established twice.
    void NotifyCursor(int pointedIndex, int cursorIndex, CommandPreviewInfo& preview);
    void CallPreview(CommandPreviewInfo& preview) {
        if (onPreview) onPreview(preview);
    }
    void CallDecided() {
        if (onDecided) onDecided();
    }

    u8 settleCount = 0;
    std::function<void(CommandPreviewInfo&)> onPreview;
    std::function<void()> onPreviewClear;
    std::function<void()> onDecided;
};

} // namespace BattleMenu

// The menus' questions to the battle and the game state, answered by the battle flow. Each
// empty hook answers as a battle without that state would (flags clear, nothing pending).
struct BattleMenuHooks {
    std::function<int(const UNIT*)> unitMode;                  // the AI mode value of the unit
    std::function<UNIT*(const UNIT*)> switchUnit;              // the unit-switch shortcut
    std::function<int(const UNIT*)> unitSlot;                  // a unit's slot number
    std::function<bool(int)> inputLock;                        // battle input-lock flags 0, 1, 2
    std::function<int()> pendingRequest;                       // 0 none, 1 holds an entry, 2 empty with inner flag
    std::function<void()> startSystemConfirm;                  // the battle system confirmation
    std::function<int()> systemConfirmResult;                  // its result word
    std::function<bool()> canRewind;                           // the fortune ring has a node to return to
    std::function<void()> startFortuneRing;                    // opens the fortune-ring tree
    std::function<int()> fortuneRingResult;                    // its result word
    std::function<bool()> speedFlag;                           // the speed-up toggle (empty: the battle manager's)
    std::function<bool()> toggleSpeed;                         // flips it, false when refused (empty: as above)
    std::function<bool()> objectiveClosed;                     // the objective card is closed
    std::function<void(const UNIT*, int, f32[2])> projectUnit; // render position kind 1/4 on the HUD
    std::function<int(int)> confirmResult;                     // confirm of a message: 0 yes, 1 no, 3 waiting
    std::function<bool()> command38Allowed;                    // byte 34 of the row game variable 100 selects
};
inline BattleMenuHooks g_battleMenuHooks;

// The hooks' answers (empty hooks as above).
int BattleMenuUnitMode(const UNIT* unit);
bool BattleMenuInputLock(int which);
int BattleMenuPendingRequest();
// The confirm dialog of `message`: 0 yes, 1 no, 3 while it runs or when there is none.
int BattleMenuConfirmResult(int message);
// The action header shows a decided action: its name and icon, the item icon (0xFFFF none)
// when the layout resources know no texture of the icon's name. Logged.
void ShowMenuActionHeader(const char* name, const char* icon, u16 itemIcon);
bool BattleMenuSpeedFlag();
// Flips the battle's speed-up request; with the indicator (the action menu's form) it is
// refused while the system buttons forbid it and the "speed_on" indicator follows. False when
// refused.
bool ToggleBattleMenuSpeed(bool withIndicator);

// Game flags the menus read (the game flag store).
bool BattleMenuFlag1171();
bool BattleMenuFlag1172();
bool BattleMenuFlag1972();

// The three-state cycle setting of command 18, kept in bits 5-6 of the menu-settings byte.
extern u8 g_battleMenuSettingsByte;
u8 GetCycleSetting();
void SetCycleSetting(u8 value);

// Shortcut bits of the trigger byte the battle menus read (the byte above the direction and
// face buttons of the menu input's trigger word).
namespace BattleMenuTrigger {
inline constexpr u8 FortuneRing = 0x10;
inline constexpr u8 SelectHelp = 0x20;
inline constexpr u8 Refresh = 0x40;
} // namespace BattleMenuTrigger
u8 BattleMenuTriggerByte();
bool BattleMenuPointerMode();
// The select-help window's enabled byte (true while the help window exists).
bool IsSelectHelpEnabled();
// Whether the second text of a menu text entry resolves to a text.
bool MenuTextExists(i32 id);
// A row of the game-data text-label table; "" without it.
const char* GetBattleTextByIndex(i32 row);
// Help line `line` of the owner: the second text of menu text `id`, or battle text row `id`
// when that menu text does not exist.
void ShowBattleMenuHelp(void* owner, u32 line, i32 id);

} // namespace Kivo::Application
