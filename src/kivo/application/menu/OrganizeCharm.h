#pragma once
// The charm window of the unit detail screen: the charms the army holds, each with its stock, the
// unit as it would be after the selected one, a message for a charm the unit cannot take, and the
// use. The window talks to the screen only through the mediator.
#include <vector>

#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/menu/OrganizeDialogPlates.h"
#include "kivo/application/menu/OrganizeStatusParam.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListDrawObject;
class MenuListTable;
} // namespace Kivo::Framework

namespace Kivo::Application {

class IOrganizeUnitDetailMenuMediator;
class MenuNameWindow;
class OrganizeStatusVariousInfo;
struct UNIT_PARAM;

inline constexpr u16 FirstCharmRow = 604, LastCharmRow = 731;
inline constexpr u8 CharmCategory = 38;

struct CharmEntry {
    u16 id = 0;      // the ability id, 1604-1731
    u16 refusal = 0; // the menu text that refuses it; 0 usable
};

// The charm ids the army holds in ability-table order (rows 604-731 of category 38 with stock).
std::vector<u16> CollectCharmIds(const ARMY& army);
// Why `unit` cannot take charm `id` (the menu text), 0 when it can: kinds 1 and 2 need the unit's
// effective level to be its level (5125) and the level below the level cap (5103); kind 3 a
// parameter below its cap (5104, 5126 with the effective level off its level); kind 4 another
// element (5105) that the unit's class allows (5107).
u16 GetCharmRefusal(const UNIT_PARAM& unit, u16 id, i32 levelCap);
// The entries sorted by the ability rows' sort order (u16 at byte 20), ascending.
void SortCharmEntries(std::vector<CharmEntry>& entries);

class OrganizeCharm;

// The organize effect settings (menu data word 37, row 0): the element flash's start delay, when
// sound 2145 plays (0 at the start of a use, 1 at its end), which sounds a skipped level use
// keeps (0: 2145, 1: 37, 2: both, other: none) and whether an unskipped one plays 2145 at all.
struct OrganizeEffectSettings {
    u16 startDelay = 0;
    u8 soundTiming = 0;
    u8 skipSound = 0;
    u8 levelUpSound = 1;
};
inline constexpr u32 OrganizeEffectSettingsWord = 37;
// The settings of the menu data; the defaults without its row (with a log line).
OrganizeEffectSettings ReadOrganizeEffectSettings();
// Whether sound 2145 (`levelUp` false) or the level-up sound 37 (true) plays for a use of charm
// kind `kind`, skipped or not.
bool CharmUseSoundPlays(const OrganizeEffectSettings& s, u8 kind, bool skipping, bool levelUp);

// What a use did, step by step: kind 0 a level (flag 1: it brought a skill), kind 1 a skill
// (flag 1: a finishing move). At most 300 records are kept.
struct CharmStep {
    u32 kind = 0;
    u32 flag = 0;
};
struct CharmStepLog {
    static constexpr int Capacity = 300;
    CharmStep records[Capacity];
    i32 count = 0;
    void Add(u32 kind, u32 flag);
    // The pop-up flags of records [from, count): 1 a level, 2 a level with a skill, 4 a skill, 8 a
    // finishing move.
    u32 Flags(i32 from = 0) const;
};

// The stage's level-sync cap (sortie battle row byte 222 when variable 724 is 2, else byte 180).
i32 GetStageLevelSyncCap();
// After a use: a unit held to the stage's level whose own level passed the cap is held to it
// again (effective level = cap, values recomputed, hit points refilled). Whether it was.
bool HoldUnitToLevelSyncCap(UNIT_PARAM& unit, i32 cap);

// The use of a charm played on the parameter panel before it is committed: a parameter charm
// counts the values up and flashes them (kind 0), a level charm shows the values of its last level
// and flashes them (kind 1); then the charm window uses the charm. An element charm commits at
// once.
class OrganizeCharmUseSequence : public OrganizeAnimObserver {
public:
    void Start(OrganizeCharm* window, OrganizeStatusParam* panel, u8 kind, const UNIT_PARAM& before,
               const UNIT_PARAM& after);
    // A level charm first fills the various-info panel's experience gauge level by level from
    // the unit's roster entry to the entry as the charm leaves it.
    void StartExperience(OrganizeStatusVariousInfo* panel, const ARMY_UNIT_SLOT& before, const ARMY_UNIT_SLOT& after);
    // Every frame of the use: a decide or cancel skips the gauge to its end.
    void Update();
    void OnAnimEnd() override;
    void OnParamEffectEnd() override;
    void OnLevelUp() override;
    bool Running() const { return state != 0; }
    // The start and the end of a use's animation: the panel's effect (115 at the start, 116 at the
    // end) and sound 2145 by the settings.
    void BeginStep();
    void NextLevel();
    // The pop-ups of the steps logged since the last report, with sound 37 by the settings.
    void ReportSteps();

