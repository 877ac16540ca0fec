#include "kivo/framework/SoundSystem.h"

#include <cstdio>

#include "koru/driver/SoundDriver.h"
#include "ov/memory/Memory.h"
#include "sonk/engine/Engine.h"

namespace Kivo::Framework {

namespace {

namespace Sd = KORU::Quil::Engine::Sd;

void* AllocateSoundLibrary(std::size_t size, i32) {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_SOUND_LIB, __FILE__, __LINE__);
}

void FreeSoundLibrary(void* block) {
    Ov::Memory::Free(block);
}

} // namespace

bool InitializeSoundSystem(const void* configuration, u64 size) {
    Sd::CreateDriver();
    sonk::InitParams params;
    params.allocate = &AllocateSoundLibrary;
    params.release = &FreeSoundLibrary;
    params.configuration = configuration;
    params.configurationSize = size;
    if (configuration == nullptr || sonk::Initialize(params) != 0) {
        std::fprintf(stderr, "sound: the sound engine did not start from its configuration\n");
        Sd::DestroyDriverControllers();
        Sd::DestroyDriverHandlers();
        return false;
    }
    return true;
}

void FinalizeSoundSystem() {
    Sd::DestroyDriverControllers();
    sonk::Finalize();
    Sd::DestroyDriverHandlers();
}

void SetSoundSuspended(bool suspended) {
    if (suspended)
        sonk::SuspendEngine();
    else
        sonk::ResumeEngine();
}

void SetSoundOutputActive(bool active) {
    sonk::SetOutputActive(active);
}

} // namespace Kivo::Framework
