#include "sonk/bank/BankCalls.h"

#include <chrono>
#include <cstring>
#include <thread>
#include "nn/os/SteppedClock.h"

#include "sonk/bank/BankManager.h"
#include "sonk/bank/BankObject.h"
#include "sonk/core/CommandQueue.h"

namespace sonk {

namespace {

// Holds the manager and its mutex for the length of one call.
class LockedManager {
public:
    LockedManager() : m_ref(GetBankManager()) {
        if (m_ref) nn::os::LockMutex(&m_ref->Mutex());
    }
    ~LockedManager() {
        if (m_ref) nn::os::UnlockMutex(&m_ref->Mutex());
    }
    LockedManager(const LockedManager&) = delete;
    LockedManager& operator=(const LockedManager&) = delete;

    BankManager* operator->() const { return m_ref.Get(); }
    explicit operator bool() const { return static_cast<bool>(m_ref); }
    BankObject* Find(const Handle* bank) const {
        return (m_ref && bank != nullptr) ? m_ref->FindByHandle(*bank) : nullptr;
    }

private:
    SharedRef<BankManager> m_ref;
};

void CopyName(SoundInfo* info, const char* name) {
    if (name == nullptr) {
        info->name[0] = '\0';
        return;
    }
    const std::size_t n = strnlen(name, sizeof(info->name) - 1);
    std::memcpy(info->name, name, n);
    info->name[n] = '\0';
}

void WriteDefaults(SoundInfo* info) {
    info->name[0] = '\0';
    info->value1 = info->value2 = info->value3 = 0.0f;
    info->value4 = 1.0f;
    info->value5 = 0;
    info->flag1 = info->flagZ = info->byteE = 0;
    info->value6 = 0.0f;
    info->flagY = 0;
    info->byteA = 255;
    info->flag2 = info->flag3 = 0;
    info->recordId = 0xFFFF;
    info->flag4 = info->flag5 = 0;
    info->flags &= 0x1000u;
}

u32 FloatBits(f32 v) {
    u32 bits = 0;
    std::memcpy(&bits, &v, 4);
    return bits;
}

void FillCommon(SoundInfo* info, const RecordView& r) {
    CopyName(info, r.Name());
    info->value1 = r.FloatP();
    info->value2 = r.FloatR();
    info->value3 = r.FloatQ();
    info->flagZ = r.FlagZ() ? 1 : 0;
    info->byteE = r.ByteE();
    info->flagY = r.FlagY() ? 1 : 0;
}

void FillSound(SoundInfo* info, const SoundRecordView& r) {
    FillCommon(info, r);
    info->value4 = r.Float92();
    info->value5 = r.Value36();
    info->flag1 = (r.Flags25() & 4) != 0 ? 1 : 0;
    info->value6 = r.Float72();
    info->byteA = r.CategoryId();
    info->flag2 = (r.Flags25() & 0x48) != 0 ? 1 : 0;
    info->flag3 = (r.Flags25() & 8) != 0 ? 1 : 0;
    info->recordId = r.RecordId();
    info->flag4 = r.Flag81Bit1() ? 1 : 0;
    info->flag5 = r.Flag81Bit3() ? 1 : 0;
    info->flags &= 0x1000u;
}

void FillMusic(SoundInfo* info, const MusicRecordView& r) {
    FillCommon(info, r);
    info->value5 = FloatBits(r.Value76());
    info->flag1 = 1;
    info->value6 = 0.0f;
}

void FillInstrument(SoundInfo* info, const InstrumentRecordView& r) {
    FillCommon(info, r);
    info->value5 = FloatBits(r.Value24());
    info->flag1 = r.Flag10Bit2() ? 1 : 0;
    info->value6 = 0.0f;
}

ResultCode SoundBankInfo(const BankObject* bank, SoundInfo* info, i32 selector) {
    const SoundBankView view = bank->SoundBank();
    i32 index = selector;
    if ((selector & kSelectByRecordId) != 0) {
        index = -1;
        const u32 wanted = static_cast<u32>(selector) & 0x3FFFFFFFu;
        for (i32 i = 0; i < view.sounds.Count(); ++i) {
            if (view.SoundExists(i) && view.Sound(i).RecordId() == wanted) {
                index = i;
                break;
            }
        }
    }
    if (!view.SoundExists(index)) return kResultIndexOutOfRange;
    FillSound(info, view.Sound(index));
    return kResultSuccess;
}

ResultCode MusicBankInfo(const BankObject* bank, SoundInfo* info, i32 selector) {
    const MusicBankView view = bank->MusicBank();
    if ((selector & kSelectByRecordId) != 0) {
        const u32 wanted = static_cast<u32>(selector) & 0x3FFFFFFFu;
        for (i32 i = 0; i < view.music.Count(); ++i) {
            const MusicRecordView m = view.Music(i);
            if (m && m.RecordId() == wanted) {
                FillMusic(info, m);
                return kResultSuccess;
            }
        }
        for (i32 i = 0; i < view.instruments.Count(); ++i) {
            const InstrumentRecordView k = view.Instrument(i);
            if (k && k.RecordId() == wanted) {
                FillInstrument(info, k);
                return kResultSuccess;
            }
        }
        return kResultIndexOutOfRange;
    }
    if (selector >= 0 && selector < view.music.Count()) {
        const MusicRecordView m = view.Music(selector);
        if (!m) return kResultIndexOutOfRange;
        FillMusic(info, m);
        return kResultSuccess;
    }
    if (selector >= 0 && selector < view.instruments.Count()) {
        const InstrumentRecordView k = view.Instrument(selector);
        if (!k) return kResultIndexOutOfRange;
        FillInstrument(info, k);
        return kResultSuccess;
    }
    return kResultIndexOutOfRange;
}

ResultCode Prepare(BankObject* bank, i32 dataKind, Handle* out, i32 selector, SoundCallback* callback, u64 userValue,
                   i32 flag, u64 value) {
    if (out != nullptr) *out = 0;
    if (bank == nullptr || bank->kind != dataKind) return kResultFailure;
    Handle made = 0;
    const ResultCode r = dataKind == 1 ? bank->StartSound(selector, callback, userValue, flag, value, &made)
                                       : bank->StartMusic(selector, callback, userValue, flag, value, &made);
    if (out != nullptr) *out = made;
    return r;
}

} // namespace

ResultCode LoadBankFromMemory(Handle* out, const void* image, BankReleaseCallback* callback, u64 userValue) {
    if (out != nullptr) *out = 0;
    LockedManager m;
    if (!m) return kResultFailure;
    return m->RegisterMemoryBank(image, callback, userValue, out);
}

ResultCode LoadStreamingBank(Handle* out, void* buffer, u32 size, StreamingCallback* callback, u64 userValue) {
    if (out != nullptr) *out = 0;
    LockedManager m;
    if (!m) return kResultFailure;
    return m->RegisterStreamingBank(buffer, size, callback, userValue, out);
}

ResultCode PrepareBankSound(const Handle* bank, Handle* out, i32 selector, SoundCallback* callback, u64 userValue,
                            i32 flag, u64 value) {
    LockedManager m;
    return Prepare(m.Find(bank), 1, out, selector, callback, userValue, flag, value);
}

ResultCode PrepareBankMusic(const Handle* bank, Handle* out, i32 selector, SoundCallback* callback, u64 userValue,
                            i32 flag, u64 value) {
    LockedManager m;
    return Prepare(m.Find(bank), 2, out, selector, callback, userValue, flag, value);
}

ResultCode PrepareSoundById(Handle* out, u32 soundId, SoundCallback* callback, u64 userValue, i32 flag, u64 value) {
    LockedManager m;
    BankObject* bank = m ? m->FindById(soundId) : nullptr;
    if (bank == nullptr) {
        if (out != nullptr) *out = 0;
        return kResultFailure;
    }
    return Prepare(bank, 1, out, kSelectByRecordId | static_cast<i32>(soundId & 0xFFFF), callback, userValue, flag,
                   value);
}

ResultCode PrepareMusicById(Handle* out, u32 soundId, SoundCallback* callback, u64 userValue, i32 flag, u64 value) {
    LockedManager m;
    BankObject* bank = m ? m->FindById(soundId) : nullptr;
    if (bank == nullptr) {
        if (out != nullptr) *out = 0;
        return kResultFailure;
    }
    return Prepare(bank, 2, out, kSelectByRecordId | static_cast<i32>(soundId & 0xFFFF), callback, userValue, flag,
                   value);
}

ResultCode FindBankById(Handle* out, u32 soundId) {
    LockedManager m;
    BankObject* bank = m ? m->FindById(soundId) : nullptr;
    if (out != nullptr) *out = bank != nullptr ? bank->handle : 0;
    return bank != nullptr ? kResultSuccess : kResultFailure;
}

ResultCode UnloadBank(const Handle* bank, bool noWait) {
    {
        LockedManager m;
        BankObject* b = m.Find(bank);
        if (b == nullptr) return kResultSuccess;
        b->RequestUnload();
        if (noWait) return kResultSuccess;
    }
    // Gone means off the lists and through its release callback and destruction, so the
    // caller may free the bank's image as soon as this returns. On the stepped clock the update
    // thread waits for the next step, which this wait holds up: it is woken to do the unload.
    for (;;) {
        nn::os::host::WakeClockParticipants();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        LockedManager m;
        if (m.Find(bank) == nullptr && (!m || m->ReleasingCount() == 0)) return kResultSuccess;
    }
}

ResultCode PostStopBankObjects(const Handle* bank, f32 fade) {
    if (bank == nullptr) return kResultFailure;
    CommandRecord* r = nullptr;
    if (AcquireCommand(&r) != kResultSuccess) return kResultFailure;
    r->command = 9;
    const Handle h = *bank;
    std::memcpy(r->args, &h, sizeof h);
    std::memcpy(r->args + 8, &fade, sizeof fade);
    return SubmitCommand(r);
}

i32 IsBankInUse(const Handle* bank) {
    LockedManager m;
    const BankObject* b = m.Find(bank);
    return b != nullptr ? b->referenceCount.load() : 0;
}

bool IsBankReady(const Handle* bank) {
    LockedManager m;
    const BankObject* b = m.Find(bank);
    if (b == nullptr) return false;
    return b->kind == 1 ? b->LoadingFinished() : b->IsReady();
}

i32 GetBankKind(const Handle* bank) {
    LockedManager m;
    const BankObject* b = m.Find(bank);
    return b != nullptr ? b->RegistrationKind() : 0;
}

i32 GetBankDataKind(const Handle* bank) {
    LockedManager m;
    const BankObject* b = m.Find(bank);
    return b != nullptr ? b->kind : 0;
}

ResultCode GetBankSoundInfo(const Handle* bank, SoundInfo* info, i32 selector) {
    LockedManager m;
    const BankObject* b = m.Find(bank);
    if (b == nullptr) {
        WriteDefaults(info);
        return kResultBankNotFound;
    }
    if (!b->IsReady()) {
        WriteDefaults(info);
        return kResultBankNotReady;
    }
    if (b->kind == 1) return SoundBankInfo(b, info, selector);
    if (b->kind == 2) return MusicBankInfo(b, info, selector);
    return kResultBankNotFound;
}

} // namespace sonk
