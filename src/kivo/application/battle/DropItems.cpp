#include "kivo/application/battle/DropItems.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/DropPlacement.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "ov/graphics/CommandContext.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr f32 Pi = 3.14159265f;
constexpr u32 ItemSlots = 30;
constexpr u32 CardTableWord = 85;
constexpr i32 LastCardRow = 15;
constexpr u32 CardWeightFirst = 217;
constexpr u32 CardTypes = 16;
constexpr u16 RandomCard = 15;
constexpr u32 ClassCardGroup0 = 192;
constexpr u32 ClassCardGroup1 = 193;
constexpr u32 DoubleSpeedStepConstant = 193;
constexpr u8 AlphaStep = 16;
// The group of each card type: 0 and 1 for the classes whose row allows them, 2 for nobody,
// 3 for everyone.
constexpr u8 CardGroups[CardTypes] = {0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3};

bool ClassTakesCard(u8 classId, u8 type) {
    const u8 group = type < CardTypes ? CardGroups[type] : 2;
    const DataRow row = g_battleDataManager.classTable().RowOrFirst(classId);
    switch (group) {
    case 0:
        return row.U8(ClassCardGroup0) != 0;
    case 1:
        return row.U8(ClassCardGroup1) != 0;
    case 3:
        return true;
    default:
        return false;
    }
}


constexpr u32 ItemAnimationEntry = 20;
constexpr u32 ChestAnimationEntry = 21;
constexpr u8 ChestIdleSet = 2;
constexpr u8 ChestOpenSet = 4;
constexpr f32 SpecialTerrainChestHeight = 8.0f;
constexpr f32 PickBodyExtraLift = 0.3f;
constexpr u32 ItemShadowTableWord = 83;
constexpr int ItemTexture = 0;
constexpr int ChestTexture = 4;
constexpr int CardTexture = 26;

void SetAnimationEntry(ObjectDisplay& display, u32 entry) {
    const u8* data = g_battleDataManager.SpriteAnimationSet(entry);
    u64 size = 0;
    if (data != nullptr) size = static_cast<u64>(g_battleDataManager.FileData() + g_battleDataManager.FileSize() - data);
    display.SetData(data, size);
}

// A textured square of half-size `h` centred on `centre`, turned by `angle` about the vertical
// axis and tilted back by 15 degrees, cut from atlas cell `cell` of an 8 x 3 atlas. `flip`
// walks the corners the other way round, for the back face.
void DrawSpinningSquare(Ov::Graphics::CommandContext& context, const Vec4& centre, f32 h, f32 angle, u32 cell,
                        u32 colour, bool flip) {
    constexpr u32 VertexFloats = 5;
    constexpr f32 Tilt = 0.2617994f;
    f32* v = reinterpret_cast<f32*>(context.AllocateRaw(4 * VertexFloats * sizeof(f32)));
    if (v == nullptr) return;
    const f32 u0 = static_cast<f32>(cell % 8) * 0.125f;
    const f32 v0 = static_cast<f32>(cell / 8) / 3.0f;
    const f32 ca = std::cos(angle), sa = std::sin(angle), ct = std::cos(Tilt), st = std::sin(Tilt);
    // Strip order: top left, top right, bottom left, bottom right.
    const f32 corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (u32 i = 0; i < 4; ++i) {
        const f32 cx = corners[i][0] * (flip ? -1.0f : 1.0f);
        const f32 cy = corners[i][1];
        // The square stands in x-y, tilted about x, then turned about y.
        const f32 lx = cx * h;
        const f32 ly = cy * h * ct;
        const f32 lz = -cy * h * st;
        f32* out = v + i * VertexFloats;
        out[0] = u0 + (corners[i][0] > 0 ? 0.125f : 0.0f);
        out[1] = v0 + (cy > 0 ? 0.0f : 1.0f / 3.0f);
        out[2] = centre.x + lx * ca + lz * sa;
        out[3] = centre.y + ly;
        out[4] = centre.z - lx * sa + lz * ca;
    }
    DrawWorldStrip(context, v, colour);
}

const MenuDynamicTexture* BindDropTexture(Ov::Graphics::CommandContext& context, int slot) {
    const MenuDynamicTexture* texture = GetDynamicTexture(slot);
    if (texture == nullptr) return nullptr;
    texture->LoadClut(context, 0);
    return texture->BindBackEnd(context, 0) ? texture : nullptr;
}

} // namespace

