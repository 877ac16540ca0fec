// The battle manager's share of each game update and the objects it steps around the battle
// flow: the opening sequence, the award sequencer, the cursor glide and the fade level.
#include "kivo/application/battle/AmbienceLevel.h"
#include "kivo/application/background/MapColours.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/hud/ActionForecastPanels.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/result/BattleReactionEffect.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/math/Ease.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

AwardServices g_awardServices;

constexpr int OpeningFrames = 120;
constexpr int GlideFrames = 10;
constexpr int GlideCurve = 6;
constexpr f32 GlideLift = 0.1f;
constexpr f32 FadeStep = 0.03f;
constexpr u32 PendingNoticeKind = 37;
constexpr u32 PendingNoticeArgument = 3;
constexpr int FrameCycle = 61;
constexpr u32 AwardLabelTable = 50;
constexpr i64 AwardLabelRow = 8;
constexpr u8 EndConditionUnitId = 1;

bool FadeOneFinishedClear() {
    return Kivo::Graphics::GetScreenFadeState(1) == 1 && (Kivo::Graphics::GetScreenFadeTarget(1) >> 24) == 0;
}

// The opening sequence's candidates, in slot order.
bool IsOpeningUnit(const UNIT& u, u32 mode) {
    return u.inUse != 0 && u.param.withdrawn == 0 && u.param.side == 2 && !(mode == 2 && (u.param.flags & 0x80));
}
bool IsOpeningDrop(const DROP_ITEM& d) {
    return d.inUse != 0 && d.markFlag == 0;
}
bool IsOpeningMapObject(const MAP_OBJECT& m) {
    return m.inUse != 0 && m.mark == 1;
}

Vec4 Lerp(const Vec4& a, const Vec4& b, f32 t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

Vec4 CellWorld(PackedCell cell) {
    return GridToWorld(cell.x, cell.y);
}

bool EndConditionHolds(const Battle& b) {
    if (g_battleFlow.endStateByte != 0) return true;
    if (b.endCondition == 0) return false;
    if (CountAbleUnits(b.units, 1u << 1) == 0) return true;
    const StageSetupRules& stage = g_battleSetupRecord.snapshot;
    for (const UNIT& u : b.units) {
        if (GetUnitId(u.param) != EndConditionUnitId) continue;
        const bool fallen = u.inUse == 0 || u.param.withdrawn != 0;
        if (fallen && (stage.leaderRule == 1 || u.param.templateMarker == 0)) return true;
        break;
    }
    const u32 foes = stage.thirdSideFoes != 0 ? (1u << 2) | (1u << 3) : 1u << 2;
    return CountAbleUnits(b.units, foes) == 0;
}

bool SameMode(const BattleControlMode& a, const BattleControlMode& b) {
    return a.w0 == b.w0 && a.w1 == b.w1 && a.w2 == b.w2 && a.w3 == b.w3 && a.w4 == b.w4 && a.w5 == b.w5 &&
           a.b0 == b.b0 && a.b1 == b.b1;
}

// The quick button follows the battle's state: offered while the battle waits for a command
// (state 1), taken away outside it unless the HUD keeps it.
void StepQuickButton(const Battle& b) {
    QuickButtonWindow& q = g_battleHudWindows.quickButton;
    const u16 flags = b.controlFlags;
    if (b.controlMode.w0 != 1) {
        if (q.shown != 0 && (q.state & QuickButtonKept) == 0) SetQuickButtonVisible(false);
        return;
    }
    if (q.hideRequested != 0) {
        SetQuickButtonVisible(false);
        return;
    }
    const bool acting = b.ActingContextRunning() && (flags & (1u << 7)) == 0;
    if (acting) return;
    if (flags < 0x4000) {
        const BattleMenuRootServices& s = g_battleHudWindows.services;
        if (s.quickButtonCovered != nullptr && s.quickButtonCovered()) return;
        if (q.show != 0 || (flags & (1u << 9)) == 0) {
            SetQuickButtonVisible(true);
            PlayQuickButtonIntro(true);
        }
    } else if ((flags & (1u << 15)) != 0 && q.shown != 0) {
        SetQuickButtonVisible(false);
    }
}

// A HUD menu window in its mode 3 or 5 takes the cursor's place.
bool HudMenuHidesCursor() {
    const BattleMenuRootServices& s = g_battleHudWindows.services;
    const int mode = s.hudMenuMode != nullptr ? s.hudMenuMode() : -1;
    return mode == 3 || mode == 5;
}

} // namespace

