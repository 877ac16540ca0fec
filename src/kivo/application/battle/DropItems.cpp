#include "kivo/application/battle/DropItems.h"

#include <cmath>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/DropPlacement.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/UNIT.h"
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


} // namespace

i32 DropItems::Drop(Battle& battle, PackedCell cell, u16 value, u8 content) {
    DROP_ITEM* there = FindDropItemAt(battle.dropItems, cell);
    if (there != nullptr && there->displayKind != DropKind::Item) return -1;
    if (there != nullptr) DeactivateDropItem(*there);
    i32 slot = -1;
    DROP_ITEM& d = TakeDropSlot(battle, 0, ItemSlots, slot);
    d.inUse = 1;
    d.displayKind = DropKind::Item;
    d.itemId = value;
    d.content = content;
    d.frozen = 0;
    d.hidden = 1;
    d.display.alpha = 0;
    d.SetGridPosition(cell);
    d.serial = TakeDropSequence(battle.dropItemCounter);
    return slot;
}

bool DropItems::RemoveAt(Battle& battle, PackedCell cell) {
    DROP_ITEM* d = FindDropItemAt(battle.dropItems, cell);
    if (d == nullptr) return false;
    DeactivateDropItem(*d);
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
    item.displayKind = record[5] <= DropKind::Card ? record[5] : DropKind::Item;
    item.content = record[6];
    item.itemId = static_cast<u16>(record[7] | record[10] << 8);
    item.spinSpeed = 3.0f;
    item.angle = static_cast<f32>((random != nullptr ? BattleRandom(random) : 0) % 361) * Pi / 180.0f;
    if (item.angle >= Pi) item.angle -= 2.0f * Pi;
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

u8 GetPickupCategory(const DROP_ITEM& item) {
    return item.displayKind == DropKind::Treasure ? 0 : 1;
}

u16 ApplyCardToUnit(const DROP_ITEM& card, UNIT& unit, u32* random) {
    // A card keeps its type where an item keeps its id.
    u16 type = card.itemId;
    if (type == RandomCard) type = static_cast<u16>((random != nullptr ? BattleRandom(random) : 0) % RandomCard);
    PushCard(unit.param.ring, static_cast<u16>(type + 1));
    if (type != ClearingCard && unit.cardCount < 255) ++unit.cardCount;
    return type;
}

void DROP_ITEM::Update(int) {
    if (inUse == 0) return;
    if (vanishing != 0) {
        hidden = 1;
        if (display.alpha == 0) {
            DeactivateDropItem(*this);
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
