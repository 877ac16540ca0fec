#include "kivo/application/battle/ActionPerform.h"

#include <string>

#include "kivo/application/battle/ActionCommit.h"
#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/ActionFlight.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/ActionOutcome.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleCamera.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/EffectCamera.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/PerformWork.h"
#include "kivo/application/battle/ReactionPerformances.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/UnitReference.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/effect/EffectHooks.h"
#include "kivo/application/effect/EngineEffects.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/hud/LineStringMenu.h"
#include "kivo/application/hud/UnitSpeechWindow.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/application/battlemenu/EffectStarter.h"
#include "nn/diag/Log.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Application {

namespace {

constexpr u8 DeniedFrames = 60;
constexpr u8 ReadyFrames = 20;
constexpr u8 TurnStepFrames = 6;
constexpr u8 ReadyAnimation = 20;
constexpr u8 ItemUseAnimation = 18;
constexpr u8 HiddenEffect = 0x10;
constexpr u32 HitFlashEffect = 17;
constexpr u32 HitFlashVariant = 8;
constexpr u32 ElementEffect = 512;
constexpr u32 ItemUseEffect = 511;
constexpr u32 ActionAuraEffect = 514;
constexpr u32 ItemUseMotionByte = 102;
constexpr u32 MotionPushColumn = 6;
// The action effect table's row: the entries by aim (bytes 0-2), the hit entries (5, 6), the
// entry of a hit with flag bit 3 (10), then the effect id and its variant.
constexpr u32 EffectHitEntryByte = 5;
constexpr u32 EffectPlainEntryByte = 6;
constexpr u32 EffectFlaggedEntryByte = 10;
constexpr u32 EffectIdWord = 12;
constexpr u32 EffectVariantByte = 14;
constexpr u8 ResultEffectSlots = 5;
constexpr u8 ExtraEffectCategory = 20; // items whose action launches one effect more
constexpr u32 ItemCategoryByte = 2;
constexpr u32 RowElementByte = 0;
constexpr u32 RowLineWord = 20;
constexpr u32 RowLineVariantsByte = 28;
constexpr u32 RowCastAnimationByte = 131;
// The cast effect's columns of the action row.
constexpr u32 RowCastEffectWord = 174;
constexpr u32 RowCastVariantByte = 176;
constexpr u32 RowCastAlternativeByte = 177;
constexpr u16 AlternativeVariantUnit = 139;
constexpr u8 CastTargetLimit = 8;
constexpr u32 ClassSpeaksByte = 85;
constexpr u32 ClassLineByte = 195;
constexpr u32 UnitLineByte = 82;
constexpr u32 LineItemCategory = 34;
constexpr u16 ItemDropUncoverId = 1073;
constexpr u8 SpeakAnimation = 20;
constexpr u32 SpeechWindowKind = 2;
constexpr int TimedSpeechOption = 15; // option byte: a battle line closes by itself
constexpr i16 TimedSpeechFrames = 180;
constexpr size_t LineTextLimit = 384;
// The element effect's entry for elements 1-9.
constexpr u8 ElementEntries[9] = {3, 5, 8, 6, 4, 7, 2, 1, 9};

struct Sequence {
    u8 on = 0;
    i8 count = 0; // results still to come
    u8 delay = 0;
    u8 next = 0; // the next result
};

struct CastRecord {
    u32 handle = 0;
    u32 phase = 0;      // 1 loading, 2 ready
    u32 shownPhase = 0; // 3: no effect to show
    u8 want = 0;
    u8 done = 0;
    u8 state = 0; // 1 something awaited, 2 ready
};

struct ActionWork {
    ACTION_REF action{};
    u8 noScene = 0;
    u8 aim = 0;
    u8 showHeader = 0;
    u8 noLine = 0;
    u8 noMotion = 0;
    u8 timer = 0;
    u8 shown = 0;    // the results were handed to the display
    u8 cueSeen = 0;  // cue bits already acted on
    u8 flashed = 0;  // the hit flashes went out
    u8 itemKind = 0; // an item attack (kind 2)
    u8 motionEnded = 0;
    u8 over = 0;
    u8 thrown = 0;
    u16 lineId = 0;
    u32 lineMode = 0;
    u32 phase = ActionPhase::CameraWait;
    u32 heldGraphic = 0;
    u32 effectWait = 0;
    CastRecord cast;
    // The results' effects: made when the action starts, fired at its effect cue once ready.
    EffectStarter resultEffects[ResultEffectSlots];
    u8 effectsMade = 0;   // bit per slot: a starter holds an effect of this action
    u8 effectsFired = 0;  // bit per slot: fired
    u8 effectCue = 0;     // the effect cue came
    u8 followSlots = 0;   // bit per slot: the camera may follow it
    PackedCell target;
    ActionEvaluation* context = nullptr;
    ActionLog* log = nullptr;
    u32* random = nullptr; // the turn's draws for the entries applied here
    u32* runWords = nullptr;
    ResultPhaseRecord* throwRecord = nullptr;
    Sequence hits;
    Sequence reactions;
    BattleMessageWindow* speech = nullptr; // the open speech window of the unit's line
};
static_assert(sizeof(ActionWork) <= sizeof(UNIT::performWork));

ActionWork& Work(UNIT& unit) {
    return PerformWork<ActionWork>(unit);
}

i32 ResultCount(const ActionWork& w) {
    if (w.context == nullptr) return 0;
    return w.context->resultCount < ActionResultLimit ? w.context->resultCount : ActionResultLimit;
}

i32 FirstDisplay(const ActionResult& r) {
    return r.entryCount > 0 ? r.entries[0].targetOutcome.display : 0;
}

OBJECT* ResultTarget(const Battle* battle, const ActionResult& r) {
    if (battle == nullptr || r.targetIndex < 0 || static_cast<u32>(r.targetIndex) >= battle->objects.count)
        return nullptr;
    return battle->objects.entries[r.targetIndex];
}

// The cues of this frame. A motion without markers (or a sprite without data) gives them all
// when it ends, so an action is never left waiting for a cue its motion does not carry.
u8 FrameCues(UNIT& unit, ActionWork& w) {
    u8 cues = unit.display.signals;
    if (IsUnitMotionFinished(unit)) w.motionEnded = 1;
    if (w.noMotion != 0 || w.motionEnded != 0) cues = 0xFF;
    const u8 fresh = static_cast<u8>(cues & ~w.cueSeen);
    w.cueSeen = static_cast<u8>(w.cueSeen | fresh);
    return fresh;
}

void SetHeldGraphic(UNIT& unit, const ActionWork& w) {
    if (w.heldGraphic != 0)
        nn::diag::LogVerbose(2, "kivo: unit %u holds graphic %u for its action", unit.slot, w.heldGraphic);
}

u8 AimOf(const UNIT& unit, const ActionWork& w) {
    if (ResultCount(w) == 0 || unit.battle == nullptr) return 0;
    const ActionResult& r = w.context->results[0];
    const PackedCell cell{static_cast<u16>(r.targetX), static_cast<u16>(r.targetY)};
    const int own = GetStandHeightHere(unit);
    int other = 0;
    const Battle& b = *unit.battle;
    const OBJECT* o = b.InsideMap(cell.SignedX(), cell.SignedY()) ? b.grid.At(cell.x, cell.y).shown : nullptr;
    if (o != nullptr && o->IsUnit() != 0)
        other = GetStandHeightHere(*static_cast<const UNIT*>(o));
    else
        other = GetMapCellHeight(cell.SignedX(), cell.SignedY());
    if (own < other) return 1;
    if (own > other) return 2;
    return 0;
}

void SetActionMotion(UNIT& unit, ActionWork& w, u8 motion) {
    w.heldGraphic = GetActionRefIcon(w.action);
    w.aim = AimOf(unit, w);
    const i32 display = ResultCount(w) > 0 ? FirstDisplay(w.context->results[0]) : 0;
    // The motion kind's row picks the motion by the aim, from its second half for a push or pull.
    const u32 column = (display == 7 || display == 9 ? MotionPushColumn : 0) + w.aim;
    const u8 played = g_battleDataManager.motionTable().Row(motion).U8(column);
    unit.SetDirection(static_cast<u8>(w.context->facing & 3));
    SetUnitAnimation(unit, played);
    SetHeldGraphic(unit, w);
    nn::diag::LogVerbose(1, "kivo: unit %u's action: motion %u (aim %u, held graphic %u)", unit.slot, played, w.aim,
                         w.heldGraphic);
}

void ShowHeader(const ActionWork& w) {
    if (w.showHeader != 0) ShowActionNameBanner(w.action);
}

void StartActionAura(Battle* battle) {
    if (battle == nullptr) return;
    const QsEffHandle h = EffectCreate(ActionAuraEffect, 0);
    if (h == 0) return;
    battle->actionAura = h;
    QsEffStartParams params;
    InitEffectStartParams(params, h, 0);
    if (EffectStart(&params) == 0) battle->actionAura = 0;
    nn::diag::LogVerbose(1, "kivo: the action's aura (effect %u) %s", ActionAuraEffect,
                         battle->actionAura != 0 ? "starts" : "does not start");
}

void PlayAt(u32 effect, u32 variant, const Vec4& at, i32 entry) {
    const QsEffHandle h = EffectCreate(effect, variant);
    if (h == 0) return;
    EffectSetPosition(h, at.x, at.y, at.z);
    QsEffStartParams params;
    InitEffectStartParams(params, h, 0);
    if (EffectStart(&params) == 0) return;
    if (entry > 0) EffectPlayEntry(h, entry);
}

// Every distinct target unit flashes once.
void FlashTargets(UNIT& unit, ActionWork& w) {
    if (w.flashed != 0) return;
    w.flashed = 1;
    const OBJECT* seen[ActionResultLimit] = {};
    i32 n = 0;
    for (i32 i = 0; i < ResultCount(w); ++i) {
        const OBJECT* t = ResultTarget(unit.battle, w.context->results[i]);
        if (t == nullptr || t->IsUnit() == 0) continue;
        bool again = false;
        for (i32 k = 0; k < n; ++k)
            again = again || seen[k] == t;
        if (again) continue;
        seen[n++] = t;
        PlayAt(HitFlashEffect, HitFlashVariant, t->GetDisplayPosition(), 0);
        nn::diag::LogVerbose(1, "kivo: unit %u's action: effect %u (variant %u) flashes its target", unit.slot,
                             HitFlashEffect, HitFlashVariant);
    }
}

DataRow EffectRow(const ActionWork& w) {
    return g_battleDataManager.actionEffectTable().Row(w.action.derived);
}

void PlayEntry(u32 handle, u8 entry) {
    if (handle != 0 && entry != 0) EffectPlayEntry(handle, entry);
}

// One effect per result from the action's effect row, each for its result's target, made now
// and fired at the effect cue; the battle camera follows the first when asked.
void LaunchEffects(UNIT& unit, ActionWork& w, i32 n, bool camera, u8 firstSlot) {
    const DataRow row = EffectRow(w);
    const u32 id = row.U16(EffectIdWord);
    if (n <= 0) return;
    if (id == 0) {
        nn::diag::LogVerbose(1, "kivo: unit %u's action: action row %u plays no result effect", unit.slot,
                             w.action.derived);
        return;
    }
    i32 made = 0;
    for (i32 i = 0; i < n && i < ResultCount(w); ++i) {
        const u32 slot = static_cast<u32>(firstSlot) + static_cast<u32>(i);
        if (slot >= ResultEffectSlots) break;
        EffectStarter& s = w.resultEffects[slot];
        if (s.Start({static_cast<u16>(id), row.U8(EffectVariantByte)}) != 1 || s.handle == 0) continue;
        w.effectsMade = static_cast<u8>(w.effectsMade | (1u << slot));
        if (camera && made == 0) w.followSlots = static_cast<u8>(w.followSlots | (1u << slot));
        ++made;
    }
    nn::diag::LogVerbose(1, "kivo: unit %u's action: effect %u (variant %u) made for %d of %d results", unit.slot, id,
                         row.U8(EffectVariantByte), made, n);
}

// Each made effect fires once it is ready and the effect cue has come, over its result's target.
void FireResultEffects(UNIT& unit, ActionWork& w) {
    for (u32 slot = 0; slot < ResultEffectSlots; ++slot) {
        const u8 bit = static_cast<u8>(1u << slot);
        if ((w.effectsMade & bit) == 0 || (w.effectsFired & bit) != 0) continue;
        EffectStarter& s = w.resultEffects[slot];
        s.Poll(&unit);
        if (w.effectCue == 0 || s.state != EffectStarter::Ready) continue;
        const i32 result = static_cast<i32>(slot) < ResultCount(w) ? static_cast<i32>(slot) : 0;
        const OBJECT* target = ResultCount(w) > 0 ? ResultTarget(unit.battle, w.context->results[result]) : nullptr;
        s.Fire(nullptr, 0, &unit, target, w.action);
        w.effectsFired = static_cast<u8>(w.effectsFired | bit);
        const u32 h = static_cast<u32>(s.handle);
        const Vec4 at = target != nullptr ? target->GetDisplayPosition() : unit.GetDisplayPosition();
        EffectSetPosition(h, at.x, at.y, at.z);
        const bool follow = (w.followSlots & bit) != 0 && unit.battle != nullptr;
        if (follow) FollowEffectWithCamera(unit.battle->effectFollow, h);
        nn::diag::LogVerbose(1, "kivo: unit %u's action: result %u's effect over its target%s", unit.slot, slot,
                             follow ? ", the camera following" : "");
    }
}

u32 FiredEffect(const ActionWork& w, u32 slot) {
    if (slot >= ResultEffectSlots || (w.effectsFired & (1u << slot)) == 0) return 0;
    return static_cast<u32>(w.resultEffects[slot].handle);
}

// The entry a result's effect plays when its hit is shown.
u8 HitEntry(const DataRow& row, const ActionResult& r) {
    if (r.objectHitChance != 0) return row.U8(EffectHitEntryByte);
    const UnitOutcome* out = r.entryCount > 0 ? &r.entries[0].targetOutcome : nullptr;
    if (out == nullptr || out->facing == 0) return row.U8(EffectPlainEntryByte);
    switch (out->display) {
    case 7:
    case 8:
    case 10:
    case 11:
        return row.U8(EffectPlainEntryByte);
    default:
        return row.U8(EffectHitEntryByte);
    }
}

void PlayAction(UNIT& unit, ActionWork& w) {
    const DataRow row = GetActionRow(w.action);
    ShowHeader(w);
    const u8 cast = row.U8(RowCastAnimationByte);
    if (w.action.kind == 5) {
        SetUnitAnimation(unit, ItemUseAnimation);
    } else if (cast != 0) {
        SetUnitAnimation(unit, cast);
    } else {
        w.noMotion = 1;
    }
    // The cast effect loads while the unit plays its cast; the results wait for it.
    CastRecord& c = w.cast;
    c.shownPhase = 3;
    if (w.noScene == 0) {
        const CastEffect effect = GetActionCastEffect(unit, w.action);
        c.handle = effect.id != 0 ? EffectCreate(effect.id, effect.variant) : 0;
        if (c.handle != 0) {
            c.want = 1;
            c.phase = 1;
            c.shownPhase = 1;
            nn::diag::LogVerbose(1, "kivo: unit %u's action: cast effect %u (variant %u) made", unit.slot, effect.id,
                                 effect.variant);
        }
    }
    c.state = c.want == 0 ? 2 : 1;
    w.motionEnded = 0;
    StartActionAura(unit.battle);
    w.effectWait = w.lineMode == 1 ? w.cast.handle : 0;
    w.timer = 0;
    nn::diag::LogVerbose(1, "kivo: unit %u's action: cast animation %u", unit.slot, cast);
}

} // namespace

