#pragma once
#include "common/Types.h"
#include "sonk/core/Handle.h"
#include "sonk/core/ResultCode.h"

namespace sonk {

class BankObject;
class SoundObject;
class MusicObject;
class Kind10Object;
class SecondManagerObject;
class StreamingCallback;

// The sound driver's side of a prepared sound.
class SoundCallback {
public:
    virtual ~SoundCallback() = default;
    virtual void OnSoundStarted(u64 userData) = 0;
    virtual void OnSoundReleased(u64 userData) = 0;
};

// What the banks need of the sound objects, the music players and the streamed banks, which
// install themselves here when they start.
class SoundObjectServices {
public:
    virtual ~SoundObjectServices() = default;

    virtual SoundObject* FindSound(const Handle* handle) = 0;
    virtual MusicObject* FindMusic(const Handle* handle) = 0;
    virtual Kind10Object* FindKind10Object(const Handle* handle) = 0;

    // Create a prepared object from a bank record and hand out its handle.
    virtual ResultCode StartSoundFromBank(BankObject* bank, i32 selector, SoundCallback* callback, u64 userValue,
                                          i32 flag, u64 value, Handle* out) = 0;
    virtual ResultCode StartMusicFromBank(BankObject* bank, i32 selector, SoundCallback* callback, u64 userValue,
                                          i32 flag, u64 value, Handle* out) = 0;
    virtual void StopSoundsOfBank(BankObject* bank, f32 fade) = 0;
    virtual void StopMusicOfBank(BankObject* bank, f32 fade) = 0;
    virtual void StopKind10OfBank(BankObject* bank, f32 fade) = 0;

    // A streaming bank for the handle over the caller's buffer (engine memory, deleted through
    // sonk::Delete), or null when it cannot be made.
    virtual BankObject* CreateStreamingBank(Handle handle, void* buffer, u32 size, StreamingCallback* callback,
                                            u64 userValue) = 0;
};

void SetSoundObjectServices(SoundObjectServices* services);
SoundObjectServices* GetSoundObjectServices();

// Look-ups by handle; null without the object's manager.
SoundObject* FindSound(const Handle* handle);
MusicObject* FindMusic(const Handle* handle);
Kind10Object* FindKind10Object(const Handle* handle);
// The second object manager is never created, so this finds nothing.
SecondManagerObject* FindKind7Object(const Handle* handle);

} // namespace sonk
