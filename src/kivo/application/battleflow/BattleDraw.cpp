#include "kivo/application/battleflow/BattleDraw.h"

#include "kivo/application/battle/BattleManager.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

BattleMapDrawOps* g_battleMapDrawParts = nullptr;

void BattleMapCommandOps::SetDrawMode(int mode) {
    context_.SetMode(mode);
    if (parts_ != nullptr) parts_->SetDrawMode(mode);
}

void BattleMapCommandOps::DrawMap() {
    if (parts_ != nullptr) parts_->DrawMap();
}

void BattleMapCommandOps::DrawUnitMarker(const UNIT* unit, int style) {
    if (parts_ != nullptr) parts_->DrawUnitMarker(unit, style);
}

void BattleMapCommandOps::DrawRangeMarker(const UNIT* unit) {
    if (parts_ != nullptr) parts_->DrawRangeMarker(unit);
}

void BattleMapCommandOps::DrawArea(int area) {
    if (parts_ != nullptr) parts_->DrawArea(area);
}

void BattleMapCommandOps::DrawCellHighlight(PackedCell cell) {
    if (parts_ != nullptr) parts_->DrawCellHighlight(cell);
}

void BattleMapCommandOps::RestoreDrawState() {
    context_.SetMode(BattleFrameDrawMode);
    if (parts_ != nullptr) parts_->RestoreDrawState();
}

void BattleMapCommandOps::DrawOverlay() {
    if (parts_ != nullptr) parts_->DrawOverlay();
}

bool DrawBattle(Ov::Graphics::CommandContext& context) {
    if (g_battleManager.initialized == 0) return false;
    Battle* battle = GetCurrentBattle();
    if (battle == nullptr) return false;
    if (g_battleMapDrawParts != nullptr) g_battleMapDrawParts->BindList(context);
    BattleMapCommandOps ops(context, g_battleMapDrawParts);
    DrawBattleMap(battle, context, g_battleMapDrawState, ops);
    return true;
}

void EndBattleDraw() {
    g_battleManager.drawPending = 0;
}

} // namespace Kivo::Application
