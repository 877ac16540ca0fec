#pragma once
// The header at the top of the battle screen that names the action being chosen or carried out
// and shows its icon. One resident instance, made on its first show; its button (or cancel)
// lets the player dismiss the action, which the battle flow polls.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

struct ActionHeaderRecord {
    u8 kind = 0;
    u16 first = 0;
    u16 second = 0;
    u16 action = 0;
};

// Each header line an action shows (kind 5 items up to three, in order): its text and icon name.
using ActionHeaderLineSink = void (*)(const char* text, const char* icon, void* context);
void ForEachActionHeaderLine(const ActionHeaderRecord& record, ActionHeaderLineSink sink, void* context);

class BattleActionHeader : public Kivo::Framework::MenuWindowWrap {
public:
    static constexpr u32 IconNameCapacity = 512;
    // Pane-name hashes of "mn_battle_action_header".
    static constexpr u32 PaneButton = 0x3F92DD92u;
    static constexpr u32 PaneName = 0xAC40252Bu;
    static constexpr u32 PaneIcon = 0x35497491u;
    static constexpr u32 PaneIconFrame = 0xDB4715BDu;
    static constexpr u32 PaneTextStart = 0x2C5245D0u;
    static constexpr u32 PaneLeft = 0xCBEA68D7u;
    static constexpr u32 PaneEnd = 0x4523801Eu;
    static constexpr i32 TextBoxMargin = 24;

    // 1 once the open has started, 0 while a show is in progress, -1 after a hide.
    static i32 s_inputArmed;

    BattleActionHeader();
    ~BattleActionHeader() override;
    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override;

    // Resolves the text and icon of an action and shows them, remembered.
    static void ShowForAction(const ActionHeaderRecord& record, bool buttonEnabled);

    void Show(const char* text, const char* icon, bool remember, bool enableButton);

    u8 dismissed = 0;
    u8 shown = 0;
    const char* rememberedText = nullptr;
    char rememberedIcon[IconNameCapacity] = {};
    u8 hover = 0;
    u8 buttonEnabled = 1;

private:
    void Create();
    void Input();
};

// The battle log screen's state word: 1 while it is open (nothing shows a header then).
inline i32 g_battleLogState = 0;

void ShowBattleActionHeader(const char* text, const char* icon, bool remember, bool buttonEnabled);
void HideBattleActionHeader();
void DestroyBattleActionHeader();
const char* GetBattleActionHeaderText();
const char* GetBattleActionHeaderIcon();
// The icon name of an action by its icon category (1 "icon_spell_%04d", 2 "icon_skill_%04d", 3
// "icon_finishblow_%04d", its icon number the action row's word at 170); null for other
// categories. The name lives in the shared icon-name buffer.
const char* GetActionIconName(u16 action);
// The resident header; null before its first show.
BattleActionHeader* GetBattleActionHeader();
// The player dismissed the shown action (its button or cancel).
bool IsBattleActionHeaderDismissed();

} // namespace Kivo::Application
