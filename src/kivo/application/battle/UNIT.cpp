#include "kivo/application/battle/UNIT.h"
#include "kivo/application/unit/UnitGauges.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/MapIconSet.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/core/TextureBanks.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitGraphic.h"
#include "kivo/application/unit/UnitGaugeDraw.h"
#include "kivo/application/unit/UnitVisuals.h"
#include "kivo/application/hud/BattleHudSettings.h"
#include "kivo/application/hud/BattleMenuHelpers.h"
#include "kivo/application/hud/StatusMotion.h"
#include "kivo/application/battle/UnitStatusMark.h"
#include "ks/util/LittleEndian.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/graphics/SpriteList.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

#include "kivo/application/data/UnitReference.h"
#include "nn/diag/Log.h"
#include "qs/UnitPalette.h"

namespace Kivo::Application {

namespace {

UnitPopupBarRule g_popupBarRule = nullptr;
EffectPositionSetter g_effectPositionSetter = nullptr;
// How deep, in sprite pixels, the rows of a unit's frame below its ground line lie on the map.
constexpr i32 UnitGroundDepth = 8;
// Shadows lie this far above the cell's top so the map's own faces do not cover them.
constexpr f32 ShadowLift = 0.01f;

struct CellOf {
    i64 x = 0;
    i64 y = 0;
};
CellOf CellAt(const Vec4& p) {
    const BattleMapMetrics& m = g_battleMapMetrics;
    return {static_cast<i64>(std::floor(p.x / m.cellWidth)), static_cast<i64>(std::floor(p.z / m.cellDepth))};
}

constexpr u32 DisplayOffsetEntry = 69;
enum : u32 {
    GaugeRow = 0,
    MarkRow = 1,
    StatusRowWithGauge = 2,
    OddCellRow = 3,
    StatusRow = 4,
    ArrowRow = 5,
    ArrowTextRow = 6
};

// How far above its ground line the frame's highest row stands, in sprite pixels.
f32 SpriteTopPixels(const ObjectDisplay& display) {
    const u8* parts = nullptr;
    const u32 n = SpriteFrameParts(display, &parts);
    if (n == 0) return 0.0f;
    const f32 k = display.data[4] != 0 ? static_cast<f32>(display.data[4]) : 1.0f;
    f32 top = 0.0f;
    for (u32 i = 0; i < n; ++i) {
        const f32 y = static_cast<f32>(static_cast<i16>(ks::util::loadLE16(parts + 12 * i + 2))) / k + display.offsetY;
        top = std::max(top, -y);
    }
    return top;
}

// Where the marks over a unit go: the rows of the display-offset table (texture pixels) from
// the sprite's top, shifted on odd cells.
struct MarkPlaces {
    f32 x[7] = {};
    f32 y[7] = {};
    f32 top = 0.0f; // world units above the anchor
};
MarkPlaces PlaceMarks(const UNIT& unit) {
    MarkPlaces m;
    const DataTable rows = g_battleDataManager.Entry(DisplayOffsetEntry);
    const bool odd = ((unit.cell.SignedX() + unit.cell.SignedY()) & 1) != 0;
    for (u32 r = 0; r < 7; ++r) {
        m.x[r] = rows.Row(r).F32(0) + (odd ? rows.Row(OddCellRow).F32(0) : 0.0f);
        m.y[r] = rows.Row(r).F32(4) + (odd ? rows.Row(OddCellRow).F32(4) : 0.0f);
    }
    f32 top = SpriteTopPixels(unit.display);
    if (unit.terrainKind == 3) top -= 50.0f;
    m.top = top * GaugePixel;
    return m;
}

// The battle points at the unit shown on its cursor's cell.
bool IsPointedAt(const UNIT& unit) {
    const Battle* b = unit.battle;
    if (b == nullptr || !b->InsideMap(b->cursorCell.SignedX(), b->cursorCell.SignedY())) return false;
    return b->grid.At(b->cursorCell.x, b->cursorCell.y).shown == &unit;
}

// The gauge, the action marks and, over the unit the battle points at, the target arrow: over
// everything on the map, in world space.
void DrawUnitMarks(UNIT& unit, Ov::Graphics::CommandContext& context, const Vec4& anchor) {
    const BattleHudSettings& hud = g_battleHudSettings;
    const bool gauge = ShouldDrawGauge(hud, unit.gauges);
    const bool arrow = hud.hideMarks == 0 && IsPointedAt(unit);
    // The arrow goes with the rest of the HUD while a scene, the result or the game over holds it
    // away; its frame and the draw state it leaves go on as when it shows, so the passes drawn
    // after it look the same.
    const bool arrowShown = arrow && GetBattleHudPutAway() == HudPutAway::None;
    const bool status =
        unit.shownStatus != NoShownStatus && unit.battle != nullptr && ShouldShowStatusMark(unit, *unit.battle);
    if (!gauge && !arrow && !status) return;
    const MarkPlaces m = PlaceMarks(unit);
    if (status) {
        // The status sprite stands on its row like the gauge's images: across and up from the
        // sprite's top.
        const u32 r = gauge ? StatusRowWithGauge : StatusRow;
        const SpriteViewBasis& b = g_spriteViewBasis;
        const f32 across = m.x[r] * GaugePixel;
        const f32 up = m.y[r] * GaugePixel + m.top;
        const Vec4 at{anchor.x + b.right.x * across + b.up.x * up, anchor.y + b.right.y * across + b.up.y * up,
                      anchor.z + b.right.z * across + b.up.z * up, 1.0f};
        SetMapSpriteDrawState(context);
        context.SetColor(0xFFFFFFFFu);
        DrawStatusIcon3D(unit, context, unit.statusSprite, unit.shownStatus, at);
    }
    if (!gauge && !arrow) return;
    static constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    context.SetMatrix(Identity);
    context.SetState13(0, 0);
    context.SetColor(0xFFFFFFFFu);
    if (gauge) {
        const f32 dy = m.top + static_cast<f32>(unit.gauges.gaugeLift) * GaugePixel;
        DrawGaugeFrame(unit, context, anchor, m.x[GaugeRow], m.y[GaugeRow], dy);
        DrawGaugeBar(unit, context, anchor, m.x[GaugeRow], m.y[GaugeRow], dy);
        DrawGaugeCover(unit, context, anchor, m.x[GaugeRow], m.y[GaugeRow], dy);
        DrawBuffMarks(unit, context, anchor, m.x[MarkRow], m.y[MarkRow], dy);
    }
    if (arrow) {
        if (arrowShown) {
            DrawTargetArrow(unit, context, anchor, m.x[ArrowRow], m.y[ArrowRow], m.top);
            DrawArrowText(unit, context, anchor, m.x[ArrowTextRow], m.y[ArrowTextRow], m.top);
        }
        AdvanceArrowFrame(unit.gauges);
    }
    context.SetState13(1, 1);
}

// The held item's icon over the unit while its effect animation shows a frame.
void DrawHeldItemIcon(UNIT& unit, Ov::Graphics::CommandContext& context, const Vec4& at) {
    if (unit.heldItemKind == NoHeldItem || unit.overlay.data == nullptr) return;
    OverheadIcon icon;
    icon.sprite = unit.overlay;
    icon.kind = unit.heldItemKind;
    icon.value = static_cast<u16>(unit.heldItemValue & 0xFFFF);
    icon.second = static_cast<u16>(unit.heldItemValue >> 16);
    SetMapSpriteDrawState(context);
    context.SetColor(0xFFFFFFFFu);
    if (!DrawOverheadIcon(icon, context, at)) return;
    const u32 shown = (static_cast<u32>(unit.heldItemKind) << 24) | (unit.heldItemValue & 0xFFFFFF);
    if (unit.shownHeldItem == shown) return;
    unit.shownHeldItem = shown;
    nn::diag::LogVerbose(1, "kivo: unit slot %u shows its held item's icon (kind %u, value %u, variant %u)", unit.slot,
                         unit.heldItemKind, icon.value, icon.second);
}

Vec4 Normalised(const Vec4& v) {
    const f32 len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len <= 0.0f) return {};
    return {v.x / len, v.y / len, v.z / len, 0.0f};
}

} // namespace

