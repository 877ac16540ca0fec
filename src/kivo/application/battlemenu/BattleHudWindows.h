#pragma once
// The battle HUD's small windows over the map: the element list (the eight element values as
// bars), the strongest element and the weather icon; each exists at most once and goes when
// the battle's menus block them (word 9). With them the battle's element values: eight signed
// values in -100..100, each coupled to the next element, and the tiers they fall in.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class Battle;

inline constexpr int ElementCount = 8;

// ---- Element values ----

// 0 for element 0, else the value of element 1-8.
i32 GetElementValue(const i8* values, int element);
// The value of the battle manager's first battle; 0 without battles.
i32 GetBattleElementValue(int element);
// The element's value clamped to -100..100; the next element takes minus half of it (clamped).
// Element 0 changes nothing.
void SetElementValue(i8* values, int element, i32 value);
// 1 -> 2 -> ... -> 6 -> 1, 7 <-> 8, 0 stays 0; anything above 8 counts as 1.
int NextElement(int element);
// The eight values of a stage row (its bytes 6-13); all 0 without a row.
void CopyElementValues(i8* out, const u8* stageRow);

struct ElementTierTable {
    i32 limit[4] = {};
    i32 value[4] = {};
    i32 fallback = 0;
    // The eight element values a record starts from: row 97's first byte in each.
    i8 startValues[8] = {};
};
inline ElementTierTable g_elementTiers;
// The tiers from the bonus rows: limits 98-101 (at most 100), values 102-105, the default 106,
// and row 97's byte as every start value.
void LoadElementTiers();
// 0 for element 0 (or one past 8); else the value of the first tier whose limit is at least the
// element's value (values[element - 1], element 1 first), the fallback above all four.
i32 ElementTierValue(const i8 (&values)[8], int element);

// ---- Windows ----

struct ElementMenuRecord {
    i32 value = 0;
    u8 noFocus = 0;
};

class ElementMenu : public Framework::MenuWindowWrap {
public:
    static constexpr u32 PaneTitle = 0xBA7E0150u;    // 103
    static constexpr u32 PaneList = 0x5AABE84Eu;     // 109
    static constexpr u32 PaneBarEnd = 0x34B7E999u;   // 118
    static constexpr u32 PaneBarStart = 0xD30FC49Eu; // 116
    static constexpr u32 PaneIcon = 0x3A6C61ABu;     // 110
    static constexpr u32 PaneZero = 0x0CF14FC8u;     // 169
    static constexpr u32 PanePlus = 0xE412DC5Cu;     // 232
    static constexpr u32 PaneMinus = 0x7D1B8DE6u;    // 231
    static constexpr u32 PaneBar = 0xA3653011u;      // 113
    static constexpr u32 PaneNegBar = 0x0A1CBD70u;   // 230
    static constexpr u32 PaneMarker = 0x4A069524u;   // 115

    ~ElementMenu() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Refresh();

    i32 createValue = 0;
    i32 cleared = 0;
    u8 noFocus = 0;
    i32 barWidth = 0;
    i32 markerX[ElementCount] = {}; // where each item's marker went
    bool refreshed = false;
};

class SElementMenu : public Framework::MenuWindowWrap {
public:
    static constexpr u32 PaneCaption = 0x6984AFE9u; // 90
    static constexpr u32 PaneValue = 0x19EE5B66u;   // 95
    static constexpr u32 PaneIcon = 0x878ACEC5u;    // 92
    static constexpr u32 PaneNone = 0x80E70ADCu;    // 96

    ~SElementMenu() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Step();

    u8 active = 0;
    i32 shown = -1; // the element last shown (0 the none mark)
    bool valuesLogged = false;
    i8 loggedValues[ElementCount] = {};
};

class MenuWeather : public Framework::MenuWindowWrap {
public:
    static constexpr u32 PaneValue = 0x237750EAu; // 100
    static constexpr u32 PaneIcon = 0x1058174Du;  // 99
    static constexpr u32 PaneNone = 0xE9E864BBu;  // 280

    ~MenuWeather() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Step();

    i32 shown = -1; // the weather index last shown
};

// The layout parts of "mn_bt_main" the windows show.
inline constexpr int ElementMenuPart = 12, SElementMenuPart = 10, WeatherPart = 11;
// The icon number of a weather index (2-8); 0 for the others.
int WeatherIconNumber(int weather);
// The x of the element list's marker for a value on a bar of that width.
i32 ElementMarkerX(i32 barWidth, i32 value);

struct BattleHudWindowSet {
    ElementMenu* element = nullptr;
    SElementMenu* strongest = nullptr;
    MenuWeather* weather = nullptr;
    u8 elementListOpen = 0;
};
inline BattleHudWindowSet g_battleHudWindowSet;

void OpenElementMenu(const ElementMenuRecord* record);
// An action's element shift shows the list: made on first use with a display time of 180 frames
// under message suppression or option byte 15 (else 0) and without focus under suppression;
// opened (for the live battle only) and the battle's flags bit 4 set.
void OpenElementWindow(Battle* battle);
void OpenSElementMenu();
// Nothing while the battle's menus block word 9.
void OpenMenuWeather();
void CloseSElementMenu();
void CloseWeatherWindow();
void CloseElementMenu();
// The strongest element goes; the weather with `force` or while the camera is drawn in close
// (its zoom below 0.1).
void CloseHudWindows(bool force);
// The command menu leaves the map to the HUD: the HUD's block bits 3 of words 10 and 8 cleared,
// sound 2, the strongest element and the weather closed.
void LeaveCommandToHud();

} // namespace Kivo::Application
