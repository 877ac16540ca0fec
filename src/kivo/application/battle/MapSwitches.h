#pragma once
// Map switches: parts of a map (gates, doors, lights) whose state follows a game flag, or a
// scene-local bit in the scene modes that keep their own; the map's animated parts they start
// and stop.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

// The switch table is block 13 of the common event data.
constexpr int SwitchTableBlock = 13;

// A row of the switch table.
struct SwitchRow {
    DataRow row;

    u16 mapId() const { return row.U16(0); }
    u16 flag() const { return row.U16(2); }       // a variable row
    u16 mirrorFlag() const { return row.U16(4); } // written with the switch
    i16 localMapId() const { return static_cast<i16>(row.U16(6)); }
    u16 localBit() const { return row.U16(8); }
    u8 enabled() const { return row.U8(14); }
    u8 animStop() const { return row.U8(16); } // also the on animation of a refresh that plays
    u8 animOnInstant() const { return row.U8(17); }
    u8 animOff() const { return row.U8(18); }
};

DataTable SwitchTable();
SwitchRow GetSwitchRow(int index);

int ReadSwitchFlag(const SwitchRow& row);
void WriteSwitchFlag(const SwitchRow& row, int value);

// Up to three switches kept aside and put back.
struct SwitchSnapshot {
    static constexpr int Capacity = 3;
    i32 rows[Capacity] = {};
    i32 values[Capacity] = {};
    u8 count = 0;
    u8 saved = 0;
};
extern SwitchSnapshot g_switchSnapshot;
void SaveSwitchFlags();
// Puts the saved values back once and refreshes the map's parts at once.
void RestoreSwitchFlags();
// Every enabled switch of the loaded map shows its state: its stop animation halted, then its
// on (instant or played) or off animation started.
void RefreshSwitchAnimations(bool instant);
// The enabled switch of the loaded map whose on animation is index `index` (-1: none).
int FindMapSwitchOfAnimation(int index);

// The current map's parts of animation `id`: started from their first frame, or halted.
void StartMapAnimation(int id);
void StopMapAnimation(int id);
// By the map's animation index table.
void StartMapAnimationByIndex(int index);

// The current map's cells with a switchable tile: state 1 shows the alternate shape, 0 the
// normal one; other states, cells without one and cells already so do nothing. A cell outside
// the map is taken as the nearest cell on it.
void SetCellTileState(int x, int y, int state);
// Every cell whose bit in `bits` (row by row, the map's width a row, lowest bit first) differs
// from the shape it shows is switched to the other.
void ApplyTileStates(const u8* bits);
bool CellHasSwitchTile(int x, int y);

} // namespace Kivo::Application