void SetUnitPopupBarRule(UnitPopupBarRule rule) {
    g_popupBarRule = rule;
}
i32 GetUnitPopupBarValue(const UNIT_PARAM& param) {
    return g_popupBarRule ? g_popupBarRule(param) : static_cast<i32>(param.derived[0]);
}
void SetEffectPositionSetter(EffectPositionSetter setter) {
    g_effectPositionSetter = setter;
}

bool UNIT::HasStatus(int status) const {
    if (status < 0 || !param.HasStatusBit(static_cast<u32>(status))) return false;
    return !IsStatusSuppressed(*this, status);
}

i32 UNIT::GetTerrainCost(u16 movePair, u32 attribute, bool statusFlag) const {
    constexpr int StatusSeesAttribute17 = 38;
    if (statusFlag && HasStatus(StatusSeesAttribute17)) attribute = 17;
    const u8 type = battle != nullptr ? battle->battleType : 0;
    return GetTerrainMoveCost(movePair, attribute, WeatherCostVariant(type));
}

void UNIT::Reset(Battle* owner) {
    inUse = 0;
    attachedHolder = nullptr;
    appearanceData = nullptr;
    appearanceId = 0;
    cardCount = 0;
    for (AbilityUse& e : abilityUses)
        e = AbilityUse{};
    // The slot is refilled: the last occupant's performance must not end on the new one.
    perform = nullptr;
    pendingDefeat = DefeatRequest{};
    statusSprite = ObjectDisplay{};
    shownStatus = 255;
    bodyPaletteSlot = -1;
    bodyEntryTexture = nullptr;
    heldItemKind = NoHeldItem;
    heldItemValue = 0;
    shownHeldItem = 0;
    world = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    cell = PackedCell{};
    facing = 0;
    nudgeActive = 0;
    bounceActive = 0;
    nudgeOffset = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    bounceOffset = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    std::memset(&param, 0, sizeof param);
    entryCountdown = mpRegenCarry = hpRegenCarry = 0;
    pendingEffect = 0;
    pendingAction = 0;
    flightShadow = 0;
    std::memset(aiBlock, 0, sizeof aiBlock);
    std::memset(aiMemory, 0, sizeof aiMemory);
    aiIgnored = 0;
    InitUnitParam(param);
    for (u32& w : pendingState)
        w = 0;
    slot = 0;
    orderIndex = 0;
    links[0] = links[1] = -1;
    index = -1;
    scriptByte = 0;
    for (u8& f : flagRecords)
        f = 0;
    actionFlags = static_cast<u8>(actionFlags & ~0x1Fu);
    motionFlags = static_cast<u8>(motionFlags & ~0x1Fu);
    for (auto& pair : savedPairs)
        pair[0] = pair[1];
    resourceId = -1;
    sharedPane.reset();
    keyedSet.clear();
    battle = owner;
    display.colors[0] = display.colors[1] = GreyTint;
    displayFlags = 0;
    overlay = ObjectDisplay{};
    notices = UnitNoticeRing{};
    gauges = UnitGaugeState{};
    defeatRecord = DefeatRecord{};
    lastHealer = 255;
    attackerCount = knockbackCount = 0;
    lookAtTimer[0] = lookAtTimer[1] = 0;
}

