#include "kivo/framework/SoundSystem.h"

#include <cstdio>
#include <string>
#include <vector>

#include "kivo/platform/FileSystem.h"
#include "koru/driver/SoundDriver.h"
#include "ov/io/FileManager.h"
#include "ov/memory/Memory.h"
#include "sonk/engine/Engine.h"
#include "nn/diag/Log.h"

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

sonk::InitParams MakeSoundStartRecord(sonk::AllocCallback allocate, sonk::FreeCallback release,
                                      const void* configuration, u64 size) {
    sonk::InitParams params;
    params.allocate = allocate != nullptr ? allocate : &AllocateSoundLibrary;
    params.release = release != nullptr ? release : &FreeSoundLibrary;
    params.updateListener = nullptr;
    params.bankCount = 64;
    params.bankOption = 1;
    params.soundVoiceLimit = 96;
    params.musicVoiceLimit = 32;
    params.extraVoices = 0;
    params.musicPlayerCount = 8;
    params.eventInstanceCount = 64;
    params.commandQueueCapacity = 1024;
    params.configuration = configuration;
    params.configurationSize = size;
    params.decodeThreadPriority = 0;
    params.threadPriority = 15;
    params.decodeThreadCoreMask = 6;
    params.coreMask = 6;
    params.optionA = 0;
    params.mixerParameter = 0;
    params.optionB = 1;
    return params;
}

bool InitializeSoundSystem(const void* configuration, u64 size, sonk::AllocCallback allocate,
                           sonk::FreeCallback release) {
    Sd::CreateDriverRegistries();
    const sonk::InitParams params = MakeSoundStartRecord(allocate, release, configuration, size);
    if (configuration == nullptr || sonk::Initialize(params) != 0) {
        nn::diag::LogVerbose(0, "sound: the sound engine did not start from its configuration");
        Sd::DestroyDriverControllers();
        Sd::DestroyDriverHandlers();
        return false;
    }
    Sd::ClearBankControllerTable();
    Sd::CreateDriverEventHandlers();
    return true;
}

void FinalizeSoundSystem() {
    Sd::DestroyDriverControllers();
    sonk::Finalize();
    Sd::DestroyDriverHandlers();
}

bool IsSoundSystemRunning() {
    return sonk::IsInitialized();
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

namespace Kivo::Application {

bool StartSoundSystem(sonk::AllocCallback allocate, sonk::FreeCallback release) {
    const std::string path = std::string(Kivo::Platform::DataRoot()) + Kivo::Framework::SoundConfigurationName;
    std::vector<unsigned char> configuration;
    bool read = false;
    try {
        std::shared_ptr<Ov::IO::File> file =
            Kivo::Platform::FileSystem::Files().open(Ov::String(path.c_str()), Ov::IO::FileOpenMode_Read);
        u64 size = 0;
        if (file != nullptr && file->querySize(&size) && size > 0 && size < (u64{1} << 30)) {
            configuration.resize(static_cast<std::size_t>(size));
            read = file->read(configuration.data(), size);
        }
        if (file != nullptr) file->close();
    } catch (...) {
        read = false;
    }
    if (!read || configuration.empty()) {
        nn::diag::LogVerbose(0, "kivo: sound: cannot read %s; the game runs without sound", path.c_str());
        return false;
    }
    const bool started = Kivo::Framework::InitializeSoundSystem(configuration.data(), configuration.size(), allocate, release);
    // The engine keeps its own copy of the configuration.
    std::vector<unsigned char>().swap(configuration);
    if (!started) {
        nn::diag::LogVerbose(0, "kivo: sound: %s does not start the sound engine; the game runs without sound",
                             path.c_str());
        return false;
    }
    return true;
}

} // namespace Kivo::Application
