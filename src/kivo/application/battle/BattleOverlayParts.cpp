#include "kivo/application/battle/BattleOverlayParts.h"

#include "kivo/application/draw/DirectionMarker.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/ControlHandlers.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/MapOverlays.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/battleflow/BattleDraw.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/draw/BattleMapScene.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/graphics/OrderTable.h"
#include "ks/gfx/RenderState.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/TextureUnit.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/TextureKesto.h"

namespace Kivo::Application {

namespace {

constexpr i32 QuadPrimitive = 34;
constexpr i32 LinePrimitive = 1;
constexpr i32 TexturedFormat = 0x22; // f32 u, v, then f32 x, y, z
constexpr i32 ColouredFormat = 0x24; // a colour word, then f32 x, y, z
constexpr i32 BlendFlag = 0x80;
constexpr i32 CellCapacity = 1024;
constexpr u32 HighlightColourRow = 11;

struct LineVertex {
    u32 colour;
    f32 x, y, z;
};
static_assert(sizeof(LineVertex) == 16);

BattleOverlayParts g_overlayParts;

constexpr u32 OverlayTextureIds = 26;
std::shared_ptr<Ov::Graphics::Texture> g_overlayTextures[OverlayTextureIds];

constexpr u32 CellMarkerTexture = 2;
constexpr u32 CursorTexture = 7;
constexpr u32 UnitMarkerTexture = 23;
constexpr u32 CellMarkerRow = 13;
constexpr u32 PreviewCellMarkerRow = 14;
constexpr f32 MarkerHalfSize = 0.25f;  // half a cell across
constexpr f32 PointerHalfSize = 0.12f; // the cursor and target pointers are smaller
constexpr i32 MenuBlockWord = 13;
constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A square facing the camera about `centre`; `diamond` turns it by an eighth, a pointer.
void DrawFacingQuad(Ov::Graphics::CommandContext& list, const Vec4& centre, f32 half, u32 colour,
                    Ov::Graphics::Texture* texture, bool diamond) {
    auto* v = reinterpret_cast<PanelVertex*>(list.AllocateRaw(4 * sizeof(PanelVertex)));
    if (v == nullptr) return;
    const Vec4& r = g_spriteViewBasis.right;
    const Vec4& u = g_spriteViewBasis.up;
    constexpr f32 Square[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    constexpr f32 Diamond[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    for (u32 k = 0; k < 4; ++k) {
        const f32 a = (diamond ? Diamond : Square)[k][0] * half, b = (diamond ? Diamond : Square)[k][1] * half;
        v[k] = PanelVertex{Square[k][0] > 0 ? 1.0f : 0.0f, Square[k][1] > 0 ? 0.0f : 1.0f, centre.x + r.x * a + u.x * b,
                           centre.y + r.y * a + u.y * b, centre.z + r.z * a + u.z * b};
    }
    list.SetMatrix(Identity);
    if (texture != nullptr) list.PushTextureSlot(0, texture);
    // Markers show over the unit standing on the cell.
    list.SetStateFlag(BlendFlag, true);
    list.SetState13(0, 0);
    list.SetColor(colour);
    list.SetState2A(TexturedFormat);
    list.SetVertexData(v);
    list.Draw(QuadPrimitive, 4);
    list.SetColor(0xFFFFFFFFu);
    list.SetState13(1, 1);
    if (texture != nullptr) list.PushTextureSlot(0, static_cast<Ov::Graphics::Texture*>(nullptr));
}

void DrawMarkerEntry(Ov::Graphics::CommandContext& list, void* data) {
    const MapMarkerEntry& e = *static_cast<const MapMarkerEntry*>(data);
    switch (e.kind) {
    case UnitMarkerKind:
        DrawUnitMarker(list, e.position, e.style);
        break;
    case CellMarkerKind:
        DrawCellMarker(list, e.position, e.colour);
        break;
    default: {
        // The pointer stands over the marker of the cell or the unit's head.
        Vec4 p = e.position;
        const Vec4& up = g_spriteViewBasis.up;
        const f32 lift = MarkerHalfSize + PointerHalfSize;
        p.x += up.x * lift;
        p.y += up.y * lift;
        p.z += up.z * lift;
        DrawFacingQuad(list, p, PointerHalfSize, e.colour, nullptr, true);
        break;
    }
    }
}

} // namespace

Ov::Graphics::Texture* GetOverlayTexture(u32 id) {
    if (id >= OverlayTextureIds) return nullptr;
    std::shared_ptr<Ov::Graphics::Texture>& held = g_overlayTextures[id];
    if (held) return held.get();
    char name[32];
    std::snprintf(name, sizeof name, "bt_overlay_%02u", id);
    ks::lyt::ResourceManager* resources = ks::lyt::ResourceManager::getInstance();
    if (resources == nullptr || resources->findCommonTexture(name) == nullptr) return nullptr;
    const i32 texture = Framework::FindResourceIdByName(resources, name);
    if (texture < 0) return nullptr;
    if (ks::lyt::hasTextureDatabase()) {
        auto wrapper = std::make_shared<Ov::Graphics::ksGraphics::TextureKesto>();
        wrapper->Attach(std::nullopt, texture, nullptr);
        held = std::move(wrapper);
    } else if (Framework::g_menuResourceManager != nullptr) {
        held = Framework::g_menuResourceManager->GetTexture(texture);
    }
    if (held) nn::diag::LogVerbose(1, "battle map: overlay texture %u is %s", id, name);
    return held.get();
}

u32 GetPanelTextureId(u32 kind) {
    switch (kind) {
    case 1:
        return 18;
    case 2:
        return 17;
    case 3:
        return 6;
    default:
        return 8;
    }
}

bool QueueMarker(const MapMarkerEntry& entry) {
    Kivo::Graphics::OrderTable* table = Kivo::Graphics::GetOrderTable(MarkerOrderTable);
    if (table == nullptr) return false;
    const Kivo::Graphics::OrderTablePosition at{entry.position.x, entry.position.y, entry.position.z};
    return table->AddEntry(DrawMarkerEntry, &entry, sizeof entry, &at, 0, 0, 0.0f);
}

bool QueueTargetMarker(const UNIT& unit) {
    MapMarkerEntry e;
    e.position = unit.world;
    e.position.y += MapHeightStep * static_cast<f32>(unit.GetHeight());
    e.facing = unit.facing;
    e.kind = TargetMarker;
    e.colour = GetOverlayColour(CursorColourRow);
    return QueueMarker(e);
}

bool QueueCursorMarker(const Vec4& position, u32 colour) {
    MapMarkerEntry e;
    e.position = position;
    e.kind = CursorMarker;
    e.colour = colour;
    return QueueMarker(e);
}

void DrawUnitMarker(Ov::Graphics::CommandContext& list, const Vec4& position, i32 style) {
    const u32 texture = UnitMarkerTexture + static_cast<u32>(style < 0 ? 0 : style > 2 ? 2 : style);
    DrawFacingQuad(list, position, MarkerHalfSize, UnitMarkerColour, GetOverlayTexture(texture), false);
}

void DrawCellMarker(Ov::Graphics::CommandContext& list, const Vec4& position, u32 colour) {
    DrawFacingQuad(list, position, MarkerHalfSize, colour, GetOverlayTexture(CellMarkerTexture), false);
}

CursorIndicatorResult DrawCursorIndicator(const Battle& battle) {
    CursorIndicatorResult r;
    // A computer turn hides the cursor; a blocked cursor group or HUD shows no marker.
    if (battle.computerControlled != 0 || MenuBlockFlags[MenuBlockWord] != 0) return r;
    const BattleControlMode* row = battle.rowByte != 255 ? GetBattleControlMode(battle.rowByte) : nullptr;
    const BattleControlMode& mode = row != nullptr ? *row : battle.controlMode;
    r.indicatorKind = mode.w5;
    const UNIT* selected = battle.actingUnit;
    if (mode.w5 == 1) {
        if (selected != nullptr) r.drawn = r.target = QueueTargetMarker(*selected);
        return r;
    }
    if ((battle.cursorFlags & 2) == 0) return r;
    const PackedCell at = battle.cursorCell;
    const Vec4 p = GetCellTopPosition(&battle, at);
    r.colour = GetOverlayColour(CursorColourRow);
    r.cursor = QueueCursorMarker(p, r.colour);
    r.style = -1;
    if (mode.w5 == 3 && selected != nullptr) {
        if (CheckActionTargetCell(battle, at, battle.player.command.action, false, *selected, selected->cell) != 0)
            r.style = 0;
    } else if (mode.w5 == 2) {
        if (!TestCellBit(battle.player.selectable, at)) r.style = 0;
    }
    MapMarkerEntry e;
    e.position = p;
    if (r.style < 0) {
        e.kind = CellMarkerKind;
        e.colour = GetOverlayColour(mode.w4 == 3 ? PreviewCellMarkerRow : CellMarkerRow);
    } else {
        e.kind = UnitMarkerKind;
        e.style = r.style;
        e.colour = UnitMarkerColour;
    }
    r.drawn = QueueMarker(e);
    return r;
}

u32 GetOverlayColour(u32 row) {
    const DataTable table = g_battleDataManager.overlayColourTable();
    return table.present() ? table.RowOrFirst(row).U32(0) : 0xFFFFFFFFu;
}

u32 GetMoveRangeColour(const UNIT& unit) {
    const DataTable table = g_battleDataManager.movementColourTable();
    return table.present() ? table.RowOrFirst(GetUnitMoveKind(unit) & 0xFF).U32(0) : 0xFFFFFFFFu;
}

i32 CollectMarkedCells(const CellBitMap& map, PackedCell* out, i32 capacity) {
    i32 n = 0;
    for (u32 i = 0; i < 1024 && n < capacity; ++i)
        if (((map.bytes[i >> 3] >> (i & 7)) & 1) != 0) out[n++] = CellIndexToPos(i);
    return n;
}

void DrawCursorQuads(Ov::Graphics::CommandContext& list, const Vec4& position, u32 colour, bool highlight, u32 turn) {
    auto* v = reinterpret_cast<PanelVertex*>(list.AllocateRaw(16 * sizeof(PanelVertex)));
    if (v == nullptr) return;
    const f32 angle = (0.25f - 0.01f * static_cast<f32>(turn % 100)) * 6.2831853f;
    const f32 c = std::cos(angle) * 0.25f, s = std::sin(angle) * 0.25f;
    // Each quadrant runs from the centre to its corner, two units out before the quarter scale.
    constexpr f32 Corners[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (u32 q = 0; q < 4; ++q) {
        const f32 sx = (q & 1) != 0 ? 1.0f : -1.0f, sz = (q >> 1) != 0 ? 1.0f : -1.0f;
        const f32 u0 = static_cast<f32>(q & 1) * 0.5f, v0 = static_cast<f32>(q >> 1) * 0.5f;
        for (u32 k = 0; k < 4; ++k) {
            const f32 dx = sx * Corners[k][0], dz = sz * Corners[k][1];
            PanelVertex& o = v[4 * q + k];
            o.u = u0 + Corners[k][0] * 0.25f;
            o.v = v0 + Corners[k][1] * 0.25f;
            o.x = position.x + dx * c - dz * s;
            o.y = position.y;
            o.z = position.z + dx * s + dz * c;
        }
    }
    Ov::Graphics::Texture* texture = GetOverlayTexture(CursorTexture);
    if (texture != nullptr) {
        list.PushTextureSlot(0, texture);
        list.SetStateFlag(PanelTextureFlag, true);
    }
    // The panel writes no depth: the unit standing on the cell draws over it.
    list.SetStateFlag(BlendFlag, true);
    list.SetState13(1, 0);
    list.SetColor(colour);
    list.SetState2A(TexturedFormat);
    list.SetVertexData(v);
    list.Draw(QuadPrimitive, 16);
    if (highlight) {
        // A faint white pass over the same quadrants lifts the panel off the ground.
        list.SetColor(0x4DFFFFFFu);
        list.Draw(QuadPrimitive, 16);
    }
    list.SetColor(0xFFFFFFFFu);
    list.SetState13(1, 1);
    if (texture != nullptr) {
        list.SetStateFlag(PanelTextureFlag, false);
        list.PushTextureSlot(0, static_cast<Ov::Graphics::Texture*>(nullptr));
    }
}

namespace {

void DrawOutline(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, u32 colour, f32 heightOffset,
                 const CellBitMap* filter) {
    if (cells == nullptr || count <= 0) return;
    CellBitMap set;
    for (i32 i = 0; i < count; ++i)
        SetCellBit(set, cells[i], true);
    auto* v = reinterpret_cast<LineVertex*>(list.AllocateRaw(static_cast<u64>(count) * 8 * sizeof(LineVertex)));
    if (v == nullptr) return;
    i32 n = 0;
    for (i32 i = 0; i < count; ++i) {
        const i32 cx = cells[i].SignedX(), cy = cells[i].SignedY();
        const f32 y = GetCellTerrainHeight(cx, cy) + heightOffset;
        const f32 x0 = static_cast<f32>(cx), z0 = static_cast<f32>(cy), x1 = x0 + 1, z1 = z0 + 1;
        auto open = [&](i32 x, i32 z) {
            const PackedCell n{static_cast<u16>(x), static_cast<u16>(z)};
            return x < 0 || z < 0 || !TestCellBit(set, n) || (filter != nullptr && !TestCellBit(*filter, n));
        };
        auto edge = [&](f32 ax, f32 az, f32 bx, f32 bz) {
            v[n++] = LineVertex{colour, ax, y, az};
            v[n++] = LineVertex{colour, bx, y, bz};
        };
        if (open(cx - 1, cy)) edge(x0, z0, x0, z1);
        if (open(cx + 1, cy)) edge(x1, z0, x1, z1);
        if (open(cx, cy - 1)) edge(x0, z0, x1, z0);
        if (open(cx, cy + 1)) edge(x0, z1, x1, z1);
    }
    if (n == 0) return;
    list.SetState13(1, 0);
    list.SetState2A(ColouredFormat);
    list.SetVertexData(v);
    list.Draw(LinePrimitive, n);
    list.SetState13(1, 1);
}

} // namespace

void DrawCellOutline(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, u32 colour,
                     f32 heightOffset) {
    DrawOutline(list, cells, count, colour, heightOffset, nullptr);
}

void DrawCellOutlineFiltered(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, u32 colour,
                             f32 heightOffset, const CellBitMap& filter) {
    DrawOutline(list, cells, count, colour, heightOffset, &filter);
}

namespace {

constexpr f32 IdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Single panels of `kind` over the cells, each by its phase (or the extra outline).
void DrawSinglePanels(Ov::Graphics::CommandContext& list, const PackedCell* cells, u32 count, u32 kind, u32 colour,
                      bool useExtra, u32 extra) {
    if (count == 0) return;
    PanelQuads quads;
    list.SetStateFlag(BlendFlag, true);
    Ov::Graphics::Texture* texture = GetOverlayTexture(GetPanelTextureId(kind));
    if (!BuildPanelQuads(quads, list, colour, false, kind, texture)) return;
    for (u32 i = 0; i < count; ++i)
        DrawPanelAt(list, quads, cells[i].SignedX(), cells[i].SignedY(), extra, useExtra, OverlayLift);
    list.SetMatrix(IdentityMatrix);
    if (texture != nullptr) {
        list.SetStateFlag(PanelTextureFlag, false);
        list.PushTextureSlot(0, static_cast<Ov::Graphics::Texture*>(nullptr));
    }
    list.SetState13(1, 1);
    list.SetColor(0xFFFFFFFFu);
}

} // namespace

void DrawUnitArea(Ov::Graphics::CommandContext& list, const Battle& battle, const UNIT& unit, i32 shape) {
    if (shape == 0) return;
    PackedCell cells[32];
    const u32 n = CollectAdjacentCells(cells, battle.grid, unit.cell, shape);
    DrawSinglePanels(list, cells, n, 2, UnitAreaColour, false, 0);
}

void DrawUnitReach(Ov::Graphics::CommandContext& list, const Battle& battle, const UNIT& unit, i32 area, u32 colour) {
    if (area == 0) return;
    PackedCell cells[32];
    const u32 n = CollectDirectedAreaCells(cells, battle.grid, unit.cell, unit.facing, area);
    DrawSinglePanels(list, cells, n, 1, colour, false, 0);
}

void DrawMarkedCells(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, const CellBitMap& marks) {
    if (cells == nullptr || count <= 0) return;
    static PackedCell marked[CellCapacity];
    u32 n = 0;
    for (i32 i = 0; i < count && n < static_cast<u32>(CellCapacity); ++i)
        if (TestCellBit(marks, cells[i])) marked[n++] = cells[i];
    DrawSinglePanels(list, marked, n, 1, 0xFFFFFFFFu, true, FullOutline);
}

void DrawPanelSet(Ov::Graphics::CommandContext& list, const PanelSet& set) {
    if (set.visible == 0) return;
    static PackedCell cells[CellCapacity];
    const i32 n = CollectMarkedCells(set.cells, cells, CellCapacity);
    if (n == 0) return;
    list.SetStateFlag(BlendFlag, true);
    DrawCellPanels(list, cells, n, set.colour, true, 0, OverlayLift, GetOverlayTexture(GetPanelTextureId(0)));
    DrawCellOutlineFiltered(list, cells, n, RangeOutlineColour, OverlayLift, set.cells);
}

void DrawMoveRange(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, u32 colour) {
    if (count <= 0) return;
    list.SetStateFlag(BlendFlag, true);
    DrawCellPanels(list, cells, count, colour, true, 0, OverlayLift, GetOverlayTexture(GetPanelTextureId(0)));
    DrawCellOutline(list, cells, count, RangeOutlineColour, OverlayLift);
}

bool CellCursorPlace(const Battle& battle, Vec4& position) {
    // The panel shows while the cursor state marks its cell (its second bit), not in a computer turn.
    if ((battle.cursorFlags & 2) == 0 || battle.computerControlled != 0) return false;
    const PackedCell at = battle.cursorCell;
    position = GridToWorld(at.x, at.y);
    position.y = GetCellTerrainHeight(at.SignedX(), at.SignedY()) + 2 * OverlayLift;
    position.w = 1.0f;
    return true;
}

void DrawCellCursorAt(const CellCursor& cursor, Ov::Graphics::CommandContext& list, const Vec4& position, u32 colour,
                      bool highlight) {
    DrawCursorQuads(list, position, colour, highlight, cursor.turn);
}

void QueueBattleCursorIndicator() {
    const Battle* battle = GetCurrentBattle();
    if (battle == nullptr) return;
    const CursorIndicatorResult r = DrawCursorIndicator(*battle);
    static CursorIndicatorResult last;
    if (r.drawn == last.drawn && r.indicatorKind == last.indicatorKind && r.target == last.target &&
        r.style == last.style)
        return;
    last = r;
    if (!r.drawn) return;
    if (r.target)
        nn::diag::LogVerbose(1, "battle map: indicator kind %u: target marker over unit %u", r.indicatorKind,
                             battle->actingUnit->slot);
    else if (r.style < 0)
        nn::diag::LogVerbose(1, "battle map: indicator kind %u: cursor marker %08x and cell marker at (%d, %d)",
                             r.indicatorKind, r.colour, battle->cursorCell.SignedX(), battle->cursorCell.SignedY());
    else
        nn::diag::LogVerbose(1, "battle map: indicator kind %u: cursor marker %08x and unit marker %d at (%d, %d)",
                             r.indicatorKind, r.colour, r.style, battle->cursorCell.SignedX(),
                             battle->cursorCell.SignedY());
}

void BattleOverlayParts::DrawMap() {
    Battle* battle = GetCurrentBattle();
    if (list_ == nullptr || battle == nullptr) return;
    Ov::Graphics::CommandContext& list = *list_;
    // The overlays stand in the world the map was drawn in, whatever the models left behind.
    f32 view[16], projection[16];
    if (!GetBattleSceneMatrices(view, projection)) return;
    static constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    list.PushMatrixA(projection);
    list.PushMatrixB(view);
    list.SetMatrix(Identity);
    ++turn_;
    const u32 mode = battle->controlMode.w0;
    if (mode == CursorMove || mode == CursorRange) {
        static PackedCell cells[CellCapacity];
        const CellBitMap& map = mode == CursorMove ? battle->player.selectable : battle->player.range;
        const i32 n = CollectMarkedCells(map, cells, CellCapacity);
        u32 colour = TargetRangeColour;
        if (mode == CursorMove && battle->actingUnit != nullptr) {
            colour = GetMoveRangeColour(*battle->actingUnit);
            static u32 logged = 0;
            if (colour != logged) {
                logged = colour;
                nn::diag::LogVerbose(1, "battle map: move range of unit %u (movement type %u) in colour %08x",
                                     battle->actingUnit->slot, GetUnitMoveKind(*battle->actingUnit) & 0xFF, colour);
            }
        }
        DrawMoveRange(list, cells, n, colour);
    }
    DrawBattleCellCursor(*battle, list);
}

void BattleOverlayParts::DrawUnitMarker(const UNIT* unit, int style) {
    const Battle* battle = GetCurrentBattle();
    if (list_ == nullptr || battle == nullptr || unit == nullptr) return;
    Kivo::Application::DrawUnitMarker(*list_, GetCellTopPosition(battle, unit->cell), style);
}

void BattleOverlayParts::DrawRangeMarker(const UNIT* unit) {
    const Battle* battle = GetCurrentBattle();
    if (list_ == nullptr || battle == nullptr || unit == nullptr) return;
    DrawUnitArea(*list_, *battle, *unit, 1);
}

void BattleOverlayParts::DrawArea(int area) {
    Battle* battle = GetCurrentBattle();
    if (list_ == nullptr || battle == nullptr) return;
    static PackedCell cells[CellCapacity];
    const bool move = area == MoveArea;
    const i32 n = CollectMarkedCells(move ? battle->player.selectable : battle->player.range, cells, CellCapacity);
    const u32 colour = move && battle->actingUnit != nullptr ? GetMoveRangeColour(*battle->actingUnit) : TargetRangeColour;
    DrawMoveRange(*list_, cells, n, colour);
}

void BattleOverlayParts::DrawCellHighlight(PackedCell cell) {
    const Battle* battle = GetCurrentBattle();
    if (list_ == nullptr || battle == nullptr) return;
    DrawCellMarker(*list_, GetCellTopPosition(battle, cell), GetOverlayColour(HighlightColourRow));
}

void InstallBattleMapOverlays() {
    g_battleMapDrawParts = &g_overlayParts;
}

} // namespace Kivo::Application
