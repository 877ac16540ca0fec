#pragma once
// The item-icon window: a resident holder of the item icon parts of layout "mn_itemicon" that
// menus copy item icons from. It takes no input; made once at start-up under menu layer 0.
#include "common/Types.h"
#include "kivo/framework/MenuLoadGroup.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuImageDrawObject;
class PartsData;
struct MenuDrawState;
} // namespace Kivo::Framework
namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class MenuIcon : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_itemicon";
    // Without that layout the parts come from this parts window (its window 0), once loaded.
    static constexpr const char* PartsWindowName = "mn_itemicon_parts";
    static constexpr u32 IconPane = 0x83DCEFB7u;
    static constexpr u32 PartPanes[4] = {0x6DD28E9Bu, 0xF3B61B38u, 0x84B12BAEu, 0x1AD5BE0Du};

    MenuIcon();
    ~MenuIcon() override;

    // Made, opened, kept from input and put under menu layer 0's root; the one there is kept.
    static MenuIcon* Create();
    static MenuIcon* Current();

    u64 Procedure(const Framework::WindowMsg& msg) override;

    // The fixed state the item-icon overlay puts the window in before it draws it.
    // Bit 3 of the style byte.
    void SetStyleBit(bool flag);
    // Image parts 2 and 3 hidden; part 1 shown with `state` as its pattern and no texture.
    void ResetImageParts(u8 state);
    // The highlight bit (14) of the three image parts' flag words.
    void SetImagePartsBit14(bool flag);
    void ShowPart4(bool flag);
    void ShowPicture(bool flag);
    // The part the selector names (0-3 the four parts, 4 the picture).
    void ShowSelectedPart(bool flag);
    // Keeps both bytes; a picture with a cell table (its chip's sprite table in the parts data)
    // takes entry `cell` as its texture rectangle, flipped as its mirror bits say, and its page.
    void SetPictureCell(u8 cell, u8 value);
    // A value is the picture's pattern, shown; 0 turns the pattern off.
    void SetPictureValue(u16 value);
    // The window's parts made from a window of parts data instead of its layout (records 1-4
    // the parts, 5 the picture), for content that has no "mn_itemicon" layout; the number of
    // the five found.
    int TakeParts(const Framework::PartsData* data, int windowIndex);
    // How many of the four parts and the picture the window has.
    int PartCount() const;
    // The window's draw objects drawn with the state's matrix.
    void DrawAt(Ov::Graphics::CommandContext& context, Framework::MenuDrawState& state);

    Framework::MenuDrawObject* icon = nullptr;
    Framework::MenuDrawObject* parts[4] = {};
    u8 styleByte = 0;
    // Part 2 is the selection frame the overlay shows over a filled row.
    u8 selector = 1;
    u8 pictureCell = 0;
    u8 pictureValue = 0;
    Framework::MenuLoadGroup partsLoad;
    int partsLayout = -1;
    static constexpr u16 HighlightBit = 0x4000;
    static constexpr u8 StyleBit = 0x08;

private:
    Framework::MenuDrawObject* SelectedPart() const;
};

// Destroys the resident item-icon window (nothing when there is none) and lets go of the parts
// pack it keeps resident; a second call does nothing.
void DestroyMenuIcon();
// The id of the parts pack the item-icon window keeps resident; -1 for none.
extern i32 g_residentIconPackId;
// The slot of the in-use parts pack with that id; -1 when no slot holds it.
i32 FindResidentMenuFile(u32 id);
// One user of the pack with that id less: its chips released once when it uses them, its block
// freed when its last user goes. False when no slot holds the id (nothing changes then).
bool ReleaseResidentMenuFile(u32 id);

// The draw callback menus install on an item picture (MenuDrawObject::SetUserData) so that the
// resident icon window is drawn over it at its place: its selected part shown when `user` is
// non-zero (the organize screens pass 717 or 718 for a filled row, 0 for an empty one). The
// caller's matrix is put back afterwards.
void DrawItemIconOverlay(Ov::Graphics::CommandContext& context, Framework::MenuDrawState& state,
                         Framework::MenuDrawObject* object, u64 user);

struct UNIT_PARAM;
struct ItemRecords;
// Whether a player unit (side 1 or a second-block unit, with its effect flag set) would hold an
// item above the chapter's item level: byte 96 of the item's record above `limit`; never with
// no limit.
bool IsItemAboveChapterLimit(const ItemRecords* records, const UNIT_PARAM* unit, u16 id, u8 limit);
// The same against the current chapter's limit.
bool IsItemAboveChapterLimit(const UNIT_PARAM* unit, u16 id);

// A buffer with its size; ReleasePanelBuffer frees a set one and clears both, so a second call
// does nothing.
struct PanelBufferHolder {
    void* buffer = nullptr;
    u32 size = 0;
};
void ReleasePanelBuffer(PanelBufferHolder& holder);
// The battle's panel buffer: 32 cells of 1 KiB in the battle area, made at start-up (only cleared
// when it exists already) and freed at the game's end.
constexpr u32 BattlePanelCells = 32;
constexpr u32 BattlePanelCellBytes = 1024;
extern PanelBufferHolder g_battlePanelBuffer;
void PrepareBattlePanelBuffer();

} // namespace Kivo::Application
