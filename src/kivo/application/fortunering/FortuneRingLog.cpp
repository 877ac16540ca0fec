#include "kivo/application/fortunering/FortuneRingLog.h"

#include <cstring>

namespace Kivo::Application {

int ParseLogLines(const u8* stream, size_t size, LogLineRecord* out, int capacity) {
    if (stream == nullptr || out == nullptr) {
        return 0;
    }
    const int limit = capacity < LogLineLimit ? capacity : LogLineLimit;
    int n = 0;
    size_t at = 0;
    while (n < limit && at < size) {
        const u8 code = stream[at];
        if (code == 1) {
            if (at + 5 > size) {
                break;
            }
            LogLineRecord r;
            r.kind = 0;
            std::memcpy(r.payload, stream + at + 1, 4);
            out[n++] = r;
            at += 5;
        } else if (code == 2) {
            if (at + 7 > size) {
                break;
            }
            LogLineRecord r;
            r.kind = 1;
            std::memcpy(r.payload, stream + at + 1, 4);
            r.value = static_cast<i16>(stream[at + 5] | (stream[at + 6] << 8));
            out[n++] = r;
            at += 7;
        } else {
            // 0 ends the stream; any other code has no known length, so nothing after it is read.
            break;
        }
    }
    return n;
}

void PickCommandIconKinds(const LogLineRecord* lines, int count, u8 entryFlags, u8 (&slots)[3]) {
    u8 kept[3] = {};
    int taken = 0;
    if ((entryFlags & LogEntryWithoutEvents) == 0) {
        for (int i = 0; i < count && taken < 3; ++i) {
            if (lines[i].kind != 0) {
                continue;
            }
            const u8 k = lines[i].EventKind();
            bool seen = k == LogEventKindEnd;
            for (int j = 0; j < taken && !seen; ++j) {
                seen = kept[j] == k;
            }
            if (!seen) {
                kept[taken++] = k;
            }
        }
    }
    if (taken == 0) {
        kept[taken++] = LogEventKindEnd;
    }
    slots[0] = slots[1] = slots[2] = 0;
    for (int i = 0; i < taken; ++i) {
        slots[3 - taken + i] = kept[i];
    }
}

int CountLogListLines(const LogLineRecord* lines, int count, bool extraLine, u8 entryFlags) {
    if ((entryFlags & LogEntryWithoutEvents) != 0) {
        return 1;
    }
    int events = 0;
    bool real = false;
    int last = -1;
    for (int i = 0; i < count; ++i) {
        if (lines[i].kind == 0) {
            ++events;
            real = real || lines[i].EventKind() != LogEventKindEnd;
            last = lines[i].EventKind();
        }
    }
    int n = events;
    if (events == 0) {
        ++n;
    }
    if (extraLine) {
        ++n;
    }
    if (real && last == LogEventKindEnd) {
        --n;
    }
    return n;
}

void PlanLogLines(const LogLineRecord* lines, int count, int shown, bool extraLine, LogLinePlan* out) {
    int lastActor = -1;
    int lastSide = -1;
    bool afterSubject = false;
    for (int i = 0; i < shown; ++i) {
        LogLinePlan& p = out[i];
        p = LogLinePlan{};
        if (i == 0) {
            lastActor = -1;
        }
        if (extraLine && i == shown - 1) {
            p.subject = LogLinePlan::MoreLines;
            continue;
        }
        if (i >= count) {
            p.subject = LogLinePlan::Idle;
            p.subjectKind = LogEventKindEnd;
            continue;
        }
        const LogLineRecord& r = lines[i];
        if (r.kind == 0) {
            p.subject = LogLinePlan::EventSubject;
            p.subjectKind = r.EventKind();
            p.subjectValue = r.EventValue();
            lastActor = -1;
            afterSubject = true;
            continue;
        }
        const u8 flags = r.payload[0];
        const u8 code = r.payload[1];
        const i16 value = static_cast<i16>(r.payload[2] | (r.payload[3] << 8));
        const int side = r.value & 0xFF;
        if ((flags & 0x80) != 0) {
            p.actorHeaderText = LogOtherSideText;
            lastActor = -1;
        } else {
            const int actor = (flags >> 2) & 0x1F;
            if (afterSubject) {
                if (actor != lastActor) {
                    p.actorHeader = actor;
                }
            } else if (side == 1 || side == 2) {
                if (side != lastSide || actor != lastActor) {
                    p.sideIconRow = LogSideIconRows[side - 1];
                    p.sideActor = actor;
                }
            } else if (actor != lastActor) {
                p.actorHeader = actor;
            }
            p.actor = actor;
            lastActor = actor;
            lastSide = side;
        }
        afterSubject = false;
        if ((flags & 0x02) != 0) {
            p.resultText = code < 7 ? LogResultTexts[code] : LogTextBase + code;
        } else if (code == 1 || code == 2 || code == 4 || code == 5 || code == 8 || code == 9) {
            p.numberText = LogTextBase + code;
            p.number = value < 0 ? -value : value;
        } else if (code == 18 || code == 19) {
            p.statusText = LogTextBase + code;
            p.status = static_cast<u16>(value);
        } else {
            p.eventText = LogTextBase + code;
        }
    }
}

} // namespace Kivo::Application
