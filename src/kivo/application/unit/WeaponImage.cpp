#include "kivo/application/unit/WeaponImage.h"

#include "ov/memory/Memory.h"

namespace Kivo::Application {

WeaponImages g_weaponImages;

namespace {
constexpr const char* WeaponTag = "Application/Unit/Weapon";
constexpr int WeaponLines[WeaponImages::BufferCount] = {312, 315};
} // namespace

bool WeaponImages::AllocateMemory() {
    if (buffers_[0] != nullptr && buffers_[1] != nullptr) return true;
    ReleaseMemory();
    for (int i = 0; i < BufferCount; ++i) {
        buffers_[i] =
            static_cast<u8*>(Ov::Memory::Allocate(BufferBytes, 16, Ov::Memory::MS_OBJECT, WeaponTag, WeaponLines[i]));
        if (buffers_[i] == nullptr) {
            ReleaseMemory();
            return false;
        }
    }
    return true;
}

void WeaponImages::ReleaseMemory() {
    for (u8*& buffer : buffers_) {
        Ov::Memory::Free(buffer);
        buffer = nullptr;
    }
}

void WeaponImages::ResetSlots() {
    for (Slot& slot : slots_)
        slot = Slot{};
}

} // namespace Kivo::Application
