#include "writers/TaggedTextWriter.h"

#include <cstdlib>
#include <vector>

#include "writers/TextPackWriter.h"

namespace kivo::tools {
namespace {

const std::string kControl = "\xEF\xA3\xBF";

struct Code {
    const char* name;
    u8 code;
    u32 args; // argument values (bytes)
};
// Codes whose arguments are plain byte values.
const Code kCodes[] = {
    {"br", 0x80, 0},      {"color", 0x82, 4}, {"arg", 0x83, 5},        {"num", 0x84, 4},   {"page", 0x86, 0},
    {"lineend", 0x87, 1}, {"pause", 0x89, 1}, {"colorindex", 0x8C, 1}, {"name2", 0x93, 0}, {"name1", 0x94, 0},
    {"pop", 0x9B, 0},     {"cap", 0x9F, 0},   {"wrap", 0xA9, 0},       {"icon", 0xB2, 3},  {"icon-plain", 0xB3, 3},
};

struct Open {
    u64 skipAt; // where the pending skip bytes are
    u64 from;   // the end of that code
};

class Encoder {
public:
    explicit Encoder(std::string_view source) : src(source) {}

    std::string Run() {
        u64 i = 0;
        while (i < src.size()) {
            if (src[i] != '{') {
                out.push_back(src[i++]);
                continue;
            }
            if (i + 1 < src.size() && src[i + 1] == '{') {
                out.push_back('{');
                i += 2;
                continue;
            }
            const u64 close = src.find('}', i);
            if (close == std::string_view::npos) Fail("an element is not closed", src.substr(i));
            Element(src.substr(i + 1, close - i - 1), i == 0);
            i = close + 1;
        }
        if (!chain.empty()) Fail("a condition is not ended with {end}", "");
        if (!modes.empty()) Fail("a {mode} block is not ended with {endmode}", "");
        return out;
    }

private:
    [[noreturn]] void Fail(const std::string& why, std::string_view where) {
        throw TaggedTextError(why + (where.empty() ? "" : ": {" + std::string(where) + "}"));
    }

    std::vector<std::string> Split(std::string_view e) {
        std::vector<std::string> words;
        u64 i = 0;
        while (i < e.size()) {
            while (i < e.size() && e[i] == ' ')
                ++i;
            const u64 start = i;
            while (i < e.size() && e[i] != ' ')
                ++i;
            if (i > start) words.emplace_back(e.substr(start, i - start));
        }
        return words;
    }

    long Number(const std::string& word, long low, long high, std::string_view element) {
        char* end = nullptr;
        const long v = std::strtol(word.c_str(), &end, 0);
        if (word.empty() || *end != 0 || v < low || v > high)
            Fail("\"" + word + "\" is not a number from " + std::to_string(low) + " to " + std::to_string(high),
                 element);
        return v;
    }

    void Byte(u32 value) { out.push_back(static_cast<char>(value + 1)); }
    void Control(u8 code) {
        out += kControl;
        out.push_back(static_cast<char>(code));
    }
    // A code with a pending 16-bit skip to the next alternative.
    void Alternative(u8 code) {
        CloseAlternative();
        Control(code);
        chain.back().push_back({out.size(), out.size() + 2});
        out += "\x01\x01";
    }
    void CloseAlternative() {
        if (chain.empty()) return;
        for (const Open& open : chain.back())
            Patch(open);
        chain.back().clear();
    }
    void Patch(const Open& open) {
        const u64 distance = out.size() - open.from;
        if (distance > 65024) Fail("a condition block is longer than 65024 bytes", "");
        const std::string bytes = Arg16Bytes(static_cast<u32>(distance));
        out[open.skipAt] = bytes[0];
        out[open.skipAt + 1] = bytes[1];
    }

