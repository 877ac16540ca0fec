#include "kivo/application/battle/ItemListJob.h"

#include <algorithm>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/menu/DropItemMenu.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

BattleItemListDisplay g_battleItemListDisplay;

namespace {
constexpr u32 AutoCloseFrames = 120;
constexpr u8 PlayerSide = 1;
} // namespace

void ItemListJob::OpenWindow(ItemListJob& job, u32 requestFlags) {
    if (job.state != OpenRequested) return;
    job.flags[0] = static_cast<u8>(requestFlags);
    job.flags[1] = static_cast<u8>(requestFlags >> 8);
    job.flags[2] = static_cast<u8>(requestFlags >> 16);
    // Large: the window copies it at its open, so one record serves every request.
    static DropItemMenuData data;
    data = DropItemMenuData{};
    data.autoFrames = job.flags[1] != 0 ? AutoCloseFrames : 0;
    data.noFocus = job.flags[0] == 0 ? 1 : 0;
    if (job.ownerFilter != 0 && job.battle != nullptr) {
        data.count = static_cast<i32>(
            SpoilsList::CollectForOwner(job.battle->loot, job.ownerFilter, data.entries, DropItemMenuData::Capacity));
    } else {
        const u32 n = std::min(job.length, DropItemMenuData::Capacity);
        std::copy(job.list, job.list + n, data.entries);
        data.count = static_cast<i32>(n);
    }
    DropItemMenu::ShowList(data);
    job.state = WindowOpened;
}

void BattleItemListDisplay::Open(Battle& battle, UNIT& unit, u8 owner, u16 item) {
    job = ItemListJob{};
    job.battle = &battle;
    job.ownerFilter = owner;
    if (owner == 0 && item != 0) job.list[job.length++] = SpoilsList::ItemListEntry{item, 1, 0};
    openCount = 0;
    SpoilsList::ItemListEntry probe[1];
    const bool any = owner != 0 ? SpoilsList::CollectForOwner(battle.loot, owner, probe, 1) > 0 : job.length > 0;
    // Nothing to list, or no window to list it in: the display stays closed.
    if (!any || DropItemMenu::Get() == nullptr) return;
    job.state = ItemListJob::OpenRequested;
    ItemListJob::OpenWindow(job, GetItemListRequestFlags(unit));
    openCount = DropItemMenu::IsDone() == 0 ? 1 : 0;
    nn::diag::LogVerbose(1, "kivo: unit %u opens the item list at (%d, %d)", unit.slot, unit.cell.SignedX(),
                         unit.cell.SignedY());
}

u32 BattleItemListDisplay::OpenCount() {
    if (openCount != 0 && DropItemMenu::IsDone() != 0) openCount = 0;
    return openCount;
}

u32 GetItemListRequestFlags(const UNIT& unit) {
    const u8 option = unit.battle != nullptr ? unit.battle->itemWindowOption : 0;
    const u32 b0 = option == 0 ? 1 : 0;
    const u32 b1 = option != 0 || g_settingsItemWindowAutoClose != 0 ? 1 : 0;
    const u32 b2 = unit.param.side == PlayerSide ? 1 : 0;
    return b0 | b1 << 8 | b2 << 16;
}

void GetPickupInfo(const UNIT& unit, PickupInfo& out) {
    out.side = unit.param.side;
    out.frameCounter = unit.frameCounter;
}

} // namespace Kivo::Application