void DROP_ITEM::Setup(const Battle& battle, PackedCell at, u8 kind, u8 itemContent, u16 value, bool visible) {
    display.offset = Vec4{};
    spriteOffset = Vec4{};
    SetGridPosition(at);
    displayKind = kind;
    content = itemContent;
    itemId = value;
    onSpecialTerrain = IsSinkingCell(battle.grid, at) ? 1 : 0;
    if (kind == DropKind::Treasure) {
        SetAnimationEntry(display, ChestAnimationEntry);
        displayHeight = onSpecialTerrain != 0 ? SpecialTerrainChestHeight : 0.0f;
        SetChestIdle();
        AddPickBody(0, 0.0f);
    } else {
        SetAnimationEntry(display, ItemAnimationEntry);
        display.bits = static_cast<u8>(display.bits | 8u);
        AddPickBody(1, PickBodyExtraLift);
    }
    hidden = visible ? 0 : 1;
    inUse = 1;
    display.colors[1] = 0xFF808080u;
    display.alpha = visible ? 255 : 0;
    appearTime = appearScale = 0.0f;
    appearing = 0;
}

void DROP_ITEM::SetupCard(const Battle& battle, PackedCell at, u16 type, bool visible, bool animated) {
    display.offset = Vec4{};
    spriteOffset = Vec4{};
    SetGridPosition(at);
    displayKind = DropKind::Card;
    // The pick-ups read a card's type where an item keeps its id.
    itemId = type;
    content = 0;
    onSpecialTerrain = IsSinkingCell(battle.grid, at) ? 1 : 0;
    SetAnimationEntry(display, ItemAnimationEntry);
    display.bits = static_cast<u8>(display.bits | 8u);
    hidden = visible ? 0 : 1;
    display.colors[1] = 0xFF808080u;
    display.alpha = visible ? 255 : 0;
    inUse = 1;
    AddPickBody(0, PickBodyExtraLift);
    appearing = visible && animated ? 1 : 0;
    appearTime = appearScale = 0.0f;
    if (appearing != 0) {
        angle = static_cast<f32>(BattleRandom(&g_battleManager.randomSeed) % 21) * Pi / 180.0f;
        display.alpha = 0;
    }
}

void DROP_ITEM::SetChestIdle() {
    if (displayKind != DropKind::Treasure) return;
    display.SetMotion(static_cast<u8>(ChestIdleSet + (onSpecialTerrain != 0 ? 1 : 0)), static_cast<i8>(display.direction & 3),
                      true);
}

void DROP_ITEM::SetChestOpen() {
    if (displayKind != DropKind::Treasure) return;
    display.SetMotion(static_cast<u8>(ChestOpenSet + (onSpecialTerrain != 0 ? 1 : 0)), static_cast<i8>(display.direction & 3),
                      true);
}

void DROP_ITEM::Draw(Ov::Graphics::CommandContext& context, const Vec4* offset) {
    if (inUse == 0 || display.alpha == 0) return;
    Vec4 at = world;
    if (offset != nullptr) at = at + *offset;
    const u32 colour = (display.colors[0] & 0x00FFFFFFu) | (static_cast<u32>(display.alpha) << 24);
    switch (displayKind) {
    case DropKind::Item:
        if (BindDropTexture(context, ItemTexture) != nullptr)
            DrawSpinningSquare(context, Vec4{at.x, at.y + 0.7f, at.z, 1.0f}, 0.4f, angle, content, colour, false);
        break;
    case DropKind::Treasure:
        if (const MenuDynamicTexture* t = BindDropTexture(context, ChestTexture)) {
            SetMapSpriteDrawState(context);
            DrawSpriteAnimFrame(display, context, Vec4{at.x, at.y + displayHeight * SpritePixelScale, at.z, 1.0f},
                                static_cast<i32>(t->GetWidth()), static_cast<i32>(t->GetHeight()));
        }
        break;
    case DropKind::Card:
        if (BindDropTexture(context, CardTexture) != nullptr) {
            // While it appears the card comes down into place.
            const f32 c = 1.0f - appearScale;
            const f32 lift = appearing != 0 ? c * c * 0.5f : 0.0f;
            const Vec4 centre{at.x, at.y + 0.7f + lift, at.z, 1.0f};
            const u32 cell = static_cast<u32>(itemId) + 2;
            DrawSpinningSquare(context, centre, 0.36f, angle, cell, colour, false);
            DrawSpinningSquare(context, centre, 0.36f, angle, cell, colour, true);
        }
        break;
    default:
        break;
    }
}

