#pragma once
// Unit colour tables: every battle unit slot owns one palette slot and shows one of the
// table's colour tables in it. The table is the map palettes' animation record: its 65
// palettes, its 19 proxies (colour table a is proxy a) and its 46 unit slots.
#include "common/Types.h"
#include "kivo/application/texture/PaletteAnimation.h"

using UnitPaletteTable = Kivo::Application::PaletteAnimation;

constexpr int UnitColourTableCount = static_cast<int>(UnitPaletteTable::ProxyCount);
constexpr int UnitPaletteSlotCount = UnitPaletteTable::CacheSlotCount;

// Start-up: each unit slot gets a 256-colour palette slot of its own (-1 when none is free)
// and shows no colour table yet. The number of slots had.
int AssignUnitPaletteSlots(UnitPaletteTable& table);

// Puts colour table `colourTable` into unit slot `unitSlot`'s palette slot when the slot does
// not show it already; a locked palette slot keeps its colours, but the unit slot still takes
// the number. True when colours were uploaded. Slots or tables out of range change nothing.
bool ApplyUnitPalette(UnitPaletteTable& table, int unitSlot, int colourTable);

// The palette-slot source of colour table `colourTable` filled from its proxy; null for a
// number outside the tables or a proxy without colours yet.
Kivo::Platform::ClutResource* ColourTableSource(UnitPaletteTable& table, int colourTable);