void SetAwardServices(const AwardServices& services) {
    g_awardServices = services;
}

// ---- Opening sequence ----

bool BattleOpeningSequence::Cue(Battle& b) {
    for (;;) {
        if (step == 0) {
            while (next < BattleUnitCount && !IsOpeningUnit(b.units[next], mode))
                ++next;
            if (next < BattleUnitCount) {
                b.units[next++].SetPerform(PerformFind, nullptr);
                return true;
            }
        } else if (step == 1) {
            while (next < DropItemCount && !IsOpeningDrop(b.dropItems[next]))
                ++next;
            if (next < DropItemCount) {
                b.dropItems[next++].markFlag = 1;
                return true;
            }
        } else if (step == 2) {
            while (next < MapObjectCount && !IsOpeningMapObject(b.mapObjects[next]))
                ++next;
            if (next < MapObjectCount) {
                b.mapObjects[next++].markFlag = 1;
                return true;
            }
        } else {
            mode = 0;
            return false;
        }
        ++step;
        next = 0;
    }
}

void BattleOpeningSequence::Update(Battle& b) {
    if (mode == 0) return;
    if (phase == 0) {
        int count = 0;
        for (const UNIT& u : b.units)
            count += IsOpeningUnit(u, mode) ? 1 : 0;
        for (const MAP_OBJECT& m : b.mapObjects)
            count += IsOpeningMapObject(m) ? 1 : 0;
        for (const DROP_ITEM& d : b.dropItems)
            count += IsOpeningDrop(d) ? 1 : 0;
        if (count == 0) {
            mode = 0;
            return;
        }
        phase = 1;
        period = OpeningFrames / count;
        step = 0;
        wait = 0;
        next = 0;
        Cue(b);
        return;
    }
    if (wait < period) {
        ++wait;
        return;
    }
    wait = 0;
    Cue(b);
}

// ---- Award sequencer ----

void AwardSequencer::Step() {
    const AwardServices& s = g_awardServices;
    switch (state) {
    case 2:
        if (s.messageWindowIdle != nullptr && !s.messageWindowIdle()) return;
        if (group == 0) {
            state = 3;
        } else if (side == 1) {
            state = 4;
        } else {
            if (s.markSpoils != nullptr && battle != nullptr) s.markSpoils(*battle, group, otherSide);
            state = 5;
        }
        return;
    case 3: {
        int handed = 0;
        for (int i = 0; i < count && i < ItemCapacity; ++i)
            if (s.handOverItem != nullptr) handed += s.handOverItem(items[i], side);
        if (handed > 0) given = 1;
        state = 5;
        return;
    }
    case 4: {
        int handed = 0;
        if (s.handOverSpoils != nullptr && battle != nullptr)
            for (int n = s.handOverSpoils(*battle, group, side, 128); n > 0;
                 n = s.handOverSpoils(*battle, group, side, 128))
                handed += n;
        if (handed > 0) given = 1;
        state = 5;
        return;
    }
    case 5:
        if (given != 0 && announce != 0) {
            const char* text = g_battleDataManager.Table(AwardLabelTable).Row(AwardLabelRow).Label(0);
            if (s.showInfo != nullptr) s.showInfo(text, 180, static_cast<u8>(modeByte ^ 1));
            state = 6;
        } else {
            state = 0;
        }
        return;
    case 6:
        if (s.infoWindowIdle == nullptr || s.infoWindowIdle()) state = 0;
        return;
    default:
        return;
    }
}

// ---- The frame ----