    OrganizeCharm* charm = nullptr;
    OrganizeStatusParam* paramPanel = nullptr;
    OrganizeStatusVariousInfo* infoPanel = nullptr;
    u8 kind = 0;
    i32 state = 0; // 0 idle, 1 counting up, 2 flashing, 3 filling the experience gauge, 4 element flash
    u8 skipped = 0;
    i32 levelsReported = 0;
    UNIT_PARAM flashBefore{}, flashAfter{};
    OrganizeEffectSettings settings;
    CharmStepLog steps;
    i32 stepsReported = 0;
    i32 pendingCounts = 0; // the panels' count-ups not ended yet
    u16 elementValue = 0;  // an element charm's element
    u8 soundPlayed = 0;
    // The level shown so far and the entry at that level, for the maxima of each level-up.
    ARMY_UNIT_SLOT displayed{}, finalEntry{};

private:
    void End();
};

class OrganizeCharm : public Framework::MenuWindowWrap {
public:
    static constexpr int LayoutPart = 15;
    static constexpr u8 Priority = 83;
    static constexpr u32 ListPane = 0x1A3B4506u, IconPane = 0xB63C371Au, StockPane = 0xE3122574u,
                         CursorPane = 0x8BEB7972u, CursorOriginPane = 0x8DE99C8Eu, TouchAreaPane = 0xFA43E7CAu,
                         ItemButtonPane = 0x5A6331C4u, BackButtonPane = 0xB0939934u;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Opened by the screen's charm command over `unit`.
    void Open(UNIT_PARAM* shown);
    // The list again for `shown`; false (the list kept) without a charm in stock.
    bool SetUnit(UNIT_PARAM* shown);
    bool HitTestArea(f32 x, f32 y) const;
    void PreviewCharm(int row);
    void Decide(int row);
    void StartUse();
    // The cursor row's charm applied to the roster unit, one copy used.
    void ApplyCharm();
    // After a use: the screen and the list follow the unit; the last charm ends the window.
    void AfterUse();
    void Finish();
    int CursorRow() const;

    Framework::MenuListDrawObject* listObject = nullptr;
    Framework::MenuListTable* listTable = nullptr;
    Framework::MenuDrawObject* cursorObject = nullptr;
    Framework::MenuDrawObject* touchArea = nullptr;
    Framework::MenuDrawObject* backButton = nullptr;
    std::vector<CharmEntry> entries;
    UNIT_PARAM* unit = nullptr;
    ARMY_UNIT_SLOT preview{};
    u8 opened = 0; // 0 closed, 1 opened by the screen, 2 finished
    u8 state = 0;  // 0 idle, 1 confirm, 2 use running
    u8 inputEnabled = 1;
    i32 confirmChoice = -1;
    u8 confirmSeen = 0;
    IOrganizeUnitDetailMenuMediator* mediator = nullptr;
    char stockTexts[8][8] = {};
    OrganizeStatusParam* paramPanel = nullptr;
    OrganizeStatusVariousInfo* infoPanel = nullptr;
    OrganizeCharmUseSequence sequence;
    DialogNamePlates namePlates;

private:
    void OnCreate();
    void FillRows();
    void UpdateNamePlates(int row);
    void CloseNamePlates();
    void TakeInput();
    Framework::MenuDrawObject* RowChild(int row, u32 hash) const;
};

} // namespace Kivo::Application
