#include "kivo/application/battle/PerformWork.h"
#include "kivo/application/battle/PERFORM.h"

#include <cstdint>
#include <new>

#include "kivo/application/battle/ActionPerform.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/ReactionPerformances.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "qs/QsEffLibrary.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

void PERFORM::Begin(UNIT&, const void*) {}
void PERFORM::End(UNIT&) {}
void PERFORM::Update(UNIT&) {}

namespace {

constexpr u8 FadeFrames = 60;
constexpr u8 AnimCollapse = 15;
constexpr u8 AnimFallen = 13;
constexpr u8 AnimKneel = 20;
constexpr u8 ChestOpenAnim = 4;
constexpr u8 ChestCloseAnim = 2;
constexpr f32 FallStep = 0.01f;
constexpr f32 SettleStep = 0.02f;

DefeatLineWindow g_defeatLineWindow;

// Both tints take the alpha of frame `frame` of a 60-frame fade.
void FadeTints(UNIT& unit, u8 frame) {
    i32 a = static_cast<i32>(static_cast<f32>(FadeFrames - frame) / static_cast<f32>(FadeFrames) * 255.0f);
    a = a < 0 ? 0 : a > 255 ? 255 : a;
    for (u32& c : unit.display.colors)
        c = (c & 0x00FFFFFFu) | static_cast<u32>(a) << 24;
}

f32 StandY(const UNIT& unit) {
    return static_cast<f32>(GetStandHeightHere(unit)) * MapHeightStep;
}

// The chest lying under the unit plays `animation` (the dropped items' chest motions).
void PlayChestUnder(UNIT& unit, u8 animation) {
    if (unit.battle == nullptr) return;
    for (DROP_ITEM& d : unit.battle->dropItems) {
        if (d.inUse == 0 || d.displayKind != 1 || d.cell.x != unit.cell.x || d.cell.y != unit.cell.y) continue;
        d.display.SetMotion(animation, static_cast<i8>(d.facing & 3), true);
        return;
    }
}

class PerformIdleKind final : public PERFORM {
public:
    PerformIdleKind() : PERFORM(PerformIdle) {}
    void Begin(UNIT& unit, const void*) override { ShowIdleAnimation(unit); }
    void Update(UNIT& unit) override {
        ShowIdleAnimation(unit);
        if (g_eventScriptBusy == 0) Settle(unit);
        if (unit.pendingDefeat.defeatKind == 0 || (unit.motionFlags & 1) != 0) return;
        const DefeatRequest request = unit.pendingDefeat;
        unit.pendingDefeat = DefeatRequest{};
        unit.SetPerform(PerformDead, &request);
    }

private:
    // The pose the unit's statuses ask for.
    static void ShowIdleAnimation(UNIT& unit) {
        if (unit.display.set != unit.idlePose) SetUnitAnimation(unit, unit.idlePose);
    }
    static void Settle(UNIT& unit) {
        const f32 g = StandY(unit);
        const f32 d = g - unit.world.y;
        if (d <= SettleStep && d >= -SettleStep)
            unit.world.y = g;
        else
            unit.world.y += d > 0.0f ? SettleStep : -SettleStep;
    }
};

// Plays one animation, passed in place of a parameter record, then stands idle.
class PerformAnimKind final : public PERFORM {
public:
    PerformAnimKind() : PERFORM(PerformAnim) {}
    void Begin(UNIT& unit, const void* params) override {
        SetUnitAnimation(unit, static_cast<u8>(reinterpret_cast<uintptr_t>(params)));
    }
    void Update(UNIT& unit) override {
        if (IsUnitMotionFinished(unit)) unit.SetPerform(PerformIdle, nullptr);
    }
};

// Leaving the map: 60 frames of fading, then the slot is free.
class PerformFadeKind final : public PERFORM {
public:
    PerformFadeKind() : PERFORM(PerformFade) {}
    void Update(UNIT& unit) override {
        u8& frame = PerformWork<u8>(unit);
        FadeTints(unit, frame);
        if (frame < FadeFrames) {
            ++frame;
            return;
        }
        unit.inUse = 0;
        unit.SetPerform(PerformIdle, nullptr);
    }
};

struct DefeatWork {
    u32 defeatKind = 0;
    u8 frame = 0;
    u8 stage = 0; // 0 collapse, 1 fade, 2 a defeat line
    u16 value = 0;
    f32 fallSpeed = 0.0f;
    u8 chest = 0;
    u8 window = 0; // a defeat line window is open
};

void DefeatVoice(UNIT& unit, u16 value) {
    const i32 rows = g_battleDataManager.unitTable().Count();
    if (unit.param.unitId >= rows) return;
    PlayUnitVoice(unit, value);
}

// The defeat: the unit collapses, fades out (or speaks its line first), and when the
// performance ends its state takes effect, which may take it off the field.
class PerformDeadKind final : public PERFORM {
public:
    PerformDeadKind() : PERFORM(PerformDead) {}

