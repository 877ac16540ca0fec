#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/battle/BattleInputLocks.h"

#include "kivo/application/battlemenu/BattleActionHeader.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/framework/MenuResourceManager.h"
#include "ks/lyt/ResourceManager.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/fortunering/BattleLog.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuSelectHelp.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuInputState.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

BattleCommandRequest BattleCommandRequest::FromFlags(UNIT* unit, u8 kind, u16 flags, bool blocked) {
    BattleCommandRequest r;
    r.unit = unit;
    r.kind = kind;
    r.blocked = blocked ? 1 : 0;
    auto bit = [flags](int n) -> u8 { return static_cast<u8>((flags >> n) & 1); };
    r.withLastEntry = bit(7);
    r.swapFirstCommand = bit(0);
    r.lockCommand23 = bit(1);
    r.lockCommand5 = bit(2);
    r.resumeCursor = bit(8);
    r.lockCommand3 = bit(10);
    r.cursorOnCommand2 = bit(14);
    return r;
}

namespace BattleMenu {

void BattleContextMenuSuper::NotifyCursor(int pointedIndex, int cursorIndex, CommandPreviewInfo& preview) {
    if (pointedIndex >= 0) {
        if (pointedIndex == cursorIndex && settleCount < 2) ++settleCount;
        CallPreview(preview);
    } else if (settleCount >= 2 && onPreviewClear) {
        onPreviewClear();
    }
}

} // namespace BattleMenu

int BattleMenuUnitMode(const UNIT* unit) {
    return g_battleMenuHooks.unitMode ? g_battleMenuHooks.unitMode(unit) : 0;
}

bool BattleMenuInputLock(int which) {
    return g_battleMenuHooks.inputLock ? g_battleMenuHooks.inputLock(which) : g_battleInputLocks.IsLocked(which);
}

int BattleMenuPendingRequest() {
    return g_battleMenuHooks.pendingRequest ? g_battleMenuHooks.pendingRequest() : 0;
}

int BattleMenuConfirmResult(int message) {
    if (g_battleMenuHooks.confirmResult) return g_battleMenuHooks.confirmResult(message);
    if (GetConfirmWindowState() != 9) return 3;
    return GetConfirmWindowCursor() == 0 ? 0 : 1;
}

void ShowMenuActionHeader(const char* name, const char* icon, u16 itemIcon) {
    nn::diag::LogVerbose(1, "battle menu: action header \"%s\" (icon %s, item icon %d)", name != nullptr ? name : "",
                         icon != nullptr ? icon : "", itemIcon == 0xFFFF ? -1 : static_cast<int>(itemIcon));
    const bool known = BATTLE_DATA_MANAGER::ResourceNameExists(icon);
    if (!known && itemIcon != 0xFFFF) icon = GetItemIconNameForId(itemIcon);
    ShowBattleActionHeader(name, icon, true, true);
}

bool BattleMenuSpeedFlag() {
    return g_battleMenuHooks.speedFlag ? g_battleMenuHooks.speedFlag() : g_battleManager.speedRequested != 0;
}

bool ToggleBattleMenuSpeed(bool withIndicator) {
    if (g_battleMenuHooks.toggleSpeed) return g_battleMenuHooks.toggleSpeed();
    if (withIndicator) {
        // The system buttons decide when the speed may change while they are up.
        constexpr u32 both = MenuSystemButton::FlagSpeedAllowed | MenuSystemButton::FlagReady;
        if (const MenuSystemButton* b = g_menuSystemButton; b != nullptr && (b->systemFlags & both) != both)
            return false;
    }
    if (!g_battleManager.ToggleSpeed()) return false;
    if (withIndicator) MenuSystemButton::SetSpeedIndicator(g_battleManager.speedRequested != 0);
    return true;
}

bool BattleMenuFlag1171() {
    return ReadGameFlag1171(GameFlagWorkStore()) != 0;
}

bool BattleMenuFlag1172() {
    return IsFlag1172Set();
}

bool BattleMenuFlag1972() {
    return ReadGameFlag1972(GameFlagWorkStore()) != 0;
}

u8 g_battleMenuSettingsByte = 0;

u8 GetCycleSetting() {
    return static_cast<u8>((g_battleMenuSettingsByte >> 5) & 3) % 3;
}

void SetCycleSetting(u8 value) {
    g_battleMenuSettingsByte = static_cast<u8>(g_battleMenuSettingsByte & ~0x60);
    if (value == 1) g_battleMenuSettingsByte |= 0x20;
    if (value == 2) g_battleMenuSettingsByte |= 0x40;
}

u8 BattleMenuTriggerByte() {
    return static_cast<u8>(Framework::g_menuInputState.trigger >> 8);
}

bool BattleMenuPointerMode() {
    return Framework::GetInputSource() == Framework::InputSourcePointer;
}

bool IsSelectHelpEnabled() {
    const MenuSelectHelp* help = MenuSelectHelp::Current();
    return help != nullptr && help->padOpening != 0;
}

bool MenuTextExists(i32 id) {
    return FindMenuTextEntry(id).second != nullptr;
}

const char* GetBattleTextByIndex(i32 row) {
    const char* label = g_battleDataManager.textTable().Row(row).Label(8);
    if (label == nullptr) return "";
    return g_textManager != nullptr ? g_textManager->GetText(label, false) : label;
}

void ShowBattleMenuHelp(void* owner, u32 line, i32 id) {
    const char* text = MenuTextExists(id) ? GetMenuText(id, 1) : GetBattleTextByIndex(id);
    MenuHelp::SetText(owner, line, text, 255, true);
}

} // namespace Kivo::Application
