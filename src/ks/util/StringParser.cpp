#include "ks/util/StringParser.h"

#include "ks/memory/Allocation.h"

namespace ks::util {
namespace {

inline const u8* bytes(const void* p) {
    return static_cast<const u8*>(p);
}
inline const u16* units(const void* p) {
    return static_cast<const u16*>(p);
}

inline bool isTrail(u8 b) {
    return b >= 0x80 && b <= 0xBF;
}
inline bool isSjisLead(u8 b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
inline bool isHighSurrogate(u16 u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool isLowSurrogate(u16 u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Code points of valid UTF-8: every byte that is not a trail byte starts one.
u32 utf8Length(const void* text) {
    const u8* p = bytes(text);
    if (p == nullptr) return 0;
    u32 n = 0;
    for (; *p != 0; ++p)
        if (!isTrail(*p)) ++n;
    return n;
}

} // namespace

StringParser::~StringParser() = default;

void StringParser::operator delete(void* p) {
    ks::memory::free(p);
}

bool ByteStringParser::isEnd() const {
    return *bytes(cursor) == 0;
}
bool ByteStringParser::isLineEnd() const {
    const u8 c = *bytes(cursor);
    return c == 10 || c == 13;
}
bool ByteStringParser::isEndOrLineEnd() const {
    const u8 c = *bytes(cursor);
    return c == 0 || c == 10 || c == 13;
}

u32 utf8SequenceLength(u8 lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 0;
}

u32 decodeUtf8(const u8* in, u32& codePoint) {
    const u8 b0 = in[0];
    const u32 n = utf8SequenceLength(b0);
    if (n == 0) return 0;
    if (!(b0 <= 0x7F || (b0 >= 0xC2 && b0 <= 0xF4))) return 0;
    // Trail bytes are checked one by one so a NUL ends the check before anything past it is read.
    for (u32 i = 1; i < n; ++i)
        if (!isTrail(in[i])) return 0;
    if (n >= 2) {
        const u8 b1 = in[1];
        if (b0 == 0xE0 && b1 < 0xA0) return 0;
        if (b0 == 0xED && b1 >= 0xA0) return 0;
        if (b0 == 0xF0 && b1 < 0x90) return 0;
        if (b0 == 0xF4 && b1 >= 0x90) return 0;
    }
    u32 cp;
    switch (n) {
    case 1:
        cp = b0;
        break;
    case 2:
        cp = (static_cast<u32>(b0 & 0x1F) << 6) | (in[1] & 0x3F);
        break;
    case 3:
        cp = (static_cast<u32>(b0 & 0x0F) << 12) | (static_cast<u32>(in[1] & 0x3F) << 6) | (in[2] & 0x3F);
        break;
    default:
        cp = (static_cast<u32>(b0 & 0x07) << 18) | (static_cast<u32>(in[1] & 0x3F) << 12) |
             (static_cast<u32>(in[2] & 0x3F) << 6) | (in[3] & 0x3F);
        break;
    }
    codePoint = cp;
    return n;
}

// Shift-JIS ---------------------------------------------------------------

u32 SJISParser::length() const {
    const u8* p = bytes(text);
    if (p == nullptr) return 0;
    u32 n = 0;
    while (*p != 0) {
        if (isSjisLead(*p) && p[1] != 0)
            p += 2;
        else
            p += 1;
        ++n;
    }
    return n;
}

u32 SJISParser::decode(const void*& at) const {
    const u8* p = bytes(at);
    const u8 lead = p[0];
    if (lead == 0) return 0;
    if (isSjisLead(lead)) {
        // A lead byte that runs into the terminator stands alone.
        if (p[1] == 0) {
            at = p + 1;
            return lead;
        }
        at = p + 2;
        return static_cast<u32>(lead) * 256 + p[1];
    }
    at = p + 1;
    return lead;
}

// UTF-8, validated ----------------------------------------------------------

u32 UTF8Parser::length() const {
    // What decode yields: a malformed byte is a character of its own.
    if (text == nullptr) return 0;
    u32 n = 0;
    for (const void* at = text; *bytes(at) != 0; ++n)
        decode(at);
    return n;
}

u32 UTF8Parser::decode(const void*& at) const {
    const u8* p = bytes(at);
    if (p[0] == 0) return 0;
    u32 cp = 0;
    const u32 n = decodeUtf8(p, cp);
    if (n == 0) {
        // A malformed or cut sequence stands for one replacement character per byte; the
        // decoder has stopped at a terminator inside it.
        at = p + 1;
        return kReplacementCharacter;
    }
    at = p + n;
    return cp;
}

// UTF-8, packed ---------------------------------------------------------------

u32 PackedUTF8Parser::length() const {
    return utf8Length(text);
}

u32 PackedUTF8Parser::decode(const void*& at) const {
    const u8* p = bytes(at);
    const u8 lead = p[0];
    if (lead == 0) return 0;
    if (lead < 0x80) {
        at = p + 1;
        return lead;
    }
    u32 m = 1;
    for (int bit = 5; bit >= 0 && (lead & (1u << bit)) != 0; --bit)
        ++m;
    u32 code = lead;
    u32 i = 1;
    for (; i <= m && p[i] != 0; ++i)
        code = (code << 8) | p[i];
    at = p + i;
    return code;
}

// UTF-16 ------------------------------------------------------------------------

u32 UTF16Parser::length() const {
    const u16* p = units(text);
    if (p == nullptr) return 0;
    u32 n = 0;
    while (*p != 0) {
        if (isHighSurrogate(p[0]) && isLowSurrogate(p[1]))
            p += 2;
        else
            p += 1;
        ++n;
    }
    return n;
}

bool UTF16Parser::isEnd() const {
    return *units(cursor) == 0;
}
bool UTF16Parser::isLineEnd() const {
    const u16 c = *units(cursor);
    return c == 10 || c == 13;
}
bool UTF16Parser::isEndOrLineEnd() const {
    const u16 c = *units(cursor);
    return c == 0 || c == 10 || c == 13;
}

u32 UTF16Parser::decode(const void*& at) const {
    const u16* p = units(at);
    const u16 u = p[0];
    if (u == 0) return 0;
    if (isHighSurrogate(u) && isLowSurrogate(p[1])) {
        at = p + 2;
        return 0x10000u + (static_cast<u32>(u) - 0xD800u) * 1024u + (static_cast<u32>(p[1]) - 0xDC00u);
    }
    at = p + 1;
    return u;
}

} // namespace ks::util
