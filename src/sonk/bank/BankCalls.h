#pragma once
#include "common/Types.h"
#include "sonk/core/Handle.h"
#include "sonk/core/ResultCode.h"

namespace sonk {

class BankReleaseCallback;
class SoundCallback;
class StreamingCallback; // sonk/stream/StreamReader.h

// Selector bit: find the first record with the record id in the low 30 bits.
inline constexpr i32 kSelectByRecordId = 0x40000000;

struct SoundInfo {
    char name[256];
    f32 value1; // float P
    f32 value2; // float R
    f32 value3; // float Q
    f32 value4;
    u32 value5; // sound records: the 32 bits at byte 36; music and instruments: a float's bits
    u8 flag1;
    u8 flagZ;
    u8 byteE;
    f32 value6;
    u8 flagY;
    u8 byteA;
    u8 flag2;
    u8 flag3;
    u16 recordId;
    u8 flag4;
    u8 flag5;
    u32 flags; // bit 12 is the caller's; the others are cleared
};

inline void ClearBankHandle(Handle* holder) {
    *holder = 0;
}

ResultCode LoadBankFromMemory(Handle* out, const void* image, BankReleaseCallback* callback, u64 userValue);
ResultCode LoadStreamingBank(Handle* out, void* buffer, u32 size, StreamingCallback* callback, u64 userValue);
ResultCode PrepareBankSound(const Handle* bank, Handle* out, i32 selector, SoundCallback* callback, u64 userValue,
                            i32 flag, u64 value);
ResultCode PrepareBankMusic(const Handle* bank, Handle* out, i32 selector, SoundCallback* callback, u64 userValue,
                            i32 flag, u64 value);
ResultCode PrepareSoundById(Handle* out, u32 soundId, SoundCallback* callback, u64 userValue, i32 flag, u64 value);
ResultCode PrepareMusicById(Handle* out, u32 soundId, SoundCallback* callback, u64 userValue, i32 flag, u64 value);
ResultCode FindBankById(Handle* out, u32 soundId);
// Without noWait, blocks (1 ms polls) until the update thread has destroyed the bank; never
// call it so on the update thread.
ResultCode UnloadBank(const Handle* bank, bool noWait);
// Stops every object the bank plays (sounds, music players, stinger players) over `fade`, on the
// update thread (command 9).
ResultCode PostStopBankObjects(const Handle* bank, f32 fade);
i32 IsBankInUse(const Handle* bank);
bool IsBankReady(const Handle* bank);
i32 GetBankKind(const Handle* bank);
i32 GetBankDataKind(const Handle* bank);
ResultCode GetBankSoundInfo(const Handle* bank, SoundInfo* info, i32 selector);

} // namespace sonk
