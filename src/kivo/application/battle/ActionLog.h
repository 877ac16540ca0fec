#pragma once
// The turn's action log: a 240-byte buffer of short entries that the action execution and the
// effect application append to, with its used length, entry count and an overflow flag. A full
// log keeps what it holds and only records the overflow.
#include "common/Types.h"

namespace Kivo::Application {

struct ActionLog {
    static constexpr u32 BufferSize = 240;

    u8 buffer[BufferSize] = {};
    i16 used = 0;
    u16 count = 0;
    u8 overflow = 0;

    // {1, kind * 2 (u16), id (i16)}: 5 bytes.
    void Append(u8 kind, i16 id);
    void Clear() { *this = ActionLog{}; }
    // Whether `n` more bytes fit.
    bool Fits(u32 n) const { return used >= 0 && static_cast<u32>(used) + n < BufferSize + 1; }
};

// A condition line {2, 377 with the high bit of its first byte set, value, b, a}: 7 bytes,
// appended only when it fits (else the overflow flag).
void PushLogConditionLine(ActionLog* log, u8 a, i16 value, u8 b);
// A message line {2, id (i32), a, b}: 7 bytes, appended only when it fits (else the overflow
// flag).
void PushLogMessageLine(ActionLog* log, i32 id, u8 a, u8 b);

// What an applied outcome leaves in the log: 9-byte lines {tag, kind, actor slot, unit slot,
// value (i16), marker, origin (u16)}, appended only when they fit (else the overflow flag).
namespace LogLineTag {
constexpr u8 Outcome = 3;  // kind: the effect kind, or DamageLineKind for a damage line
constexpr u8 Reaction = 4; // kind: a LogReaction variant; value and marker 0
} // namespace LogLineTag
constexpr u32 LogLineSize = 9;
constexpr u8 DamageLineKind = 1;
namespace LogReaction {
constexpr u8 Evade = 2;
constexpr u8 Parry = 3;
constexpr u8 Guard = 4;
} // namespace LogReaction
void PushLogLine(ActionLog* log, u8 kind, u8 actorSlot, u8 unitSlot, i16 value, u8 marker, u16 origin);
void PushLogReactionLine(ActionLog* log, u8 variant, u8 actorSlot, u8 unitSlot, u16 origin);
// The size of the line that starts at `line` (0 for a byte that starts no line).
u32 LogLineLength(const u8* line);
// Takes the last step back off the turn's log when it is a tag-1 entry (a move or a command):
// its tag byte becomes 0 and the log ends where it began. The walk follows the lines' lengths,
// so an empty log, one whose last line is of another tag, or one holding a line of unknown
// length is left as it is.
bool RemoveLastMoveStep(ActionLog& log);

} // namespace Kivo::Application
