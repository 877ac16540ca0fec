#pragma once
// The weapon images drawn over units: two image buffers in the "OBJECT" area and the weapon
// graphic slots that name what each holds.
#include <memory>

#include "common/Types.h"

namespace Kivo::Application {

class WeaponImages {
public:
    static constexpr u64 BufferBytes = 1966080;
    static constexpr int BufferCount = 2;
    // One graphic slot per buffer.
    static constexpr int SlotCount = BufferCount;
    static constexpr u16 NoGraphic = 0xFFFF;

    struct Slot {
        u16 id = NoGraphic;
        i32 index = -1;
        std::shared_ptr<void> resource;
    };

    // The game's teardown frees the buffers (ReleaseMemory).
    WeaponImages() = default;
    WeaponImages(const WeaponImages&) = delete;
    WeaponImages& operator=(const WeaponImages&) = delete;

    // Both buffers (kept when already there); false, with none kept, when memory is short.
    bool AllocateMemory();
    void ReleaseMemory();
    // Every slot empty: no graphic, no index, its shared resource let go.
    void ResetSlots();

    u8* Buffer(int i) const { return i >= 0 && i < BufferCount ? buffers_[i] : nullptr; }
    const Slot& At(int i) const { return slots_[i]; }
    Slot& At(int i) { return slots_[i]; }

private:
    u8* buffers_[BufferCount] = {};
    Slot slots_[SlotCount];
};

extern WeaponImages g_weaponImages;

} // namespace Kivo::Application
