#pragma once
// The encyclopedia's program-wide work record: made on the first use of its common code and
// destroyed when the encyclopedia is left. This file brings the record into its first state
// and resets and releases its two texture sets.
#include <atomic>
#include <new>

#include "common/Types.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/platform/FileCache.h"

namespace Kivo::Application::HadrelReport {

struct HRTextureSet {
    static constexpr u32 TableBytes = 2560;
    static constexpr int HolderCount = 3;

    // Back to the first state; what the holders held is released.
    void Reset();
    // Empties the three holders; the set's owner destroys them with it.
    void Release();

    u8 table[TableBytes] = {};
    i32 pair[2] = {0, -1};
    i32 values[2] = {};
    MenuDynamicTexture holders[HolderCount];
    u8 flag = 0;
    u32 counters[3] = {};
};

struct HRCommonWork {
    static constexpr int HolderCount = 25;
    static constexpr u32 WorkBytes = 0x400;
    static constexpr int PoolArea = 3;
    static constexpr u32 PoolSlots = 4;
    static constexpr u32 PoolSlotBytes = 0x360000;

    void* buffers[2] = {};
    std::atomic<u32> counters[2] = {};
    u8 work[WorkBytes] = {};
    i32 values[2] = {};
    MenuDynamicTexture holders[HolderCount];
    Platform::CacheSlot pools[2];
    HRTextureSet textureSets[2];
};

// The record in its first state, both picture pools set up (4 slots of 0x360000 bytes each);
// false when a pool could not get its memory (the record then holds no pool memory).
bool InitHRCommonWork(HRCommonWork& work);

// The program-wide record: made and set up on its first use (null when there is no memory for
// it or its pools), given back when the encyclopedia is left. Several threads may ask at once;
// one record is published.
HRCommonWork* AcquireHRCommonWork();
HRCommonWork* GetHRCommonWork();
// Waits until no reader holds the record (its second counter), then releases everything it
// holds and frees it; nothing without a record.
void ReleaseHRCommonWork();

} // namespace Kivo::Application::HadrelReport
