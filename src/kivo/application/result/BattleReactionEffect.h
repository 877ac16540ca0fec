#pragma once
// The battle's reaction effect: one effect object that plays entries for a mood, random idle
// motions and short sound cues, and takes requests from the battle and the result flow.
#include "common/Types.h"

namespace Kivo::Application {

// What the controller calls outside itself; each entry defaults to the effect, sound and
// battle layers.
struct BattleReactionServices {
    u32 (*effectCreate)(u32 id) = nullptr; // started with a placement of mode 3
    void (*effectEntry)(u32 handle, i32 entry) = nullptr;
    void (*effectRelease)(u32 handle) = nullptr;
    i32 (*playCue)(i32 cue) = nullptr;
    void (*fadeSound)(i32* handle, u32 ms) = nullptr; // stores -1 through the handle
    // The battle's random state (null: none), the first word of the battle manager's view
    // record, and the battle's mood colour state.
    u32* (*randomState)() = nullptr;
    u32 (*viewWord)() = nullptr;
    void (*passMood)(i8 mood) = nullptr;
};
void SetBattleReactionServices(const BattleReactionServices& services);

class BattleReactionEffect {
public:
    static constexpr i32 IdleIntervalBase = 300;
    static constexpr i32 IdleIntervalSpan = 901;

    void Setup(i32 type, u8 kind);
    void Reset();
    void Request(u32 bit, bool sticky, i32 entry);
    void ClearRequest(u32 bit, bool sticky);
    bool SetMood(i8 mood);
    void Update();
    void PlayIdle(bool withSound);

    i32 type = 0;
    u8 kind = 0;
    i8 mood = 0;
    u32 effect = 0;
    i32 sound = -1;
    i32 moodTimer = 0;
    i32 idleInterval = 0;
    i32 idleCounter = 0;
    u8 idleDone = 0;
    u32 requestBits = 0;
    u32 fadeBits = 0;
    i32 requestedEntry = 0;
    i32 hold = 0;
    u8 idleEnabled = 0;
    u8 idleBlocked = 0;
};

extern BattleReactionEffect g_battleReactionEffect;

} // namespace Kivo::Application
