#include "qs/QsEffSound.h"

#include <type_traits>

// The game's sound-effect call moves to its own header with the game sound manager.
#if __has_include("kivo/framework/SoundEffects.h")
#include "kivo/framework/SoundEffects.h"
#else
#include "kivo/framework/SoundManager.h"
#endif
#include "koru/driver/SoundDriver.h"
#include "nn/diag/Log.h"
#include "qs/QsEffFile.h"
#include "sonk/core/HandleCalls.h"

QsEffSoundList g_qsSounds;

namespace {

namespace Sd = KORU::Quil::Engine::Sd;

constexpr f32 DefaultFade = -1.0f;

// The play id of the game's sound-effect call; a call that answers nothing gives no id.
template <class... A> i32 PlayId(A... args) {
    if constexpr (std::is_void_v<decltype(Kivo::Framework::PlaySe(args...))>) {
        Kivo::Framework::PlaySe(args...);
        return -1;
    } else {
        return static_cast<i32>(Kivo::Framework::PlaySe(args...));
    }
}

// The controller of a play id, searched slot by slot with the slot's searching byte set so
// that the slot is not destroyed under the walk.
Sd::Driver::SoundController* FindController(i32 playId) {
    if (playId < 0) return nullptr;
    for (Sd::BankControllerSlot& slot : Sd::BankControllerTable) {
        slot.searching = 1;
        Sd::Driver::SoundController* found = nullptr;
        bool listed = false;
        if (Sd::Driver::BankController* bank = slot.controller; bank != nullptr)
            for (i32 i = 0; i < bank->SoundCount(); ++i)
                if (bank->Sound(i).playId == static_cast<u64>(static_cast<u32>(playId))) {
                    found = bank->Sound(i).controller;
                    listed = true;
                    break;
                }
        slot.searching = 0;
        if (listed && found != nullptr) return found;
    }
    return nullptr;
}

void Stop(QsEffSoundRecord& r, f32 fade) {
    if (Sd::Driver::SoundController* c = FindController(r.sound); c != nullptr && c->soundHandle != nullptr)
        (void)sonk::Stop(c->soundHandle, fade, -1);
    r.sound = -1;
}

void Unlink(QsEffSoundRecord*& first, QsEffSoundRecord*& last, QsEffSoundRecord* r) {
    if (r->prev != nullptr)
        r->prev->next = r->next;
    else
        first = r->next;
    if (r->next != nullptr)
        r->next->prev = r->prev;
    else
        last = r->prev;
    r->next = r->prev = nullptr;
}

void Append(QsEffSoundRecord*& first, QsEffSoundRecord*& last, QsEffSoundRecord* r) {
    r->next = nullptr;
    r->prev = last;
    if (last != nullptr)
        last->next = r;
    else
        first = r;
    last = r;
}

} // namespace

void QsEffSoundInit() {
    QsEffSoundList& l = g_qsSounds;
    l.activeFirst = l.activeLast = l.freeFirst = l.freeLast = nullptr;
    l.activeCount = l.freeCount = 0;
    for (QsEffSoundRecord& r : l.records) {
        r = QsEffSoundRecord{};
        r.sound = -1;
        Append(l.freeFirst, l.freeLast, &r);
        ++l.freeCount;
    }
}

i32 QsEffSoundMapId(const QsEffFile* file, i32 id) {
    if (file == nullptr) return id;
    for (const QsEffSoundBankEntry& e : file->resources.banks)
        if (e.bankId == id) return e.handle < 0 ? id : e.handle;
    return id;
}

void QsEffSoundPlay(i32 id, QsEffInstance* instance, QsEffSeqRun* run, u32 group, u32 volumePercent) {
    QsEffSoundList& l = g_qsSounds;
    if (id <= 0 || l.freeFirst == nullptr) return;
    QsEffSoundRecord* r = l.freeFirst;
    Unlink(l.freeFirst, l.freeLast, r);
    --l.freeCount;
    Append(l.activeFirst, l.activeLast, r);
    ++l.activeCount;
    const i32 mapped = QsEffSoundMapId(g_qsCurrentFile, id);
    r->instance = instance;
    r->run = run;
    r->soundId = mapped;
    r->group = group;
    r->sound = PlayId(mapped, 0, true, static_cast<f32>(volumePercent) / 100.0f);
    nn::diag::LogVerbose(2, "kivo: effect %08x: sound %d played as %d (play id %d)",
                         instance != nullptr ? instance->handle : 0, id, mapped, r->sound);
}

