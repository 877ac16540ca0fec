#include "kivo/application/menu/OrganizeCharm.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/ArmyRoster.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/SortieScreen.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/OrganizeMenuText.h"
#include "kivo/application/menu/OrganizeStatusList.h"
#include "kivo/application/menu/OrganizeStatusVariousInfo.h"
#include "kivo/application/menu/OrganizeUnitDetailMediator.h"
#include "kivo/application/menu/OrganizeWindows.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/WeaponArts.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

namespace Id = Framework::WindowMsgId;

constexpr u32 CategoryByte = 2, SortOrderAt = 20, KindByte = 44, ValueAt = 46;
constexpr u32 ClassElementAt = 169;
constexpr i32 SeDecide = 2, SeClosed = 3, SeHover = 101, LevelUpSe = 37, UseSe = 2145;
constexpr i32 EffectEnd = 113, EffectBegin = 115, EffectNext = 116;
constexpr u32 SortieBattleWord = 33, LevelSyncColumn = 180, LevelSyncAltColumn = 222;
constexpr int LevelSyncStateVariable = 724;
constexpr i32 ConfirmText = 2078;
constexpr u32 PlateOffsetPane = 0xA06B6163u;
constexpr int ConfirmOptionByte = 50; // byte 82 of the system save data
constexpr i32 ConfirmAnswered = 9, ConfirmClosed = 12;

u32 StockOf(u16 id) {
    return g_army.stock.spellCount[id % 1000];
}

DataRow CharmRow(u16 id) {
    return g_battleDataManager.abilityTable().RowOrFirst(id % 1000);
}

void Show(Framework::MenuDrawObject* o, bool shown) {
    if (o != nullptr && !o->IsDummy()) o->SetVisible(shown, true);
}

i32 LevelCap() {
    return GetClampedVariable2178(GameFlagWorkStore());
}

} // namespace

OrganizeEffectSettings ReadOrganizeEffectSettings() {
    OrganizeEffectSettings s;
    const DataTable t = MenuDataManager::Section(OrganizeEffectSettingsWord);
    if (t.Count() <= 0 || t.Row(0).available() < 5) {
        nn::diag::LogVerbose(1, "kivo: charms: no organize effect settings in the menu data; the defaults stand");
        return s;
    }
    const DataRow r = t.Row(0);
    s.startDelay = r.U16(0);
    s.soundTiming = r.U8(2);
    s.skipSound = r.U8(3);
    s.levelUpSound = r.U8(4);
    return s;
}

bool CharmUseSoundPlays(const OrganizeEffectSettings& s, u8 kind, bool skipping, bool levelUp) {
    const bool levelKind = kind == 1 || kind == 2;
    if (levelUp) return !(levelKind && skipping) || s.skipSound == 1 || s.skipSound == 2;
    if (!levelKind) return true;
    if (skipping) return s.skipSound == 0 || s.skipSound == 2;
    return s.levelUpSound != 0;
}

void CharmStepLog::Add(u32 kind, u32 flag) {
    // A use of many levels keeps the first records rather than writing past the log.
    if (count >= Capacity) return;
    records[count++] = {kind, flag};
}

u32 CharmStepLog::Flags(i32 from) const {
    u32 flags = 0;
    for (i32 i = std::max(from, 0); i < count; ++i) {
        const CharmStep& r = records[i];
        if (r.kind == 0) flags |= r.flag == 1 ? 0x3u : 0x1u;
        if (r.kind == 1) flags |= r.flag == 1 ? 0xCu : 0x4u;
    }
    return flags;
}

i32 GetStageLevelSyncCap() {
    const DataRow row = MenuDataManager::Section(SortieBattleWord).Row(SortieBattleIndex);
    return row.U8(GetVariable(GameFlagWorkStore(), LevelSyncStateVariable) == 2 ? LevelSyncAltColumn
                                                                                  : LevelSyncColumn);
}

bool HoldUnitToLevelSyncCap(UNIT_PARAM& unit, i32 cap) {
    if (unit.levelSync == 0 || cap <= 0 || cap >= unit.level) return false;
    SetLevelCapped(unit, cap);
    return true;
}

std::vector<u16> CollectCharmIds(const ARMY& army) {
    std::vector<u16> ids;
    const DataTable abilities = g_battleDataManager.abilityTable();
    for (u32 row = FirstCharmRow; row <= LastCharmRow; ++row)
        if (army.stock.spellCount[row] != 0 && abilities.RowOrFirst(row).U8(CategoryByte) == CharmCategory)
            ids.push_back(static_cast<u16>(1000 + row));
    return ids;
}