void UNIT::SetGridPosition(PackedCell newCell) {
    OBJECT::SetGridPosition(newCell);
    const u16 size = GetMapSize();
    const i32 x = newCell.SignedX();
    const i32 y = newCell.SignedY();
    if (x >= 0 && y >= 0 && x < (size & 0xFF) && y < (size >> 8))
        world.y = static_cast<f32>(GetStandHeight(*this, newCell)) * MapHeightStep;
    UpdateWadingFlags(*this);
}

int UNIT::GetTopHeight() const {
    return GetStandHeightHere(*this) - floorHeight + GetHeight();
}

void UNIT::SetPerform(u32 kind, const void* params) {
    if (motionFlags & 1) return; // performLocked
    if (perform != nullptr) perform->End(*this);
    perform = GetPerform(inUse != 0 ? kind : PerformIdle);
    for (u64& w : performWork)
        w = 0;
    perform->Begin(*this, params);
}

void UNIT::SetDirection(u8 direction) {
    OBJECT::SetDirection(direction);
    param.facing = facing;
}

Vec4 UNIT::GetDisplayPosition() const {
    f32 dx = 0.0f;
    f32 dy = 0.0f;
    if ((cell.SignedX() + cell.SignedY()) & 1) {
        // Row 3 of the display-offset table, in sprite pixels.
        const DataRow row = g_battleDataManager.Entry(69).Row(3);
        dx = row.F32(0) * SpritePixelScale;
        dy = row.F32(4) * SpritePixelScale;
    }
    return {world.x + dx, MapHeightStep * (static_cast<f32>(GetStandHeightHere(*this)) + 3.0f) + dy, world.z, 1.0f};
}

