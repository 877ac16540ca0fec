#pragma once
// The one description record from which the module set-up creates every engine module. Each
// entry starts with an enable byte, a module-list index (all ones: no list) and the pool that
// the module and its objects come from, followed by the kind's parameters. The defaults are
// the game's values; the framework fills in the pools (memory-area names in the comments).
#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::fw {

// The graphics core's configuration words, in record order; the graphics core gives them their
// meaning, the module only carries them.
struct GfxSystemConfig {
    u32 word0 = 0x10000100;
    u16 half0 = 0x200;
    u16 half1 = 0;
    u64 dword0 = 0x0000040001100000ull;
    u64 dword1 = 0x0000080000800000ull;
    u64 dword2 = 0x0080000000000040ull;
    u32 word1 = 0x1000;
    ks::memory::MemoryPool* vramPool = nullptr; // "vram": graphics memory
    u32 word2 = 0x08000000;
    u32 word3 = 0x00100021;
    u64 dword3 = 0x0100000001000000ull;
    u32 word4 = 0x400;
    u32 word5 = 0;
    u32 word6 = 0;
    u8 byte0 = 0;
};

struct GfxSystemModuleDesc {
    u8 enabled = 1;
    u32 listIndex = 2;
    ks::memory::MemoryPool* pool = nullptr; // "gfx"
    GfxSystemConfig config;
};

struct EffectModuleDesc {
    u8 enabled = 1;
    u32 listIndex = 2;
    ks::memory::MemoryPool* pool = nullptr; // "sys"
    u32 instanceCapacity = 256;             // effect roots (and instances) at once
    u32 emitterCapacity = 1024;
    u32 particleCapacity = 8192;
    u32 traceCapacity = 64;
    u8 useJobs = 1; // given to the instance and trace managers
};

struct LayoutModuleDesc {
    u8 enabled = 1;
    u32 listIndex = 2;
    ks::memory::MemoryPool* pool = nullptr; // "layout"
    u32 instanceCapacity = 512;             // also the layout system's first size
    u32 systemSize = 10000;
    u8 useJobs = 1; // given to the instance manager
    // "sys": fonts and text fonts of the layout engine; the layout pool when not set.
    ks::memory::MemoryPool* fontPool = nullptr;
};

struct FileSystemModuleDesc {
    u8 enabled = 1;
    u32 listIndex = 0;
    ks::memory::MemoryPool* pool = nullptr; // "sys"
    u32 requestCapacity = 128;
};

struct TaskSystemModuleDesc {
    u8 enabled = 1;
    u32 listIndex = 3;
    ks::memory::MemoryPool* pool = nullptr; // "sys"
    u32 entryListCount = 1;                 // entry lists per group
    u32 updatePhaseCount = 8;
    u32 drawPhaseCount = 3;
    u32 taskDataCount = 256;
    u32 groupCount = 1;
};

struct InputControlModuleDesc {
    u8 enabled = 1;
    u32 listIndex = 0;
    ks::memory::MemoryPool* pool = nullptr; // "sys"
    // The input manager's configuration.
    u32 playerCount = 1;
    u32 options = 0xE0000; // mouse, keyboard, single player
};

// An entry that the set-up reads nothing of.
struct UnusedModuleDesc {
    u8 enabled = 0;
    u32 listIndex = 0;
    ks::memory::MemoryPool* pool = nullptr; // "sys"
};

struct FontModuleDesc {
    u8 enabled = 1;
    u32 listIndex = 2;
    ks::memory::MemoryPool* pool = nullptr; // "sys"
};

// One data entry of a save slot: its name, a 64-bit word and four tag bytes.
struct SaveDataEntryDesc {
    const char* name = nullptr;
    u64 word = 0;
    u8 tags[4] = {};
};

// One save slot for the save-data manager: identity, storage words and its data entries.
struct SaveDataSlotDesc {
    static constexpr u32 MaxEntries = 64;
    const void* identity = nullptr;
    u32 identityWord = 0;
    const char* mountName = nullptr;
    u32 storageWords[2] = {};
    u32 recordCapacity = 0;
    SaveDataEntryDesc entries[MaxEntries];
    u32 entryCount = 0;
};

struct SaveDataModuleDesc {
    static constexpr u32 MaxSlots = 8;
    u8 enabled = 0; // the game saves through the framework's save IO instead
    u32 listIndex = 0;
    ks::memory::MemoryPool* pool = nullptr; // "sys"
    u32 jobCapacity = 10;
    SaveDataSlotDesc slots[MaxSlots];
    u32 slotCount = 0;
};

struct TextModuleDesc {
    u8 enabled = 1;
    u32 listIndex = 2;
    ks::memory::MemoryPool* pool = nullptr; // "sys"
    // The font rendering queue's configuration; the second value is also the default worker count.
    u32 renderingConfig[4] = {512, 2, 66560, 16};
    u32 defaultCoreMask = 6;
    i32 threadPriority = 16;
    u32 coreMaskOverride = 0;
    u32 workerCountOverride = 0;
    u32 stackSize = 8192;
};

struct ModuleSetupDesc {
    GfxSystemModuleDesc gfxSystem;
    EffectModuleDesc effect;
    LayoutModuleDesc layout;
    FileSystemModuleDesc fileSystem;
    TaskSystemModuleDesc taskSystem;
    InputControlModuleDesc inputControl;
    u64 gfxTrailingWord = 0; // the last graphics configuration word
    UnusedModuleDesc unused0{1, 3, nullptr};
    FontModuleDesc font;
    SaveDataModuleDesc saveData;
    UnusedModuleDesc unused1{0, 2, nullptr};
    TextModuleDesc text;
};

} // namespace ks::fw