    void Begin(UNIT& unit, const void* params) override {
        const DefeatRequest request = params != nullptr ? *static_cast<const DefeatRequest*>(params) : DefeatRequest{};
        nn::diag::LogVerbose(1, "kivo: unit %u at (%d, %d) falls (defeat kind %u%s)", unit.slot, unit.cell.SignedX(),
                             unit.cell.SignedY(), request.defeatKind,
                             request.defeatKind == 4 && request.b != 0 ? ", with its defeat line" : "");
        DefeatWork& w = *new (unit.performWork) DefeatWork{};
        w.defeatKind = request.defeatKind;
        w.value = request.value;
        w.chest = request.a == 1 ? 1 : 0;
        switch (request.defeatKind) {
        case 1:
        case 2:
        case 5:
            DefeatVoice(unit, w.value);
            if (unit.display.set != AnimFallen) SetUnitAnimation(unit, AnimCollapse);
            break;
        case 4:
            if (request.b != 0) {
                SetUnitAnimation(unit, AnimFallen);
                const DefeatLineWindow& lines = g_defeatLineWindow;
                const bool quiet = unit.battle != nullptr && unit.battle->messageSuppression != 0;
                w.window = !quiet && lines.open != nullptr && lines.open(unit) ? 1 : 0;
                w.stage = 2;
            } else {
                DefeatVoice(unit, w.value);
                w.stage = 1;
            }
            break;
        case 6:
            DefeatVoice(unit, w.value);
            w.stage = 1;
            break;
        case 7:
            w.stage = 1;
            break;
        default:
            break;
        }
    }

    void Update(UNIT& unit) override {
        DefeatWork& w = PerformWork<DefeatWork>(unit);
        if (w.stage == 0) {
            const f32 g = StandY(unit);
            if (unit.world.y + w.fallSpeed > g) {
                unit.world.y += w.fallSpeed;
                w.fallSpeed -= FallStep;
            } else {
                unit.world.y = g;
            }
            if (unit.display.set != AnimFallen && !IsUnitMotionFinished(unit)) return;
            w.frame = 0;
            switch (w.defeatKind) {
            case 2:
                if (w.chest) PlayChestUnder(unit, ChestOpenAnim);
                w.stage = 1;
                return;
            case 3:
                SetUnitAnimation(unit, AnimKneel);
                unit.overlay = ObjectDisplay{};
                w.stage = 1;
                return;
            default:
                // Kinds 1 and 5 stay down; a kind outside 1-7 has no fade to wait for.
                unit.SetPerform(PerformIdle, nullptr);
                return;
            }
        }
        if (w.stage == 1) {
            FadeTints(unit, w.frame);
            if (w.frame >= FadeFrames) {
                unit.SetPerform(PerformIdle, nullptr);
                return;
            }
            ++w.frame;
            return;
        }
        // 2: the defeat line.
        const DefeatLineWindow& lines = g_defeatLineWindow;
        if (w.window != 0) {
            if (lines.closed != nullptr && !lines.closed(unit)) return;
            if (lines.release != nullptr) lines.release(unit);
            w.window = 0;
        }
        if (w.defeatKind == 4) {
            DefeatVoice(unit, w.value);
            w.stage = 1;
            w.frame = 0;
        }
    }

    void End(UNIT& unit) override {
        DefeatWork& w = PerformWork<DefeatWork>(unit);
        unit.overlay = ObjectDisplay{};
        if (w.chest) PlayChestUnder(unit, ChestCloseAnim);
        if (w.window != 0 && g_defeatLineWindow.release != nullptr) g_defeatLineWindow.release(unit);
        w.window = 0;
        if (unit.effectHandle != 0) {
            QsEffRelease(unit.effectHandle);
            unit.effectHandle = 0;
        }
        ApplyStateResult(unit, w.defeatKind);
    }
};

PerformIdleKind g_idle;
PERFORM_MOVE g_move;
PERFORM_REACTION g_reaction;
PerformAnimKind g_anim;
PERFORM_LINE_MOVE g_lineMove;
PERFORM_TELEPORT_MOVE g_teleportMove;
PERFORM_FIND g_find;
PerformFadeKind g_fade;
PerformDeadKind g_dead;

PERFORM* const g_performs[PerformKindCount] = {&g_idle,     &g_move,         &ActionPerform(), &g_reaction, &g_anim,
                                               &g_lineMove, &g_teleportMove, &g_find,          &g_fade,     &g_dead};

} // namespace

void SetDefeatLineWindow(const DefeatLineWindow& window) {
    g_defeatLineWindow = window;
}

PERFORM* GetPerform(u32 kind) {
    return g_performs[kind < PerformKindCount ? kind : PerformIdle];
}

} // namespace Kivo::Application
