#include "kivo/framework/SoundStream.h"

#include <cstring>

#include "kivo/framework/SoundBanks.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/framework/ThreadManager.h"
#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"
#include "ov/threading/ThreadManager.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/core/HandleCalls.h"

namespace Kivo::Framework {

namespace {

namespace Sd = KORU::Quil::Engine::Sd;
using Kivo::Platform::FileDesc;

constexpr const char* StreamTag = "Framework/Sound/SoundStream";
constexpr const char* RingTag = "Framework/Sound/SaftyRingBuffer";
constexpr u32 RefillThreshold = 0x10000;

// A named semaphore (1, 1), as the named-lock helpers make it; this layer sits below them.
std::shared_ptr<Ov::Threading::Semaphore> MakeLock(const char* name) {
    Ov::Threading::ThreadManager* tm = Ov::Threading::ThreadManager::GetInstance();
    if (tm == nullptr) return nullptr;
    Ov::Threading::SemaphoreDesc desc;
    desc.name = Ov::String(name);
    desc.initialCount = 1;
    desc.maxCount = 1;
    return tm->CreateSemaphore(desc);
}

void ReleaseSource(SoundStreamSource* source) {
    if (source->kind == 1 && source->request != nullptr) source->request->Release();
    *source = SoundStreamSource{};
}

} // namespace

SaftyRingBuffer::SaftyRingBuffer() {
    semaphore = MakeLock("SaftyRingBuffer");
    storage = static_cast<u8*>(Ov::Memory::Allocate(Capacity, 16, Ov::Memory::MS_SOUND, RingTag, __LINE__));
    Lock();
    writeTotal = 0;
    readTotal = 0;
    Unlock();
}

SaftyRingBuffer::~SaftyRingBuffer() {
    // The storage is the destination of a read in flight until its completion has run.
    for (int i = 0; IsReading() && i < 100; ++i) {
        if (Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem) fs->Update();
        ThreadManager::Sleep(i < 10 ? 1 : 100);
    }
    if (storage != nullptr) Ov::Memory::Free(storage);
    semaphore.reset();
}

void SaftyRingBuffer::Lock() {
    if (semaphore) semaphore->Acquire();
}

void SaftyRingBuffer::Unlock() {
    if (semaphore) semaphore->Release();
}

u32 SaftyRingBuffer::Available() {
    Lock();
    const u32 n = writeTotal - readTotal;
    Unlock();
    return n;
}

u32 SaftyRingBuffer::Remaining() {
    Lock();
    const u32 n = fileSize - filePosition;
    Unlock();
    return n;
}

bool SaftyRingBuffer::Seek(u32 offset) {
    Lock();
    const bool seek = offset != filePosition && offset < base + readTotal;
    if (seek) {
        seekPending = 1;
        seekTarget = offset;
    }
    Unlock();
    return seek;
}

u32 SaftyRingBuffer::Readable(u32 offset) {
    Lock();
    const u32 n = base + readTotal <= offset && offset < base + writeTotal ? base + writeTotal - offset : 0;
    Unlock();
    return n;
}

bool SaftyRingBuffer::Copy(void* destination, u32 offset, u32 n) {
    Lock();
    const bool inside = storage != nullptr && base + readTotal <= offset && u64(offset) + n <= u64(base) + writeTotal;
    if (inside && n > 0) {
        const u32 at = (offset - base) & (Capacity - 1);
        const u32 first = n < Capacity - at ? n : Capacity - at;
        std::memcpy(destination, storage + at, first);
        if (first < n) std::memcpy(static_cast<u8*>(destination) + first, storage, n - first);
    }
    Unlock();
    return inside;
}

void SaftyRingBuffer::ConsumeTo(u32 offset) {
    Lock();
    if (offset >= base + readTotal && offset <= base + writeTotal) readTotal = offset - base;
    Unlock();
}

bool SaftyRingBuffer::IsReading() {
    Lock();
    const bool r = reading != 0;
    Unlock();
    return r;
}

void SaftyRingBuffer::Reset() {
    Lock();
    writeTotal = readTotal = 0;
    seekPending = 0;
    seekTarget = 0;
    base = 0;
    filePosition = 0;
    attached = 0;
    reading = 0;
    Unlock();
}

void SaftyRingBuffer::Attach(FileDesc* request) {
    request->SetCallback(&SaftyRingBuffer::OnReadDone, this);
    request->MarkStream(true);
    const u32 size = request->size > 0 ? static_cast<u32>(request->size) : 0;
    Reset();
    Lock();
    fileSize = size;
    attached = 1;
    Unlock();
}

void SaftyRingBuffer::Pump(FileDesc* request, u32 max) {
    Lock();
    if (seekPending != 0 && reading == 0) {
        seekPending = 0;
        writeTotal = readTotal = 0;
        base = filePosition = seekTarget;
        request->Seek(seekTarget);
    }
    u32 n = 0;
    u8* destination = nullptr;
    const u32 free = readTotal + Capacity - writeTotal;
    if (storage != nullptr && reading == 0 && seekPending == 0 && filePosition < fileSize && free > RefillThreshold) {
        const u32 at = writeTotal & (Capacity - 1);
        n = fileSize - filePosition;
        if (n > free) n = free;
        if (n > Capacity - at) n = Capacity - at;
        if (n > max) n = max;
        destination = storage + at;
        reading = 1;
    }
    Unlock();
    if (n > 0) request->StartRead(destination, n);
}

void SaftyRingBuffer::OnReadDone(FileDesc* request, void* self) {
    auto* ring = static_cast<SaftyRingBuffer*>(self);
    const bool failed = (request->state.load() & (Kivo::Platform::FileFailed | Kivo::Platform::FileCancelled)) != 0;
    ring->Lock();
    if (ring->reading != 0) {
        const u32 got = failed ? 0 : request->lastStepBytes;
        ring->writeTotal += got;
        ring->filePosition += got;
        // A file that cannot be read further ends here: what the ring holds is all there is.
        if (failed || got == 0) ring->fileSize = ring->filePosition;
        ring->reading = 0;
    }
    ring->Unlock();
}

SoundStream::SoundStream() {
    semaphore = MakeLock("SoundStream");
    window = static_cast<u8*>(Ov::Memory::Allocate(WindowSize, 16, Ov::Memory::MS_SOUND, StreamTag, __LINE__));
}

SoundStream::~SoundStream() {
    semaphore.reset();
    // The ring waits for its read in flight before the requests go.
    if (ring.IsReading()) {
        for (int i = 0; ring.IsReading() && i < 100; ++i) {
            if (Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem) fs->Update();
            ThreadManager::Sleep(i < 10 ? 1 : 100);
        }
    }
    ReleaseSource(&pending);
    ReleaseSource(&current);
    if (window != nullptr) Ov::Memory::Free(window);
}

void SoundStream::Lock() {
    if (semaphore) semaphore->Acquire();
}

void SoundStream::Unlock() {
    if (semaphore) semaphore->Release();
}

int SoundStream::PlayFile(u16 fileId, u16 index, i32 fade) {
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    FileDesc* request = fs != nullptr ? fs->Read(fileId, index, 0) : nullptr;
    if (request != nullptr &&
        (request->fileId != fileId || (request->state.load() & Kivo::Platform::FileFailed) != 0)) {
        // A stream over a file that is not there would wait for its bank forever: it plays
        // nothing instead, as without a request.
        nn::diag::LogVerbose(0, "kivo: sound: stream file %u/%u not found; nothing plays", fileId, index);
        request->Release();
        request = nullptr;
    }
    Lock();
    // The same file plays already: it goes on. Not a stream that is being stopped (its sound
    // fades out and then ends), nor one another file is to replace: the file plays again.
    if (request != nullptr && current.kind == 1 && current.request != nullptr &&
        current.request->path == request->path && state != StateStopping && pending.kind == 0) {
        Unlock();
        request->Release();
        return 1;
    }
    Stop(0);
    ++playCount;
    if (request != nullptr) {
        if (pending.kind == 1 && pending.request != nullptr) pending.request->Release();
        pending.kind = 1;
        pending.request = request;
        pending.data = nullptr;
        pending.size = 0;
        pending.fade = fade;
    }
    Unlock();
    return 1;
}

void SoundStream::PlayMemory(const void* data, i32 size, i32 fade) {
    Lock();
    Stop(0);
    pending.kind = data != nullptr && size > 0 ? 2 : 0;
    pending.request = nullptr;
    pending.data = static_cast<const u8*>(data);
    pending.size = size > 0 ? size : 0;
    pending.fade = fade;
    ++playCount;
    Unlock();
}

void SoundStream::Stop(u32 fadeMs) {
    if (pending.kind != 0) {
        const f32 volume = pending.volume;
        ReleaseSource(&pending);
        pending.volume = volume;
    }
    switch (state) {
    case StateStart:
        state = StateIdle;
        ReleaseSource(&current);
        break;
    case StateBankWait:
        state = StateStopping;
        break;
    case StateStarted:
    case StatePlaying:
        state = StateStopping;
        sonk::StopById(&playId, fadeMs);
        break;
    case StateStopping:
        sonk::StopById(&playId, fadeMs);
        break;
    default:
        break;
    }
}

void SoundStream::SetVolume(const i32* fade, f32 volume) {
    if (Sd::Driver::SoundController* c = playId >= 0 ? FindPlayingSound(playId) : nullptr) {
        if (c->soundHandle != nullptr)
            sonk::SetVolume(c->soundHandle, masterVolume * volume, static_cast<f32>(*fade) / 300000.0f, -1);
        return;
    }
    pending.volume = volume;
    pending.fade = static_cast<i32>(Sd::TicksToMilliseconds(static_cast<u32>(*fade)));
}

bool SoundStream::IsPaused() {
    Sd::Driver::SoundController* c = playId >= 0 ? FindPlayingSound(playId) : nullptr;
    return c != nullptr && c->State() == Sd::Driver::SoundStatePaused;
}

void SoundStream::Resume(u32 fadeMs) {
    ResumeSound(fadeMs);
    paused = 0;
}

void SoundStream::Pause(u32 fadeMs) {
    PauseSound(fadeMs);
    paused = 1;
}

void SoundStream::PauseSound(u32 fadeMs) {
    PauseSoundController(playId >= 0 ? FindPlayingSound(playId) : nullptr, fadeMs);
}

void SoundStream::ResumeSound(u32 fadeMs) {
    ResumeSoundController(playId >= 0 ? FindPlayingSound(playId) : nullptr, fadeMs);
}

void PauseSoundController(Sd::Driver::SoundController* c, u32 fadeMs) {
    if (c == nullptr) return;
    nn::os::LockMutex(&c->lock);
    if (c->soundHandle != nullptr) sonk::Pause(c->soundHandle, Sd::MillisecondsToSeconds(fadeMs), -1);
    c->state.store(Sd::Driver::SoundStatePaused, std::memory_order_release);
    nn::os::UnlockMutex(&c->lock);
}

void ResumeSoundController(Sd::Driver::SoundController* c, u32 fadeMs) {
    if (c == nullptr) return;
    nn::os::LockMutex(&c->lock);
    if (c->soundHandle != nullptr) sonk::Resume(c->soundHandle, Sd::MillisecondsToSeconds(fadeMs), -1);
    c->state.store(Sd::Driver::SoundStateStarted, std::memory_order_release);
    nn::os::UnlockMutex(&c->lock);
}

void SoundStream::StartSound() {
    state = StateStarted;
    Sd::Driver::BankController* bank = Sd::BankControllerTable[bankSlot].controller;
    playId = bank == nullptr || bank->paused != 0 ? -1 : bank->PlaySound(0, 1);
    if (playId < 0) return;
    if (Sd::Driver::SoundController* c = FindPlayingSound(playId)) StartPreparedSound(c, current.volume * masterVolume);
}

void SoundStream::Update() {
    Lock();
    const bool underran = underrunPending != 0;
    underrunPending = 0;
    const bool waiting = underrunPaused != 0;
    Unlock();
    if (underran) PauseSound(0);
    // A pause asked before the sound started holds it once it has.
    if (paused != 0 && playId >= 0) {
        Sd::Driver::SoundController* c = FindPlayingSound(playId);
        if (c != nullptr && c->State() != Sd::Driver::SoundStatePaused) PauseSound(0);
    }
    if (paused == 0 && waiting && (ring.Available() > RefillThreshold || ring.Remaining() == 0)) {
        Lock();
        underrunPaused = 0;
        Unlock();
        ResumeSound(0);
    }
    switch (state) {
    case StateIdle:
        Lock();
        if (pending.kind != 0) {
            ring.Reset();
            current = pending;
            pending = SoundStreamSource{};
            state = StateStart;
        }
        Unlock();
        break;
    case StateStart:
        lastPosition = 0;
        lastOffset = -1;
        lastEnd = -1;
        underrunCountdown = UnderrunReads;
        state = StateBankWait;
        if (current.kind == 1) ring.Attach(current.request);
        bankSlot = Sd::CreateStreamBankController(this, window, WindowSize);
        break;
    case StateBankWait: {
        if (bankSlot < 0 || Sd::BankControllerTable[bankSlot].controller == nullptr) break;
        Sd::Driver::BankController* bank = Sd::BankControllerTable[bankSlot].controller;
        sonk::SoundInfo info{};
        const SoundManager* m = g_soundManager;
        const bool voicesOff = m != nullptr && m->OptionByte(SoundOptionVoiceOption) == 0;
        const bool unplayedVoice = voicesOff && bank->bankHandle != nullptr &&
                                   sonk::GetBankSoundInfo(bank->bankHandle, &info, 0) == 0 && info.byteA == 3;
        if (unplayedVoice)
            ReleaseBank();
        else if (bank->bankHandle != nullptr && sonk::IsBankReady(bank->bankHandle))
            StartSound();
        break;
    }
    case StateStarted: {
        Sd::Driver::SoundController* c = playId >= 0 ? FindPlayingSound(playId) : nullptr;
        if (c != nullptr && c->State() == Sd::Driver::SoundStateStarted) {
            state = StatePlaying;
            ReleaseBank();
        }
        break;
    }
    case StatePlaying:
    case StateStopping:
        ReleaseBank();
        break;
    default:
        break;
    }
    if (current.kind == 1 && current.request != nullptr && ring.IsAttached())
        ring.Pump(current.request, RefillThreshold);
}

void SoundStream::ReleaseBank() {
    // A slot that never held a bank (its creation failed) counts as unloaded.
    if (!IsSoundBankUnloaded(bankSlot) || ring.IsReading()) return;
    if (bankSlot >= 0) {
        while (Sd::BankControllerTable[bankSlot].controller != nullptr && !Sd::DestroyBankController(bankSlot, false))
            ThreadManager::Sleep(4);
    }
    bankSlot = -1;
    ring.Reset();
    Lock();
    ReleaseSource(&current);
    state = StateIdle;
    Unlock();
}

u32 SoundStream::Read(void* destination, u32 offset, u32 size) {
    Lock();
    u32 delivered = 0;
    if (current.kind == 2) {
        // Clamped to the block: nothing past its end.
        const u32 blockSize = static_cast<u32>(current.size);
        delivered = offset < blockSize ? (size < blockSize - offset ? size : blockSize - offset) : 0;
        if (delivered > 0) std::memcpy(destination, current.data + offset, delivered);
        Unlock();
        return delivered;
    }
    // A file shorter than the first request is delivered once it is fully read.
    if (current.kind != 1 || (offset == 0 && ring.Available() < size && ring.Remaining() != 0)) {
        Unlock();
        return 0;
    }
    u8* out = static_cast<u8*>(destination);
    u32 position = offset;
    u32 wanted = size;
    // Bytes of the last range count as delivered only where they already lie: at the same place
    // of the window. A request over them into another place reads them again.
    const i64 position0 = window != nullptr ? i64(static_cast<u8*>(destination) - window) : 0;
    const bool sameBytes = lastOffset >= 0 && position0 - lastPosition == i64(offset) - lastOffset;
    if (lastOffset >= 0 &&
        (i64(offset) < lastOffset || i64(offset) > lastEnd || (i64(offset) < lastEnd && !sameBytes))) {
        ring.Seek(offset);
    } else if (lastEnd >= 0 && i64(offset) < lastEnd) {
        u32 skip = static_cast<u32>(lastEnd - offset);
        if (skip > wanted) skip = wanted;
        delivered += skip;
        position += skip;
        out += skip;
        wanted -= skip;
        if (wanted == 0) nn::diag::LogVerbose(2, "SoundStream::DetectedSameParameterAsLastOne");
    }
    u32 n = ring.Readable(position);
    if (n > wanted) n = wanted;
    if (n > 0 && ring.Copy(out, position, n)) {
        ring.ConsumeTo(position + n);
        delivered += n;
    }
    lastPosition = position0;
    lastOffset = offset;
    lastEnd = i64(offset) + delivered;
    if (delivered >= size) {
        underrunCountdown = UnderrunReads;
    } else if (underrunCountdown != 0 && --underrunCountdown == 0) {
        underrunPaused = 1;
        underrunPending = 1;
    }
    Unlock();
    return delivered;
}

SoundStream* GetSoundStream(int channel) {
    SoundManager* m = g_soundManager;
    return m != nullptr && channel >= 0 && channel < 2 ? m->streams[channel] : nullptr;
}

void PlayStreamSound(int channel, int cue, i32 fade, bool remap) {
    SoundManager* m = g_soundManager;
    SoundStream* stream = GetSoundStream(channel);
    if (m == nullptr || stream == nullptr) return;
    const u16 file = channel == 1 ? (GetSoundVoiceSetting() == 0 ? 401 : 402) : m->soundFileId;
    const int index = remap ? RemapVoiceCue(cue) : cue;
    nn::diag::LogVerbose(1, "kivo: sound: stream %d plays file %u/%d", channel, unsigned(file), index);
    stream->PlayFile(file, static_cast<u16>(index), fade);
}

void StopStreamMusic(SoundStream* stream, u32 fadeMs) {
    if (stream == nullptr) return;
    stream->Lock();
    stream->Stop(fadeMs);
    stream->Unlock();
}

i32 GetStreamMusicState(SoundStream* stream) {
    if (stream == nullptr) return SoundStream::StateIdle;
    stream->Lock();
    const i32 s = stream->state;
    stream->Unlock();
    return s;
}

void StopStream(int channel, u32 fadeMs) {
    StopStreamMusic(GetSoundStream(channel), fadeMs);
}

i32 GetStreamState(int channel) {
    return GetStreamMusicState(GetSoundStream(channel));
}

} // namespace Kivo::Framework

namespace Kivo::Application {

bool IsStream0Stopped(bool blocking) {
    if (blocking) return false;
    const i32 state = Kivo::Framework::GetStreamState(0);
    return state == 0 || state == 6;
}

void* AllocateSoundStream(u64 size) {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_SOUND, Kivo::Framework::StreamTag, __LINE__);
}

} // namespace Kivo::Application
