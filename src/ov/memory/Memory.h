#pragma once
// The framework's allocation by memory area. Callers construct in place on the result.
#include "common/Types.h"

namespace Ov::Memory {

// Memory area ids (a negative id names area 0, "sys"). Enumerators carry the area names.
enum MemorySpaces : i32 {
    MS_sys = 0,
    MS_BATTLE = 1,
    MS_OBJECT = 2,
    MS_BG = 3,
    MS_EFFRAM = 5,
    MS_EFFROM = 6,
    MS_EFFMGC = 7,
    MS_MENU = 8,
    MS_FONT = 9,
    MS_RING = 10,
    MS_SOUND = 11,
    MS_SOUND_LIB = 12,
    MS_FILESYSTEM = 13,
    MS_STAGE = 14,
    MS_EVENT = 15,
    MS_NETWORK = 16,
    MS_TEXT = 17,
    MS_SAVELOAD = 18,
    MS_GRAPHICS = 19,
    MS_DEBUG = 20,
    MS_DEBUG_MENU = 21,
    MS_gfx = 22,
    MS_vram = 23,
    MS_layout = 24,
    MS_collision = 25,
    MS_movie = 26,
    MS_temp = 27,
    MS_debug = 28,
};

// A block from the area's pool, or null (the pool's onAllocationFailure(0) has run).
// `file` and `line` name the caller and are not used.
void* Allocate(u64 size, u64 alignment, MemorySpaces area, const char* file, int line);

// Release by address, whoever allocated the block. Null is ignored.
void Free(void* ptr);
void FreeBlock(void* ptr);

} // namespace Ov::Memory
