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

} // namespace Kivo::Application
