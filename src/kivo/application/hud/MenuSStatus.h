#pragma once
// The unit status panel: a passive window that shows one unit's HP and MP with their gauges,
// its icon strip and indicator, or a map object, and fades with the common message windows.
// Its owner opens it with a MenuSStatusOpenParam; display mode 2 closes itself 41 frames after
// the last change of the values it watches.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/hud/MENU_VALUE_PAIR.h"
#include "kivo/application/hud/STATUS_ICON_STRIP.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuListTable;
}

namespace Kivo::Application {

class OBJECT;
struct UNIT_PARAM;

// Screens that must keep the panel opaque under a message window set their bit here.
inline u32 g_messageOverlapMask = 0;

struct MenuSStatusOpenParam {
    struct Forecast {
        u32 kind = 0;
        i32 value = 0;
    };
    const UNIT_PARAM* unitParam = nullptr;
    OBJECT* mapObject = nullptr;
    const void* classRecord = nullptr;
    u8 displayMode = 0; // 0 plain, 1 forecast, 2 timed, 3 fade-only
    u8 noTerrain = 0;
    i8 indicator = -1;
    i32 forecastValue = 0;
    Forecast forecast[3];
    const void* forecastSkill = nullptr;
    u16 forecastSkillId = 0; // the forecast skill's icon, 0 for none
    u8 forecastGrade = 0;
};

class MenuSStatus : public Kivo::Framework::MenuWindowWrap {
public:
    enum : u8 { Plain = 0, WithForecast = 1, Timed = 2, FadeOnly = 3 };
    enum : u8 { FadeMessage = 0x1, FadeCountdown = 0x2 };
    static constexpr i16 TimedFrames = 41;
    static constexpr i16 FadeStartFrames = 9;
    static constexpr int AlphaStep = 31;
    static constexpr int RoleCount = 80;
    // The pane-name hashes of the 80 pane roles, by panel (0: the variant has no such pane).
    static const u32 RoleHashes[RoleCount][2];

    // Creates panel `panelIndex` of host mode `hostMode` (0 battle, 1 sortie team list, 2
    // organize unit list, 3 class list); null without memory.
    static MenuSStatus* Open(u8 panelIndex, u8 hostMode);

    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override;

    Kivo::Framework::MenuDrawObject* Role(int role) const;

    Kivo::Framework::MenuDrawObject* groups[11] = {};
    MENU_VALUE_PAIR hpPair;
    MENU_VALUE_PAIR mpPair;
    MENU_VALUE_PAIR objectHpPair;
    const UNIT_PARAM* unitParam = nullptr;
    OBJECT* mapObject = nullptr;
    i16 objectCell[2] = {-1, -1};
    i16 cellPanelCell[2] = {-1, -1}; // the cell the terrain area shows
    const void* classRecord = nullptr;
    STATUS_ICON_STRIP strips[2];
    i16 countdown = 0;
    i16 watchedSum = 0;
    u8 displayMode = Plain;
    u8 panelIndex = 0;
    u8 hostMode = 0;
    u8 noTerrain = 0;
    u8 alpha = 255;
    u8 fadeFlags = 0;
    i8 indicator = -1;
    u8 indicatorPending = 0;
    // The object page's own sprite: the object's animation, stepped while the page shows.
    UnitSpriteAnim objectSprite;
    u8 objectSpriteFacing = 0;
    u8 chipLogged = 0; // the object's chip logs its first draw only
    // The level-sync marks the list shows (0 level, 1 equipment, 2 linked slot).
    u8 levelSyncMarks[3] = {};
    u8 levelSyncMarkCount = 0;

    // The two pages an open fills, and the per-frame refresh that keeps them current.
    void ShowUnitPage(const MenuSStatusOpenParam& r);
    void ShowObjectPage();
    void Refresh();
    // The class list's page of the class in `classRecord` (a class list entry).
    void ShowStatusPanelParts();
    // The sortie list's marks of what a level sync changes on the unit (panel 0 of host mode 1).
    void UpdateLevelSyncMarks();

private:
    void Create(u8 panel, u8 mode);
    void OpenWith(const MenuSStatusOpenParam& r);
    void ShowForecast(const MenuSStatusOpenParam& r);
    void ShowGroups(const int* shown, int shownCount, const int* hidden, int hiddenCount);
    void ShowHeldCards();
    void ShowTerrainIcon(int role, PackedCell cell);
    void UpdateCellPanel(PackedCell cell);
    void ResetTerrainText();
    void ShowEmblem(const UNIT_PARAM& unit);
    void ShowElement(const UNIT_PARAM& unit);
    void ShowTagWord(const UNIT_PARAM& unit);
    void Frame();
    void StepIndicator();
    void ShowIndicatorMarker(i8 kind);
    void SetIndicator(i8 kind);
};

// The level-sync marks of a unit in their order, with the chapter's sync value; the count.
int CollectLevelSyncMarks(const UNIT_PARAM& unit, u8 chapterByte, u8 marks[3]);

// The card id of the unit's i-th held card, oldest first; -1 past the cards it holds.
i32 GetHeldCard(const UNIT_PARAM& unit, int i);
// The held-card list's cell: card i of the panel's unit, a 64 x 64 cell of the eight-column card
// atlas (texture 26) at cell id + 2.
void DrawHeldCardItem(void* context, void* state, Kivo::Framework::MenuListTable* list, i32 index);

// Where a dropped thing's chip comes from: its texture slot and the 16 x 16 texel cell, laid flat
// (a chest) or turned as the map shows it (an item or a card).
struct DropChip {
    int slot = 0;
    u32 u = 0, v = 0;
    bool rotated = false;
};
class DROP_ITEM;
DropChip GetDropChip(const DROP_ITEM& drop);
// A colour (red lowest) with the two alpha bytes applied: the RGB by the second, the alpha by the
// first.
u32 ApplyAlphaBytes(u32 colour, u8 first, u8 second);
// The object page's picture of its object: the ground of its cell, then its chip or its sprite.
void DrawMapObjectChip(Ov::Graphics::CommandContext& context, Kivo::Framework::MenuDrawState& state,
                       Kivo::Framework::MenuDrawObject* object, u64 user);

// Whether a common message window is up in any of the four slots.
bool IsCommonMessageWindowInUse();

// The colour index of a unit's name among the name text's colour presets: 1 without a unit,
// 27 the leader, a class with several ranks by its rating, every other unit by its rating and
// its two column bits.
u16 GetUnitNameColor(const UNIT_PARAM* unit);

class MAP_OBJECT;
// A special object always has hit points; an ordinary one when its map-object row is not
// marked indestructible (byte 2) and gives it a life in bytes 3 to 5.
bool MapObjectHasHitPoints(const MAP_OBJECT& object);
// The name of a map object with hit points: the text of its name row.
const char* GetBattleLabelText(const MAP_OBJECT& object);

} // namespace Kivo::Application
