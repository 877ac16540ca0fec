#include "ov/util/TextEncoding.h"

#include <cstring>

namespace Ov {
namespace {

inline u8 byteAt(const char* p, int i) {
    return static_cast<u8>(p[i]);
}
inline bool isTrail(u8 b) {
    return (b & 0xC0) == 0x80;
}

// Sequence length from the first byte: 1-4, or 0 when no sequence begins with it.
inline u32 sequenceLength(u8 b0) {
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) return 2;
    if (b0 >= 0xE0 && b0 <= 0xEF) return 3;
    if (b0 >= 0xF0 && b0 <= 0xF7) return 4;
    return 0;
}

void appendUtf8(String& out, u32 cp) {
    char bytes[4];
    u32 n;
    if (cp < 0x80) {
        bytes[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    out.append(bytes, n);
}

template <class View> void appendUtf32(View text, String& out) {
    for (char32_t c : text) {
        const u32 cp = static_cast<u32>(c);
        if (cp == 0) continue;
        if (cp > 0x10FFFF) return;
        appendUtf8(out, cp);
    }
}

} // namespace

bool DecodeUtf8Sequence(const char* sequence, u32& codePoint) {
    const u8 b0 = byteAt(sequence, 0);
    const u32 n = sequenceLength(b0);
    if (n == 0) return false;
    // Each trail byte is checked before the next is read, so a NUL ends the sequence safely.
    for (u32 i = 1; i < n; ++i)
        if (!isTrail(byteAt(sequence, static_cast<int>(i)))) return false;
    switch (n) {
    case 1:
        codePoint = b0;
        return true;
    case 2:
        codePoint = (static_cast<u32>(b0 & 0x1F) << 6) | (byteAt(sequence, 1) & 0x3F);
        return true;
    case 3:
        if (b0 == 0xE0 && byteAt(sequence, 1) < 0xA0) return false;
        codePoint = (static_cast<u32>(b0 & 0x0F) << 12) | (static_cast<u32>(byteAt(sequence, 1) & 0x3F) << 6) |
                    (byteAt(sequence, 2) & 0x3F);
        return true;
    default:
        if (b0 == 0xF0 && byteAt(sequence, 1) < 0x90) return false;
        codePoint = (static_cast<u32>(b0 & 0x07) << 18) | (static_cast<u32>(byteAt(sequence, 1) & 0x3F) << 12) |
                    (static_cast<u32>(byteAt(sequence, 2) & 0x3F) << 6) | (byteAt(sequence, 3) & 0x3F);
        return true;
    }
}

bool CodePointFromUtf8ToUtf16(const char* sequence, char16_t (&units)[2]) {
    u32 cp = 0;
    if (!DecodeUtf8Sequence(sequence, cp) || cp >= 0x110000) return false;
    if (cp > 0xFFFF) {
        units[0] = static_cast<char16_t>(0xD7C0 + (cp >> 10));
        units[1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    } else {
        units[0] = static_cast<char16_t>(cp);
        units[1] = 0;
    }
    return true;
}

void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out) {
    size_t i = 0;
    while (i < utf8.size()) {
        const u32 n = sequenceLength(static_cast<u8>(utf8[i]));
        if (n == 0 || n > utf8.size() - i) return;
        // The view need not be terminated: decode from a terminated copy of the sequence.
        char sequence[5] = {};
        for (u32 k = 0; k < n; ++k)
            sequence[k] = utf8[i + k];
        char16_t units[2];
        if (!CodePointFromUtf8ToUtf16(sequence, units)) return;
        out.push_back(units[0]);
        if (units[1] != 0) out.push_back(units[1]);
        i += n;
    }
}

void AppendUtf16AsUtf8(std::u16string_view utf16, String& out) {
    const size_t count = utf16.size();
    for (size_t i = 0; i < count; ++i) {
        u32 value = utf16[i];
        if (value == 0) continue;
        if (value >= 0xD800 && value <= 0xDBFF) {
            if (i + 1 >= count) return;
            const u32 next = utf16[i + 1];
            if (next >= 0xDC00 && next <= 0xDFFF) {
                value = 0x10000 + ((value - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            } else if (next != 0) {
                return;
            }
        }
        appendUtf8(out, value);
    }
}

void AppendUtf32AsUtf8(const U32String& utf32, String& out) {
    appendUtf32(utf32.view(), out);
}
void AppendUtf32AsUtf8(std::u32string_view utf32, String& out) {
    appendUtf32(utf32, out);
}

std::size_t Utf8CutLength(const char* text, std::size_t limit) {
    std::size_t n = std::strlen(text);
    if (n <= limit) return n;
    n = limit;
    while (n > 0 && (static_cast<u8>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace Ov

std::u32string Utf8ToUtf32(const std::string& utf8) {
    std::u32string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const u8 b0 = static_cast<u8>(utf8[i]);
        u32 n;
        u32 cp;
        if (b0 < 0x80) {
            n = 1;
            cp = b0;
        } else if (b0 >= 0xC0 && b0 <= 0xDF) {
            n = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            n = 3;
            cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF7) {
            n = 4;
            cp = b0 & 0x07;
        } else {
            break;
        }
        if (n > utf8.size() - i) break;
        bool ok = true;
        for (u32 k = 1; k < n && ok; ++k) {
            const u8 b = static_cast<u8>(utf8[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok) break;
        out.push_back(static_cast<char32_t>(cp));
        i += n;
    }
    return out;
}