void DROP_ITEM::DrawShadow(Ov::Graphics::CommandContext& context) {
    if (inUse == 0) return;
    if (displayKind == DropKind::Item || displayKind == DropKind::Card) {
        // A pulsing shadow on the cell under the floating icon, keeping time with its spin.
        const ItemShadow shadow = GetItemShadow(displayKind, angle, display.alpha);
        if (shadow.alpha != 0)
            DrawShadowQuad(context, Vec4{world.x, world.y + 0.01f, world.z, 1.0f}, shadow.alpha << 24, shadow.size);
        return;
    }
    if (displayKind != DropKind::Treasure || onSpecialTerrain != 0) return;
    const u32 alpha = static_cast<u32>(display.alpha) * 192u / 255u;
    if (alpha == 0) return;
    DrawShadowQuad(context, Vec4{world.x, world.y + 0.01f, world.z, 1.0f}, alpha << 24, g_battleMapMetrics.shadowSize);
}

ItemShadow GetItemShadow(u8 kind, f32 angle, u8 alpha) {
    const DataRow row = g_battleDataManager.Table(ItemShadowTableWord).RowOrFirst(kind == DropKind::Card ? 0 : 1);
    // Bytes of a wave: rate, cosine (else sine), squared to -1/0/1, absolute.
    auto wave = [&](u32 at, f32 x) {
        f32 w = row.U8(at + 1) != 0 ? std::cos(x * row.U8(at)) : std::sin(x * row.U8(at));
        if (row.U8(at + 2) != 0) w = w >= 0.5f ? 1.0f : w <= -0.5f ? -1.0f : 0.0f;
        return row.U8(at + 3) != 0 ? std::fabs(w) : w;
    };
    const f32 a = row.F32(0) + row.F32(4) * wave(16, angle);
    const f32 size = row.F32(8) + row.F32(12) * wave(20, angle);
    const f32 value = std::clamp(a * static_cast<f32>(alpha), 0.0f, 255.0f);
    return ItemShadow{static_cast<u32>(value), size};
}

i32 DropItems::Drop(Battle& battle, PackedCell cell, u16 value, u8 content) {
    DROP_ITEM* there = FindDropItemAt(battle.dropItems, cell);
    if (there != nullptr && there->displayKind != DropKind::Item) return -1;
    if (there != nullptr) there->SetInUse(0);
    i32 slot = -1;
    DROP_ITEM& d = TakeDropSlot(battle, 0, ItemSlots, slot);
    d.Setup(battle, cell, DropKind::Item, content, value, false);
    d.frozen = 0;
    d.serial = TakeDropSequence(battle.dropItemCounter);
    return slot;
}

bool DropItems::RemoveAt(Battle& battle, PackedCell cell) {
    DROP_ITEM* d = FindDropItemAt(battle.dropItems, cell);
    if (d == nullptr) return false;
    d->SetInUse(0);
    return true;
}

u32 DropItems::FindTakeableCards(const Battle& battle, u16* outCells, u8 classId) {
    u32 n = 0;
    for (const DROP_ITEM& d : battle.dropItems) {
        if (d.inUse == 0 || d.displayKind != DropKind::Card || !ClassTakesCard(classId, static_cast<u8>(d.itemId))) continue;
        outCells[2 * n] = d.cell.x;
        outCells[2 * n + 1] = d.cell.y;
        ++n;
    }
    return n;
}

CellBitMap DropItems::MarkUntakeableCards(const Battle& battle, u8 classId) {
    CellBitMap map;
    for (const DROP_ITEM& d : battle.dropItems)
        if (d.inUse != 0 && d.displayKind == DropKind::Card &&
            (d.itemId == ClearingCard || !ClassTakesCard(classId, static_cast<u8>(d.itemId))))
            SetCellBit(map, d.cell, true);
    return map;
}

void DropItems::MarkCells(const Battle& battle, CellBitMap& map, i32 size) {
    for (const DROP_ITEM& d : battle.dropItems)
        if (d.inUse != 0) MarkAreaCells(map, d.cell, size, battle.mapSize);
}

void WriteDropRecord(const DROP_ITEM& item, u8 record[DropRecordSize]) {
    for (u32 i = 0; i < DropRecordSize; ++i)
        record[i] = 0;
    ks::util::storeLE16(record + 0, item.cell.x);
    ks::util::storeLE16(record + 2, item.cell.y);
    record[4] = item.inUse;
    record[5] = item.displayKind;
    record[6] = item.content;
    record[7] = static_cast<u8>(item.itemId);
    ks::util::storeLE16(record + 8, item.serial);
    // An item id does not fit the value byte: its high byte goes where the record has room.
    record[10] = static_cast<u8>(item.itemId >> 8);
}

