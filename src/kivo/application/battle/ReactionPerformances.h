#pragma once
// The reaction performance: how a unit shows being hit, pushed, guarded, turned to or spoken
// to, and how it hands a fatal hit on to its defeat once the reaction is over.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/PERFORM.h"

namespace Kivo::Application {

// Reaction kinds.
namespace ReactionKind {
constexpr u32 Hit = 1;
constexpr u32 Push = 2;     // 2-6 the pushes
constexpr u32 PushHard = 3; // a hard landing hurts
constexpr u32 PushOffEdge = 4;
constexpr u32 PushLift = 5; // thrown up and landing again
constexpr u32 PushWall = 6; // into something, then back
constexpr u32 Guard = 7;    // 7-9 the guards
constexpr u32 GuardNoTurn = 8;
constexpr u32 GuardShield = 9;
constexpr u32 Turn = 10; // 10 and 11
constexpr u32 Cancel = 12;
constexpr u32 None = 13;
constexpr u32 Animation = 14;
constexpr u32 LongWait = 15;
constexpr u32 BattleMessage = 16;
constexpr u32 Line = 17;
} // namespace ReactionKind

struct ReactionParams {
    u32 kind = 0;
    i32 amount = 0; // the damage the hit animation shows
    u32 pushDir = 0;
    const OBJECT* source = nullptr; // what the reaction points to; may be null
    const char* text = nullptr;     // kind 17
    i16 fallDamage = 0;             // kinds 3 and 6
    u8 tag = 0;
    PackedCell destination; // where a push ends
};

struct ReactionWork {
    u8 state; // 0 wait, 1 pushed, 2 a speech window, 3 until the motion ends
    u32 kind;
    u8 waited;
    u8 waitFrames;
    i16 startX;
    i16 startY;
    Vec4 target;
    i16 destX;
    i16 destY;
    f32 speed;
    f32 riseSpeed;
    u8 pushPhase;
    u32 pushDir;
    u16 fallDamage;
    i32 pushFrames;
    u8 moving;
    u8 falls;
    u8 landWait;
    u8 soundDone;
    u8 window; // a speech window is open
    u8 tag;
};

class PERFORM_REACTION final : public PERFORM {
public:
    PERFORM_REACTION() : PERFORM(PerformReaction) {}
    void Begin(UNIT& unit, const void* params) override;
    void End(UNIT& unit) override;
    void Update(UNIT& unit) override;
};

// The speech window a reaction of kind 16 or 17 (and a defeat line) shows. It comes with the
// battle HUD's speech windows; until one is installed no window opens and the reaction ends on
// its next frame.
struct ReactionSpeechWindow {
    // `text` null: the battle's count message (kind 16). False: no window.
    bool (*open)(UNIT& unit, const char* text) = nullptr;
    bool (*closed)(UNIT& unit) = nullptr;
    void (*release)(UNIT& unit) = nullptr;
};
void SetReactionSpeechWindow(const ReactionSpeechWindow& window);

// None of statuses 0, 2, 11 and 14.
bool MayShowHitReactions(const UNIT& unit);

} // namespace Kivo::Application
