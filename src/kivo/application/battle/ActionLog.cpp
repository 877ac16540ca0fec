#include "kivo/application/battle/ActionLog.h"

#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

namespace {
constexpr u16 ConditionLineCode = 377;
} // namespace

void ActionLog::Append(u8 kind, i16 id) {
    if (!Fits(5)) {
        overflow = 1;
        return;
    }
    u8* p = buffer + used;
    p[0] = 1;
    ks::util::storeLE16(p + 1, static_cast<u16>(kind * 2));
    ks::util::storeLE16(p + 3, static_cast<u16>(id));
    used = static_cast<i16>(used + 5);
    ++count;
}

namespace {

// Room for one line of `size` bytes: its start, or null (and the overflow flag) when it does not
// fit.
u8* ReserveLine(ActionLog* log, u32 size = 7) {
    if (log == nullptr) return nullptr;
    if (!log->Fits(size)) {
        log->overflow = 1;
        return nullptr;
    }
    u8* p = log->buffer + log->used;
    log->used = static_cast<i16>(log->used + static_cast<i16>(size));
    ++log->count;
    return p;
}

void WriteLine(ActionLog* log, u8 tag, u8 kind, u8 actor, u8 unit, i16 value, u8 marker, u16 origin) {
    u8* p = ReserveLine(log, LogLineSize);
    if (p == nullptr) return;
    p[0] = tag;
    p[1] = kind;
    p[2] = actor;
    p[3] = unit;
    ks::util::storeLE16(p + 4, static_cast<u16>(value));
    p[6] = marker;
    ks::util::storeLE16(p + 7, origin);
}

} // namespace

void PushLogConditionLine(ActionLog* log, u8 a, i16 value, u8 b) {
    u8* p = ReserveLine(log);
    if (p == nullptr) return;
    p[0] = 2;
    ks::util::storeLE16(p + 1, ConditionLineCode);
    p[1] |= 0x80;
    ks::util::storeLE16(p + 3, static_cast<u16>(value));
    p[5] = b;
    p[6] = a;
}

void PushLogMessageLine(ActionLog* log, i32 id, u8 a, u8 b) {
    u8* p = ReserveLine(log);
    if (p == nullptr) return;
    p[0] = 2;
    ks::util::storeLE32(p + 1, static_cast<u32>(id));
    p[5] = a;
    p[6] = b;
}

void PushLogLine(ActionLog* log, u8 kind, u8 actorSlot, u8 unitSlot, i16 value, u8 marker, u16 origin) {
    WriteLine(log, LogLineTag::Outcome, kind, actorSlot, unitSlot, value, marker, origin);
}

void PushLogReactionLine(ActionLog* log, u8 variant, u8 actorSlot, u8 unitSlot, u16 origin) {
    WriteLine(log, LogLineTag::Reaction, variant, actorSlot, unitSlot, 0, 0, origin);
}

u32 LogLineLength(const u8* line) {
    switch (line[0]) {
    case 1:
        return 5;
    case 2:
        return 7;
    case LogLineTag::Outcome:
    case LogLineTag::Reaction:
        return LogLineSize;
    default:
        return 0;
    }
}

bool RemoveLastMoveStep(ActionLog& log) {
    if (log.count == 0 || log.used <= 0) return false;
    i32 last = -1;
    for (i32 at = 0; at < log.used;) {
        const u32 length = LogLineLength(log.buffer + at);
        if (length == 0 || at + static_cast<i32>(length) > log.used) return false;
        last = at;
        at += static_cast<i32>(length);
    }
    if (last < 0 || log.buffer[last] != 1) return false;
    log.buffer[last] = 0;
    log.used = static_cast<i16>(last);
    --log.count;
    return true;
}

} // namespace Kivo::Application
