#include "kivo/application/battle/CursorInfo.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleCamera.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/BattleOverlayParts.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/hud/MenuSStatus.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {
constexpr i32 PickSound = 48;
constexpr u8 UnitNameHelp = 5;
constexpr i32 ChestText = 3666;
constexpr u8 ChestDisplay = 1;
constexpr f32 BoxLeft = 128.0f, BoxRight = 352.0f, BoxTop = 80.0f, BoxBottom = 190.0f;
constexpr u32 FormationCells = 12;

const UNIT* UnitOn(const Battle& battle, PackedCell cell) {
    const OBJECT* shown = battle.grid.At(cell.x, cell.y).shown;
    return shown != nullptr && shown->IsUnit() != 0 ? static_cast<const UNIT*>(shown) : nullptr;
}
} // namespace

CursorLeft SelectUnitAtCursor(Battle& battle, UNIT* unit, u32 mode, bool withLook) {
    (void)Kivo::Framework::PlaySe(PickSound, 0, true, 1.0f);
    const UNIT* left = UnitOn(battle, battle.cursorCell);
    const CursorLeft was = left == nullptr             ? CursorLeftOther
                           : left == battle.actingUnit ? CursorLeftActingUnit
                                                       : CursorLeftUnit;
    if (unit == nullptr) return was;
    battle.previousCursorCell = battle.cursorCell;
    battle.cursorCell = unit->cell;
    if (withLook) LookAtUnitByRule(battle, unit, mode, true, false);
    if (IsUnitOnField(unit)) {
        battle.helpKind = UnitNameHelp;
        UpdateBattleHelpText(battle, UnitNameHelp);
    }
    return was;
}

const char* ShowCursorObjectInfo(Battle& battle, i32 out[2]) {
    out[0] = 4;
    out[1] = 1;
    const PackedCell c = battle.cursorCell;
    const OBJECT* shown = battle.grid.At(c.x, c.y).shown;
    if (shown == nullptr) return nullptr;
    if (shown->IsUnit() != 0) {
        battle.helpKind = UnitNameHelp;
        UpdateBattleHelpText(battle, UnitNameHelp);
        return static_cast<const UNIT*>(shown)->GetDisplayName();
    }
    const char* name = nullptr;
    if (shown->IsMapObject() != 0) {
        name = GetBattleLabelText(*static_cast<const MAP_OBJECT*>(shown));
    } else if (shown->IsDropItem() != 0) {
        const auto* drop = static_cast<const DROP_ITEM*>(shown);
        // A treasure is named by the item it holds, as a dropped item is.
        name = drop->displayKind == ChestDisplay ? GetMenuText(ChestText)
                                                 : GetItemName(static_cast<ITEM_ID>(drop->itemId), false, false);
    }
    if (name != nullptr) MenuHelp::SetHelpText(name, 255);
    return name;
}

void FollowBoxExcess(const f32 hud[2], f32 excess[2]) {
    excess[0] = hud[0] < BoxLeft ? hud[0] - BoxLeft : hud[0] > BoxRight ? hud[0] - BoxRight : 0.0f;
    excess[1] = hud[1] < BoxTop ? hud[1] - BoxTop : hud[1] > BoxBottom ? hud[1] - BoxBottom : 0.0f;
}

bool FollowCamera(Kivo::Framework::CameraRecord& camera, const Vec4& point) {
    f32 hud[2];
    if (!ProjectToHud(hud, point)) return false;
    f32 excess[2];
    FollowBoxExcess(hud, excess);
    if (excess[0] == 0.0f && excess[1] == 0.0f) return false;
    // A plain slide: the projected-delta pan (mode 1) measures from pan points no battle view sets.
    StartCameraPan(camera, 0, excess[0], excess[1]);
    return true;
}

bool IsFlagClear(VariableDescriptor flag) {
    return ReadVariableAt(GameFlagWorkStore(), flag) == 0;
}

u32 DrawDeploymentCells(Ov::Graphics::CommandContext& list, const Battle& battle, PackedCell origin, u32 facing,
                        u32 colour) {
    PanelSet set;
    set.visible = 1;
    set.colour = colour;
    const u32 width = battle.mapSize & 0xFF;
    const u32 depth = battle.mapSize >> 8;
    u32 n = 0;
    for (u32 k = 0; k < FormationCells; ++k) {
        const PackedCell cell = FormationCell(origin, facing, k);
        if (cell.x >= width || cell.y >= depth) continue;
        SetCellBit(set.cells, cell, true);
        ++n;
    }
    if (n != 0) DrawPanelSet(list, set);
    return n;
}

} // namespace Kivo::Application
