#pragma once
// The icon strip of the unit status panel: what marks a unit (effects of its equipment, its
// bare-hand effect, its movement type) and, except on the sortie team list, its statuses, as
// a one-row list that scrolls as a ticker when it holds more icons than fit.
#include "common/Types.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListDrawObject;
class MenuListTable;
} // namespace Kivo::Framework

namespace Kivo::Application {

struct UNIT_PARAM;

struct TRAIT_ICON_LIST {
    static constexpr int Capacity = 14;
    struct Entry {
        u8 icon = 0;
        u8 variant = 0;
        i32 source = 0; // effect id, 185/186 the movement skills, or movement type x 65536
    };
    Entry entries[Capacity];
    i8 count = 0;

    // Appends unless the icon is 0, the (icon, variant) is listed or the list is full.
    bool Add(u8 icon, u8 variant, i32 source);
    bool Contains(u8 icon) const;
    // Ascending by the low 16 bits of the source.
    void SortBySource();
};

// Where the trait icons come from in the game data: item effects and movement properties, the
// effect and movement-type rows, the class and character rows. The game-data loader installs
// the look-ups; until then a unit has no trait icons.
struct TraitIconRows {
    u16 (*itemEffect)(u16 itemId) = nullptr;
    u8 (*itemMovementProperty)(u16 itemId) = nullptr;
    bool (*itemIsWeapon)(u16 itemId) = nullptr;
    u8 (*itemCategory)(u16 itemId) = nullptr;
    void (*effectIcon)(u16 effectId, u8* icon, u8* variant) = nullptr;
    void (*movementIcon)(u8 movementType, u8* icon, u8* variant) = nullptr;
    u8 (*classMovementType)(const UNIT_PARAM& unit) = nullptr;
    u16 (*bareHandEffect)(const UNIT_PARAM& unit) = nullptr; // character row, else class row
};
void SetTraitIconRows(const TraitIconRows& rows);

TRAIT_ICON_LIST CollectEquipEffectIcons(const u16 equipment[7]);
bool HasEquipWithProperty(const u16 equipment[7], int property);
TRAIT_ICON_LIST BuildTraitIconList(const UNIT_PARAM* unit);

// The statuses 0-88 the strip lists for a unit: set, with a display priority (the rows' sort
// byte) above 0, in the order of that byte. Answers the count written to `out` (room for 89).
int CollectStatusIcons(const UNIT_PARAM& unit, u8* out);

struct STATUS_ICON_STRIP {
    enum : u8 { Still = 0, Scrolling = 1, FadingOut = 3 };
    static constexpr int MaxIcons = TRAIT_ICON_LIST::Capacity + 89;
    static constexpr i16 WaitFrames = 60;
    static constexpr i16 FadeFrames = 30;

    Kivo::Framework::MenuListTable* list = nullptr;
    Kivo::Framework::MenuListDrawObject* strip = nullptr;
    Kivo::Framework::MenuDrawObject* iconTemplate = nullptr;
    u64 scrollLength = 0;
    u64 scrolled = 0;
    void* shared[2] = {};
    i16 visibleCount = 0;
    i16 waitCounter = 0;
    i16 fadeCounter = 0;
    u32 alpha = 255;
    u8 state = Still;
    i16 count = 0;
    u8 icons[MaxIcons] = {};

    void Init(Kivo::Framework::MenuDrawObject* strip, Kivo::Framework::MenuDrawObject* iconTemplate, int hostMode);
    // Fills the strip for the unit; type 1 (sortie team list) lists traits only, type 4 never
    // scrolls. A null unit hides the strip.
    void Build(const UNIT_PARAM* unit, int type);
    // One frame of the ticker: wait 60 frames, scroll one unit a frame to the end, fade out over
    // 30 frames and start again; the strip's alpha rises by 8 a frame while showing.
    void Step();
    // Disables and hides the strip's list window.
    void Hide();
    // The item width of the list (0 without one).
    u16 ItemWidth() const;

private:
    void ApplyAlpha();
};

} // namespace Kivo::Application
