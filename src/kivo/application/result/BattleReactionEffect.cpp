#include "kivo/application/result/BattleReactionEffect.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/diag/Log.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Application {

BattleReactionEffect g_battleReactionEffect;

namespace {

u32 DefaultCreate(u32 id) {
    const QsEffHandle h = EffectCreate(id, 0);
    if (h == 0) return 0;
    QsEffStartParams params{};
    InitEffectStartParams(params, h, 3);
    EffectStart(&params);
    return h;
}
void DefaultEntry(u32 handle, i32 entry) {
    EffectPlayEntry(handle, entry);
}
void DefaultRelease(u32 handle) {
    QsEffRelease(handle);
}
i32 DefaultCue(i32 cue) {
    return Framework::PlaySe(cue, 0, true, 1.0f);
}
void DefaultFade(i32* handle, u32 ms) {
    sonk::StopById(handle, ms);
}
u32* DefaultRandom() {
    Battle* b = g_battleManager.battles != nullptr ? &g_battleManager.battles[0] : nullptr;
    return b != nullptr ? &b->random : nullptr;
}
u32 DefaultView() {
    return g_battleManager.view.currentView;
}
void DefaultMood(i8) {}

BattleReactionServices g_services{DefaultCreate, DefaultEntry,  DefaultRelease, DefaultCue,
                                  DefaultFade,   DefaultRandom, DefaultView,    DefaultMood};

} // namespace

void SetBattleReactionServices(const BattleReactionServices& s) {
    g_services = BattleReactionServices{s.effectCreate ? s.effectCreate : DefaultCreate,
                                        s.effectEntry ? s.effectEntry : DefaultEntry,
                                        s.effectRelease ? s.effectRelease : DefaultRelease,
                                        s.playCue ? s.playCue : DefaultCue,
                                        s.fadeSound ? s.fadeSound : DefaultFade,
                                        s.randomState ? s.randomState : DefaultRandom,
                                        s.viewWord ? s.viewWord : DefaultView,
                                        s.passMood ? s.passMood : DefaultMood};
}

void BattleReactionEffect::Setup(i32 t, u8 k) {
    type = t;
    kind = k;
    requestBits &= ~1u;
    if (effect != 0) g_services.effectRelease(effect);
    effect = 0;
    u32 id = 0;
    if (type == 0) id = 19;
    if (type == 1) id = 20;
    if (type == 2 && kind == 1) id = 20;
    if (type == 2 && kind == 2) id = 21;
    if (id != 0) effect = g_services.effectCreate(id);
    nn::diag::LogVerbose(1, "battle: reaction effect of type %d, kind %u: effect %u%s", type, kind, id,
                         effect != 0 ? "" : " (not made)");
}

void BattleReactionEffect::Reset() {
    if (sound >= 0) g_services.fadeSound(&sound, 0);
    if (effect != 0) g_services.effectRelease(effect);
    effect = 0;
    fadeBits = 0;
}

void BattleReactionEffect::Request(u32 bit, bool sticky, i32 entry) {
    if ((requestBits & (1u << bit)) == 0)
        nn::diag::LogVerbose(1, "battle: reaction request %u (entry %d%s)", bit, entry, sticky ? ", fading" : "");
    requestBits |= 1u << bit;
    requestedEntry = entry;
    if (sticky) fadeBits |= 1u << bit;
}

void BattleReactionEffect::ClearRequest(u32 bit, bool sticky) {
    requestBits &= ~(1u << bit);
    if (sticky) fadeBits &= ~(1u << bit);
}

bool BattleReactionEffect::SetMood(i8 m) {
    if (type == 2 && kind != 1) return false;
    if (moodTimer > 0 && effect != 0) g_services.effectEntry(effect, 4);
    mood = m;
    moodTimer = 60;
    if (type == 2) {
        PlayIdle(false);
        return false;
    }
    if (sound >= 0) g_services.fadeSound(&sound, 1000);
    PlayIdle(true);
    g_services.passMood(m);
    return true;
}

void BattleReactionEffect::PlayIdle(bool withSound) {
    i32 entry = 0, cue = 0;
    if (type == 0 || type == 1) {
        switch (mood) {
        case 1:
            entry = 6, cue = 1005;
            break;
        case 2:
            entry = 6;
            break;
        case 3:
            entry = 1, cue = type == 0 ? 1002 : 1005;
            break;
        case 4:
            entry = 2, cue = type == 0 ? 1001 : 1004;
            break;
        case 5:
            entry = 3, cue = type == 0 ? 1000 : 1003;
            break;
        default:
            break;
        }
    } else if (type == 2) {
        if (kind == 0) return;
        entry = 1;
    }
    if (entry != 0 && effect != 0) g_services.effectEntry(effect, entry);
    if (cue != 0 && withSound) sound = g_services.playCue(cue);
    idleDone = 1;
}

void BattleReactionEffect::Update() {
    if (requestBits != 0) {
        if (idleDone) {
            if (effect != 0) g_services.effectEntry(effect, requestedEntry);
            hold = requestedEntry == 6 ? 120 : 60;
            idleDone = 0;
            if (fadeBits != 0 && sound >= 0) g_services.fadeSound(&sound, static_cast<u32>(hold * 1000 / 60));
        }
    } else if (!idleDone && hold <= 0) {
        PlayIdle(fadeBits != 0);
        fadeBits = 0;
    }

    if (g_services.viewWord() != 0)
        Request(1, false, 5);
    else
        ClearRequest(1, false);

    if (type == 0 && mood == 5 && idleDone && !idleBlocked && idleCounter >= idleInterval) {
        idleCounter = 0;
        u32* state = g_services.randomState();
        u32 r = 0;
        if (state != nullptr) {
            *state = *state * 214013u + 2531011u;
            r = (*state >> 16) & 0x7FFF;
        }
        idleInterval = IdleIntervalBase + static_cast<i32>(r % IdleIntervalSpan);
        if (idleEnabled) {
            if (effect != 0) g_services.effectEntry(effect, 7);
            sound = g_services.playCue(1006);
        }
    } else if (idleDone) {
        ++idleCounter;
    }

    if (hold > 0) --hold;
    if (moodTimer > 0) --moodTimer;
}

} // namespace Kivo::Application
