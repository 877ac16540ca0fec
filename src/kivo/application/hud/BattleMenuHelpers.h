#pragma once
// Small routines the battle panels, the unit status panel and the pop-ups share: the key
// curves the pop-ups rise on, the rotated map chips of the object view, terrain values of the
// cell panel and the status icon names.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class UNIT;

// One point of a key curve as stored: a value not read here, the rise, the point's frame, its
// alpha and how the curve blends into it (1 sine out, 2 sine in, 3 halving, else linear).
struct KeyCurvePoint {
    i16 first;
    i16 rise;
    u16 frame;
    u8 alpha;
    i8 blend;
};
static_assert(sizeof(KeyCurvePoint) == 8);

struct KeyCurveValue {
    i16 first = 0;
    i16 rise = 0;
    u16 alpha = 0;
};

// The curve at time `t`: the segment holding t (the last one extended past its end), its
// components blended by the weight (0-256) of the later point's blend. Fewer than two points
// give the first point (or zeros).
KeyCurveValue EvalKeyCurve(const KeyCurvePoint* points, int count, i32 t);
// The blend weight 0-256 of `e` frames into a segment of `d` frames.
i32 KeyCurveWeight(int blend, i32 e, i32 d);

// The corners of a rotated map chip: a square of half-diagonal 16 x size whose corners lie at
// 30, 120, 210 and 300 degrees around (x, y) offset by the half-diagonal, in strip order
// (top-left 210, top-right 300, bottom-left 120, bottom-right 30).
void RotatedChipCorners(f32 x, f32 y, f32 size, f32 px[4], f32 py[4]);
inline constexpr i32 VertexFormatRotatedChip = 102;
// Draws the 16 x 16 texel chip at (u, v) (texel units times `textureScale`) white with `alpha`
// on those corners; nothing when the frame memory is out.
void DrawRotatedChip(Ov::Graphics::CommandContext& context, f32 u, f32 v, u8 alpha, f32 x, f32 y, f32 textureScale,
                     f32 size);

// The attribute byte of cell (x, y) of the current battle map; 0 off the map or without one.
u8 GetCellAttribute(int x, int y);

// The terrain row's two modifiers for a unit on a cell: bytes 21 and 22, each plus the pair
// 21 + 2k / 22 + 2k of the class's terrain affinity k (class byte 84), at least 0 each. The
// terrain is the one the unit sees there (a unit with trait 38 sees row 17).
struct TerrainModifiers {
    i32 first = 0;
    i32 second = 0;
};
TerrainModifiers GetTerrainModifiers(const UNIT& unit, PackedCell cell);
// The same from a terrain code and a class affinity.
TerrainModifiers GetTerrainModifiersFor(i32 terrainCode, u8 affinity);

// "st_icon01_%04d_00_s" of n and "com_parts00_map_info_bg_%04d_00" of n, in the shared icon
// name buffer (use at once).
const char* MakeStatusIconNameS(u32 n);
const char* MakeMapInfoBgName(u32 n);
// The icon number of a status row (byte 99), or -1 for a status outside the table's 89 rows
// or a row whose first byte is set.
i32 GetStatusIconNumber(i32 status);

struct UNIT_PARAM;
class DataTable;
// Whether the unit's level byte differs from its stored base level: the level its growth has
// reached, which a level sync leaves where it was while it lowers the level.
bool HasItemDiff(const UNIT_PARAM& unit);
// Whether any of the unit's four linked (id, flag) pairs has an id with its flag set.
bool HasEquipSlotLink(const UNIT_PARAM& unit);
// The level-sync byte of a chapter row: column 223 while game variable 724 is 2, else 183; 0 for
// a table that is absent.
u8 GetChapterTableByte(const DataTable& chapterTable, i32 row);
// The current chapter's level-sync byte. The game data carries no chapter table here, so there
// is no sync value: 0.
u8 GetChapterTableByte();
// The equipment check against a chapter's sync value: with a sync value, any equipped item is
// held to it.
bool IsEquipmentSynced(const UNIT_PARAM& unit, u8 chapterByte);

} // namespace Kivo::Application