void Battle::Update() {
    const BattleRules& rules = GetBattleRules();
    // 1.
    grid.CopyTerrain(g_stageTerrain.mapSize, g_stageTerrain.tables);
    grid.Rebuild(objects);
    // 2.
    if (countdown > 0) --countdown;
    if (g_battleFlow.blocking == 0) {
        if (rules.flowStep != nullptr)
            rules.flowStep(*this);
        else
            StepBattlePhase(*this, currentUnit);
    }
    // 3.
    // The lock is on while a unit's command is under way or input is locked, and while the battle
    // is ending, so the battle's menus stay shut as the result takes over.
    const bool running = ActingContextRunning();
    const bool locked = running || inputLock != 0 || EndConditionHolds(*this);
    if (locked != ((MenuBlockFlags[0] & (1u << 2)) != 0) && index == 0)
        nn::diag::LogVerbose(1, "battle: the battle's menus are %s",
                             !locked   ? "free"
                             : running ? "held: a command is under way"
                                       : "held");
    for (int w : {0, 2}) {
        if (locked)
            MenuBlockFlags[w] |= 1u << 2;
        else
            MenuBlockFlags[w] &= ~(1u << 2);
    }
    // The touch areas would start a second command: they rest while one is under way.
    touchBlocked = running ? 1 : 0;
    // 4.
    StepQuickButton(*this);
    // 5. The battle flow's embedded objects, then every listed object's frame (the units'
    // performances among them).
    if (rules.stepEmbeddedObjects != nullptr) {
        if (UNIT* acted = rules.stepEmbeddedObjects(*this)) lastActedUnit = acted;
    } else {
        // The action performance applies its own pending hits; the lanes step their targets
        // and let go of finished effects.
        StepLaneResultPhases(lanes, *this);
        if (UNIT* acted = StepLaneTargets(lanes, *this)) lastActedUnit = acted;
        ReleaseLaneEffects(lanes);
    }
    UpdateAllObjects(objects, 0);
    // 6. The cursor over its cell.
    const PackedCell c = cursorCell;
    cursorHeight = grid.At(c.x, c.y).height;
    const BattleControlMode* row = rowByte != 255 ? GetBattleControlMode(rowByte) : nullptr;
    const u32 mode = row != nullptr ? row->w4 : controlMode.w4;
    switch (mode) {
    case 1: {
        cursorFlags = static_cast<u8>((cursorFlags | 2u) & ~1u);
        OBJECT* shown = grid.At(c.x, c.y).shown;
        if (shown != nullptr && rules.cellObjectKind != nullptr && rules.cellObjectKind(*this, c) == 2) {
            cursorFlags |= 1u;
            cursorHeight = static_cast<u8>(cursorHeight + shown->GetHeight());
        }
        break;
    }
    case 2:
        cursorFlags = static_cast<u8>((cursorFlags | 2u) & ~1u);
        break;
    case 3:
        cursorFlags = static_cast<u8>((cursorFlags | 2u) & ~1u);
        if (HudMenuHidesCursor()) cursorFlags = static_cast<u8>(cursorFlags & ~3u);
        break;
    default:
        cursorFlags = static_cast<u8>(cursorFlags & ~3u);
        break;
    }
    // 7. The glide.
    if (g_battleManager.cameraControlMode == 5) {
        glideElapsed = glideElapsed < glideLength ? glideElapsed + 1 : glideLength;
        const f32 t = glideLength > 0 ? static_cast<f32>(glideElapsed) / static_cast<f32>(glideLength) : 1.0f;
        glidePosition = Lerp(glideSecondStart, glideSecondEnd, ks::math::ease(GlideCurve, t));
    } else {
        if (cursorCell.x != previousCursorCell.x || cursorCell.y != previousCursorCell.y) {
            glideElapsed = 0;
            glideLength = GlideFrames;
            glideStart = CellWorld(previousCursorCell);
            previousCursorCell = cursorCell;
        } else if (glideLength == 0) {
            glideLength = GlideFrames;
            glideElapsed = GlideFrames;
        } else if (glideElapsed < glideLength) {
            ++glideElapsed;
        }
        const f32 t = static_cast<f32>(glideElapsed) / static_cast<f32>(glideLength);
        glidePosition = Lerp(glideStart, CellWorld(cursorCell), ks::math::ease(GlideCurve, t));
    }
    glidePosition.y += GlideLift;
    // 8. While the camera moves, a held zoom button becomes the camera control's request.
    const Kivo::Framework::CameraRecord* camera = GetActiveCameraRecord();
    if (camera != nullptr && camera->IsMovingOrZooming()) {
        if (cameraCountdown < 1) {
            if ((g_battleInput.flags >> 27) & 1)
                g_battleManager.cameraControlRequest = 1;
            else if ((g_battleInput.flags >> 28) & 1)
                g_battleManager.cameraControlRequest = 256;
        } else {
            --cameraCountdown;
        }
    } else {
        MenuBlockFlags[1] &= ~(1u << 6);
        MenuBlockFlags[12] &= ~(1u << 6);
        cameraCountdown = 5;
    }
    // 9. The HUD's panels over the cursor's cell (the live record only), the input lock and the
    // fade level.
    if (index == 0) UpdateBattleCursorPanels(*this);
    inputLock = g_battleInput.held != 0 ? 1 : 0;
    fadeLevel += fadeIn != 0 ? FadeStep : -FadeStep;
    if (fadeLevel < 0.0f) fadeLevel = 0.0f;
    if (fadeLevel > 1.0f) fadeLevel = 1.0f;
    // 10.
    if (row != nullptr && SameMode(controlMode, *row)) rowByte = 255;
    // 11. A notice the acting unit keeps goes to the HUD while its action still runs.
    if (actingUnit != nullptr && (actingFlags[0] & 1) == 0 && actingUnit->notices.read != actingUnit->notices.write)
        PostHudPopupMessage(actingUnit, PendingNoticeKind, PendingNoticeArgument);
}

