#include "kivo/application/battle/BattleFlowHooks.h"

#include "kivo/application/ai/AiValueMaps.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/ControlHandlers.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/ActionPerform.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/job/ActionJobs.h"
#include "kivo/application/battle/job/PickupJobs.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/menu/MessageWindow.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/MenuInputState.h"

namespace Kivo::Application {

namespace {

f32 ActiveCameraUpAxis() {
    const Kivo::Framework::CameraRecord* camera = GetActiveCameraRecord();
    return camera != nullptr ? camera->up[1] : 1.0f;
}

i32 UnitMovePoints(const UNIT& unit) {
    return GetUnitMoveAllowance(unit);
}

i32 InterventionCommandRoot(Battle& battle, TurnContext& turn) {
    return CommandRootHandler(battle, turn);
}

bool InterventionAsksForMenu(Battle& battle, TurnContext&) {
    return FreeModeHandler(battle) != 0;
}

// The free-mode handler has taken the frame's input already: the step ends.
i32 InterventionFreeInput(Battle&, TurnContext&) {
    return 0;
}

i32 InterventionAfterAction(Battle& battle, TurnContext& turn) {
    return NextStepAfterAction(turn.unit, battle, turn, false);
}

// The interrupt input is the menu button of key slot 11 (the right stick's press by default).
constexpr u32 InterruptInput = 0x10000;

bool InterruptPressed() {
    return (Kivo::Framework::g_menuInputState.trigger & InterruptInput) != 0;
}

// The card's action row names its effect as the actions played on a unit do.
constexpr u32 ActionEffectIdColumn = 174;
constexpr u32 ActionEffectVariantColumn = 176;
constexpr u8 CardActionKind = 3;
constexpr u32 CardPopup = 31;
constexpr u32 PopupOverUnit = 1;
constexpr int EffectLoaded = 2;

u32 PlayCardEffect(UNIT& unit, u16 action) {
    ACTION_REF ref{};
    ref.Set(CardActionKind, action, 0);
    const DataRow row = GetActionRow(ref);
    const i16 id = static_cast<i16>(row.U16(ActionEffectIdColumn));
    if (id <= 0) return 0;
    const QsEffHandle handle = EffectCreate(static_cast<u32>(id), row.U8(ActionEffectVariantColumn));
    if (handle == 0) return 0;
    const Vec4 at = unit.GetDisplayPosition();
    EffectSetPosition(handle, at.x, at.y, at.z);
    return handle;
}

// The effect starts once its file has loaded; a failed load ends it.
bool CardEffectEnded(u32 handle) {
    if (EffectLoadedState(handle) == EffectLoaded) {
        QsEffStartParams params;
        InitEffectStartParams(params, handle, 0);
        EffectStart(&params);
        return false;
    }
    return IsEffectFinished(handle);
}

void PostCardMessage(UNIT& unit, u32 card) {
    PostHudPopupMessage(&unit, CardPopup, card, PopupOverUnit);
}

bool CardMessageShowing() {
    return IsAnyMessageWindowShown();
}

} // namespace

bool ReadWeatherChances(u32 row, u8 out[2]) {
    const DataTable table = g_battleDataManager.Table(WeatherChanceTableWord);
    if (static_cast<i64>(row) >= static_cast<i64>(static_cast<u32>(table.Count()))) return false;
    const DataRow r = table.Row(row);
    if (!r.valid()) return false;
    const u8 down = r.U8(0);
    const u8 stay = r.U8(1);
    // Chances past 100 in all would make the step-up band negative.
    if (down > 100 || stay > 100 || down + stay > 100) return false;
    out[0] = down;
    out[1] = stay;
    return true;
}

void InstallBattleFlowHooks() {
    // The opening's own defaults are the effect library, the menu input and the side's first
    // unit: nothing to replace there.
    SetBattlePhaseServices(BattlePhaseServices{});
    BattleJobs::SetWeatherChanceSource(ReadWeatherChances);
    SetCameraUpAxisQuery(ActiveCameraUpAxis);
    SetAiMovePointsRule(UnitMovePoints);
    BattleJobs::InterventionHandlers intervention;
    intervention.commandRoot = InterventionCommandRoot;
    intervention.freeMode = InterventionAsksForMenu;
    intervention.freeModeInput = InterventionFreeInput;
    intervention.afterAction = InterventionAfterAction;
    BattleJobs::SetInterventionHandlers(intervention);
    // The interrupt window's half is the battle menus'; the press is the battle's.
    BattleJobs::InterruptServices interrupt = BattleJobs::GetInterruptServices();
    interrupt.interruptPressed = InterruptPressed;
    BattleJobs::SetInterruptServices(interrupt);
    BattleJobs::CardSignalServices card;
    card.playEffect = PlayCardEffect;
    card.effectEnded = CardEffectEnded;
    card.postMessage = PostCardMessage;
    card.messageShowing = CardMessageShowing;
    BattleJobs::SetCardSignalServices(card);
}

} // namespace Kivo::Application