f32 QsEffSoundFadeSeconds(i32 frames) {
    // Whole milliseconds, then whole ticks; a damaged frame count saturates instead of
    // overflowing either step.
    const i64 ms = static_cast<i64>(frames) * 1000 / 60;
    const f32 ticks = static_cast<f32>(ms) / 1000.0f * 300000.0f;
    const f32 whole = ticks >= 2147483647.0f ? 2147483647.0f
                      : ticks <= -2147483648.0f ? -2147483648.0f
                                                : static_cast<f32>(static_cast<i32>(ticks));
    return whole / 300000.0f;
}

void QsEffSoundStopRun(const QsEffSeqRun* run, i32 frames, u32 group) {
    const f32 fade = QsEffSoundFadeSeconds(frames);
    for (QsEffSoundRecord* r = g_qsSounds.activeFirst; r != nullptr; r = r->next)
        if (r->run == run && r->group == group) Stop(*r, fade);
}

void QsEffSoundStopOthers(const QsEffInstance* instance, const QsEffSeqRun* run, i32 frames) {
    const f32 fade = QsEffSoundFadeSeconds(frames);
    for (QsEffSoundRecord* r = g_qsSounds.activeFirst; r != nullptr; r = r->next)
        if (r->run != run && r->instance == instance) Stop(*r, fade);
}

void QsEffSoundStopInstance(const QsEffInstance* instance, bool silenceFirst) {
    if (silenceFirst)
        for (QsEffSoundRecord* r = g_qsSounds.activeFirst; r != nullptr; r = r->next)
            if (r->instance == instance)
                if (Sd::Driver::SoundController* c = FindController(r->sound);
                    c != nullptr && c->soundHandle != nullptr)
                    (void)sonk::SetVolume(c->soundHandle, 0.0f, DefaultFade, -1);
    for (QsEffSoundRecord* r = g_qsSounds.activeFirst; r != nullptr; r = r->next)
        if (r->instance == instance) Stop(*r, DefaultFade);
}

void QsEffSoundSweep() {
    QsEffSoundList& l = g_qsSounds;
    for (QsEffSoundRecord* r = l.activeFirst; r != nullptr;) {
        QsEffSoundRecord* next = r->next;
        const Sd::Driver::SoundController* c = FindController(r->sound);
        const i32 state = c != nullptr ? c->State() : Sd::Driver::SoundStateReleased;
        if (state != Sd::Driver::SoundStateStarted && state != Sd::Driver::SoundStatePaused) {
            Unlink(l.activeFirst, l.activeLast, r);
            --l.activeCount;
            r->instance = nullptr;
            r->run = nullptr;
            Append(l.freeFirst, l.freeLast, r);
            ++l.freeCount;
        }
        r = next;
    }
}

void QsEffSoundStopAll() {
    for (QsEffSoundRecord* r = g_qsSounds.activeFirst; r != nullptr; r = r->next)
        Stop(*r, DefaultFade);
    QsEffSoundInit();
}

void QsEffSoundForget(const QsEffInstance* instance, const QsEffSeqRun* run) {
    for (QsEffSoundRecord* r = g_qsSounds.activeFirst; r != nullptr; r = r->next) {
        if (instance != nullptr && r->instance == instance) r->instance = nullptr;
        if (run != nullptr && r->run == run) r->run = nullptr;
    }
}

bool QsEffSoundRunHasRecord(const QsEffSeqRun* run) {
    for (const QsEffSoundRecord* r = g_qsSounds.activeFirst; r != nullptr; r = r->next)
        if (r->run == run) return true;
    return false;
}
