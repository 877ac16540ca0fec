#pragma once
// The graphics system's parameter record, with the values the porting framework passes.
#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

struct GfxInitParam {
    u16 modelCapacity = 256;
    u16 textureCapacity = 4096;
    u16 lightCapacity = 512;
    u32 frameMemorySize = 0x1100000;
    u32 recordPoolCapacity = 1024;
    u32 primitiveMemorySize = 0x800000;
    u32 scratchRecordCount = 2048;
    u32 gpuFrameMemorySize = 64;
    u32 commandMemorySize = 0x800000;
    u32 shaderCapacity = 4096;
    ks::memory::MemoryPool* devicePool = nullptr; // "vram"
    u32 sizeWord = 0x8000000;
    u32 deviceFlags = 0x100021;
    u32 uploadSizes[2] = {0x1000000, 0x1000000};
    u32 occlusionQueryCapacity = 1024;
    u32 unusedWords[2] = {0, 0};
    u8 unusedByte = 0;
};

} // namespace ks::gfx