    void Element(std::string_view element, bool atStart) {
        const std::vector<std::string> w = Split(element);
        if (w.empty()) Fail("an empty element", element);
        const std::string& name = w[0];
        auto want = [&](u64 n) {
            if (w.size() != n + 1)
                Fail("{" + name + "} takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s"), element);
        };
        if (name == "tag") {
            if (!atStart) Fail("{tag} must open the text", element);
            if (w.size() < 2) Fail("{tag} takes the count of further records", element);
            std::string tag = textTag(static_cast<u32>(Number(w[1], 0, 16, element)));
            for (u64 k = 2; k < w.size(); ++k) {
                if (w[k] == "markers")
                    tag[5] = static_cast<char>(tag[5] | 0x40);
                else if (w[k] == "option")
                    tag[5] = static_cast<char>(tag[5] | 0x80);
                else
                    Fail("unknown header flag \"" + w[k] + "\"", element);
            }
            out += tag;
            return;
        }
        if (name == "sub") {
            want(1);
            const long n = Number(w[1], 0, 508, element);
            if (n <= 254) {
                out += "\xEF\xA3\xBD";
                out.push_back(static_cast<char>(n + 1));
            } else {
                out += "\xEF\xA3\xBE";
                out.push_back(static_cast<char>(n - 253));
            }
            return;
        }
        if (name == "code") {
            if (w.size() < 2) Fail("{code} takes the code byte", element);
            Control(static_cast<u8>(Number(w[1], 0x80, 0xB5, element)));
            for (u64 k = 2; k < w.size(); ++k)
                Byte(static_cast<u32>(Number(w[k], 0, 254, element)));
            return;
        }
        for (const Code& c : kCodes) {
            if (name != c.name) continue;
            want(c.args);
            Control(c.code);
            for (u32 k = 1; k <= c.args; ++k)
                Byte(static_cast<u32>(Number(w[k], 0, 254, element)));
            return;
        }
        if (name == "soft" || name == "segment" || name == "segment-end") {
            want(0);
            Control(name == "soft" ? 0x81 : 0x8D);
            Byte(0);
            Byte(name == "segment-end" ? 1 : 0);
            return;
        }
        if (name == "cost") {
            want(1);
            Control(0x85);
            out += Arg16Bytes(static_cast<u32>(Number(w[1], 0, 65024, element)));
            return;
        }
        if (name == "move") {
            want(1);
            const long v = Number(w[1], -127, 127, element);
            if (v == 0) Fail("{move 0} would put a zero byte in the text", element);
            Control(0x88);
            out.push_back(static_cast<char>(static_cast<i8>(v)));
            return;
        }
        if (name == "bold") {
            want(1);
            if (w[1] != "on" && w[1] != "off") Fail("{bold} takes on or off", element);
            Control(0xAA);
            Byte(w[1] == "off" ? 1 : 2);
            return;
        }
        if (name == "if-m" || name == "if-x" || name == "if-initial1" || name == "if-initial2") {
            want(0);
            chain.emplace_back();
            const u8 code = name == "if-m" ? 0xAE : name == "if-x" ? 0xAB : name == "if-initial1" ? 0xB4 : 0xB5;
            Alternative(code);
            return;
        }
        if (name == "elif-f" || name == "else") {
            want(0);
            if (chain.empty()) Fail("{" + name + "} outside a condition", element);
            Alternative(name == "else" ? 0xAC : 0xAF);
            return;
        }
        if (name == "end") {
            want(0);
            if (chain.empty()) Fail("{end} outside a condition", element);
            CloseAlternative();
            chain.pop_back();
            Control(0xAD);
            return;
        }
        if (name == "mode") {
            want(1);
            Control(0x95);
            Byte(static_cast<u32>(Number(w[1], 0, 254, element)));
            modes.push_back({out.size(), out.size() + 2});
            out += "\x01\x01";
            return;
        }
        if (name == "endmode") {
            want(0);
            if (modes.empty()) Fail("{endmode} outside a {mode} block", element);
            Patch(modes.back());
            modes.pop_back();
            return;
        }
        Fail("unknown element", element);
    }

    std::string_view src;
    std::string out;
    std::vector<std::vector<Open>> chain;
    std::vector<Open> modes;
};

} // namespace

std::string Arg16Bytes(u32 value) {
    std::string bytes(2, '\0');
    bytes[0] = static_cast<char>(value / 255 + 1);
    bytes[1] = static_cast<char>(value % 255 + 1);
    return bytes;
}

std::string EncodeTaggedText(std::string_view source) {
    return Encoder(source).Run();
}

} // namespace kivo::tools