bool ReadDropRecord(DROP_ITEM& item, const u8 record[DropRecordSize], u16 mapSize, u32* random) {
    item.Reset();
    if (record[4] == 0) return true;
    const u16 x = ks::util::loadLE16(record + 0);
    const u16 y = ks::util::loadLE16(record + 2);
    if (x >= (mapSize & 0xFF) || y >= (mapSize >> 8)) {
        nn::diag::LogVerbose(0, "kivo: save: a dropped item at (%u, %u) lies outside the %ux%u map; it is left out", x,
                             y, mapSize & 0xFF, mapSize >> 8);
        return false;
    }
    item.serial = ks::util::loadLE16(record + 8);
    const u8 kind = record[5] <= DropKind::Card ? record[5] : DropKind::Item;
    const u8 content = record[6];
    const u16 value = static_cast<u16>(record[7] | record[10] << 8);
    item.spinSpeed = 3.0f;
    item.angle = static_cast<f32>((random != nullptr ? BattleRandom(random) : 0) % 361) * Pi / 180.0f;
    if (item.angle >= Pi) item.angle -= 2.0f * Pi;
    // Set up again as when it was laid, so a restored chest has its motions and a card its look.
    if (const Battle* battle = GetCurrentBattle()) {
        if (kind == DropKind::Card)
            item.SetupCard(*battle, PackedCell{x, y}, value, true, false);
        else
            item.Setup(*battle, PackedCell{x, y}, kind, content, value, true);
        item.content = content;
        return true;
    }
    item.displayKind = kind;
    item.content = content;
    item.itemId = value;
    item.inUse = 1;
    item.SetGridPosition(PackedCell{x, y});
    return true;
}

i32 RollCardType(u32* random) {
    i64 total = 0;
    i64 weights[CardTypes];
    for (u32 k = 0; k < CardTypes; ++k) {
        weights[k] = g_battleDataManager.Constant(CardWeightFirst + k);
        total += weights[k];
    }
    i64 r = random != nullptr ? BattleRandom(random) : 0;
    if (total != -1) r %= total + 1;
    i64 sum = 0;
    for (u32 k = 0; k < CardTypes; ++k) {
        sum += weights[k];
        if (r <= sum) return static_cast<i32>(k);
    }
    return -1;
}

DataRow GetCardRow(i32 type) {
    const DataTable cards = g_battleDataManager.Table(CardTableWord);
    const bool own = type >= 0 && type < cards.Count();
    return cards.RowOrFirst(own ? type : LastCardRow);
}

const char* GetCardName(i32 type) {
    return GetMenuText(GetCardRow(type).U16(2), 0);
}

u8 GetPickupCategory(const DROP_ITEM& item) {
    return item.displayKind == DropKind::Treasure ? 0 : 1;
}

u16 ApplyCardToUnit(const DROP_ITEM& card, UNIT& unit, u32* random) {
    // A card keeps its type where an item keeps its id.
    u16 type = card.itemId;
    if (type == RandomCard) type = static_cast<u16>((random != nullptr ? BattleRandom(random) : 0) % RandomCard);
    PushTurnKind(unit.param.ring, &unit.cardCount, static_cast<u16>(type));
    return type;
}

void DROP_ITEM::Update(int) {
    if (inUse == 0) return;
    if (vanishing != 0) {
        hidden = 1;
        if (display.alpha == 0) {
            SetInUse(0);
            return;
        }
    }
    if (frozen == 0) {
        if (appearing != 0) {
            if (appearTime < 100.0f) appearTime += 1.0f / 60.0f;
            const f32 u = appearTime - 0.36666667f;
            appearScale = std::fmin(std::fmax(u, 0.0f) * 1.8749999f, 1.0f);
            spinSpeed = std::fmin(std::fmax(u - 0.13333334f, 0.0f) * 5.0f, 1.0f) * 3.0f;
            if (hidden == 0) display.alpha = static_cast<u8>(appearScale * 255.0f);
        }
        angle += spinSpeed * Pi / 180.0f;
        if (angle >= Pi) angle -= 2.0f * Pi;
        i32 a = display.alpha;
        if (hidden != 0)
            a -= AlphaStep;
        else if (appearing == 0)
            a += AlphaStep;
        display.alpha = static_cast<u8>(a < 0 ? 0 : a > 255 ? 255 : a);
    }
    UpdateMotionOffsets();
    const i32 n = g_battleManager.speedApplied != 0 ? g_battleDataManager.Constant(DoubleSpeedStepConstant) : 1;
    StepDisplayBy(n > 0 ? n : 1);
}

} // namespace Kivo::Application
