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

// Room for one seven-byte line: its start, or null (and the overflow flag) when it does not fit.
u8* ReserveLine(ActionLog* log) {
    if (log == nullptr) return nullptr;
    if (!log->Fits(7)) {
        log->overflow = 1;
        return nullptr;
    }
    u8* p = log->buffer + log->used;
    log->used = static_cast<i16>(log->used + 7);
    ++log->count;
    return p;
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

} // namespace Kivo::Application