u16 GetCharmRefusal(const UNIT_PARAM& unit, u16 id, i32 levelCap) {
    const DataRow row = CharmRow(id);
    const u8 kind = row.U8(KindByte);
    const u16 value = row.U16(ValueAt);
    const bool levelOff = GetEffectiveLevel(unit) != unit.level;
    switch (kind) {
    case 1:
    case 2:
        if (levelOff) return 5125;
        if (unit.level >= levelCap) return 5103;
        return 0;
    case 3: {
        const i32 cap = value == 0 ? 9999 : 999;
        const i32 current = value < UnitStatCount ? static_cast<i32>(unit.derived[value]) : CalcEquipPercentParam(unit);
        if (current < cap) return 0;
        return levelOff ? 5126 : 5104;
    }
    case 4:
        // The use sets the unit's chosen element (+77); the class says which elements it allows.
        if (unit.classAttribute == value) return 5105;
        if (value > 255 || g_battleDataManager.classTable().RowOrFirst(unit.classId).U8(ClassElementAt + value) != 1)
            return 5107;
        return 0;
    default:
        return 0;
    }
}

void SortCharmEntries(std::vector<CharmEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const CharmEntry& a, const CharmEntry& b) {
        return CharmRow(a.id).U16(SortOrderAt) < CharmRow(b.id).U16(SortOrderAt);
    });
}

u64 OrganizeCharm::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate();
        break;
    case Id::Update:
        sequence.Update();
        if (state == 1 && g_confirmWindows.main != nullptr) {
            const i32 result = GetConfirmWindowState();
            // The dialog reads as closed until its opening has run.
            if (result != ConfirmClosed) confirmSeen = 1;
            // The answer is taken as soon as it is made: the window below the closing dialog
            // hears no more frames until the dialog is gone.
            if (result == ConfirmAnswered || (result == ConfirmClosed && confirmSeen != 0)) {
                if (result == ConfirmAnswered) {
                    confirmChoice = GetConfirmWindowCursor();
                    CloseConfirmWindow();
                }
                nn::diag::LogVerbose(0, "kivo: charms: confirm %d answered %d", int(ConfirmText), int(confirmChoice));
                state = 0;
                if (confirmChoice == 0) StartUse();
            }
        }
        break;
    case Id::InputDeviceChanged:
        CloseNamePlates();
        break;
    case Id::Input:
        if (opened == 1 && inputEnabled != 0 && state == 0) TakeInput();
        break;
    case Id::ListEvent:
        switch (msg.param1) {
        case Framework::ListEvent::CursorMoved:
            PreviewCharm(CursorRow());
            break;
        case Framework::ListEvent::Decide:
            Decide(CursorRow());
            break;
        case Framework::ListEvent::Cancel:
            Finish();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}

void OrganizeCharm::OnCreate() {
    inputEnabled = 1;
    PrepareUnitDetailPart(this, LayoutPart, Priority);
    listObject = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(ListPane));
    listTable = listObject != nullptr ? listObject->table : nullptr;
    cursorObject = FindDrawObject(CursorPane);
    touchArea = FindDrawObject(TouchAreaPane);
    backButton = FindDrawObject(BackButtonPane);
    if (!SetUpDialogList(this, listTable, cursorObject, FindDrawObject(CursorOriginPane)))
        nn::diag::LogVerbose(1, "kivo: charms: no list pane; the window shows nothing");
    if (backButton != nullptr && !backButton->IsDummy())
        backButton->SetDecideCallback(
            [this](unsigned long, unsigned long) {
                if (inputEnabled == 0 || opened != 1 || state != 0) return;
                Framework::PlayMenuSe(SeClosed);
                nn::diag::LogVerbose(0, "kivo: charms: the back button ends the window");
                Finish();
            },
            this, 0);
    if (Framework::MenuDrawObject* o = FindDrawObject(PlateOffsetPane); o != nullptr && !o->IsDummy()) {
        const Framework::MenuVec2 p = o->GetLocalPosition();
        namePlates.offsetX = static_cast<i16>(p.x);
        namePlates.offsetY = static_cast<i16>(p.y);
    }
    // The pointer resting on a row's button moves the cursor there.
    if (listObject != nullptr)
        listObject->SetEachItemSelectCallback(
            [this](unsigned long, unsigned long row) {
                if (inputEnabled == 0 || opened != 1 || listTable == nullptr) return;
                if (static_cast<int>(row) >= static_cast<int>(entries.size())) return;
                Framework::PlayMenuSe(SeHover);
                listTable->SetCursor(static_cast<i32>(row), false);
            },
            ItemButtonPane, this, 0);
    namePlates.Create(Priority);
    opened = 0;
    state = 0;
    unit = nullptr;
    SetOpenAnimName("WindowOpen");
    SetCloseAnimName("WindowClose");
    flags &= ~Framework::MenuWindowFlags::Enabled;
    // The confirm's answer is looked at every frame; the back button and the rows' buttons take
    // pointer decides and hovers, so the layout must see the pointer.
    flags |= Framework::MenuWindowFlags::UpdateEachFrame | Framework::MenuWindowFlags::LayoutPointer;
}