int UNIT::GetHeight() const {
    int h = terrainKind == 3 ? 9 : terrainKind == 2 ? 3 : 2;
    if (HasStatus(0) || HasStatus(2) || HasStatus(4)) --h;
    return h;
}

UNIT::~UNIT() {
    texture.Release();
    tempTexture.Release();
    displayRef.reset();
}

void UNIT::Update(int) {
    Vec4 anchor = GetMotionPosition();
    if (handler && handler->adjustAnchor) handler->adjustAnchor(this, &anchor);
    display.anchor = anchor;
    UpdateUnitTint(*this);
    if (perform != nullptr) perform->Update(*this);
    UpdateMotionOffsets();
    StepUnitAnimation(*this);
    StepGaugeAnimation(*this);
    const u8 status = ApplyStatusMotion(param.status, statusSprite);
    if (status != shownStatus) {
        u32 icon = 0;
        i32 raise = 0;
        if (status != NoShownStatus && GetStatusIconOf(*this, status, &icon, &raise))
            nn::diag::LogVerbose(1, "kivo: unit slot %u shows status %u with motion %d (icon %s)", slot, status,
                                 static_cast<int>(GetStatusMotion(status)), MakeStatusIconNameS(icon));
        else if (status != NoShownStatus)
            nn::diag::LogVerbose(1, "kivo: unit slot %u shows status %u with motion %d", slot, status,
                                 static_cast<int>(GetStatusMotion(status)));
        shownStatus = status;
    }
    popupBarValue = GetUnitPopupBarValue(param);
    if (effectHandle != 0 && g_effectPositionSetter) g_effectPositionSetter(effectHandle, world.x, world.y, world.z);
    frameCounter = frameCounter >= 99 ? 0 : static_cast<u8>(frameCounter + 1);
    UpdateFlashIntensity(flash, *this);
    SyncPickBody(*this);
}

u32 UnitShadowAlpha(f32 strength, u8 displayAlpha, f32 unitHeight, f32 groundHeight) {
    const f32 base = std::trunc(strength * (static_cast<f32>(displayAlpha) / 255.0f) * 192.0f);
    f32 a = (1.0f - 0.5f * (unitHeight - groundHeight)) * base;
    if (a > 255.0f) a = 255.0f;
    if (!(a > 0.0f)) a = 0.0f;
    return static_cast<u32>(a);
}

void UNIT::DrawShadow(Ov::Graphics::CommandContext& context) {
    if (!IsDrawable() || !battle) return;
    const BattleMapMetrics& m = g_battleMapMetrics;
    const Vec4 pos = GetMotionPosition();
    const CellOf c = CellAt(pos);
    if (!battle->InsideMap(c.x, c.y)) return;
    const u32 i = CellIndex(static_cast<u32>(c.x), static_cast<u32>(c.y));
    const u8 terrain = battle->grid.cells[i].attribute;
    if ((battle->shadowlessTerrain[terrain >> 3] >> (terrain & 7)) & 1) return;
    const f32 ground = static_cast<f32>(battle->grid.cells[i].height) * MapHeightStep;
    const Vec4 at = pos + display.offset;

    if (flags & UnitFlagFlying) {
        // A flyer's shadow is its own shape on the ground under it.
        f32 a = static_cast<f32>(display.alpha) * display.fade;
        if (a > 255.0f) a = 255.0f;
        if (!(a > 0.0f)) a = 0.0f;
        DrawShadowSprite(context, Vec4{at.x, ground + ShadowLift, at.z, 1.0f}, static_cast<u8>(a));
        return;
    }
    if (flags & UnitFlagHidden) return;
    if (!(battle->shadowStrength > 0.0f)) return;
    const f32 height = pos.y;
    if (!(ground <= height + 0.01f) || !(height - ground < 2.0f)) return;

    const u32 alpha = UnitShadowAlpha(battle->shadowStrength, display.alpha, height, ground);
    const u32 side = battle->SuppressesSide(team) ? 0u : (battle->sideColors[team & 3] & 0x00FFFFFF);
    const f32 scale = display.animationKind >= 2 && display.scaleFlag ? m.shadowScale : 1.0f;
    DrawShadowQuad(context, Vec4{at.x, ground + ShadowLift, at.z, 1.0f}, (alpha << 24) | side, m.shadowSize * scale);
}