void BattleManager::Update() {
    if (setUp != 1 || battles == nullptr) return;
    const BattleRules& rules = GetBattleRules();
    // 1. The speed toggle.
    speedAllowed = (g_battleFlow.blocking != 0 || (current != 0 && current != 2)) ? 0 : 1;
    if (speedAllowed != 0 && (g_battleInput.bytes[5] & (1u << 6)) != 0 && FadeOneFinishedClear() &&
        g_battleFlow.modeWord != 2 && ToggleSpeed()) {
        if (rules.playSe != nullptr) rules.playSe(1, 1.0f);
    }
    const u8 applied = speedAllowed != 0 ? speedRequested : 0;
    if (applied != speedApplied) {
        speedApplied = applied;
        if (rules.postSoundCommand != nullptr) rules.postSoundCommand(applied != 0 ? "Play2xSpeed" : "Play1xSpeed");
    }
    speed = speedApplied;
    // 2.-4.
    g_openingSequence.Update(battles[current]);
    PanelRender::StepCounters();
    view.Step();
    // 5.-7.
    battles[current].Update();
    g_awardSequencer.Step();
    g_mapAmbience.Update(randomSeed);
    g_ambienceLevel.Step();
    StepMapColourAnimation();
    g_battleReactionEffect.Update();
    // 8. The colour panel and its blink.
    colourPanel.Step(1);
    if (++blinkCounter >= 10) {
        blinkCounter = 0;
        blinkCycle = static_cast<u8>((blinkCycle + 1) % 3);
    }
    // 9.
    for (UnitSpriteAnim& d : displayRecords)
        d.Step(1);
    // 10.
    frameCounter = static_cast<u8>((frameCounter + 1) % FrameCycle);
    // 11.
    if (battleMode < 2) {
        battleOptions.speedToggle = speedRequested;
        battleOptions.view = view.baseView;
        const f32 range = view.zoomFar - view.zoomNear;
        const f32 level = range != 0.0f ? (view.zoom - view.zoomNear) / range * 255.0f : 0.0f;
        battleOptions.zoomLevel = static_cast<u8>(level < 0.0f ? 0.0f : level > 255.0f ? 255.0f : level);
    }
}

} // namespace Kivo::Application
