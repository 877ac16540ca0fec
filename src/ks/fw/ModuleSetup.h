#pragma once
// The module set-up: creates the engine modules from one description record.
#include "common/Types.h"
#include "ks/fw/ModuleSetupDesc.h"

namespace ks::fw {

class GfxSystemModule;
class EffectModule;
class LayoutModule;
class FileSystemModule;
class InputControlModule;
class TaskSystemModule;
class Module;
class SaveDataModule;
class FontModule;
class TextModule;

// The modules the set-up created; null for a kind that was not created.
struct CreatedModules {
    GfxSystemModule* gfxSystemModule = nullptr;
    EffectModule* effectModule = nullptr;
    LayoutModule* layoutModule = nullptr;
    FileSystemModule* fileSystemModule = nullptr;
    InputControlModule* inputControlModule = nullptr;
    TaskSystemModule* taskSystemModule = nullptr;
    Module* unusedModule = nullptr; // always null
    SaveDataModule* saveDataModule = nullptr;
    FontModule* fontModule = nullptr;
    TextModule* textModule = nullptr;
    u8 success = 0;
};

// Creates every enabled kind in the order graphics system, file system, effect, layout, task
// system, font, text, input control, save data: each is allocated from its entry's pool (16-byte
// alignment), constructed, appended to its list (an index of all ones, or one that names no
// list, leaves it in none), enabled and initialised. When an allocation fails the set-up stops
// there and answers a record of null pointers with `success` 0; the modules made before stay in
// their lists.
CreatedModules setupModules(const ModuleSetupDesc& desc);

} // namespace ks::fw