int OrganizeCharm::CursorRow() const {
    if (listTable == nullptr || listTable->cursorHidden != 0) return -1;
    const int row = listTable->CurrentIndex();
    return row >= 0 && row < static_cast<int>(entries.size()) ? row : -1;
}

Framework::MenuDrawObject* OrganizeCharm::RowChild(int row, u32 hash) const {
    if (listObject == nullptr || row < 0 || row >= listObject->GetItemCount()) return nullptr;
    return listObject->FindItemChildObject(drawObjects, static_cast<u32>(row), hash);
}

void OrganizeCharm::Open(UNIT_PARAM* shown) {
    opened = 1;
    state = 0;
    inputEnabled = 1;
    if (listTable != nullptr) listTable->SetCursor(0, true);
    const bool any = SetUnit(shown);
    ShowDialogWindow(this);
    nn::diag::LogVerbose(0, "kivo: charms: the window opens with %u charms", unsigned(entries.size()));
    if (!any) MenuHelp::Release(this);
}

bool OrganizeCharm::SetUnit(UNIT_PARAM* shown) {
    unit = shown;
    if (shown == nullptr) return false;
    if (shown->rosterIndex >= 0 && shown->rosterIndex < 105) preview = g_army.roster[shown->rosterIndex];
    const std::vector<u16> ids = CollectCharmIds(g_army);
    if (ids.empty()) return false;
    entries.clear();
    const i32 cap = LevelCap();
    for (u16 id : ids)
        entries.push_back({id, GetCharmRefusal(*shown, id, cap)});
    if (entries.size() > 1) SortCharmEntries(entries);
    const int count = static_cast<int>(entries.size());
    if (listTable != nullptr) {
        listTable->SetItemCount(count);
        if (listTable->CurrentIndex() >= count) listTable->SetCursor(count - 1, true);
    }
    if (listObject != nullptr) listObject->SetVisibleItemCount(1, static_cast<u32>(count));
    FillRows();
    PreviewCharm(CursorRow() < 0 ? 0 : CursorRow());
    return true;
}

void OrganizeCharm::FillRows() {
    const int rows = listObject != nullptr ? listObject->GetItemCount() : 0;
    for (int row = 0; row < rows && row < static_cast<int>(entries.size()); ++row) {
        const CharmEntry& e = entries[row];
        if (Framework::MenuDrawObject* icon = RowChild(row, IconPane)) {
            icon->SetItemIcon(e.id, true, false, e.refusal != 0);
            Show(icon, true);
            nn::diag::LogVerbose(1, "kivo: charms: row %d shows the icon of %u%s%s", row, unsigned(e.id),
                                 e.refusal != 0 ? " greyed" : "", icon->IsDummy() ? " (no icon pane)" : "");
        }
        if (row < 8) {
            std::snprintf(stockTexts[row], sizeof stockTexts[row], "%u", unsigned(StockOf(e.id)));
            Framework::SetDrawObjectText(RowChild(row, StockPane), stockTexts[row]);
        }
    }
}

