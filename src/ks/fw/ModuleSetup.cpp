#include "ks/fw/ModuleSetup.h"

#include "ks/fw/EffectModule.h"
#include "ks/fw/FileSystemModule.h"
#include "ks/fw/FontModule.h"
#include "ks/fw/GfxSystemModule.h"
#include "ks/fw/InputControlModule.h"
#include "ks/fw/LayoutModule.h"
#include "ks/fw/SaveDataModule.h"
#include "ks/fw/TaskSystemModule.h"
#include "ks/fw/TextModule.h"
#include "ks/memory/Allocation.h"

namespace ks::fw {

namespace {

// False only when the module could not be allocated.
template <class T, class Desc> bool create(const Desc& desc, T*& out) {
    out = nullptr;
    if (!desc.enabled) return true;
    T* module = new (desc.pool, 16u) T(desc);
    if (module == nullptr) return false;
    if (desc.listIndex != Module::NoList) module->addToList(desc.listIndex);
    module->enable();
    module->initialize();
    out = module;
    return true;
}

} // namespace

CreatedModules setupModules(const ModuleSetupDesc& desc) {
    CreatedModules made;
    const bool ok = create(desc.gfxSystem, made.gfxSystemModule) && create(desc.fileSystem, made.fileSystemModule) &&
                    create(desc.effect, made.effectModule) && create(desc.layout, made.layoutModule) &&
                    create(desc.taskSystem, made.taskSystemModule) && create(desc.font, made.fontModule) &&
                    create(desc.text, made.textModule) && create(desc.inputControl, made.inputControlModule) &&
                    create(desc.saveData, made.saveDataModule);
    if (!ok) return CreatedModules{};
    made.success = 1;
    return made;
}

} // namespace ks::fw
