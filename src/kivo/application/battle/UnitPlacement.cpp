#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/hud/StatusMotion.h"
#include "kivo/application/unit/UnitGaugeDraw.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitVisuals.h"
#include "kivo/framework/SoundEffects.h"
#include "koru/driver/SoundDriver.h"
#include "nn/diag/Log.h"
#include "qs/QsEffLibrary.h"
#include "sonk/core/HandleCalls.h"

namespace Kivo::Application {

namespace {

UnitEffectStarter g_effectStarter = nullptr;

// Columns the placement reads.
constexpr u32 UnitEffectSequence = 5;      // unit row, byte
constexpr u32 UnitPlacedEffect = 17;       // unit row, byte; non-zero: effect 104 with mode 1
constexpr u32 UnitSpriteKind = 18;         // unit row, byte
constexpr u32 UnitOwnSprite = 58;          // unit row, u16; non-zero: the row's own sprite
constexpr u32 UnitAnimationSet = 60;       // unit row, byte
constexpr u32 UnitPalette = 61;            // unit row, byte; 255: none
constexpr u32 ClassSpriteKindNoValue = 91; // class row, byte, for units whose class value is 0
constexpr u32 ClassSpriteKind = 92;        // class row, byte
constexpr u32 ClassPalette = 148;          // class row, byte; 255: none
constexpr u32 ClassAnimationSet = 149;     // class row, byte
constexpr u16 PlacedEffectId = 104;

DataRow ClassRowOf(const UNIT_PARAM& param) {
    return g_battleDataManager.classTable().RowOrFirst(param.classId);
}

bool OwnSprite(const DataRow& unitRow, const DataRow& classRow) {
    return classRow.U8(UnitParamColumn::classOwnGraphic) != 1 && unitRow.U16(UnitOwnSprite) != 0;
}

constexpr u16 NeutralWindowMode = 15;
constexpr u8 StreamEnded = 5;

bool StopPlayingVoice(i32 playId) {
    KORU::Quil::Engine::Sd::Driver::SoundController* c = Framework::FindPlayingSound(playId);
    if (c == nullptr || c->soundHandle == nullptr) return false;
    sonk::Stop(c->soundHandle, 1.0f, -1);
    return true;
}

EventStreamStopper g_streamStopper = &StopPlayingVoice;

} // namespace

EventSceneWork g_eventSceneWork;

void SetEventStreamStopper(EventStreamStopper stopper) {
    g_streamStopper = stopper != nullptr ? stopper : &StopPlayingVoice;
}

void StartWait(EventSceneWork::Timer& timer, int frames) {
    timer.milliseconds = frames > 0 ? static_cast<u32>(static_cast<u64>(frames) * 1000u / 60u) : 0u;
    timer.frames = frames;
    timer.owner = -1;
}

void StopEventStream() {
    EventSceneWork::Stream& s = g_eventSceneWork.stream;
    s.state = StreamEnded;
    s.flags |= 1;
    if (s.currentId >= 0 && g_streamStopper(s.currentId))
        nn::diag::LogVerbose(1, "event: the scene's voice (play id %d) is stopped", s.currentId);
    s.currentId = -1;
}

void ResetEventScene(int waitFrames, bool stopStream) {
    EventSceneWork& w = g_eventSceneWork;
    for (u16& c : w.counters)
        c = 0;
    w.window.flags[0] = w.window.flags[1] = 0;
    w.window.mode = NeutralWindowMode;
    StartWait(w.timer, waitFrames);
    if (stopStream) StopEventStream();
    for (i32& v : w.values)
        v = 0;
}

void ClearEventTargets(EventTargetRecord& record) {
    for (i16& l : record.links)
        l = -1;
    record.counters[0] = record.counters[1] = 0;
}

void SetUnitEffectStarter(UnitEffectStarter starter) {
    g_effectStarter = starter;
}

int FindFreeUnitSlot(const UNIT* units) {
    for (int i = 0; i < BattleUnitCount; ++i)
        if (units[i].inUse == 0) return i;
    return BattleUnitCount;
}

DataRow GetUnitTableRow(u16 row) {
    return g_battleDataManager.UnitRow(row);
}

u8 SelectPaletteVariant(const UNIT_PARAM& param) {
    if (param.unitId == 3 && param.classId != 54 && (param.graphicsVariant == 7 || param.graphicsVariant == 9))
        return 0;
    const DataRow c = ClassRowOf(param);
    const DataRow u = GetUnitTableRow(param.unitId);
    if (OwnSprite(u, c) && u.U8(UnitPalette) != 255) return u.U8(UnitPalette);
    if (c.U8(ClassPalette) != 255) return c.U8(ClassPalette);
    const DataRow variants = g_battleDataManager.Table(GraphicVariantTableWord).RowOrFirst(param.variantFlags & 0x1F);
    return variants.U8(param.side == 1 ? UnitParamColumn::variantSide1Column : UnitParamColumn::variantOtherColumn);
}

void SetAnimationSet(UNIT& unit, u32 entry) {
    unit.display.SetData(g_battleDataManager.SpriteAnimationSet(entry),
                         g_battleDataManager.SpriteAnimationSetSize(entry));
    unit.SetPerform(PerformIdle, nullptr); // kept while the performance is locked
    unit.display.SetMotion(static_cast<u8>(unit.animationSet), static_cast<i8>(unit.facing), true);
    unit.display.RandomPhase(&g_battleManager.randomSeed);
    unit.statusSprite.SetData(g_battleDataManager.SpriteAnimationSet(StatusSpriteEntry),
                              g_battleDataManager.SpriteAnimationSetSize(StatusSpriteEntry));
}

void RefreshUnitLooks(UNIT& unit) {
    const UNIT_PARAM& param = unit.param;
    unit.paletteVariant = SelectPaletteVariant(param);
    const DataRow c = ClassRowOf(param);
    const DataRow u = GetUnitTableRow(param.unitId);
    const bool ownSet = u.U16(UnitOwnSprite) != 0;
    SetAnimationSet(unit, ownSet ? u.U8(UnitAnimationSet) : c.U8(ClassAnimationSet));

    // The class's body kind also sizes the unit on the map: 2 stands 3 steps tall, 3 stands 9.
    unit.terrainKind =
        u.U8(UnitParamColumn::unitClassValue) == 0 ? c.U8(ClassSpriteKindNoValue) : c.U8(ClassSpriteKind);
    if (OwnSprite(u, c)) {
        unit.spriteKind = u.U8(UnitSpriteKind);
    } else {
        unit.spriteKind =
            u.U8(UnitParamColumn::unitClassValue) == 0 ? c.U8(ClassSpriteKindNoValue) : c.U8(ClassSpriteKind);
    }
}

UNIT* PlaceBattleUnit(UNIT* units, const UNIT_PARAM& param, PackedCell cell, int direction, int slot, int mode,
                      u8 entry) {
    if (units == nullptr || slot < 0 || slot >= BattleUnitCount) return nullptr;
    const u16 size = GetMapSize();
    const i32 width = size & 0xFF;
    const i32 depth = size >> 8;
    const i32 x = cell.SignedX();
    const i32 y = cell.SignedY();
    if (x < 0 || x >= width || y < 0 || y >= depth) return nullptr;

    UNIT& unit = units[slot];
    unit.inUse = 1;
    unit.slot = static_cast<u8>(slot);
    unit.orderIndex = static_cast<u8>(slot);
    unit.param = param;
    // The unit kind is the side the unit fights for (1 the player's, 2 and 3 the enemies').
    unit.unitKind = param.side;
    unit.SetGridPosition(cell);
    unit.SetDirection(static_cast<u8>(direction < 0 ? 0 : direction > 3 ? 3 : direction));
    unit.paletteVariant = SelectPaletteVariant(param);
    unit.randomByte = static_cast<u8>(BattleRandom(&g_battleManager.randomSeed) % 100);
    unit.entryNumber = entry != 0 ? entry : static_cast<u8>(slot + 1);
    // Its links come with its entry record (0 there: none, n: link index n - 1).
    unit.index = unit.links[0] = unit.links[1] = -1;
    if (const u8* e = entry != 0 ? GetUnitEntry(unit) : nullptr) {
        const auto link = [](u8 b) { return static_cast<i8>(b == 0 || b > 128 ? -1 : b - 1); };
        unit.index = link(e[EntryLinkColumn::own]);
        unit.links[0] = link(e[EntryLinkColumn::first]);
        unit.links[1] = link(e[EntryLinkColumn::second]);
    }
    // The loot a unit takes is kept under its entry number, the owner its fall leaves it under.
    unit.lootOwner = unit.entryNumber;
    RefreshUnitLooks(unit);
    const DataRow u = GetUnitTableRow(param.unitId);

    unit.gauges.arrowFrameCount = static_cast<i32>(GetArrowFrameCount());
    CreatePickBody(unit);

    if (unit.effectHandle != 0) {
        QsEffRelease(unit.effectHandle);
        unit.effectHandle = 0;
    }
    if (mode == 1 && u.U8(UnitPlacedEffect) != 0 && g_effectStarter != nullptr)
        unit.effectHandle = g_effectStarter(PlacedEffectId, unit.world, u.U8(UnitEffectSequence));
    return &unit;
}

UNIT* AddBattleUnit(UNIT* units, const UNIT_PARAM& param, PackedCell cell, int direction, int mode, u8 entry) {
    if (units == nullptr) return nullptr;
    const int slot = FindFreeUnitSlot(units);
    if (slot >= BattleUnitCount) return nullptr;
    return PlaceBattleUnit(units, param, cell, direction, slot, mode, entry);
}

bool AreAllUnitsIdle(const UNIT* units) {
    for (int i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = units[i];
        if (u.inUse != 0 && u.param.withdrawn == 0 && !u.IsStateIdle()) return false;
    }
    return true;
}

void PlaceUnitList(UNIT* units, const UnitPlacementEntry* entries, int mode) {
    if (units == nullptr || entries == nullptr) return;
    for (int j = 0; j < BattleUnitCount; ++j) {
        const UnitPlacementEntry& e = entries[j];
        if (e.present == 0) {
            DestroyPickBody(units[j]);
            continue;
        }
        UNIT* unit = PlaceBattleUnit(units, e.param, e.cell, e.facing, j, mode, e.entry);
        if (unit == nullptr) continue;
        unit->SetGridPosition(e.cell);
        unit->SetDirection(e.facing > 3 ? 3 : e.facing);
        for (int i = 0; i < 8; ++i)
            unit->flagRecords[i] = (e.flagBits >> i) & 1;
    }
}

void SavePlacementList(const UNIT* units, UnitPlacementEntry* entries) {
    if (units == nullptr || entries == nullptr) return;
    for (int j = 0; j < BattleUnitCount; ++j) {
        const UNIT& u = units[j];
        UnitPlacementEntry& e = entries[j];
        e.present = u.inUse;
        e.cell = u.cell;
        e.facing = u.facing;
        e.param = u.param;
        e.flagBits = 0;
        for (int i = 0; i < 8; ++i)
            if ((u.flagRecords[i] & 1) != 0) e.flagBits = static_cast<u8>(e.flagBits | 1u << i);
        e.entry = u.entryNumber;
    }
}

int PickRandomIds(u16* out, u32* random, const u8* list) {
    constexpr int ListIds = 10;
    u16 ids[ListIds];
    int count = 0;
    for (int i = 0; i < ListIds; ++i) {
        const u16 id = static_cast<u16>(list[2 + 2 * i] | list[3 + 2 * i] << 8);
        if (id != 0) ids[count++] = id;
    }
    const int n = list[0];
    if (n >= count) {
        for (int i = 0; i < count; ++i)
            out[i] = ids[i];
        return count;
    }
    for (int i = 0; i < n; ++i) {
        const int k = static_cast<int>(BattleRandom(random) % static_cast<u32>(count - i));
        out[i] = ids[k];
        for (int m = k; m + 1 < count - i; ++m)
            ids[m] = ids[m + 1];
    }
    return n;
}

} // namespace Kivo::Application