void OrganizeCharm::PreviewCharm(int row) {
    if (unit == nullptr || row < 0 || row >= static_cast<int>(entries.size())) return;
    const CharmEntry& e = entries[row];
    const int slot = unit->rosterIndex;
    if (slot < 0 || slot >= 105) return;
    preview = g_army.roster[slot];
    if (e.refusal == 0) {
        AbilityItemEffect effect;
        (void)ApplyAbilityItem(preview, effect, e.id, LevelCap());
        RecalcUnitParam(preview.param);
        preview.param.pool0 = preview.param.derived[0];
    }
    const char* help = GetItemText(nullptr, static_cast<ITEM_ID>(e.id));
    if (help != nullptr && help[0] != '\0') MenuHelp::SetText(this, 0, help, 255, true);
    if (mediator != nullptr) mediator->PreviewCharm(&preview);
    UpdateNamePlates(row);
    nn::diag::LogVerbose(0, "kivo: charms: row %d, charm %u (refusal %u): level %u to %u", row, unsigned(e.id),
                         unsigned(e.refusal), unsigned(g_army.roster[slot].param.level), unsigned(preview.param.level));
}

void OrganizeCharm::Decide(int row) {
    if (!inputEnabled || row < 0 || row >= static_cast<int>(entries.size())) return;
    const CharmEntry& e = entries[row];
    if (e.refusal != 0) {
        (void)ShowMenuTextHelp(e.refusal, nullptr);
        nn::diag::LogVerbose(0, "kivo: charms: charm %u refused with %u", unsigned(e.id), unsigned(e.refusal));
        return;
    }
    Framework::PlayMenuSe(SeDecide);
    const bool ask = g_systemSaveData != nullptr && g_systemSaveData->options.bytes[ConfirmOptionByte] != 0;
    if (!ask) {
        StartUse();
        return;
    }
    state = 1;
    confirmChoice = -1;
    confirmSeen = 0;
    OpenConfirmMessage(ConfirmText, nullptr, nullptr, nullptr, nullptr);
}

void OrganizeCharm::StartUse() {
    state = 2;
    inputEnabled = 0;
    const int row = CursorRow();
    if (unit == nullptr || row < 0 || row >= static_cast<int>(entries.size())) {
        AfterUse();
        return;
    }
    // The preview holds the unit as the charm leaves it.
    const u8 kind = CharmRow(entries[row].id).U8(KindByte);
    if ((kind == 1 || kind == 2) && infoPanel != nullptr && unit->rosterIndex >= 0 && unit->rosterIndex < 105) {
        sequence.charm = this;
        sequence.paramPanel = paramPanel;
        sequence.kind = kind;
        sequence.flashBefore = *unit;
        sequence.flashAfter = preview.param;
        sequence.StartExperience(infoPanel, g_army.roster[unit->rosterIndex], preview);
        return;
    }
    sequence.kind = kind;
    sequence.skipped = 0;
    sequence.settings = ReadOrganizeEffectSettings();
    sequence.BeginStep();
    sequence.infoPanel = infoPanel;
    sequence.elementValue = CharmRow(entries[row].id).U16(ValueAt);
    sequence.Start(this, paramPanel, kind, *unit, preview.param);
}

void OrganizeCharmUseSequence::StartExperience(OrganizeStatusVariousInfo* panel, const ARMY_UNIT_SLOT& before,
                                               const ARMY_UNIT_SLOT& after) {
    infoPanel = panel;
    state = 3;
    skipped = 0;
    levelsReported = 0;
    steps.count = 0;
    stepsReported = 0;
    displayed = before;
    finalEntry = after;
    settings = ReadOrganizeEffectSettings();
    panel->observer = this;
    panel->StartExpCountUp(&before, &after);
    nn::diag::LogVerbose(0, "kivo: charms: the use fills the experience gauge from level %u to %u",
                         unsigned(before.param.growthLevel), unsigned(after.param.growthLevel));
    BeginStep();
}

void OrganizeCharmUseSequence::BeginStep() {
    soundPlayed = 0;
    // The panel has no effect object of its own: effects 115 and 116 have nothing to play on.
    if (settings.soundTiming == 0) {
        const bool plays = CharmUseSoundPlays(settings, kind, skipped != 0, false);
        if (plays) Framework::PlaySe(UseSe, 0, true, 1.0f);
        soundPlayed = 1;
        nn::diag::LogVerbose(0, "kivo: charms: the use begins (effect %d: no effect object; sound %d %s)",
                             int(EffectBegin), int(UseSe), plays ? "plays" : "kept silent");
    }
}

void OrganizeCharmUseSequence::NextLevel() {
    const char* sound = "played at the start";
    if (soundPlayed == 0 || settings.soundTiming == 1) {
        const bool plays = CharmUseSoundPlays(settings, kind, skipped != 0, false);
        if (plays) Framework::PlaySe(UseSe, 0, true, 1.0f);
        soundPlayed = 1;
        sound = plays ? "plays" : "kept silent";
    }
    nn::diag::LogVerbose(0, "kivo: charms: the use reaches its end (effect %d: no effect object; sound %d %s)",
                         int(EffectNext), int(UseSe), sound);
}

