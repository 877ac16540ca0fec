#include "kivo/application/shop/ItemUpgradeSequence.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/ItemUpgrade.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/menu/MessageWindowRules.h"
#include "kivo/application/shop/ShopMenu.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {
constexpr i32 NothingToUpgradeLine = 3169;
constexpr u32 FirstUpgradedItem = 3000, UpgradedItemCount = 1000;
} // namespace

u32 CollectUpgradableBases(const ARMY& army, u16* out, u32 max) {
    const GameImageState image = GetGameImageState();
    return image.armyPart != nullptr ? CollectUpgradableBases(army, image.armyPart->items, out, max) : 0;
}

u32 CollectUpgradableBases(const ARMY& army, const ITEM_INSTANCES& upgrades, u16* out, u32 max) {
    u16 bases[UpgradedItemCount];
    u32 held[UpgradedItemCount] = {};
    u32 distinct = 0;
    for (u32 i = 0; i < UpgradedItemCount; ++i) {
        const u32 n = GetStock(army.stock, FirstUpgradedItem + i);
        if (n == 0) {
            continue;
        }
        const u16 base = GetUpgradeRecord(upgrades, i).words[0];
        if (base == 0) {
            continue;
        }
        u32 k = 0;
        while (k < distinct && bases[k] != base) {
            ++k;
        }
        if (k == distinct) {
            bases[distinct++] = base;
        }
        held[k] += n;
    }
    u32 count = 0;
    for (u32 k = 0; k < distinct && count < max; ++k) {
        if (held[k] >= 2) {
            out[count++] = bases[k];
        }
    }
    return count;
}

void ItemUpgradeSequence::Start(const ShopSequenceStartRecord*) {
    counter = 0;
    u16 bases[MaxBases];
    const u32 n = CollectUpgradableBases(g_army, bases, MaxBases);
    nn::diag::LogVerbose(0, "kivo: shop: the upgrade sequence starts (%u upgradable base(s))", n);
    if (n == 0) {
        state = NothingToUpgrade;
        owner_->ShowLine(NothingToUpgradeLine, true);
    } else {
        state = Leave;
    }
}

void ItemUpgradeSequence::Finish() {
    nn::diag::LogVerbose(0, "kivo: shop: the upgrade sequence finishes");
}

ShopSequenceId ItemUpgradeSequence::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Update) {
        return id;
    }
    ++counter;
    if (state == NothingToUpgrade &&
        counter <= LineFrames - 1 && owner_->MessageDisplayState() != MessageState::Done) {
        return id;
    }
    return Top();
}

} // namespace Kivo::Application
