#include "kivo/application/hud/BattleMenuHelpers.h"

#include <cmath>
#include <cstdio>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

constexpr f32 Pi = 3.14159265358979f;
constexpr u32 TerrainFirst = 21;
constexpr u32 TerrainSecond = 22;
constexpr u32 ClassTerrainAffinity = 84;
constexpr u32 StatusRows = 89;
constexpr u32 StatusIcon = 99;
constexpr f32 ChipTexels = 16.0f;

template <class... A> const char* Format(const char* form, A... args) {
    u64 size = 0;
    char* out = GetIconNameBuffer(&size);
    std::snprintf(out, size, form, args...);
    return out;
}

i16 Blend(i32 a, i32 b, i32 w) {
    return static_cast<i16>(a + (((b - a) * w) >> 8));
}

} // namespace

i32 KeyCurveWeight(int blend, i32 e, i32 d) {
    switch (blend) {
    case 1:
        if (d == 0) return 256;
        return static_cast<i32>(std::sin(static_cast<f32>(e) / static_cast<f32>(d) * (Pi / 2)) * 256.0f);
    case 2:
        if (d == 0) return 256;
        return 256 - static_cast<i32>(std::sin(static_cast<f32>(d - e) / static_cast<f32>(d) * (Pi / 2)) * 256.0f);
    case 3:
        // Halves the rest every frame whatever the segment's length.
        if (e <= 0) return 0;
        return 256 - (e >= 9 ? 0 : (256 >> e));
    default:
        return d == 0 ? 0 : e * 256 / d;
    }
}

KeyCurveValue EvalKeyCurve(const KeyCurvePoint* points, int count, i32 t) {
    KeyCurveValue v;
    if (points == nullptr || count <= 0) return v;
    if (count == 1) return {points[0].first, points[0].rise, points[0].alpha};
    int i = 0;
    while (i < count - 2 && t >= static_cast<i32>(points[i + 1].frame))
        ++i;
    const KeyCurvePoint& a = points[i];
    const KeyCurvePoint& b = points[i + 1];
    const i32 e = t - static_cast<i32>(a.frame);
    const i32 d = static_cast<i32>(b.frame) - static_cast<i32>(a.frame);
    const i32 w = KeyCurveWeight(b.blend, e, d);
    v.first = Blend(a.first, b.first, w);
    v.rise = Blend(a.rise, b.rise, w);
    v.alpha = static_cast<u16>(Blend(a.alpha, b.alpha, w));
    return v;
}

void RotatedChipCorners(f32 x, f32 y, f32 size, f32 px[4], f32 py[4]) {
    const f32 r = ChipTexels * size;
    const f32 cx = x + r;
    const f32 cy = y + r;
    static constexpr f32 Degrees[4] = {210.0f, 300.0f, 120.0f, 30.0f};
    for (int i = 0; i < 4; ++i) {
        const f32 a = Degrees[i] * (Pi / 180.0f);
        px[i] = cx + r * std::cos(a);
        py[i] = cy + r * std::sin(a);
    }
}

void DrawRotatedChip(Ov::Graphics::CommandContext& context, f32 u, f32 v, u8 alpha, f32 x, f32 y, f32 textureScale,
                     f32 size) {
    f32 px[4], py[4];
    RotatedChipCorners(x, y, size, px, py);
    const f32 u0 = u * textureScale, u1 = (u + ChipTexels) * textureScale;
    const f32 v0 = v * textureScale, v1 = (v + ChipTexels) * textureScale;
    const f32 tu[4] = {u0, u1, u0, u1};
    const f32 tv[4] = {v0, v0, v1, v1};
    const u32 color = 0x00FFFFFFu | (static_cast<u32>(alpha) << 24);
    u8* block = context.AllocateRaw(4 * 24);
    if (block == nullptr) return;
    for (int i = 0; i < 4; ++i) {
        u8* e = block + 24 * i;
        ks::util::storeLEF32(e, tu[i]);
        ks::util::storeLEF32(e + 4, tv[i]);
        ks::util::storeLE32(e + 8, color);
        ks::util::storeLEF32(e + 12, px[i]);
        ks::util::storeLEF32(e + 16, py[i]);
        ks::util::storeLE32(e + 20, 0);
    }
    context.SetState2A(VertexFormatRotatedChip);
    context.SetColor(color);
    context.SetVertexData(block);
    context.Draw(4, 4);
}

u8 GetCellAttribute(int x, int y) {
    const Battle* b = GetCurrentBattle();
    if (b == nullptr || x < 0 || y < 0 || x >= 32 || y >= 32) return 0;
    return b->grid.At(static_cast<u32>(x), static_cast<u32>(y)).attribute;
}

TerrainModifiers GetTerrainModifiersFor(i32 terrainCode, u8 affinity) {
    const DataRow row = GetTerrainRow(terrainCode);
    const u32 k = 2u * affinity;
    TerrainModifiers m;
    m.first = row.I8(TerrainFirst) + row.I8(TerrainFirst + k);
    m.second = row.I8(TerrainSecond) + row.I8(TerrainSecond + k);
    if (m.first < 0) m.first = 0;
    if (m.second < 0) m.second = 0;
    return m;
}

TerrainModifiers GetTerrainModifiers(const UNIT& unit, PackedCell cell) {
    const u8 affinity = g_battleDataManager.classTable().RowOrFirst(unit.param.classId).U8(ClassTerrainAffinity);
    return GetTerrainModifiersFor(GetUnitTerrainAt(unit, cell), affinity);
}

const char* MakeStatusIconNameS(u32 n) {
    return Format("st_icon01_%04d_00_s", static_cast<int>(n));
}

const char* MakeMapInfoBgName(u32 n) {
    return Format("com_parts00_map_info_bg_%04d_00", static_cast<int>(n));
}

i32 GetStatusIconNumber(i32 status) {
    if (status < 0 || static_cast<u32>(status) >= StatusRows) return -1;
    const DataRow row = g_battleDataManager.statusTable().Row(status);
    if (!row.valid() || row.U8(0) != 0) return -1;
    return row.U8(StatusIcon);
}

bool HasItemDiff(const UNIT_PARAM& unit) {
    return unit.level != unit.growthLevel;
}

bool HasEquipSlotLink(const UNIT_PARAM& unit) {
    for (int i = 0; i < 4; ++i)
        if (unit.linkedIds[i] != 0 && unit.linkedIdFlags[i] != 0) return true;
    return false;
}

u8 GetChapterTableByte(const DataTable& chapterTable, i32 row) {
    constexpr i32 SyncVariable = 724;
    constexpr u32 SyncColumn = 183, SyncColumnAlt = 223;
    if (!chapterTable.present()) return 0;
    const u32 column = GetVariable(GameFlagWorkStore(), SyncVariable) == 2 ? SyncColumnAlt : SyncColumn;
    return chapterTable.RowOrFirst(row).U8(column);
}

u8 GetChapterTableByte() {
    return GetChapterTableByte(DataTable{}, 0);
}

bool IsEquipmentSynced(const UNIT_PARAM& unit, u8 chapterByte) {
    if (chapterByte == 0) return false;
    for (u16 id : unit.equipment.itemIds)
        if (id != 0) return true;
    return false;
}

} // namespace Kivo::Application