void OrganizeCharmUseSequence::ReportSteps() {
    const u32 flags = steps.Flags(stepsReported);
    const i32 records = steps.count - stepsReported;
    stepsReported = steps.count;
    if (flags == 0) return;
    if (infoPanel != nullptr) infoPanel->ShowPopups(flags);
    const bool plays = CharmUseSoundPlays(settings, kind, skipped != 0, true);
    if (plays) Framework::PlaySe(LevelUpSe, 0, true, 1.0f);
    ++levelsReported;
    nn::diag::LogVerbose(0, "kivo: charms: level-up %d reported (%d steps, flags %u; sound %d %s)", levelsReported,
                         int(records), unsigned(flags), int(LevelUpSe), plays ? "plays" : "kept silent");
}

void OrganizeCharmUseSequence::Update() {
    if (state != 3 || infoPanel == nullptr || skipped != 0) return;
    const u32 trigger = Framework::g_menuInputState.trigger;
    if ((trigger & (Framework::MenuButton::Decide | Framework::MenuButton::Cancel)) == 0) return;
    skipped = 1;
    nn::diag::LogVerbose(0, "kivo: charms: the use is skipped");
    infoPanel->JumpExpToEnd();
}

void OrganizeCharmUseSequence::OnLevelUp() {
    if (state != 3 || infoPanel == nullptr) return;
    // One level a step; a skip takes the levels left at once, up to the level the use reaches.
    const i32 cap = LevelCap();
    const u32 target = skipped != 0 ? finalEntry.param.level : std::min<u32>(displayed.param.level + 1u, finalEntry.param.level);
    const ARMY_UNIT_SLOT from = displayed;
    if (skipped != 0) {
        for (u32 l = displayed.param.level; l < target; ++l)
            steps.Add(0, 0);
        displayed = finalEntry;
    } else if (displayed.param.level < target) {
        const u32 need = LevelPoints(static_cast<i32>(target));
        AddUnitPoints(displayed, nullptr, need > displayed.points ? need - displayed.points : 0,
                      static_cast<u32>(std::max(cap, 1)), nullptr);
        RecalcUnitParam(displayed.param);
        if (displayed.param.level >= finalEntry.param.level) displayed = finalEntry;
        steps.Add(0, 0);
    }
    infoPanel->ShowMaxChanges(from.param, displayed.param);
    ReportSteps();
}

void OrganizeCharmUseSequence::Start(OrganizeCharm* window, OrganizeStatusParam* panel, u8 charmKind,
                                     const UNIT_PARAM& before, const UNIT_PARAM& after) {
    charm = window;
    paramPanel = panel;
    kind = charmKind;
    if (kind == 4 && infoPanel != nullptr && paramPanel != nullptr) {
        // The element charm: the element flash, then the parameters flash.
        Framework::MenuDrawObject* standby = infoPanel->FindDrawObject(OrganizeStatusVariousInfo::StandbyElementPane);
        StopPaneAnim(standby, "element_standby");
        infoPanel->observer = this;
        paramPanel->observer = this;
        paramPanel->FillBlock(before, 0);
        paramPanel->FillBlock(after, 1);
        paramPanel->showChanges = 1;
        state = 4;
        if (infoPanel->StartElementFlash(static_cast<u8>(elementValue))) return;
        infoPanel->observer = nullptr;
    }
    if (paramPanel == nullptr || kind == 4 || kind == 0 || kind > 4) {
        End();
        return;
    }
    paramPanel->observer = this;
    paramPanel->FillBlock(before, 0);
    paramPanel->FillBlock(after, 1);
    paramPanel->showChanges = 1;
    if (kind == 3) {
        // Both panels count; the flash waits for the later of the two.
        state = 1;
        pendingCounts = infoPanel != nullptr ? 2 : 1;
        nn::diag::LogVerbose(0, "kivo: charms: the use counts the parameters up");
        paramPanel->StartCountUp(true);
        if (infoPanel != nullptr) {
            infoPanel->observer = this;
            infoPanel->StartParamCountUp(before, after, true);
        }
        return;
    }
    state = 2;
    paramPanel->SetCompareUnits(before, after, after);
    paramPanel->StartParamEffect(1);
    nn::diag::LogVerbose(0, "kivo: charms: the use flashes the parameters of level %u", unsigned(after.level));
}