i16 UnitBodyPaletteSlot(UNIT& unit) {
    if (unit.slot >= UnitPaletteSlotCount || g_paletteAnimation.cacheTables[unit.slot] < 0) return -1;
    const i16 number = static_cast<i16>(g_paletteAnimation.cacheSlots[unit.slot] & 0xFFFF);
    if (number < 0 || number >= Kivo::Platform::ClutSlotCount || Kivo::Platform::g_clutSlots[number].blockCount == 0)
        return -1;
    if (unit.bodyPaletteSlot != number) {
        unit.bodyPaletteSlot = number;
        nn::diag::LogVerbose(1, "kivo: unit slot %u draws its body with palette slot %d (colour table %d)", unit.slot,
                             static_cast<int>(number), static_cast<int>(g_paletteAnimation.cacheTables[unit.slot]));
    }
    return number;
}

const MenuDynamicTexture* BindUnitBodyGraphic(UNIT& unit, Ov::Graphics::CommandContext& context,
                                              UnitGraphicTable* table) {
    if (table == nullptr) return nullptr;
    const MenuDynamicTexture* found = table->FindTexture(SelectUnitGraphic(UnitGraphicKeyOf(unit)), 1, &context);
    if (found == nullptr) return nullptr;
    const MenuDynamicTexture& holder = *found;
    if (!holder.BindBackEnd(context)) return nullptr;
    // The unit's own palette slot, once it shows one of the colour tables.
    const i16 number = UnitBodyPaletteSlot(unit);
    if (number >= 0) {
        Kivo::Platform::BindClutSlot(context, number);
        return &holder;
    }
    // The palette lives in the bank's slot buffer, which the next frames reuse: the draw
    // reads a copy in this frame's memory.
    u8* colors = nullptr;
    u32 bytes = 0;
    if (holder.GetPalette(0, colors, bytes) && bytes >= 4) {
        u8* copy = context.AllocateRaw(bytes);
        if (copy != nullptr) {
            std::memcpy(copy, colors, bytes);
            context.SetUniformData(copy, static_cast<i32>(bytes / 4));
        }
    }
    return &holder;
}

namespace {

// Steps 1 and 2 of the unit's draw: its position (lifted along the light while hovering), its
// priority and how far it sinks below its ground.
Vec4 PlaceUnitDraw(UNIT& unit, const Vec4* offset) {
    const BattleMapMetrics& m = g_battleMapMetrics;
    Vec4 pos = unit.GetMotionPosition();
    if (offset) pos = pos + *offset;
    if ((unit.flags & UnitFlagHover) && !(unit.flags & (UnitFlagLiftBlockA | UnitFlagLiftBlockB))) {
        const Vec4 l = Normalised(m.lightDirection);
        pos.x += 0.05f * l.x;
        pos.y += 0.05f * l.y;
        pos.z += 0.05f * l.z;
    }
    unit.drawPriority = 8;
    unit.sinkOffset = 0.0f;
    const Battle* battle = unit.battle;
    if (battle && battle->InsideMap(unit.cell.x, unit.cell.y) && (unit.flags & UnitFlagGround)) {
        const u32 i = CellIndex(unit.cell.x, unit.cell.y);
        const f32 ground = static_cast<f32>(battle->grid.cells[i].height) * MapHeightStep;
        if (unit.world.y < ground) {
            const u8 terrain = battle->grid.cells[i].attribute;
            const f32 sink = terrain < UnitTerrainKinds ? static_cast<f32>(unit.terrainSink[terrain]) : 0.0f;
            unit.sinkOffset = sink * 0.25f + (ground - unit.world.y) / m.heightScale;
        }
    }
    return pos;
}

} // namespace

