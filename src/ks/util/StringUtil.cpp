#include "ks/util/StringUtil.h"

#include <cstring>

#include "ks/util/StringParser.h"

namespace ks::util {

u32 convertUtf8ToUtf16(char16_t* out, const char* in) {
    const u8* p = reinterpret_cast<const u8*>(in);
    u32 written = 0;
    while (*p != 0) {
        u32 cp = 0;
        const u32 n = decodeUtf8(p, cp);
        if (n == 0) {
            // Terminate at the stop so callers never read past what was converted.
            out[written] = 0;
            return 1;
        }
        p += n;
        if (cp > 0xFFFF && cp < 0x110000) {
            const u32 v = cp - 0x10000;
            out[written++] = static_cast<char16_t>(0xD800 + (v >> 10));
            out[written++] = static_cast<char16_t>(0xDC00 | (v & 0x3FF));
        } else if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out[written++] = 0xFFFD;
        } else {
            out[written++] = static_cast<char16_t>(cp);
        }
    }
    out[written] = 0;
    return written;
}

void formatDecimal(char* out, int value, int digits, u32 flags) {
    u64 whole = static_cast<u64>(value);
    if (value < 0) {
        *out++ = '-';
        whole = static_cast<u64>(-static_cast<i64>(value));
    }
    u64 rest = whole;
    // Only places up to 10^9 can be reached by an int; higher places hold 0.
    static constexpr u64 kPow10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    for (int place = digits - 1; place >= 1; --place) {
        const bool reachable = place < 10;
        const u64 size = reachable ? kPow10[place] : 0;
        const u64 digit = reachable ? rest / size : 0;
        if ((flags & 1) != 0 || (reachable && whole >= size)) *out++ = static_cast<char>('0' + digit);
        rest -= digit * size;
    }
    *out++ = static_cast<char>('0' + rest);
    *out = 0;
}

namespace {

struct Sink {
    char* buffer;
    u32 capacity;
    u32 length = 0;
    void put(char c) {
        if (length + 1 < capacity) buffer[length] = c;
        ++length;
    }
    u32 finish() {
        const u32 end = length < capacity ? length : capacity - 1;
        buffer[end] = 0;
        return end + 1;
    }
};

} // namespace

u32 formatNumberString(NumberStringOutput* output, const char* number, char groupSeparator, char decimalMark,
                       u32 groupSize, u32 minimumDigits) {
    if (output == nullptr || output->buffer == nullptr || output->capacity == 0) return 0;
    if (number == nullptr || *number == 0) {
        output->buffer[0] = 0;
        return 0;
    }
    const size_t total = std::strlen(number);
    const char* dot = std::strrchr(number, '.');
    const size_t intLength = dot != nullptr ? static_cast<size_t>(dot - number) : total;

    size_t counted = intLength;
    if (intLength > 0 && number[0] == '-') --counted;
    u32 digitCount = 0;
    for (size_t i = 0; i < intLength; ++i)
        if (number[i] >= '0' && number[i] <= '9') ++digitCount;
    const bool group = groupSize != 0 && counted >= minimumDigits;

    Sink sink{output->buffer, output->capacity};
    u32 remaining = digitCount;
    for (size_t i = 0; i < intLength; ++i) {
        const char c = number[i];
        sink.put(c);
        if (c < '0' || c > '9') continue;
        --remaining;
        if (group && remaining > 0 && remaining % groupSize == 0) sink.put(groupSeparator);
    }
    if (dot != nullptr) {
        sink.put(decimalMark);
        for (const char* f = dot + 1; *f != 0; ++f)
            sink.put(*f);
    }
    return sink.finish();
}

} // namespace ks::util