void OrganizeCharmUseSequence::OnAnimEnd() {
    if (state == 4) {
        if (infoPanel != nullptr && infoPanel->observer == this) infoPanel->observer = nullptr;
        state = 2;
        paramPanel->StartParamEffect(2);
        return;
    }
    if (state == 3) {
        // The gauge is full: the parameters of the level reached flash before the commit.
        NextLevel();
        if (infoPanel != nullptr && infoPanel->observer == this) infoPanel->observer = nullptr;
        Start(charm, paramPanel, kind, flashBefore, flashAfter);
        return;
    }
    if (state != 1 || paramPanel == nullptr) return;
    if (--pendingCounts > 0) return;
    if (infoPanel != nullptr && infoPanel->observer == this) infoPanel->observer = nullptr;
    state = 2;
    paramPanel->StartParamEffect(0);
}

void OrganizeCharmUseSequence::OnParamEffectEnd() {
    if (state == 2) End();
}

void OrganizeCharmUseSequence::End() {
    state = 0;
    if (paramPanel != nullptr && paramPanel->observer == this) paramPanel->observer = nullptr;
    if (kind != 1 && kind != 2) NextLevel();
    nn::diag::LogVerbose(0, "kivo: charms: the animation of the use ends (effect %d: no effect object)", int(EffectEnd));
    if (charm != nullptr) {
        charm->ApplyCharm();
        if (charm->unit != nullptr && charm->unit->rosterIndex >= 0 && charm->unit->rosterIndex < 105) {
            UNIT_PARAM& held = g_army.roster[charm->unit->rosterIndex].param;
            const i32 cap = GetStageLevelSyncCap();
            if (HoldUnitToLevelSyncCap(held, cap))
                nn::diag::LogVerbose(0, "kivo: charms: the unit is held to the stage's level %d (own level %u)", int(cap),
                                     unsigned(held.level));
        }
        charm->AfterUse();
    }
}

void OrganizeCharm::ApplyCharm() {
    const int row = CursorRow();
    if (unit == nullptr || row < 0 || row >= static_cast<int>(entries.size())) return;
    const u16 id = entries[row].id;
    const int slot = unit->rosterIndex;
    AbilityItemEffect effect;
    if (!UseItemOnRosterUnit(g_army, effect, slot, LevelCap(), id)) return;
    if (effect.levelsGained != 0) UpdateHeldWeaponArts(g_army.roster[slot].param);
    nn::diag::LogVerbose(0, "kivo: charms: charm %u used on roster slot %d: level %u, %u left", unsigned(id), slot,
                         unsigned(g_army.roster[slot].param.level), unsigned(StockOf(id)));
}

void OrganizeCharm::AfterUse() {
    inputEnabled = 1;
    if (mediator != nullptr) mediator->SetUnit(unit);
    if (SetUnit(unit)) {
        state = 0;
        return;
    }
    Finish();
    Framework::PlayMenuSe(SeClosed);
}

void OrganizeCharm::UpdateNamePlates(int row) {
    if (row < 0 || row >= static_cast<int>(entries.size())) return;
    const char* name = GetItemName(static_cast<ITEM_ID>(entries[row].id), true, false);
    f32 x = 0, y = 0;
    const int plate = namePlates.Show(listTable, row, name, false, &x, &y);
    if (plate < 0) return;
    nn::diag::LogVerbose(0, "kivo: charms: plate %d names row %d \"%s\" at (%d, %d)", plate, row, name, int(x), int(y));
}

void OrganizeCharm::CloseNamePlates() {
    namePlates.Close();
}

void OrganizeCharm::Finish() {
    if (opened != 1) return;
    CloseNamePlates();
    entries.clear();
    state = 0;
    opened = 2;
    HideDialogWindow(this);
    nn::diag::LogVerbose(0, "kivo: charms: the window ends");
    // The panels leave the last preview and show the unit as it is.
    if (mediator != nullptr && unit != nullptr) mediator->SetUnit(unit);
    if (mediator != nullptr) mediator->OnCharmEnd();
}

bool OrganizeCharm::HitTestArea(f32 x, f32 y) const {
    return opened == 1 && DialogAreaHit(touchArea, x, y);
}

void OrganizeCharm::TakeInput() {
    TakeDialogListInput(this, listTable);
}

} // namespace Kivo::Application
