#include "kivo/application/item/IndividualItem.h"

#include <cstring>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {
constexpr IndividualBonusPlace Place(u8 desc, u8 tmpl, u8 record, u8 cap) { return {desc, tmpl, record, cap}; }
} // namespace

const IndividualBonusPlace IndividualBonusPlaces[IndividualBonusCount] = {
    Place(2, 2, 40, 255),    Place(4, 8, 47, 255),    Place(6, 14, 58, 255),   Place(14, 20, 41, 127),
    Place(16, 26, 42, 127),  Place(18, 32, 43, 127),  Place(26, 38, 48, 127),  Place(28, 44, 49, 127),
    Place(30, 50, 50, 127),  Place(32, 56, 51, 127),  Place(34, 62, 52, 127),  Place(36, 68, 53, 127),
    Place(38, 74, 54, 127),  Place(40, 80, 55, 127),  Place(42, 86, 56, 127),  Place(62, 92, 59, 127),
    Place(64, 98, 60, 127),  Place(66, 104, 61, 127), Place(68, 110, 62, 127), Place(70, 116, 63, 127),
    Place(72, 122, 64, 127), Place(74, 128, 65, 127), Place(76, 134, 66, 127),
};

u16 RollIndividualBonus(i16 count, i16 firstWeight, i16 lastWeight, u32* state) {
    if (count == 0) return 0;
    if (count < 0) {
        BattleRandom(state);
        return 0;
    }
    const f32 n = static_cast<f32>(count);
    const f32 w0 = static_cast<f32>(firstWeight);
    const f32 w1 = static_cast<f32>(lastWeight);
    auto weight = [&](i32 k) {
        return (w1 - w0) / n + w1 + (static_cast<f32>(count + 1) / n) * (w0 - w1) / static_cast<f32>(k + 1);
    };
    f32 sum = 0;
    for (i32 k = 0; k < count; ++k)
        sum += weight(k);

    const u32 roll = BattleRandom(state);
    // Weights come from data: a sum that truncates to -1 (or less) would divide by zero or
    // by a negative bound, so it yields no bonus; the roll is used all the same.
    const i64 bound = static_cast<i64>(static_cast<i32>(sum)) + 1;
    if (bound <= 0) return 0;
    const f32 t = static_cast<f32>(static_cast<i64>(roll) % bound);
    f32 total = 0;
    for (i32 k = 0; k < count; ++k) {
        const f32 w = weight(k);
        if (total <= t && t <= total + w) return static_cast<u16>(k);
        total += w;
    }
    return 0;
}

void RollIndividualItem(INDIVIDUAL_ITEM_DESC* out, const INDIVIDUAL_ITEM_TEMPLATE* bonusTemplate, u32* state) {
    std::memset(out, 0, sizeof(*out));
    out->fields[0] = static_cast<u16>(bonusTemplate->fields[0]);
    for (const IndividualBonusPlace& place : IndividualBonusPlaces) {
        const i16* triple = &bonusTemplate->fields[place.templateAt / 2];
        out->fields[place.descAt / 2] = RollIndividualBonus(triple[0], triple[1], triple[2], state);
    }
}

void BuildItemParam(const INDIVIDUAL_ITEM_DESC* desc, ITEM_RECORD* out) {
    const u16 base = desc->fields[0];
    g_battleDataManager.itemTable().Row(base <= 760 ? base : 0).CopyTo(out->bytes, ItemRecordSize);
    for (const IndividualBonusPlace& place : IndividualBonusPlaces) {
        u8& target = out->bytes[place.recordByte];
        if (target == 0) continue;
        const i32 current = place.cap == 255 ? target : static_cast<i8>(target);
        i32 value = current + desc->fields[place.descAt / 2];
        if (value > place.cap) value = place.cap;
        target = static_cast<u8>(value);
    }
}

void ExpandIndividualItems(const INDIVIDUAL_ITEM_DESC descs[IndividualItemCount], ItemRecords* records) {
    if (!descs || !records) return;
    for (u32 i = 0; i < IndividualItemCount; ++i)
        BuildItemParam(&descs[i], &records->individualRecords[i]);
}

} // namespace Kivo::Application