CastEffect GetActionCastEffect(const UNIT& unit, const ACTION_REF& action) {
    const DataRow row = GetActionRow(action);
    CastEffect e;
    e.id = row.U16(RowCastEffectWord);
    e.variant = row.U8(RowCastVariantByte);
    const i8 alternative = static_cast<i8>(row.U8(RowCastAlternativeByte));
    if (alternative >= 0 && GetUnitId(unit.param) == AlternativeVariantUnit) e.variant = static_cast<u8>(alternative);
    if (static_cast<i16>(e.id) < 0) e.id = 0;
    return e;
}

std::string FillActionLineText(const char* text, const char* action, const char* speaker) {
    std::string out;
    int filled = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (c[0] == '%' && c[1] == 's' && filled < 2) {
            out += (filled++ == 0 ? action : speaker);
            ++c;
        } else {
            out += *c;
        }
    }
    if (out.size() > LineTextLimit) {
        size_t cut = LineTextLimit;
        // Cut on a character's first byte, never inside one.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

namespace {

// The battle line in the unit's speech window; false when it has no text or no window opens.
bool SpeakBattleLine(UNIT& unit, ActionWork& w, u16 line) {
    const char* text = BattleMessageText(line);
    if (text == nullptr || text[0] == '\0') return false;
    const char* action = g_battleDataManager.GetActionName(w.action.derived);
    const char* refName = GetBattleUnitName(unit.param);
    const std::string name = refName != nullptr ? std::string(refName) : UnitDisplayName(unit.param);
    const std::string filled = FillActionLineText(text, action != nullptr ? action : "", name.c_str());
    const SystemSaveData* system = g_systemSaveData;
    const bool timed = system != nullptr && system->options.bytes[TimedSpeechOption] != 0;
    w.speech = OpenUnitSpeechWindow(unit, filled.c_str(), 0, SpeechWindowKind, timed ? TimedSpeechFrames : 0, true);
    if (w.speech == nullptr) return false;
    SetUnitAnimation(unit, SpeakAnimation);
    w.phase = ActionPhase::Speech;
    nn::diag::LogVerbose(1, "kivo: unit %u speaks battle line %u: \"%s\"", unit.slot, line, filled.c_str());
    return true;
}

void StartAction(UNIT& unit, ActionWork& w) {
    w.cueSeen = 0;
    w.motionEnded = 0;
    if (w.action.kind == 2) {
        w.itemKind = 1;
        ShowHeader(w);
        const u8 motion = GetItemRecord(static_cast<ITEM_ID>(w.action.id)).U8(ItemUseMotionByte);
        SetActionMotion(unit, w, motion);
        const i32 n = ResultCount(w) < ResultEffectSlots ? ResultCount(w) : ResultEffectSlots;
        if (!IsItemFlaggedB(static_cast<u16>(w.action.id))) LaunchEffects(unit, w, n, true, 0);
        if (GetItemRecord(static_cast<ITEM_ID>(w.action.id)).U8(ItemCategoryByte) == ExtraEffectCategory &&
            ResultCount(w) > 0)
            LaunchEffects(unit, w, 1, false, static_cast<u8>(n));
        w.phase = ActionPhase::Acting;
        nn::diag::LogVerbose(1, "kivo: unit %u acts: item %u against %d targets", unit.slot, w.action.id,
                             ResultCount(w));
        return;
    }
    if (w.noLine == 0 && unit.battle != nullptr && w.lineMode == 0 && w.lineId == 0) {
        const u16 line = PickActionBattleLine(*unit.battle, unit, w.action, &g_battleManager.randomSeed);
        if (line != 0 && SpeakBattleLine(unit, w, line)) return;
    }
    w.phase = ActionPhase::Acting;
    const bool itemUse = (w.action.kind == 3 && w.action.id >= 878 && w.action.id <= 881) ||
                         (w.action.kind == 4 && w.action.id >= 779 && w.action.id <= 782);
    if (itemUse)
        SetActionMotion(unit, w, 22);
    else
        PlayAction(unit, w);
    nn::diag::LogVerbose(1, "kivo: unit %u acts: action %u of kind %u against %d targets", unit.slot, w.action.id,
                         w.action.kind, ResultCount(w));
}

void ShowOneHit(UNIT& unit, ActionWork& w, i32 index) {
    ActionHitList hits;
    hits.entries[hits.count++] = {0, static_cast<u32>(index)};
    const ActionExecEnv env{unit.battle, w.random, w.log, nullptr, 0};
    StepActionTargets(*w.context, env, hits);
    if (index < ResultEffectSlots) {
        const DataRow row = EffectRow(w);
        const ActionResult& r = w.context->results[index];
        PlayEntry(FiredEffect(w, static_cast<u32>(index)), HitEntry(row, r));
        if ((r.flags & 0x08) != 0) PlayEntry(FiredEffect(w, static_cast<u32>(index)), row.U8(EffectFlaggedEntryByte));
    }
    nn::diag::LogVerbose(1, "kivo: unit %u's action: hit %d shown", unit.slot, index);
}

void StartReaction(UNIT& unit, ActionWork& w, i32 index) {
    const ActionResult& r = w.context->results[index];
    const i32 d = FirstDisplay(r);
    if (d != 7 && d != 9 && d != 10) return;
    OBJECT* o = ResultTarget(unit.battle, r);
    if (o == nullptr || o->IsUnit() == 0) return;
    UNIT& target = *static_cast<UNIT*>(o);
    if ((target.motionFlags & 1u) != 0 || &target == &unit) return;
    const UnitOutcome& out = r.entries[0].targetOutcome;
    ReactionParams params;
    params.kind = static_cast<u32>(d);
    params.amount = out.effectKind == 1 ? (out.amount < 0 ? -out.amount : out.amount) : 0;
    params.pushDir = out.facing;
    params.source = &unit;
    params.destination = PackedCell{static_cast<u16>(out.destinationX), static_cast<u16>(out.destinationY)};
    target.SetPerform(PerformReaction, &params);
    nn::diag::LogVerbose(1, "kivo: unit %u reacts to unit %u's action (kind %d)", target.slot, unit.slot, d);
}

// One step of a 16-frame sequence: true on the frames it takes a result.
bool StepSequence(Sequence& s, i32& index) {
    if (s.on == 0 || s.count <= 0) return false;
    if (s.delay > 0) {
        --s.delay;
        return false;
    }
    index = s.next++;
    --s.count;
    s.delay = HitInterval - 1;
    return true;
}

void StartSequence(Sequence& s, const ActionWork& w) {
    if (s.on != 0) return;
    s.on = 1;
    s.count = static_cast<i8>(ResultCount(w));
    s.delay = 0;
    s.next = 0;
}

void ActItem(UNIT& unit, ActionWork& w, u8 cues) {
    if ((cues & ActionCue::FirstEffect) != 0) w.effectCue = 1;
    FireResultEffects(unit, w);
    if ((cues & ActionCue::FirstEffect) != 0) PlayEntry(FiredEffect(w, 0), EffectRow(w).U8(w.aim));
    if ((cues & ActionCue::Hits) != 0) StartSequence(w.hits, w);
    if ((cues & ActionCue::Reactions) != 0) StartSequence(w.reactions, w);
    i32 i = 0;
    if (StepSequence(w.hits, i)) ShowOneHit(unit, w, i);
    if (StepSequence(w.reactions, i)) StartReaction(unit, w, i);
}

// The results are shown with the cast effect: it starts at the caster, aimed at the first target,
// with every distinct target unit in its target list, and the battle camera and the effect camera
// follow it. Its origin, aim point and targets are world points, which the effect's anchors add to
// its position: so the position stays at the world's zero.
void StartCastEffect(UNIT& unit, ActionWork& w) {
    CastRecord& c = w.cast;
    c.shownPhase = 2;
    Effect::EffectTargetRecord targets[CastTargetLimit] = {};
    const OBJECT* seen[CastTargetLimit] = {};
    u32 n = 0;
    for (i32 i = 0; i < ResultCount(w) && n < CastTargetLimit; ++i) {
        const OBJECT* t = ResultTarget(unit.battle, w.context->results[i]);
        if (t == nullptr) continue;
        bool again = false;
        for (u32 k = 0; k < n; ++k)
            again = again || seen[k] == t;
        if (again) continue;
        seen[n] = t;
        Effect::EffectTargetRecord& r = targets[n++];
        const ActionResult& result = w.context->results[i];
        r.cell = PackedCell{static_cast<u16>(result.targetX), static_cast<u16>(result.targetY)}.Packed();
        r.unitSlot = t->IsUnit() != 0 ? static_cast<const UNIT*>(t)->slot : 0x8000;
        r.markFlags = 3;
    }
    const Vec4 at = unit.GetDisplayPosition();
    QsEffStartParams params;
    InitEffectStartParams(params, c.handle, Effect::BattleUpdateClass);
    params.origin = {at.x, at.y, at.z, 1.0f};
    params.aimPoint = params.origin;
    if (n != 0) {
        const Vec4 aim = seen[0]->GetDisplayPosition();
        params.aimPoint = {aim.x, aim.y, aim.z, 1.0f};
        params.targets = targets;
        params.targetSize = sizeof targets[0];
        params.targetCount = n;
    }
    if (EffectStart(&params) == 0) {
        nn::diag::LogVerbose(1, "kivo: unit %u's action: the cast effect does not start", unit.slot);
        return;
    }
    if (unit.battle != nullptr) {
        FollowEffectWithCamera(unit.battle->effectFollow, c.handle);
        EffectCameraFollow(c.handle);
    }
    nn::diag::LogVerbose(1, "kivo: unit %u's action: cast effect %08x starts over %u targets, the camera following",
                         unit.slot, c.handle, n);
}

void ActOther(UNIT& unit, ActionWork& w, u8 cues) {
    CastRecord& c = w.cast;
    // An effect that fails to load counts as ready: it starts nothing and holds nothing up.
    if (c.phase == 1 && (c.handle == 0 || PollEffectReady(c.handle, &unit) == 2 || IsEffectDone(c.handle))) {
        c.phase = 2;
        if ((c.want & 1) != 0) c.done = static_cast<u8>(c.done | 1);
    }
    if (c.state == 1 && c.done == c.want) c.state = 2;
    if ((cues & ActionCue::Element) != 0) {
        Vec4 at = unit.GetDisplayPosition();
        at.y += 3.0f * MapHeightStep;
        const u32 element = GetActionRow(w.action).U8(RowElementByte);
        if (w.action.kind == 5) {
            PlayAt(ItemUseEffect, 0, at, 2);
            nn::diag::LogVerbose(1, "kivo: unit %u's action: item use effect %u, entry 2", unit.slot, ItemUseEffect);
        } else if (element >= 1 && element <= 9) {
            Kivo::Framework::PlaySe(static_cast<i32>(ElementSound), 0, true, 1.0f);
            PlayAt(ElementEffect, 0, at, ElementEntries[element - 1]);
            nn::diag::LogVerbose(1, "kivo: unit %u's action: element %u effect %u, entry %u, sound %u", unit.slot,
                                 element, ElementEffect, ElementEntries[element - 1], ElementSound);
        }
    }
    if (w.shown == 0 && c.state == 2) {
        w.shown = 1;
        ActionHitList hits;
        for (i32 i = 0; i < ResultCount(w); ++i)
            hits.entries[hits.count++] = {0, static_cast<u32>(i)};
        const ActionExecEnv env{unit.battle, w.random, w.log, nullptr, 0};
        StepActionTargets(*w.context, env, hits);
        if (c.handle != 0 && c.phase == 2 && c.shownPhase == 1) StartCastEffect(unit, w);
        // The action's engine effect, when the battle's archive has one, plays at the caster's
        // cell with the results, whether or not the action has a cast effect.
        if (w.noScene == 0) PlayActionEngineEffect(w.action.derived, unit.cell);
        if (w.runWords != nullptr) w.runWords[ActionRunWord::Effect] = c.handle;
        nn::diag::LogVerbose(1, "kivo: unit %u's action: %d results shown", unit.slot, ResultCount(w));
    }
    if (w.shown != 0 && (w.noMotion != 0 || (cues & ActionCue::Hits) != 0)) FlashTargets(unit, w);
}

bool ActingDone(const ActionWork& w) {
    if (w.noMotion == 0 && w.motionEnded == 0) return false;
    if (w.itemKind != 0 && (w.hits.on == 0 || w.hits.count > 0)) return false;
    if (w.itemKind == 0 && w.shown == 0) return false;
    if (w.effectWait != 0 && !IsEffectFinished(w.effectWait)) return false;
    return w.context == nullptr || !HasPendingHits(*w.context);
}

class PerformActionKind final : public PERFORM {
public:
    PerformActionKind() : PERFORM(PerformAction) {}

    void Begin(UNIT& unit, const void* params) override {
        ActionPerformParams p =
            params != nullptr ? *static_cast<const ActionPerformParams*>(params) : ActionPerformParams{};
        if (p.context == nullptr) p.denied = 1;
        ActionWork& w = *new (unit.performWork) ActionWork{};
        w.action = p.action;
        w.noScene = p.noScene;
        w.showHeader = p.showHeader;
        w.noLine = p.noLine;
        w.lineMode = p.lineMode;
        w.lineId = p.lineId;
        w.context = p.context;
        w.log = p.log;
        w.random = p.random;
        w.runWords = p.runWords;
        w.throwRecord = const_cast<ResultPhaseRecord*>(static_cast<const ResultPhaseRecord*>(p.throwRecord));
        w.target = p.target;
        if (p.denied != 0) {
            PostHudPopupMessage(&unit, DeniedPopup, 0);
            PushLogMessageLine(p.log, DeniedLogLine, 0, unit.slot);
            Kivo::Framework::PlaySe(static_cast<i32>(DeniedSound), 0, true, 1.0f);
            w.phase = ActionPhase::Denied;
            nn::diag::LogVerbose(1, "kivo: unit %u's action is denied", unit.slot);
            return;
        }
        if (p.startNow != 0) {
            StartAction(unit, w);
            return;
        }
        w.phase = ActionPhase::CameraWait;
        w.timer = ReadyFrames;
        SetUnitAnimation(unit, ReadyAnimation);
    }

    void End(UNIT& unit) override {
        ActionWork& w = Work(unit);
        w.heldGraphic = 0;
        if (w.speech != nullptr) ReleaseUnitSpeechWindow(w.speech);
    }

    void Update(UNIT& unit) override {
        ActionWork& w = Work(unit);
        switch (w.phase) {
        case ActionPhase::CameraWait:
            if (unit.battle != nullptr && !IsCameraSettled(*unit.battle)) return;
            if (w.timer > 0 && --w.timer > 0) return;
            w.phase = ActionPhase::Turn;
            return;
        case ActionPhase::Turn: {
            if (w.timer > 0 && --w.timer > 0) return;
            const u8 facing = static_cast<u8>(unit.facing & 3);
            const u8 wanted = static_cast<u8>(w.context->facing & 3);
            if (((facing - wanted) & 3) == 2) {
                unit.SetDirection(static_cast<u8>((facing + 1) & 3));
                w.timer = TurnStepFrames;
                nn::diag::LogVerbose(1, "kivo: unit %u turns to facing %u on its way to %u", unit.slot, unit.facing & 3,
                                     wanted);
                return;
            }
            unit.SetDirection(wanted);
            StartAction(unit, w);
            return;
        }
        case ActionPhase::Acting:
            Act(unit, w);
            return;
        case ActionPhase::Speech:
            if (!IsUnitSpeechWindowClosed(w.speech)) return;
            ReleaseUnitSpeechWindow(w.speech);
            PlayAction(unit, w);
            w.phase = ActionPhase::Acting;
            MenuSystemButton::SetHidden(false);
            return;
        case ActionPhase::Denied:
            if (++w.timer >= DeniedFrames) unit.SetPerform(PerformIdle, nullptr);
            return;
        default:
            unit.SetPerform(PerformIdle, nullptr);
            return;
        }
    }

private:
    // On the reaction or throw cue the object leaves the unit's hands toward the target cell; its
    // shape follows how the first target takes it.
    static void Throw(UNIT& unit, ActionWork& w, u8 cues) {
        if (w.throwRecord == nullptr || w.thrown != 0 || (cues & (ActionCue::Reactions | ActionCue::Throw)) == 0) {
            return;
        }
        w.thrown = 1;
        Vec4 at = GridToWorld(w.target.x, w.target.y);
        if (unit.battle != nullptr) {
            if (const UNIT* standing = GetActiveUnitAtCell(unit.battle->grid, w.target)) {
                at.y += static_cast<f32>(standing->GetHeight()) * MapHeightStep;
            }
        }
        MakeUnitThrowTrajectory(*w.throwRecord, unit.battle, w.target, unit, w.action, at);
        if (ResultCount(w) > 0) {
            w.throwRecord->flight.kind = FlightKindForDisplay(FirstDisplay(w.context->results[0]));
        }
    }

    static void Act(UNIT& unit, ActionWork& w) {
        const u8 cues = FrameCues(unit, w);
        Throw(unit, w, cues);
        if (w.itemKind != 0)
            ActItem(unit, w, cues);
        else
            ActOther(unit, w, cues);
        const ActionExecEnv env{unit.battle, w.random, w.log, nullptr, 0};
        StepPendingHits(*w.context, env, false);
        if (w.over == 0) {
            if (!ActingDone(w)) return;
            w.over = 1;
            if (w.action.kind == 5 && w.action.id == ItemDropUncoverId && unit.battle != nullptr)
                for (DROP_ITEM& d : unit.battle->dropItems)
                    if (d.inUse != 0 && d.cell == unit.cell) d.covered = 0;
            nn::diag::LogVerbose(1, "kivo: unit %u's action is over", unit.slot);
        }
        // A locked unit keeps the finished performance until its lock goes.
        if ((unit.motionFlags & 1u) == 0) unit.SetPerform(PerformIdle, nullptr);
    }
};

PerformActionKind g_actionPerform;

} // namespace

bool GetActionPerformState(const UNIT& unit, ActionPerformState& out) {
    if (unit.perform == nullptr || unit.perform->kind != PerformAction) return false;
    const ActionWork& w = *std::launder(reinterpret_cast<const ActionWork*>(unit.performWork));
    out.phase = w.phase;
    out.timer = w.timer;
    out.hitsLeft = w.hits.on != 0 ? w.hits.count : static_cast<i8>(ResultCount(w));
    out.reactionsLeft = w.reactions.on != 0 ? w.reactions.count : static_cast<i8>(ResultCount(w));
    out.hitsOn = w.hits.on;
    return true;
}

u16 PickActionBattleLine(Battle& battle, const UNIT& unit, const ACTION_REF& action, u32* random) {
    if (action.kind < 3 || action.kind > 5) return 0;
    const DataRow row = GetActionRow(action);
    const i16 line = row.I16(RowLineWord);
    if (line <= 0) return 0;
    if (action.kind == 5 && GetItemCategory(action.id) != LineItemCategory) return 0;
    const DataRow classRow = g_battleDataManager.classTable().RowOrFirst(unit.param.classId);
    const DataRow unitRow = g_battleDataManager.UnitRow(GetUnitId(unit.param));
    if (classRow.U8(ClassSpeaksByte) != 1) return 0;
    if (unitRow.U8(UnitLineByte) == 0 && classRow.U8(ClassLineByte) == 0) return 0;
    if (random == nullptr) return 0;
    if (row.U8(RowLineVariantsByte) != 0) return static_cast<u16>(line + (BattleRandom(random) & 15));
    const u32 bit = action.derived % (sizeof battle.spokenActionLines * 8);
    u8& mark = battle.spokenActionLines[bit / 8];
    if ((mark & (1u << (bit % 8))) != 0) return 0;
    if ((BattleRandom(random) & 7) != 0) return 0;
    mark = static_cast<u8>(mark | (1u << (bit % 8)));
    return static_cast<u16>(line);
}

PERFORM& ActionPerform() {
    return g_actionPerform;
}

void StepActionTargets(ActionEvaluation& e, const ActionExecEnv& env, const ActionHitList& hits) {
    for (i32 i = 0; i < hits.count && i < ActionResultLimit; ++i) {
        const ActionHitList::Entry& h = hits.entries[i];
        if (h.result < static_cast<u32>(e.resultCount)) ApplyResultObjectPart(env, e.results[h.result], h.mode);
    }
}

void StepPendingHits(ActionEvaluation& e, const ActionExecEnv& env, bool) {
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i) {
        ActionResult& r = e.results[i];
        if (r.hitPending != 0) continue;
        for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k) {
            ActionEffectEntry& entry = r.entries[k];
            if (entry.used == 0) continue;
            if (entry.order > 0) {
                --entry.order;
                continue;
            }
            if (env.battle != nullptr) DiscardPendingPopups(env.battle->units);
            ApplyEffectEntry(r, entry, env, true);
            entry.used = 0;
            if (env.battle != nullptr) FlushPendingPopups(env.battle->units);
        }
    }
}

bool HasPendingHits(const ActionEvaluation& e) {
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i) {
        const ActionResult& r = e.results[i];
        if (r.hitPending != 0) continue;
        for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k)
            if (r.entries[k].used != 0) return true;
    }
    return false;
}

bool IsEffectFinished(u32 handle) {
    if (handle == 0) return true;
    int state = 0;
    switch (QsEffHandleKind(handle)) {
    case QsEffHandleKindList:
        state = QsEffGetListState(handle);
        break;
    case QsEffHandleKindMagic:
        state = QsEffGetState(handle);
        break;
    default:
        break;
    }
    if (state == 0 || state == 5) return true;
    if (state == 4) {
        const QsEffInstance* instance = QsEffFindInstance(handle);
        return instance != nullptr && (instance->flags & HiddenEffect) != 0;
    }
    return false;
}

} // namespace Kivo::Application
