#pragma once
// The two sound streams (music, spoken lines): a file of the game file layer read through a ring
// buffer, or a block in memory, fed to a streaming bank over a 64 KiB window of the stream's
// own; the bank's first sound is played. The engine's stream reads arrive through Read on its
// own thread.
#include <memory>

#include "common/Types.h"
#include "koru/driver/SoundDriver.h"

namespace Ov::Threading {
class Semaphore;
}

namespace Kivo::Platform {
class FileDesc;
}

namespace Kivo::Framework {

// A ring over a file read ahead by the file layer. Offsets are stream offsets; the ring holds
// [base + read total, base + write total). Every operation takes the ring's semaphore.
class SaftyRingBuffer {
public:
    static constexpr u32 Capacity = 0x40000;

    SaftyRingBuffer();
    ~SaftyRingBuffer();
    SaftyRingBuffer(const SaftyRingBuffer&) = delete;
    SaftyRingBuffer& operator=(const SaftyRingBuffer&) = delete;

    u32 Available();
    u32 Remaining();
    // A pending seek to an offset before what the ring still holds; true when one was recorded.
    bool Seek(u32 offset);
    u32 Readable(u32 offset);
    bool Copy(void* destination, u32 offset, u32 n);
    // The read total after a copy up to `offset` (a stream offset).
    void ConsumeTo(u32 offset);
    bool IsReading();
    void Reset();
    void Attach(Kivo::Platform::FileDesc* request);
    // Applies a pending seek, then starts one read of at most `max` bytes when the ring has
    // more than 64 KiB free and the file has more.
    void Pump(Kivo::Platform::FileDesc* request, u32 max);
    bool IsAttached() const { return attached != 0; }
    bool HasStorage() const { return storage != nullptr; }

    // The file layer's completion of a read.
    static void OnReadDone(Kivo::Platform::FileDesc* request, void* self);

private:
    void Lock();
    void Unlock();

    std::shared_ptr<Ov::Threading::Semaphore> semaphore;
    u8* storage = nullptr;
    u32 writeTotal = 0;
    u32 readTotal = 0;
    u8 seekPending = 0;
    u32 seekTarget = 0;
    u32 base = 0;
    u32 filePosition = 0;
    u32 fileSize = 0;
    u8 attached = 0;
    u8 reading = 0;
};

struct SoundStreamSource {
    i32 kind = 0; // 0 none, 1 file, 2 memory
    Kivo::Platform::FileDesc* request = nullptr;
    const u8* data = nullptr;
    i32 size = 0;
    f32 volume = 1.0f;
    i32 fade = 0;
};

class SoundStream : public KORU::Quil::Engine::Sd::Driver::IStreamReader {
public:
    static constexpr u32 WindowSize = 0x10000;
    static constexpr i32 UnderrunReads = 12;

    enum State : i32 {
        StateIdle = 0,
        StateStart = 1,
        StateBankWait = 3,
        StateStarted = 4,
        StatePlaying = 5,
        StateStopping = 6,
    };

    SoundStream();
    ~SoundStream() override;
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    int PlayFile(u16 fileId, u16 index, i32 fade);
    void PlayMemory(const void* data, i32 size, i32 fade);
    // Called with the stream's semaphore held (Lock).
    void Stop(u32 fadeMs);
    // fade in driver ticks
    void SetVolume(const i32* fade, f32 volume);
    bool IsPaused();
    void Resume(u32 fadeMs);
    void Pause(u32 fadeMs);
    void Update();
    // The engine's read: bytes delivered into destination for the stream offset.
    u32 Read(void* destination, u32 offset, u32 size) override;
    void ReleaseBank();

    void Lock();
    void Unlock();

    i32 bankSlot = -1;
    i32 playId = -1;
    f32 masterVolume = 1.0f;
    u8* window = nullptr;
    i64 lastPosition = 0;
    i64 lastOffset = -1;
    i64 lastEnd = -1;
    i32 underrunCountdown = UnderrunReads;
    SaftyRingBuffer ring;
    i32 state = StateIdle;
    u8 paused = 0;
    // Under the stream's lock: set by the stream thread's read when the sound ran dry, cleared
    // by the update that resumes it. The pause itself is the main thread's (underrunPending):
    // the sound lists it searches are the main thread's.
    u8 underrunPaused = 0;
    u8 underrunPending = 0;
    i32 playCount = 0;
    SoundStreamSource current;
    SoundStreamSource pending;

private:
    void PauseSound(u32 fadeMs);
    void ResumeSound(u32 fadeMs);
    void StartSound();

    std::shared_ptr<Ov::Threading::Semaphore> semaphore;
};

// The option byte the bank wait reads: while it is 0, a stream whose first sound is of category
// 3 (spoken lines) is released unplayed.
constexpr int SoundOptionVoiceOption = 12;

// Channel 1 plays the spoken-line file of the voice setting (401 or 402), any other channel the
// sound file; the index is the cue, remapped first when asked.
void PlayStreamSound(int channel, int cue, i32 fade, bool remap);
void StopStreamMusic(SoundStream* stream, u32 fadeMs);
i32 GetStreamMusicState(SoundStream* stream);
void StopStream(int channel, u32 fadeMs);
i32 GetStreamState(int channel);
SoundStream* GetSoundStream(int channel);

// Pause or resume one driver sound under its lock: the engine sound (when it has one) with the
// fade in engine seconds, and the controller's state (2 paused, 0 started).
void PauseSoundController(KORU::Quil::Engine::Sd::Driver::SoundController* controller, u32 fadeMs);
void ResumeSoundController(KORU::Quil::Engine::Sd::Driver::SoundController* controller, u32 fadeMs);

} // namespace Kivo::Framework

namespace Kivo::Application {

// Saving waits for the music stream: true when the caller is not blocking and stream 0 is idle
// (0) or has finished (6).
bool IsStream0Stopped(bool blocking);

// Memory for a sound stream: the sound area, 16-byte aligned.
void* AllocateSoundStream(u64 size);

} // namespace Kivo::Application
