#include "kivo/framework/SoundPause.h"

#include "kivo/framework/SoundBanks.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/framework/SoundStream.h"
#include "koru/driver/SoundDriver.h"
#include "ov/threading/ThreadManager.h"
#include "sonk/core/HandleCalls.h"

namespace Kivo::Framework {

namespace {

namespace Sd = KORU::Quil::Engine::Sd;

constexpr u32 FixedBits[4] = {0x2, 0x4, 0x8, 0x10};
constexpr u16 FixedSlots[4] = {1, 2, 3, 6};
constexpr u32 StreamBits[2] = {0x80, 0x100};

PauseRecord g_fixed[4];
PauseRecord g_loaded[LoadedBankCount];
PauseRecord g_streams[2];

struct PauseLock {
    PauseLock() : semaphore(GetSoundPauseSemaphore()) {
        if (semaphore != nullptr) semaphore->Acquire();
    }
    ~PauseLock() {
        if (semaphore != nullptr) semaphore->Release();
    }
    Ov::Threading::Semaphore* semaphore;
};

template <class Visit> void ForSelected(u32 mask, Visit visit) {
    for (int i = 0; i < 4; ++i)
        if ((mask & FixedBits[i]) != 0) visit(g_fixed[i]);
    for (int e = 0; e < LoadedBankCount; ++e)
        if (g_loaded[e].bankSlot != 0xFFFF && (mask & GetLoadedBankMask(e)) != 0) visit(g_loaded[e]);
    for (int s = 0; s < 2; ++s)
        if ((mask & StreamBits[s]) != 0) visit(g_streams[s]);
}

// Only started sounds are paused and only paused ones resumed: a prepared or released sound
// keeps its state, so released ones are still removed and prepared ones do not read as started.
void StepBank(PauseRecord& r) {
    if (r.state != PauseRequested && r.state != PauseResumeRequested) return;
    const bool pause = r.state == PauseRequested;
    Sd::Driver::BankController* bank =
        r.bankSlot < Sd::BankControllerSlotCount ? Sd::BankControllerTable[r.bankSlot].controller : nullptr;
    if (bank != nullptr) {
        bank->paused = pause ? 1 : 0;
        for (i32 i = 0; i < bank->SoundCount(); ++i) {
            Sd::Driver::SoundController* c = bank->Sound(i).controller;
            if (c == nullptr) continue;
            nn::os::LockMutex(&c->lock);
            const i32 from = pause ? Sd::Driver::SoundStateStarted : Sd::Driver::SoundStatePaused;
            if (c->state.load(std::memory_order_acquire) == from) {
                if (c->soundHandle != nullptr) {
                    if (pause)
                        sonk::Pause(c->soundHandle, 0.0f, -1);
                    else
                        sonk::Resume(c->soundHandle, 0.0f, -1);
                }
                c->state.store(pause ? Sd::Driver::SoundStatePaused : Sd::Driver::SoundStateStarted,
                               std::memory_order_release);
            }
            nn::os::UnlockMutex(&c->lock);
        }
    }
    r.state = pause ? PausePaused : PauseRunning;
}

} // namespace

void ResetSoundPauseRecords() {
    PauseLock lock;
    for (int i = 0; i < 4; ++i)
        g_fixed[i] = {0, 0, FixedSlots[i]};
    for (PauseRecord& r : g_loaded)
        r = {};
    for (PauseRecord& r : g_streams)
        r = {};
}

void SetLoadedBankPauseRecord(int entry, i32 slot) {
    if (entry < 0 || entry >= LoadedBankCount) return;
    PauseLock lock;
    g_loaded[entry] = {0, 0, slot >= 0 ? static_cast<u16>(slot) : u16{0xFFFF}};
}

const PauseRecord* GetPauseRecord(u32 bit, int entry) {
    if (entry >= 0) return entry < LoadedBankCount ? &g_loaded[entry] : nullptr;
    for (int i = 0; i < 4; ++i)
        if (bit == FixedBits[i]) return &g_fixed[i];
    for (int s = 0; s < 2; ++s)
        if (bit == StreamBits[s]) return &g_streams[s];
    return nullptr;
}

void RequestSoundPause(u32 mask) {
    PauseLock lock;
    ForSelected(mask, [](PauseRecord& r) {
        if (r.state == PauseRunning) r.state = PauseRequested;
        ++r.count;
    });
}

void ReleasePauseRecord(PauseRecord* r) {
    const i32 before = r->count--;
    if (before > 1) return;
    r->count = 0;
    r->state = r->state == PausePaused || r->state == PauseResumeRequested ? PauseResumeRequested : PauseRunning;
}

void ReleaseSoundPause(u32 mask) {
    PauseLock lock;
    ForSelected(mask, [](PauseRecord& r) { ReleasePauseRecord(&r); });
}

void UpdateSoundPause() {
    PauseLock lock;
    for (PauseRecord& r : g_fixed)
        StepBank(r);
    for (PauseRecord& r : g_loaded)
        if (r.bankSlot != 0xFFFF) StepBank(r);
    for (int s = 0; s < 2; ++s) {
        PauseRecord& r = g_streams[s];
        SoundStream* stream = GetSoundStream(s);
        if (r.state == PauseRequested) {
            if (stream != nullptr) stream->Pause(0);
            r.state = PausePaused;
        } else if (r.state == PauseResumeRequested) {
            if (stream != nullptr) stream->Resume(0);
            r.state = PauseRunning;
        }
    }
}

} // namespace Kivo::Framework