bool MakeUnitBodyEntry(UNIT& unit, const Vec4* offset, SpriteDrawEntry* out) {
    if (!unit.IsDrawable()) return false;
    const Vec4 pos = PlaceUnitDraw(unit, offset);
    // The unit slot's palette slot shows the unit's colour table; it changes only when the
    // table does. An event look draws with its own colours and leaves the slot (whose number an
    // event actor may share with a battle unit) alone.
    const bool ownLook = unit.attachedHolder != nullptr && unit.attachedHolder->texture != nullptr;
    if (!ownLook && ApplyUnitPalette(g_paletteAnimation, unit.slot, unit.paletteVariant))
        nn::diag::LogVerbose(1, "kivo: unit slot %u shows colour table %u in palette slot %d", unit.slot,
                             unit.paletteVariant, static_cast<int>(g_paletteAnimation.cacheSlots[unit.slot]));
    if (unit.model != nullptr) return false;
    // The body: an event look's holder, else the class graphic with the unit's palette slot.
    const MenuDynamicTexture* body = nullptr;
    i16 paletteSlot = -1;
    if (ownLook) {
        body = unit.attachedHolder;
    } else if (g_unitGraphicTable != nullptr) {
        body = g_unitGraphicTable->FindTexture(SelectUnitGraphic(UnitGraphicKeyOf(unit)), 1);
        paletteSlot = UnitBodyPaletteSlot(unit);
    }
    if (body == nullptr || body->texture == nullptr) return false;
    *out = SpriteDrawEntry{};
    out->display = &unit.display;
    out->texture = body;
    out->anchor = Vec4{pos.x, pos.y - unit.sinkOffset, pos.z, 0.0f};
    out->value = unit.drawPriority;
    out->paletteSlot = paletteSlot;
    return true;
}

bool AddUnitBodyEntry(UNIT& unit, const Vec4& offset, u32 table) {
    SpriteDrawEntry e;
    if (!MakeUnitBodyEntry(unit, &offset, &e)) return false;
    if (!AddSpriteDrawEntry(*e.display, e.texture, table, e.anchor, e.value, e.ghost != 0, e.alternate != 0,
                            e.paletteSlot))
        return false;
    if (unit.bodyEntryTexture != e.texture) {
        unit.bodyEntryTexture = e.texture;
        nn::diag::LogVerbose(1, "kivo: unit slot %u draws its body through a sprite entry of order table %u (%u x %u)",
                             unit.slot, table, e.texture->GetWidth(), e.texture->GetHeight());
    }
    return true;
}

void UNIT::Draw(Ov::Graphics::CommandContext& context, const Vec4* offset) {
    if (!IsDrawable()) return;
    const u8 bitsAtEntry = display.bits;

    // 1 and 2. Position, priority and sink.
    const Vec4 pos = PlaceUnitDraw(*this, offset);
    context.SetDepthValue(drawPriority);

    // 3. The side's colour channel.
    const u32 sideColor = battle ? battle->sideColors[team & 3] & 0x00FFFFFF : 0x00FFFFFF;
    context.SetColor(sideColor | 0xFF000000u);

    // 4. Tint sprites for the scene draw's list: the kind code's high byte is the entry's flags
    // byte, its low byte the palette slot (none).
    static constexpr u16 TintKinds[2] = {0xD5FF, 0xD9FF};
    Kivo::Graphics::SpriteList& sprites = Kivo::Graphics::g_spriteList;
    for (int t = 0; t < 2 && sprites.closed == 0; ++t) {
        if (tints[t] == 0) continue;
        const u32 v = tints[t];
        Kivo::Graphics::SpriteEntry entry;
        entry.flags = static_cast<u8>(TintKinds[t] >> 8);
        entry.paletteSlot = static_cast<u8>(TintKinds[t] & 0xFF);
        entry.color = v | (v << 8) | (v << 16) | 0xFF000000u;
        entry.code = static_cast<u16>(team & 3); // the side's colour channel
        entry.data = this;
        sprites.Append(entry);
    }

    // 5. The body: the unit's own model, else its sprite entry. Inside the draw pass that entry
    // went into the order table just ahead of this one; a draw outside the pass (the battle
    // map's, after the order tables) draws it here.
    // The unit's own texture holder goes on stage 2 once a texture is built into it.
    (void)BindObjectTexture(texture, context, 2);
    if (model != nullptr) {
        context.SetAuxResource(model);
    } else if (Kivo::Graphics::g_currentDrawStage < 0) {
        SpriteDrawEntry body;
        if (MakeUnitBodyEntry(*this, offset, &body)) DrawSpriteEntry(context, body);
        context.SetDepthValue(drawPriority);
    }

    // 6. The marks over the unit, placed by the display-offset rows from the sprite's top, in
    // the map sprites' state whatever the body's entry left.
    SetMapSpriteDrawState(context);
    DrawUnitMarks(*this, context, pos);
    DrawHeldItemIcon(*this, context, pos);
    // Over the pointed-at unit the arrow's frame still advances, so the arrow is in step when
    // it draws.
    if (battle && battle->currentUnit == this) {
        battle->selectionCounter =
            battle->selectionCounter >= battle->selectionLimit ? 0 : static_cast<u8>(battle->selectionCounter + 1);
    }

    // 7.
    display.bits = static_cast<u8>((display.bits & ~2u) | (bitsAtEntry & 2u));
    tempTexture.Release();
}

