#include "ks/text/TextTag.h"

#include "ks/util/StringParser.h"

namespace ks::text {

const char* skipTextTag(const char* text) {
    if (text == nullptr) return nullptr;
    const u8* p = reinterpret_cast<const u8*>(text);
    if (p[0] != 0xEF || p[1] != 0xA3 || p[2] != 0xBC) return text;
    p += 3;
    u32 recordSize = 5;
    for (;;) {
        for (u32 i = 0; i < recordSize; ++i)
            if (p[i] == 0) return reinterpret_cast<const char*>(p + i);
        const bool more = (p[0] & 1) != 0;
        p += recordSize;
        recordSize = 6;
        if (!more) return reinterpret_cast<const char*>(p);
    }
}

u32 decodeText(const char* text, u32* out, u32 capacity) {
    if (out == nullptr || capacity == 0) return 0;
    u32 n = 0;
    const u8* p = reinterpret_cast<const u8*>(skipTextTag(text));
    while (p != nullptr && *p != 0 && n + 1 < capacity) {
        u32 code = 0;
        const u32 length = ks::util::decodeUtf8(p, code);
        if (length == 0) {
            out[n++] = 0xFFFD;
            ++p;
        } else {
            out[n++] = code;
            p += length;
        }
    }
    out[n] = 0;
    return n;
}

} // namespace ks::text
