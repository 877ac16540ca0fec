#pragma once
// One item of a context or command menu, built by the caller and copied into the menu.
#include "common/Types.h"

namespace Ov::Graphics {
class Texture;
}

namespace Kivo::Framework {

struct ContextMenuInfo {
    static constexpr int IconNameCapacity = 64;
    enum Kind : i32 { KindMenuText = 0, KindCommand = 1 };

    // Texture name of the icon; empty for none.
    char iconName[IconNameCapacity] = {};
    // A loaded icon texture; when set it wins over every other icon source.
    const Ov::Graphics::Texture* iconTexture = nullptr;
    // The label, used while textId is -1.
    const char* label = nullptr;
    // A menu text id (kind 0) or a command-table row (kind 1); -1 uses `label`.
    i16 textId = -1;
    // The game-data text of the help line; -1 none.
    i16 helpTextId = -1;
    // What a choice of the disabled item shows; -1 uses `disabledText`.
    i16 disabledTextId = -1;
    const char* disabledText = nullptr;
    // The help line as a string, used while helpTextId is -1.
    const char* helpText = nullptr;
    i32 kind = KindMenuText;
    // Handed to the select callback.
    u16 value = 0;
    // 0: drawn at half alpha and refused when chosen.
    u8 enabled = 0;
    // An item or ability whose icon is shown; 0xFFFF none.
    u16 itemIconId = 0xFFFF;
    u8 hasSubMenu = 0;
    // Printed right of the label; negative none.
    i32 number = -1;
    // 0 none; 1 and 2 one of the two marker images.
    i32 marker = 0;
    // A pointer choice plays the decide sound.
    u8 decideSound = 0;
    // Shows the row's mark group.
    u8 mark = 0;
    // The command menu's row state: bit 0 disabled, bits 23-24 the title box fades its plate.
    u32 stateFlags = 0;

    // Back to the cleared record callers start from.
    void Clear() { *this = ContextMenuInfo{}; }
    // Copies the name, cut to 63 characters; null clears it.
    void SetIconName(const char* name);
};

// The battle menus' command items: one per command row, enabled, choosing with the decide sound.
inline constexpr int BattleCommandInfoCount = 44;
const ContextMenuInfo* BattleCommandInfos();

} // namespace Kivo::Framework
