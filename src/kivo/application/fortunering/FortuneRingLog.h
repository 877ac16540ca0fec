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
