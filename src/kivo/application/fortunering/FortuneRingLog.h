#pragma once
// What the ring's log windows show of a saved moment's turn log: the command icons (up to three
// event kinds) and the log list's lines, read from the turn's action log.
#include <cstddef>

#include "common/Types.h"
#include "kivo/application/battle/ActionLog.h"

namespace Kivo::Application {

constexpr int LogLineLimit = 60;
constexpr u8 LogEntryWithoutEvents = 0x20;
constexpr u8 LogEventKindEnd = 6;

// One parsed line: an event (kind 0: its four bytes) or a message (kind 1: its 32-bit word and
// 16-bit value).
struct LogLineRecord {
    u8 kind = 0;
    u8 spare = 0;
    u8 payload[4] = {};
    i16 value = 0;
    u8 spare2[4] = {};

    u8 EventKind() const { return static_cast<u8>(payload[0] >> 1); }
    u16 EventValue() const { return static_cast<u16>(payload[2] | (payload[3] << 8)); }
};
static_assert(sizeof(LogLineRecord) == 12);

// What one line of the log list shows: a subject (an event's icon and name, the "more happened"
// line, or the idle line past the recorded events), an actor header (the other side's turn or an
// actor's name), a side icon with the actor's name, and one of the result, number, status or
// event texts. Menu text ids are 0 where nothing shows.
struct LogLinePlan {
    enum Subject : u8 { NoSubject, EventSubject, MoreLines, Idle };
    Subject subject = NoSubject;
    u8 subjectKind = 0;
    u16 subjectValue = 0;
    i32 actorHeaderText = 0; // the other side's turn
    int actorHeader = -1;    // the actor whose name the header shows
    u16 sideIconRow = 0;     // fortune icon row 413 or 414
    int sideActor = -1;      // the actor named beside the side icon
    i32 resultText = 0;      // a result line's text by event code
    i32 numberText = 0;      // 18000 + code with `number`
    i32 number = 0;
    i32 statusText = 0; // 18000 + code naming the status `status`
    u16 status = 0;
    i32 eventText = 0; // 18000 + code
    int actor = -1;    // a unit acts on this line: it gets a link record
};

inline constexpr i32 LogTextBase = 18000;
inline constexpr i32 LogOtherSideText = 8257;
inline constexpr i32 LogResultTexts[7] = {8251, 8251, 8252, 8256, 8254, 8253, 8255};
inline constexpr u16 LogSideIconRows[2] = {413, 414};

// The plan of the first `shown` lines of a turn's log (the list starts at its top, which forgets
// the last actor): a code-1 record is a subject line, a code-2 record an actor's line, the extra
// line the last one, and lines past the records the idle line.
void PlanLogLines(const LogLineRecord* lines, int count, int shown, bool extraLine, LogLinePlan* out);

// The stream's lines in order; it ends at a 0 code, an unknown code, a line cut by the end of
// the block, or 60 lines. Returns the number written (at most `capacity`).
int ParseLogLines(const u8* stream, size_t size, LogLineRecord* out, int capacity);

// The command icons' event kinds right-aligned into three slots (0 for an empty slot): the first
// event not of kind 6, then each further new kind; kind 6 alone when none or without events.
void PickCommandIconKinds(const LogLineRecord* lines, int count, u8 entryFlags, u8 (&slots)[3]);

// The log list's line count: the events, one for none, one more for the extra line, one less
// when a real event is followed by a closing kind-6 event; one line without events.
int CountLogListLines(const LogLineRecord* lines, int count, bool extraLine, u8 entryFlags);

} // namespace Kivo::Application
