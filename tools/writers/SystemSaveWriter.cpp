#include "writers/SystemSaveWriter.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace kivo::tools {

namespace {

constexpr u32 RecordStart = 32;
constexpr u32 RecordEnd = 1697;
constexpr u32 FormSize = 4 + RecordEnd - RecordStart;
constexpr u32 KeyBlock = RecordStart + 312;
constexpr u32 PlayerName = 1565;
constexpr u32 DefaultName = 1629;
constexpr u32 Language = 1693;

bool Number(const std::string& token, u64 max, u64* out) {
    if (token.empty()) return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(token.c_str(), &end, 0);
    if (end == nullptr || *end != 0 || v > max || token[0] == '-') return false;
    *out = v;
    return true;
}

void PutU32(std::vector<u8>& form, u32 recordOffset, u32 v) {
    const u32 at = 4 + recordOffset - RecordStart;
    for (int i = 0; i < 4; ++i)
        form[at + i] = u8(v >> (8 * i));
}

} // namespace

std::vector<u8> WriteSystemSave(std::string_view text, const std::string& name, std::string* error) {
    std::vector<u8> form(FormSize, 0);
    u32 version = 0x01000022;
    i64 size = -1;
    std::istringstream in{std::string(text)};
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& reason) {
        if (error != nullptr) *error = name + ":" + std::to_string(lineNumber) + ": " + reason;
        return std::vector<u8>{};
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        std::vector<std::string> args;
        for (std::string a; words >> a;)
            args.push_back(a);
        u64 a = 0, b = 0, c = 0;
        auto count = [&](size_t n) { return args.size() == n; };
        if (word == "version") {
            if (!count(1) || !Number(args[0], 0xFFFFFFFFu, &a)) return fail("version takes one 32-bit number");
            version = u32(a);
        } else if (word == "option") {
            if (!count(2) || !Number(args[0], 309, &a) || !Number(args[1], 255, &b))
                return fail("option takes an offset 0-309 and a byte");
            form[4 + a] = u8(b);
        } else if (word == "key") {
            if (!count(3) || !Number(args[0], 24, &a) || !Number(args[1], 0xFFFFFFFFu, &b) ||
                !Number(args[2], 0xFFFFFFFFu, &c))
                return fail("key takes a slot 0-24 and two key codes");
            const u32 primary = a < 24 ? 1 + u32(a) : 49;
            const u32 secondary = a < 24 ? 25 + u32(a) : 50;
            PutU32(form, KeyBlock + 4 * primary, u32(b));
            PutU32(form, KeyBlock + 4 * secondary, u32(c));
        } else if (word == "padmask") {
            if (!count(2) || !Number(args[0], 11, &a) || !Number(args[1], 0xFFFFFFFFu, &b))
                return fail("padmask takes an index 0-11 and a mask");
            PutU32(form, KeyBlock + 4 * (51 + u32(a)), u32(b));
        } else if (word == "player" || word == "default") {
            std::string value = line.substr(line.find(word) + word.size());
            const size_t first = value.find_first_not_of(" \t");
            value = first == std::string::npos ? "" : value.substr(first);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
                value.pop_back();
            if (value.size() > 64) return fail("a name has at most 64 bytes");
            const u32 at = 4 + (word == "player" ? PlayerName : DefaultName) - RecordStart;
            std::memset(&form[at], 0, 64);
            std::memcpy(&form[at], value.data(), value.size());
        } else if (word == "language") {
            if (!count(1) || !Number(args[0], 255, &a)) return fail("language takes a byte");
            form[4 + Language - RecordStart] = u8(a);
        } else if (word == "byte") {
            if (!count(2) || !Number(args[0], RecordEnd - 1, &a) || a < RecordStart || !Number(args[1], 255, &b))
                return fail("byte takes a record offset 32-1696 and a byte");
            form[4 + a - RecordStart] = u8(b);
        } else if (word == "size") {
            if (!count(1) || !Number(args[0], 1u << 20, &a)) return fail("size takes a byte count");
            size = i64(a);
        } else {
            return fail("unknown setting '" + word + "'");
        }
    }
    for (int i = 0; i < 4; ++i)
        form[i] = u8(version >> (8 * i));
    if (size >= 0) form.resize(size_t(size), 0);
    return form;
}

} // namespace kivo::tools
