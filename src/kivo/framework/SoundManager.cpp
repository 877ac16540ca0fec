#include "kivo/framework/SoundManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/MovieSound.h"
#include "kivo/framework/SoundBanks.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundPause.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/framework/SoundSystem.h"
#include "kivo/framework/ThreadManager.h"
#include "kivo/platform/FileSystem.h"
#include "koru/driver/SoundDriver.h"
#include "nn/diag/Log.h"
#include "sonk/event/EventManager.h"
#include "ov/memory/Memory.h"
#include "ov/threading/ThreadManager.h"
#include "sonk/bank/BankFile.h"
#include "sonk/core/Handle.h"
#include "sonk/core/HandleCalls.h"
#include "sonk/engine/Engine.h"

namespace Kivo::Framework {

SoundManager* g_soundManager = nullptr;
u16 SoundOutputMode = 0;

namespace {

namespace Sd = KORU::Quil::Engine::Sd;
using Kivo::Platform::FileDesc;

constexpr const char* Tag = "Framework/Sound/SoundManager";

// Guards the pause tables of the pause requests.
std::shared_ptr<Ov::Threading::Semaphore> g_sdSemaphore;

struct VoiceBankFile {
    u16 fileId;
    u16 index;
    i32 slot;
};
constexpr VoiceBankFile VoiceBankFiles[2] = {{401, 511, 30}, {402, 512, 31}};
constexpr u32 VoiceBankMask = 0x100;

std::shared_ptr<Ov::Threading::Semaphore> MakeSemaphore(const char* name) {
    Ov::Threading::ThreadManager* tm = Ov::Threading::ThreadManager::GetInstance();
    if (tm == nullptr) return nullptr;
    Ov::Threading::SemaphoreDesc desc;
    desc.name = Ov::String(name);
    desc.initialCount = 1;
    desc.maxCount = 1;
    return tm->CreateSemaphore(desc);
}

u8 OptionByte(int at) {
    return g_soundManager != nullptr ? g_soundManager->OptionByte(at) : 0;
}

f32 MasterVolume() {
    const f32 factor = g_soundManager != nullptr ? g_soundManager->optionBusFactor : SoundOptionBusFactor;
    return static_cast<f32>(OptionByte(SoundOptionMasterVolume)) * factor / 100.0f;
}

void FreeBlock(u8*& block) {
    if (block != nullptr) Ov::Memory::Free(block);
    block = nullptr;
}

bool RequestEnded(const FileDesc* desc) {
    return (desc->state.load() & Kivo::Platform::FileEnded) != 0;
}

// The pending request once it has ended: released and cleared. False while it runs.
bool TakeEndedRequest(SoundManager* m, bool* failed) {
    *failed = true;
    if (m->pending == nullptr) return true;
    if (!RequestEnded(m->pending)) return false;
    *failed = (m->pending->state.load() & (Kivo::Platform::FileFailed | Kivo::Platform::FileCancelled)) != 0;
    m->pending->Release();
    m->pending = nullptr;
    return true;
}

void StepVoiceBanks(SoundManager* m) {
    switch (m->voiceBankState) {
    case SoundManager::VoiceIdle:
        if (m->voiceBankRequest == SoundManager::VoiceLoad0 || m->voiceBankRequest == SoundManager::VoiceUnload) {
            m->voiceBankState = m->voiceBankRequest;
            m->voiceBankRequest = 0;
        }
        break;
    case SoundManager::VoiceLoad0:
    case SoundManager::VoiceLoad1: {
        const int bank = m->voiceBankState == SoundManager::VoiceLoad0 ? 0 : 1;
        const i32 next = bank == 0 ? SoundManager::VoiceLoad1 : SoundManager::VoiceIdle;
        if (m->voiceBankBuffer[bank] != nullptr)
            m->voiceBankState = next;
        else if (LoadVoiceBank(bank))
            m->voiceBankState = m->voiceBankState + 1;
        break;
    }
    case SoundManager::VoiceWait0:
    case SoundManager::VoiceWait1: {
        const int bank = m->voiceBankState == SoundManager::VoiceWait0 ? 0 : 1;
        const i32 next = bank == 0 ? SoundManager::VoiceLoad1 : SoundManager::VoiceIdle;
        if (m->voiceBankId[bank] != -1) {
            m->voiceBankState = next;
            break;
        }
        bool failed = false;
        if (m->pending == nullptr || !TakeEndedRequest(m, &failed)) break;
        // A failed read leaves no bank: the buffer goes so a later request reads it again.
        if (!failed)
            m->voiceBankId[bank] = LoadSoundBank(m->voiceBankBuffer[bank], VoiceBankMask, VoiceBankFiles[bank].slot);
        if (m->voiceBankId[bank] == -1) FreeBlock(m->voiceBankBuffer[bank]);
        m->voiceBankState = next;
        break;
    }
    case SoundManager::VoiceUnload:
        UnloadVoiceBank(0);
        UnloadVoiceBank(1);
        m->voiceBankState = SoundManager::VoiceIdle;
        break;
    default:
        m->voiceBankState = SoundManager::VoiceIdle;
        break;
    }
}

void RequestVoiceBanks(i32 request) {
    SoundManager* m = g_soundManager;
    if (m == nullptr) return;
    if (m->voiceBankState == SoundManager::VoiceIdle) {
        m->voiceBankState = request;
        m->voiceBankRequest = 0;
    } else {
        m->voiceBankRequest = request;
    }
}

} // namespace

Ov::Threading::Semaphore* GetSoundPauseSemaphore() {
    return g_sdSemaphore.get();
}

int SoundBusVolumeOption(int bus) {
    static constexpr int Bytes[SoundBusCount] = {7, 8, 9, 10, 40, 41, 52};
    return bus >= 0 && bus < SoundBusCount ? Bytes[bus] : -1;
}

SoundManager::SoundManager(u16 fileId, Kivo::Application::SystemSaveData* save) : saveData(save), soundFileId(fileId) {
    if (saveData != nullptr && !saveData->handlers.Add(this)) saveData = nullptr;
    for (int b = 0; b < SoundBusCount; ++b) {
        busUserVolume[b] = 1.0f;
        busBaseLevel[b] = 1.0f;
    }
}

SoundManager::~SoundManager() {
    if (saveData != nullptr) saveData->handlers.Remove(this);
}

u8 SoundManager::OptionByte(int at) const {
    return saveData != nullptr && at >= 0 && at < Kivo::Application::SYSTEM_OPTION_DATA::KeyBlock
               ? saveData->options.bytes[at]
               : 0;
}

int SoundManager::Load(int index, u8** data, u64* size, bool sync) {
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    FileDesc* desc = fs != nullptr ? fs->Read(soundFileId, static_cast<u16>(index), 32) : nullptr;
    if (desc == nullptr) {
        nn::diag::LogVerbose(0, "kivo: sound: no file request for %u/%d", soundFileId, index);
        return 1;
    }
    pending = desc;
    FreeBlock(*data);
    *size = 0;
    auto allocate = [data, size](unsigned long n) -> void* {
        *data = static_cast<u8*>(Ov::Memory::Allocate(n > 0 ? n : 1, 16, Ov::Memory::MS_SOUND, Tag, __LINE__));
        *size = *data != nullptr ? n : 0;
        return *data;
    };
    // The sound data files are packed entries, like the game's other data files.
    if (sync)
        desc->LoadSync(
            allocate, [](void*, unsigned long) {}, Kivo::Platform::FormatZip);
    else
        desc->Setup(
            allocate, [](void*, unsigned long) {}, Kivo::Platform::FormatZip);
    return 1;
}

int SoundManager::LoadCommon(bool sync, int index) {
    return Load(index, &commonData, &commonSize, sync);
}

int SoundManager::LoadParam(bool sync, int index, ENUM_PARAM kind) {
    if (kind < 0 || kind >= ParamCount) return 1;
    return Load(index, &paramData[kind], &paramSize[kind], sync);
}

void SoundManager::OnSystemOptionsChanged() {
    if (!engineStarted) return;
    for (int b = 0; b < SoundBusCount; ++b) {
        const f32 v = static_cast<f32>(OptionByte(SoundBusVolumeOption(b))) / 100.0f;
        busUserVolume[b] = v < 1.0f ? v : 1.0f;
        const f32 g = busMute[b] != 0 ? 0.0f : busBaseLevel[b];
        sonk::Handle bus = 0;
        sonk::ClearHandle(&bus);
        if (sonk::MakeBusHandle(&bus, b) == 0) sonk::SetBusVolume(&bus, 0, v * g, 0.0f);
    }
    sonk::SetMasterVolume(MasterVolume());
}

int SoundManager::SetOptionBusVolumeFactor(f32 factor) {
    optionBusFactor = factor;
    if (!engineStarted) return -1;
    return static_cast<int>(sonk::SetMasterVolume(MasterVolume()));
}

void SoundManager::SetBusUserVolume(int bus, f32 volume, u32 fadeMs) {
    if (!engineStarted || bus < 0 || bus >= SoundBusCount) return;
    const f32 v = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    busUserVolume[bus] = v;
    sonk::Handle h = 0;
    sonk::ClearHandle(&h);
    if (sonk::MakeBusHandle(&h, bus) == 0)
        sonk::SetBusVolume(&h, 0, v * (busMute[bus] != 0 ? 0.0f : busBaseLevel[bus]),
                           Sd::MillisecondsToSeconds(fadeMs));
}

void CreateSoundManager(const char*, u16 fileId, Kivo::Application::SystemSaveData* save) {
    if (g_soundManager != nullptr) return;
    void* block = Ov::Memory::Allocate(sizeof(SoundManager), 16, Ov::Memory::MS_SOUND, Tag, __LINE__);
    if (block == nullptr) {
        nn::diag::LogVerbose(0, "kivo: sound: no memory for the sound manager; the game runs without sound");
        return;
    }
    SoundManager* m = ::new (block) SoundManager(fileId, save);
    g_soundManager = m;
    m->semaphore = MakeSemaphore("SoundManager");
    g_sdSemaphore = MakeSemaphore("SDSema");
    m->engineStarted = Kivo::Application::StartSoundSystem(&SoundManagerAllocate, &SoundManagerFree);
    ResetLoadedSoundBanks();
    ResetSoundPauseRecords();
    for (SoundStream*& stream : m->streams) {
        void* at = Kivo::Application::AllocateSoundStream(sizeof(SoundStream));
        stream = at != nullptr ? ::new (at) SoundStream() : nullptr;
    }
    if (m->engineStarted) {
        // No options-changed notice comes before the first change: the stored options apply now.
        m->OnSystemOptionsChanged();
        nn::diag::LogVerbose(1, "kivo: sound: sound manager created, engine started");
    }
    m->ready = 1;
    MovieDecoder::SetSoundStream(MovieSoundOnStream0());
}

void LoadCommonSoundData() {
    SoundManager* m = g_soundManager;
    if (m == nullptr || !m->engineStarted) return;
    m->LoadCommon(true, 0);
    ParseCommonSoundData();
}

void LoadSoundParameters() {
    SoundManager* m = g_soundManager;
    if (m == nullptr || !m->engineStarted) return;
    for (int kind = 0; kind < SoundManager::ParamCount; ++kind) {
        m->LoadParam(true, 500 + kind, static_cast<SoundManager::ENUM_PARAM>(kind));
        ParseSoundParam(kind);
    }
}

void StartGameSound(Kivo::Application::SystemSaveData* save) {
    CreateSoundManager(nullptr, SoundFileId, save);
    LoadCommonSoundData();
    LoadSoundParameters();
}

void PostSoundEvent(const char* name) {
    SoundManager* m = g_soundManager;
    if (m == nullptr || !m->engineStarted || name == nullptr) return;
    const bool posted = sonk::PostEvent(name, 0) == sonk::kResultSuccess;
    nn::diag::LogVerbose(1, "kivo: sound: event \"%s\" %s", name, posted ? "posted" : "not posted");
}

int ParseCommonSoundData() {
    SoundManager* m = g_soundManager;
    if (m == nullptr) return 1;
    bool failed = false;
    if (!TakeEndedRequest(m, &failed)) return 0;
    CommonSoundLayout layout;
    std::string why;
    if (failed || !ReadCommonSoundFile(m->commonData, m->commonSize, &layout, &why)) {
        nn::diag::LogVerbose(0, "kivo: sound: common sound file %u/0 %s; no sound effects", m->soundFileId,
                             failed ? "cannot be read" : why.c_str());
        FreeBlock(m->commonData);
        m->commonSize = 0;
        return 1;
    }
    m->ranges = layout.ranges;
    m->rangeCount = layout.rangeCount;
    m->commonChunkCount = 1 + layout.bankCount;
    for (i32 i = 0; i < layout.bankCount; ++i) {
        const CommonSoundLayout::Bank& bank = layout.banks[i];
        i32 slot = -1;
        if (bank.image != nullptr && sonk::CheckBankImage(bank.image, bank.size))
            slot = Sd::CreateBankController(bank.image, CommonSoundBankSlots[i]);
        if (slot < 0)
            nn::diag::LogVerbose(0, "kivo: sound: bank chunk %d of the common sound file %u/0 is not loaded", i + 1,
                                 m->soundFileId);
        if (i < m->rangeCount) m->ranges[i].controller = slot;
    }
    nn::diag::LogVerbose(1, "kivo: sound: common sound file: %d id ranges, %d banks", m->rangeCount, layout.bankCount);
    return 1;
}

int ParseSoundParam(int kind) {
    SoundManager* m = g_soundManager;
    if (m == nullptr || kind < 0 || kind >= SoundManager::ParamCount) return 1;
    bool failed = false;
    if (!TakeEndedRequest(m, &failed)) return 0;
    SoundParamLayout layout;
    std::string why;
    if (failed || !ReadSoundParamFile(m->paramData[kind], m->paramSize[kind], kind, &layout, &why)) {
        nn::diag::LogVerbose(0, "kivo: sound: parameter file %u/%d %s", m->soundFileId, 500 + kind,
                             failed ? "cannot be read" : why.c_str());
        return 1;
    }
    if (kind == 0) {
        for (int t = 0; t < 3; ++t)
            m->commonTables[t] = layout.tables[t];
    } else {
        m->voiceTables[kind - 1] = layout.tables;
    }
    for (const auto& [label, record] : layout.voices)
        m->voiceMaps[kind].emplace(label, record); // the first entry of a label wins
    nn::diag::LogVerbose(1, "kivo: sound: parameter file %u/%d: %zu tables, %zu voices", m->soundFileId, 500 + kind,
                         layout.tables.size(), layout.voices.size());
    return 1;
}

bool LoadVoiceBank(int index) {
    SoundManager* m = g_soundManager;
    if (m == nullptr || index < 0 || index > 1) return false;
    if (m->pending != nullptr || m->voiceBankBuffer[index] != nullptr) return false;
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    const VoiceBankFile& file = VoiceBankFiles[index];
    FileDesc* desc = fs != nullptr ? fs->Read(file.fileId, file.index, 32) : nullptr;
    if (desc == nullptr) return false;
    if (desc->size <= 0) {
        // A missing voice file ends the load at once with no bank.
        desc->Release();
        return false;
    }
    m->voiceBankBuffer[index] =
        static_cast<u8*>(Ov::Memory::Allocate(static_cast<u64>(desc->size), 16, Ov::Memory::MS_movie, Tag, __LINE__));
    if (m->voiceBankBuffer[index] == nullptr) {
        desc->Release();
        return false;
    }
    m->pending = desc;
    desc->Start(m->voiceBankBuffer[index]);
    return true;
}

void UnloadVoiceBank(int index) {
    SoundManager* m = g_soundManager;
    if (m == nullptr || index < 0 || index > 1 || m->voiceBankBuffer[index] == nullptr) return;
    if (m->voiceBankId[index] != -1) UnloadSoundBankSync(m->voiceBankId[index], true);
    FreeBlock(m->voiceBankBuffer[index]);
    m->voiceBankId[index] = -1;
}

void RequestVoiceBankLoad() {
    RequestVoiceBanks(SoundManager::VoiceLoad0);
}

void RequestVoiceBankUnload() {
    RequestVoiceBanks(SoundManager::VoiceUnload);
}

void UpdateSound() {
    SoundManager* m = g_soundManager;
    if (m == nullptr) return;
    Sd::UpdateBankControllers();
    StepVoiceBanks(m);
    if (!m->engineStarted) return;
    for (SoundStream* stream : m->streams)
        if (stream != nullptr) stream->Update();
    UpdateSoundPause();
    const u8 active = SoundOutputMode == 0 ? 1 : 0;
    if (active != m->lastOutputState) {
        m->lastOutputState = active;
        sonk::SetOutputActive(active != 0);
    }
}

int GetSoundVoiceSetting() {
    return OptionByte(SoundOptionVoiceSetting) != 0 ? 1 : 0;
}

const SoundVoiceRecord* FindVoiceEntry(const char* label, const char* prefix) {
    SoundManager* m = g_soundManager;
    if (m == nullptr || label == nullptr || prefix == nullptr) return nullptr;
    const char* start = std::strstr(label, prefix);
    const std::size_t length = std::strlen(label);
    constexpr std::size_t SuffixLength = 5;
    if (start == nullptr || length < SuffixLength || std::strcmp(label + length - SuffixLength, "_TEXT") != 0)
        return nullptr;
    const char* end = label + length - SuffixLength;
    if (start > end) return nullptr;
    const std::size_t part = static_cast<std::size_t>(end - start);
    // The looked-up part is at most 63 bytes.
    if (part >= 64) return nullptr;
    const auto& map = m->voiceMaps[GetSoundVoiceSetting() == 0 ? 1 : 2];
    const auto found = map.find(std::string(start, part));
    return found != map.end() ? found->second : nullptr;
}

int RemapVoiceCue(int cue) {
    SoundManager* m = g_soundManager;
    if (m == nullptr || GetSoundVoiceSetting() == 0) return cue;
    const SoundParamTable& table = m->commonTables[2];
    const auto* pairs = static_cast<const SoundRemapPair*>(table.entries);
    for (i32 i = 0; pairs != nullptr && i < table.count; ++i)
        if (pairs[i].from == cue) return pairs[i].to;
    return cue;
}

const u8* CommonParamRows(int table, u32 rowSize, i32* count) {
    *count = 0;
    const SoundManager* m = g_soundManager;
    if (m == nullptr || table < 0 || table >= 3) return nullptr;
    const SoundParamTable& t = m->commonTables[table];
    const u8* at = static_cast<const u8*>(t.entries);
    const u8* file = m->paramData[SoundManager::ParamCommon];
    const u8* end = file + m->paramSize[SoundManager::ParamCommon];
    if (at != nullptr && rowSize != 0 && t.count > 0 && at >= file && at <= end)
        *count = static_cast<i32>(std::min<u64>(u64(t.count), u64(end - at) / rowSize));
    return at;
}

bool IsSoundStopped() {
    return true;
}

void* SoundManagerAllocate(std::size_t size, i32) {
    SoundManager* m = g_soundManager;
    Ov::Threading::Semaphore* lock = m != nullptr ? m->semaphore.get() : nullptr;
    if (lock != nullptr) lock->Acquire();
    void* block = Ov::Memory::Allocate(size, 16, Ov::Memory::MS_SOUND_LIB, Tag, __LINE__);
    if (lock != nullptr) lock->Release();
    return block;
}

void SoundManagerFree(void* block) {
    SoundManager* m = g_soundManager;
    Ov::Threading::Semaphore* lock = m != nullptr ? m->semaphore.get() : nullptr;
    if (lock != nullptr) lock->Acquire();
    Ov::Memory::Free(block);
    if (lock != nullptr) lock->Release();
}

void UnloadSoundBankSync(i32 id, bool stopFirst) {
    const i32 slot = SoundBankSlotOf(id);
    if (slot < 0 || slot >= Sd::BankControllerSlotCount) return;
    if (stopFirst) {
        const i32 noFade = 0;
        if (Sd::Driver::BankController* c = Sd::BankControllerTable[slot].controller) c->StopAllSounds(&noFade);
    }
    while (!IsSoundBankUnloaded(slot))
        ThreadManager::Sleep(16);
    while (!UnloadSoundBank(id, false))
        ThreadManager::Sleep(8);
}

void DestroySoundManager() {
    SoundManager* m = g_soundManager;
    if (m == nullptr) return;
    nn::diag::LogVerbose(1, "kivo: sound: shutdown: voice banks, common banks, loaded banks, sound system");
    MovieDecoder::SetSoundStream(nullptr);
    if (m->voiceBankState != SoundManager::VoiceIdle || m->voiceBankBuffer[0] != nullptr ||
        m->voiceBankBuffer[1] != nullptr) {
        // A voice read still running must end before its buffer goes.
        if (m->pending != nullptr) {
            while (!RequestEnded(m->pending))
                ThreadManager::Sleep(1);
            bool failed = false;
            TakeEndedRequest(m, &failed);
            for (int b = 0; b < 2; ++b)
                if (m->voiceBankId[b] == -1) FreeBlock(m->voiceBankBuffer[b]);
        }
        UnloadVoiceBank(0);
        UnloadVoiceBank(1);
        m->voiceBankState = SoundManager::VoiceIdle;
    }
    for (i32 i = 0; i + 1 < m->commonChunkCount && i < m->rangeCount; ++i)
        if (m->ranges[i].controller != -1) UnloadSoundBankSync(m->ranges[i].controller, true);
    for (int e = 0; e < LoadedBankCount; ++e)
        if (GetLoadedBankSlot(e) != -1) UnloadSoundBankSync(LoadedBankIdBit | e, true);
    m->voiceBankRequest = 0;
    m->voiceBankId[0] = m->voiceBankId[1] = -1;
    m->voiceBankState = SoundManager::VoiceIdle;
    if (m->pending != nullptr) {
        while (!RequestEnded(m->pending))
            ThreadManager::Sleep(1);
        m->pending->Release();
        m->pending = nullptr;
    }
    if (m->engineStarted) FinalizeSoundSystem();
    m->engineStarted = false;
    for (SoundStream*& stream : m->streams) {
        if (stream == nullptr) continue;
        stream->~SoundStream();
        Ov::Memory::Free(stream);
        stream = nullptr;
    }
    m->ready = 0;
    // The engine is gone: nothing calls the memory callbacks any more.
    m->semaphore.reset();
    g_sdSemaphore.reset();
    FreeBlock(m->commonData);
    m->ranges = nullptr;
    m->rangeCount = 0;
    for (int k = 0; k < SoundManager::ParamCount; ++k) {
        m->voiceMaps[k].clear();
        FreeBlock(m->paramData[k]);
    }
    g_soundManager = nullptr;
    m->~SoundManager();
    Ov::Memory::Free(m);
    nn::diag::LogVerbose(1, "kivo: sound: sound manager destroyed");
}

} // namespace Kivo::Framework
