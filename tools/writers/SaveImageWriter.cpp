#include "writers/SaveImageWriter.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "kivo/framework/SaveDataBase.h"

namespace kivo::tools {

namespace {

namespace Image = Kivo::Framework::SaveImage;
constexpr u32 Marker = 0x1A1B2C2D;

bool Number(const std::string& token, u64 max, u64* out) {
    if (token.empty() || token[0] == '-') return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(token.c_str(), &end, 0);
    if (end == nullptr || *end != 0 || v > max) return false;
    *out = v;
    return true;
}

void Put32(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(u8(v >> (8 * i)));
}

struct Settings {
    u8 options[310] = {};
    u32 keys[2][25] = {};
    u32 buttons[12] = {};
    u8 flags[16] = {};
    char name[64] = {};
    u8 language = 0;
    u16 memory[3] = {}; // the slot, then the two memories
    u8 notice = 0;
};

// Option bytes in stored order with the first version that stores them.
struct Run {
    int first, end;
    u32 since;
};
constexpr Run Runs[] = {{0, 7, 0},
                        {7, 13, 0x01000002},
                        {13, 21, 0x01000003},
                        {21, 26, 0x01000004},
                        {26, 28, 0x01000005},
                        {28, 40, 0x01000006},
                        {40, 42, 0x01000008},
                        {42, 48, 0x01000010},
                        {48, 49, 0x01000011},
                        {49, 50, 0x01000015},
                        {50, 51, 0x01000016},
                        {51, 52, 0x01000018},
                        {52, 53, 0x01000020},
                        {53, 54, 0x01000021},
                        {54, 310, 0x01000022}};

// The settings block as the game stores it in `version`'s form.
std::vector<u8> SettingsPayload(const Settings& s, u32 version) {
    std::vector<u8> out;
    for (const Run& r : Runs)
        if (version >= r.since) out.insert(out.end(), s.options + r.first, s.options + r.end);
    if (version >= 0x01000010) {
        const bool extras = version >= 0x01000019;
        for (int set = 0; set < 2; ++set)
            for (int word = 0; word < 24; ++word) // actions 19 and 20 trade places
                Put32(out, s.keys[set][word == 19 ? 20 : word == 20 ? 19 : word]);
        if (extras) {
            Put32(out, s.keys[0][24]);
            Put32(out, s.keys[1][24]);
        }
        Put32(out, Marker);
        for (int i = 0; i < (extras ? 12 : 11); ++i)
            Put32(out, s.buttons[i]);
        Put32(out, Marker);
    }
    Put32(out, Marker);
    // Each part from the version that first stores it.
    if (version < 0x01000001) return out;
    Put32(out, Marker);
    out.insert(out.end(), s.flags, s.flags + 16);
    if (version < 0x01000007) return out;
    out.resize(out.size() + 16, 0);
    if (version < 0x01000009) return out;
    if (version >= 0x01000017) out.resize(out.size() + 8, 0);
    for (int i : {1, 2, 0}) {
        out.push_back(u8(s.memory[i]));
        out.push_back(u8(s.memory[i] >> 8));
    }
    out.resize(out.size() + 1 + 256 + (version >= 0x01000022 ? 256 : 0), 0);
    if (version < 0x01000012) return out;
    Put32(out, Marker);
    out.resize(out.size() + 404, 0);
    out.push_back(s.notice);
    if (version < 0x01000013) return out;
    out.insert(out.end(), s.name, s.name + 64);
    if (version < 0x01000014) return out;
    out.push_back(s.language);
    return out;
}

struct Block {
    u32 id = 0;
    std::vector<u8> payload;
    bool settings = false;
    Settings values;
    i64 length = -1;
};

} // namespace

std::vector<u8> WriteSaveImage(std::string_view text, const std::string& name, std::string* error) {
    u32 version = 0x01000022;
    std::vector<Block> blocks;
    bool end = true;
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
        Block* open = blocks.empty() ? nullptr : &blocks.back();
        const bool inSettings = open != nullptr && open->settings;
        if (word == "image") {
            if (!count(1) || !Number(args[0], 0xFFFFFFFFu, &a)) return fail("image takes one 32-bit version");
            version = u32(a);
        } else if (word == "block") {
            if (!count(1) || !Number(args[0], 0xFFFFFFFFu, &a)) return fail("block takes one 32-bit id");
            blocks.emplace_back().id = u32(a);
        } else if (word == "noend") {
            end = false;
        } else if (word == "size") {
            if (!count(1) || !Number(args[0], 1u << 24, &a)) return fail("size takes a byte count");
            size = i64(a);
        } else if (open == nullptr) {
            return fail("'" + word + "' belongs to a block");
        } else if (word == "bytes") {
            for (const std::string& t : args) {
                if (!Number(t, 255, &a)) return fail("bytes takes bytes");
                open->payload.push_back(u8(a));
            }
        } else if (word == "words") {
            for (const std::string& t : args) {
                if (!Number(t, 0xFFFFFFFFu, &a)) return fail("words takes 32-bit numbers");
                Put32(open->payload, u32(a));
            }
        } else if (word == "zeros") {
            if (!count(1) || !Number(args[0], 1u << 24, &a)) return fail("zeros takes a byte count");
            open->payload.resize(open->payload.size() + a, 0);
        } else if (word == "length") {
            if (!count(1) || !Number(args[0], 0xFFFFFFFFu, &a)) return fail("length takes a 32-bit number");
            open->length = i64(a);
        } else if (word == "settings") {
            open->settings = true;
        } else if (!inSettings) {
            return fail("unknown setting '" + word + "'");
        } else if (word == "option") {
            if (!count(2) || !Number(args[0], 309, &a) || !Number(args[1], 255, &b))
                return fail("option takes an offset 0-309 and a byte");
            open->values.options[a] = u8(b);
        } else if (word == "key") {
            if (!count(3) || !Number(args[0], 1, &a) || !Number(args[1], 24, &b) || !Number(args[2], 0xFFFFFFFFu, &c))
                return fail("key takes a set 0-1, an action 0-24 and a key code");
            open->values.keys[a][b] = u32(c);
        } else if (word == "button") {
            if (!count(2) || !Number(args[0], 11, &a) || !Number(args[1], 0xFFFFFFFFu, &b))
                return fail("button takes an action 0-11 and a mask");
            open->values.buttons[a] = u32(b);
        } else if (word == "memory") {
            if (!count(3) || !Number(args[0], 0xFFFF, &a) || !Number(args[1], 0xFFFF, &b) ||
                !Number(args[2], 0xFFFF, &c))
                return fail("memory takes the slot and the two memories, 16 bits each");
            open->values.memory[0] = u16(a);
            open->values.memory[1] = u16(b);
            open->values.memory[2] = u16(c);
        } else if (word == "notice") {
            if (!count(1) || !Number(args[0], 255, &a)) return fail("notice takes a byte");
            open->values.notice = u8(a);
        } else if (word == "flag") {
            if (!count(1) || !Number(args[0], 127, &a)) return fail("flag takes a bit 0-127");
            open->values.flags[a / 8] = u8(open->values.flags[a / 8] | 1 << (a % 8));
        } else if (word == "name") {
            std::string value = line.substr(line.find(word) + word.size());
            const size_t first = value.find_first_not_of(" \t");
            value = first == std::string::npos ? "" : value.substr(first);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
                value.pop_back();
            if (value.size() > 64) return fail("a name has at most 64 bytes");
            std::memcpy(open->values.name, value.data(), value.size());
        } else if (word == "language") {
            if (!count(1) || !Number(args[0], 255, &a)) return fail("language takes a byte");
            open->values.language = u8(a);
        } else {
            return fail("unknown setting '" + word + "'");
        }
    }

    std::vector<u8> out(Image::HeaderSize, 0);
    for (int i = 0; i < 4; ++i)
        out[i] = u8(version >> (8 * i));
    u32 guard = 0;
    for (Block& block : blocks) {
        if (block.settings) {
            const std::vector<u8> s = SettingsPayload(block.values, version);
            block.payload.insert(block.payload.begin(), s.begin(), s.end());
        }
        out.resize(Image::Align4(out.size()), 0);
        ++guard;
        Put32(out, block.id);
        Put32(out, block.length >= 0 ? u32(block.length) : u32(block.payload.size() + 4));
        Put32(out, guard);
        Put32(out, 0);
        out.insert(out.end(), block.payload.begin(), block.payload.end());
        Put32(out, guard);
    }
    if (end) {
        out.resize(Image::Align4(out.size()), 0);
        Put32(out, Image::EndId);
        Put32(out, 0);
        Put32(out, Image::EndMark);
        Put32(out, 0);
    }
    if (size >= 0) out.resize(size_t(size), 0);
    return out;
}

} // namespace kivo::tools
