#include "kivo/application/item/ItemEffect.h"

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/item/ItemRecords.h"

namespace Kivo::Application {

namespace {

constexpr u32 SpellTableWord = 15;
constexpr u32 SpellActionColumn = 4;
constexpr u32 ActionEffectColumn = 132;
constexpr u32 ActionEffectVariantColumn = 134;
constexpr u32 ItemEffectTableWord = 44;
constexpr u32 ItemEffectRowColumn = 103;
constexpr u32 ItemEffectVariantColumn = 57;
constexpr u32 EffectVariantBase = 12;
constexpr u32 SequenceColumn = 5;
constexpr u32 AlternateSequenceColumn = 6;
constexpr u32 ExtraSequenceColumn = 10;
constexpr u32 ItemEffectUpdateClass = 1;
constexpr f32 DefaultPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};

} // namespace

void ItemEffectRequest::Setup(QsEffHandle effect, const void* placements, u32 size, u32 count, const f32 position[4]) {
    handle = effect;
    InitEffectStartParams(params, effect, ItemEffectUpdateClass);
    params.targets = placements;
    params.targetSize = size;
    params.targetCount = placements != nullptr ? count : 0;
    const f32* p = position != nullptr ? position : DefaultPosition;
    params.origin = {p[0], p[1], p[2], p[3]};
    params.aimPoint = params.origin;
}

QsEffHandle ItemEffectRequest::Start() {
    if (handle == 0) return 0;
    const QsEffHandle started = EffectStart(&params);
    if (started != 0) EffectSetPosition(started, params.origin.x, params.origin.y, params.origin.z);
    return started;
}

QsEffHandle StartItemEffect(const void* placements, u32 placementSize, ITEM_ID id, u32 count, const f32 position[4],
                            bool alternate, bool extra) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    ItemEffectRequest request;
    if (IsAbilityId(id)) {
        const DataRow spell = data.Table(SpellTableWord).RowOrFirst(id % 1000);
        if (!spell.valid()) return 0;
        const DataRow action = data.Table(GameDataWord::actionTable).RowOrFirst(spell.U16(SpellActionColumn));
        const u16 effect = action.U16(ActionEffectColumn);
        if (effect == 0) return 0;
        request.Setup(EffectCreate(effect, action.U8(ActionEffectVariantColumn)), placements, placementSize, count,
                      position);
        return request.Start();
    }
    const DataRow record = GetItemRecord(id);
    if (!record.valid()) return 0;
    const DataRow row = data.Table(ItemEffectTableWord).RowOrFirst(record.U8(ItemEffectRowColumn));
    const u16 effect = row.U16(0);
    if (effect == 0) return 0;
    const u8 variant = row.U8(EffectVariantBase + record.U8(ItemEffectVariantColumn));
    request.Setup(EffectCreate(effect, variant), placements, placementSize, placements != nullptr ? 1 : 0, nullptr);
    const QsEffHandle h = request.Start();
    if (h == 0) return 0;
    EffectPlayEntry(h, row.U8(alternate ? AlternateSequenceColumn : SequenceColumn));
    if (extra) EffectPlayEntry(h, row.U8(ExtraSequenceColumn));
    return h;
}

} // namespace Kivo::Application