EventUnit::~EventUnit() {
    texture.Release();
}
void* EventUnit::operator new(std::size_t size) noexcept {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_OBJECT, "Kivo/Application/Battle/EventUnit", __LINE__);
}
void EventUnit::operator delete(void* p) noexcept {
    ReleaseUnitRecord(p);
}

void UpdateFlashIntensity(FlashCountdown& countdown, UNIT& unit) {
    if (countdown.remaining == 0) {
        unit.flashIntensity = 0;
        return;
    }
    // A total below the remaining count (or 0) would overflow the byte: full intensity.
    if (countdown.total == 0 || countdown.remaining >= countdown.total) {
        unit.flashIntensity = 255;
    } else {
        unit.flashIntensity =
            static_cast<u8>(static_cast<f32>(countdown.remaining) / static_cast<f32>(countdown.total) * 255.0f);
    }
    --countdown.remaining;
}

void AttachUnitControl(UNIT* unit, PackedCell cell) {
    if (!unit || (unit->flags & UnitFlagControlLocked)) return;
    if (unit->handler && unit->handler->leave) unit->handler->leave(unit);
    const Battle* b = unit->battle;
    unit->handler = b ? b->handlers[unit->team == 0 ? 0 : 1] : nullptr;
    for (u8& w : unit->handlerWork)
        w = 0;
    if (unit->handler && unit->handler->enter) unit->handler->enter(unit, cell);
}

void UpdateAllObjects(const ObjectList& list, int argument) {
    for (u32 i = 0; i < list.count && i < ObjectList::Capacity; ++i) {
        OBJECT* o = list.entries[i];
        if (o && o->inUse) o->Update(argument);
    }
}

void DrawAllObjectShadows(const ObjectList& list, Ov::Graphics::CommandContext& context) {
    for (u32 i = 0; i < list.count && i < ObjectList::Capacity; ++i) {
        OBJECT* o = list.entries[i];
        if (o && o->inUse) o->DrawShadow(context);
    }
}

void DrawObjectThrough(Ov::Graphics::CommandContext& context, const ObjectDrawHandle& handle) {
    if (handle.object) handle.object->Draw(context, &handle.offset);
}

int CollectUnitIndices(const UNIT* units, u16* out) {
    int n = 0;
    for (int i = 0; i < BattleUnitCount; ++i)
        if (units[i].index >= 0) out[n++] = static_cast<u16>(units[i].index);
    return n;
}

u32 FindRowIdRun(const DataTable& table, u16 id) {
    const i32 rows = table.Count();
    if (!table.present() || rows <= 0) return 0;
    i32 first = -1;
    i32 r = 0;
    for (; r < rows; ++r) {
        const DataRow row = table.Row(r);
        if (!row.valid()) break;
        const u32 rowId = row.U32(0);
        if (first < 0) {
            if (rowId == id) first = r;
        } else if (rowId != id) {
            break;
        }
    }
    // The search reads a run at row 0 as no match.
    if (first <= 0) return 0;
    return (static_cast<u32>(r) << 16) | static_cast<u32>(first);
}

const char* UNIT::GetDisplayName() const {
    return GetUnitRefName(UnitRef{param.nameId, param.origin, -1});
}

} // namespace Kivo::Application
