#include "ks/fw/SaveDataModule.h"

namespace ks::fw {

SaveDataModule::SaveDataModule(const SaveDataModuleDesc& desc)
    : pool(desc.pool), jobCapacity(desc.jobCapacity),
      slotCount(desc.slotCount < SaveDataModuleDesc::MaxSlots ? desc.slotCount : SaveDataModuleDesc::MaxSlots) {
    name = "saveDataModule";
    for (u32 i = 0; i < SaveDataModuleDesc::MaxSlots; ++i)
        slots[i] = desc.slots[i];
}

bool SaveDataModule::isBusy() {
    switch (shutdownStage) {
    case 0:
        shutdownStage = 1;
        return true;
    case 1:
        // Without a manager there are no slots left to stop.
        shutdownStage = 2;
        return false;
    default:
        return false;
    }
}

} // namespace ks::fw
