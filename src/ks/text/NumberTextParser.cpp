#include "ks/text/NumberTextParser.h"

#include <climits>
#include <cstdio>

#include "ks/memory/MemoryPool.h"

namespace ks::text {
namespace {

bool isWhiteSpace(u32 c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

void NumberTextParser::interpretCodes(const u32* text) {
    layerMaskStack.push(NumberLayer);
    bool leadingZeros = leadingZeroLayer != 0;
    if (leadingZeros) {
        weightStack.push(1);
        layerMaskStack.push(LeadingZeroLayer);
    }
    for (const u32* p = text; *p != 0; ++p) {
        u32 c = *p;
        if (decimalChar != 0 && c == '.') c = decimalChar;
        // The last character always shows normally: "000" keeps its last zero.
        if (leadingZeros && ((c != '0' && c != groupChar) || p[1] == 0)) {
            leadingZeros = false;
            weightStack.pop();
            layerMaskStack.pop();
        }
        const auto emitFixed = [&](i32 advance) {
            fixedAdvanceStack.push(static_cast<i16>(advance));
            emitChar(c);
            fixedAdvanceStack.pop();
        };
        if (c == groupChar && groupAdvance != 0) {
            emitFixed(groupAdvance);
        } else if (c == decimalChar && decimalAdvance != 0) {
            emitFixed(decimalAdvance);
        } else if ((c >= '0' && c <= '9') || isWhiteSpace(c)) {
            emitChar(c);
        } else {
            proportionalStack.push(1);
            emitChar(c);
            proportionalStack.pop();
        }
    }
    // The stacks stay as they are; the next parse starts them afresh.
}

u32 printLimitedNumber(char* out, u32 capacity, i32 value, u32 digitCount, bool zeroFill) {
    if (out == nullptr || capacity == 0) return 0;
    int n = 0;
    if (digitCount == 0) {
        n = std::snprintf(out, capacity, "%d", value);
    } else {
        // 10^n no longer fits 32 bits from ten digits on: those counts limit to the i32 range.
        i32 limit = INT_MAX;
        if (digitCount < 10) {
            limit = 1;
            for (u32 i = 0; i < digitCount; ++i)
                limit *= 10;
            if (limit < 10) limit = 10;
            limit -= 1;
        }
        const i32 clamped = value > limit ? limit : (value < -limit ? -limit : value);
        if (zeroFill)
            n = std::snprintf(out, capacity, "%0*d", static_cast<int>(digitCount), clamped);
        else
            n = std::snprintf(out, capacity, "%d", clamped);
    }
    if (n < 0) {
        out[0] = 0;
        return 0;
    }
    return static_cast<u32>(n) < capacity ? static_cast<u32>(n) : capacity - 1;
}

} // namespace ks::text
