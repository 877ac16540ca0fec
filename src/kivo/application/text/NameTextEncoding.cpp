#include "kivo/application/text/NameTextEncoding.h"

#include "ov/util/TextEncoding.h"

namespace Kivo::Application {

std::u32string DecodeUtf8ToUtf32(const std::string& utf8) {
    std::u32string out;
    const auto* b = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned lead = b[i];
        size_t length = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            length = 4;
            cp = lead & 0x07;
        } else {
            break;
        }
        if (i + length > n) break;
        bool valid = true;
        for (size_t k = 1; k < length && valid; ++k) {
            const unsigned c = b[i + k];
            valid = c >= 0x80 && c <= 0xBF;
            cp = cp << 6 | (c & 0x3F);
        }
        // The overlong three- and four-byte forms.
        if (valid && lead == 0xE0 && b[i + 1] < 0xA0) valid = false;
        if (valid && lead == 0xF0 && b[i + 1] < 0x90) valid = false;
        if (!valid) break;
        out.push_back(cp);
        i += length;
    }
    return out;
}

std::string EncodeUtf32ToUtf8(const std::u32string& utf32) {
    Ov::String text;
    Ov::AppendUtf32AsUtf8(std::u32string_view(utf32), text);
    return std::string(text.c_str(), text.size());
}

std::string EncodeUtf16ToUtf8(const std::u16string& utf16) {
    Ov::String text;
    Ov::AppendUtf16AsUtf8(std::u16string_view(utf16), text);
    return std::string(text.c_str(), text.size());
}

std::u16string DecodeUtf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    Ov::AppendUtf8AsUtf16(utf8, out);
    return out;
}

} // namespace Kivo::Application
