// Name text: the strict UTF-8 decoder against a plain reference of its table (lead byte ranges,
// continuation bytes, the two overlong forms, the stop at a cut-off sequence), and the encoder
// giving back the decoded prefix's own bytes whenever no value lies above U+10FFFF.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "kivo/application/text/NameTextEncoding.h"

namespace {

std::u32string Reference(const std::string& s) {
    std::u32string out;
    size_t i = 0;
    auto cont = [&](size_t at) { return at < s.size() && (u8(s[at]) & 0xC0) == 0x80; };
    while (i < s.size()) {
        const u8 b = u8(s[i]);
        if (b <= 0x7F) {
            out += char32_t(b);
            i += 1;
        } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
            out += char32_t((b & 0x1F) << 6 | (u8(s[i + 1]) & 0x3F));
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2) && !(b == 0xE0 && u8(s[i + 1]) < 0xA0)) {
            out += char32_t((b & 0x0F) << 12 | (u8(s[i + 1]) & 0x3F) << 6 | (u8(s[i + 2]) & 0x3F));
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF7 && cont(i + 1) && cont(i + 2) && cont(i + 3) &&
                   !(b == 0xF0 && u8(s[i + 1]) < 0x90)) {
            out += char32_t((b & 0x07) << 18 | (u8(s[i + 1]) & 0x3F) << 12 | (u8(s[i + 2]) & 0x3F) << 6 |
                            (u8(s[i + 3]) & 0x3F));
            i += 4;
        } else {
            break;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Application;
    fuzz::memoryAreas();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::u32string decoded = DecodeUtf8ToUtf32(text);
    if (decoded != Reference(text)) std::abort();
    bool inRange = true;
    size_t bytes = 0;
    for (char32_t c : decoded) {
        if (c > 0x10FFFF) inRange = false;
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    // Zero values are skipped by the encoder; the prefix is otherwise its own bytes.
    if (inRange && decoded.find(char32_t(0)) == std::u32string::npos &&
        EncodeUtf32ToUtf8(decoded) != text.substr(0, bytes))
        std::abort();
    (void)EncodeUtf16ToUtf8(DecodeUtf8ToUtf16(text));
    return 0;
}
