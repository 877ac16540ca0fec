#include "writers/PartsDataWriter.h"

#include <sstream>

namespace kivo::tools {

namespace {

const char* const KindNames[7] = {nullptr, "group", "image", "text", "list", "number", "gauge"};

void putField(Bytes& out, u64 at, u32 width, i64 v) {
    if (width == 1)
        out[at] = static_cast<u8>(v);
    else if (width == 2)
        putU16(out, at, static_cast<u16>(v));
    else
        putU32(out, at, static_cast<u32>(v));
}

bool parseValue(const std::string& text, i64& v) {
    try {
        std::size_t used = 0;
        v = std::stoll(text, &used, 0);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

void align4(Bytes& out) {
    while (out.size() % 4 != 0)
        out.push_back(0);
}

} // namespace

u32 partsRecordLength(u8 kind) {
    static constexpr u32 Lengths[7] = {0, 48, 44, 36, 24, 32, 80};
    return kind < 7 ? Lengths[kind] : 0;
}

std::vector<PartsRecordField> partsRecordFields(u8 kind) {
    switch (kind) {
    case 1:
        return {{"chip", 20, 2},  {"selector", 22, 2}, {"palette", 24, 1}, {"count", 25, 1},
                {"flags", 26, 1}, {"insetx", 28, 1},   {"insety", 29, 1},  {"color", 32, 4}};
    case 2:
        return {{"chip", 20, 2},   {"row", 22, 1},    {"table", 23, 1},  {"palette", 24, 1}, {"flags", 26, 2},
                {"color0", 28, 4}, {"color1", 32, 4}, {"color2", 36, 4}, {"color3", 40, 4}};
    case 3:
        return {{"font", 20, 1},  {"hscale", 21, 1},  {"vscale", 22, 1}, {"fontindex", 23, 1},
                {"flags", 24, 1}, {"spacing", 26, 1}, {"color", 28, 4}};
    case 4:
        return {{"window", 20, 2}, {"columns", 22, 1}, {"rows", 23, 1}};
    case 5:
        return {{"chip", 20, 2},    {"selector", 22, 2}, {"palette", 24, 1}, {"digits", 25, 1},
                {"spacing", 26, 1}, {"flags", 27, 1},    {"color", 28, 4}};
    case 6:
        return {{"framechip", 20, 2}, {"frameselector", 22, 2}, {"barchip", 24, 2},     {"barselector", 26, 2},
                {"framex", 28, 2},    {"framey", 30, 2},        {"framelength", 32, 2}, {"frameheight", 34, 2},
                {"barx", 36, 2},      {"bary", 38, 2},          {"barlength", 40, 2},   {"barheight", 42, 2},
                {"stepx", 45, 1},     {"stepy", 46, 1},         {"flags", 47, 1},       {"fill0", 48, 4},
                {"fill1", 52, 4},     {"fill2", 56, 4},         {"fill3", 60, 4},       {"barcolor0", 64, 4},
                {"barcolor1", 68, 4}, {"barcolor2", 72, 4},     {"barcolor3", 76, 4}};
    default:
        return {};
    }
}

bool parsePartsDataText(const std::string& text, PartsDataDesc& out, std::string& error) {
    out = PartsDataDesc{};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) continue;
        std::map<std::string, i64> values;
        for (std::string pair; words >> pair;) {
            const auto eq = pair.find('=');
            i64 v = 0;
            if (eq == std::string::npos || !parseValue(pair.substr(eq + 1), v))
                return fail("bad field \"" + pair + "\"");
            values[pair.substr(0, eq)] = v;
        }
        auto take = [&](const char* key, i64 fallback = 0) {
            auto it = values.find(key);
            if (it == values.end()) return fallback;
            const i64 v = it->second;
            values.erase(it);
            return v;
        };
        u8 kind = 0;
        for (u8 k = 1; k < 7; ++k)
            if (keyword == KindNames[k]) kind = k;
        if (keyword == "pack") {
            out.packId = static_cast<i16>(take("id"));
        } else if (keyword == "chip") {
            out.chips.emplace_back(static_cast<i16>(take("id")), static_cast<u16>(take("number")));
        } else if (keyword == "sprite") {
            const i16 chip = static_cast<i16>(take("chip"));
            const int table = static_cast<int>(take("table"));
            if (table < 0 || table > 127) return fail("table must be 0-127");
            PartsSpriteDesc s;
            s.u = static_cast<u16>(take("u"));
            s.v = static_cast<u16>(take("v"));
            s.w = static_cast<u16>(take("w"));
            s.h = static_cast<u16>(take("h"));
            s.palette = static_cast<u8>(take("palette"));
            out.sprites[chip][table].push_back(s);
        } else if (keyword == "window") {
            PartsWindowDesc w;
            w.index = static_cast<int>(take("index", static_cast<i64>(out.windows.size())));
            w.x = static_cast<i16>(take("x"));
            w.y = static_cast<i16>(take("y"));
            w.w = static_cast<i16>(take("w"));
            w.h = static_cast<i16>(take("h"));
            w.priority = static_cast<i8>(take("priority"));
            w.flags = static_cast<u32>(take("flags", 1));
            if (w.index < 0 || w.index > 1023) return fail("window index must be 0-1023");
            out.windows.push_back(w);
        } else if (kind != 0) {
            if (out.windows.empty()) return fail("a draw record needs a window above it");
            PartsRecordDesc r;
            r.kind = kind;
            r.id = static_cast<i16>(take("id"));
            r.index = static_cast<u8>(take("index", static_cast<i64>(out.windows.back().records.size())));
            r.depth = static_cast<u8>(take("depth"));
            r.flags = static_cast<u8>(take("visible", 1));
            r.z = static_cast<i8>(take("z"));
            r.x = static_cast<i16>(take("x"));
            r.y = static_cast<i16>(take("y"));
            r.w = static_cast<i16>(take("w"));
            r.h = static_cast<i16>(take("h"));
            for (const PartsRecordField& f : partsRecordFields(kind))
                if (values.count(f.name) != 0) r.fields[f.name] = take(f.name);
            out.windows.back().records.push_back(r);
        } else {
            return fail("unknown item \"" + keyword + "\"");
        }
        if (!values.empty()) return fail("unknown field \"" + values.begin()->first + "\" for " + keyword);
    }
    return true;
}

Bytes partsDataBlock(const PartsDataDesc& desc) {
    int windowCount = 0;
    for (const PartsWindowDesc& w : desc.windows)
        windowCount = std::max(windowCount, w.index + 1);
    Bytes out(8 + 4 * u64(windowCount) + 8, 0);
    putU32(out, 0, fourCC("PRTS"));
    putU16(out, 4, static_cast<u16>(windowCount));
    putU16(out, 6, static_cast<u16>(desc.packId));
    for (const PartsWindowDesc& w : desc.windows) {
        align4(out);
        putU32(out, 8 + 4 * u64(w.index), static_cast<u32>(out.size()));
        const u64 head = out.size();
        out.resize(head + 16, 0);
        putU16(out, head, static_cast<u16>(w.records.size()));
        out[head + 3] = static_cast<u8>(w.priority);
        putU16(out, head + 4, static_cast<u16>(w.x));
        putU16(out, head + 6, static_cast<u16>(w.y));
        putU16(out, head + 8, static_cast<u16>(w.w));
        putU16(out, head + 10, static_cast<u16>(w.h));
        putU32(out, head + 12, w.flags);
        for (const PartsRecordDesc& r : w.records) {
            const u64 at = out.size();
            out.resize(at + partsRecordLength(r.kind), 0);
            putU16(out, at, static_cast<u16>(r.id));
            out[at + 2] = r.index;
            out[at + 4] = r.depth;
            out[at + 5] = r.kind;
            out[at + 6] = r.flags;
            out[at + 7] = static_cast<u8>(r.z);
            putU16(out, at + 8, static_cast<u16>(r.x));
            putU16(out, at + 10, static_cast<u16>(r.y));
            putU16(out, at + 12, static_cast<u16>(r.w));
            putU16(out, at + 14, static_cast<u16>(r.h));
            for (const PartsRecordField& f : partsRecordFields(r.kind))
                if (auto it = r.fields.find(f.name); it != r.fields.end())
                    putField(out, at + f.offset, f.width, it->second);
        }
    }
    const u64 sectionOffsets = 8 + 4 * u64(windowCount);
    if (!desc.sprites.empty()) {
        align4(out);
        const u64 section = out.size();
        putU32(out, sectionOffsets, static_cast<u32>(section));
        out.resize(section + 4 + 4 * 256, 0);
        putU32(out, section, fourCC("CHIP"));
        std::map<u32, std::map<u32, const std::map<int, std::vector<PartsSpriteDesc>>*>> byHigh;
        for (const auto& [chip, tables] : desc.sprites)
            byHigh[(static_cast<u16>(chip) >> 8) & 0xFF][static_cast<u16>(chip) & 0xFF] = &tables;
        for (const auto& [hi, lows] : byHigh) {
            const u64 sub = out.size();
            putU32(out, section + 4 + 4 * u64(hi), static_cast<u32>(sub - section));
            out.resize(sub + 4 * 256, 0);
            for (const auto& [lo, tables] : lows) {
                align4(out);
                const u64 set = out.size();
                putU32(out, sub + 4 * u64(lo), static_cast<u32>(set - sub));
                const int tableCount = tables->rbegin()->first + 1;
                out.resize(set + 2 * u64(tableCount), 0);
                for (const auto& [table, rows] : *tables) {
                    align4(out);
                    putU16(out, set + 2 * u64(table), static_cast<u16>(out.size() - set));
                    for (const PartsSpriteDesc& s : rows) {
                        appendU16(out, s.u);
                        appendU16(out, s.v);
                        appendU32(out, (s.w & 0xFFFu) | (u32(s.h) & 0xFFFu) << 12 | u32(s.palette) << 24);
                    }
                }
            }
        }
    }
    if (!desc.chips.empty()) {
        align4(out);
        const u64 list = out.size();
        putU32(out, sectionOffsets + 4, static_cast<u32>(list));
        out.resize(list + 8, 0);
        putU32(out, list, fourCC("TEX0"));
        putU16(out, list + 4, static_cast<u16>(desc.chips.size()));
        for (const auto& [id, number] : desc.chips) {
            out.push_back(5);
            appendU16(out, static_cast<u16>(id));
            appendU16(out, number);
        }
    }
    return out;
}

} // namespace kivo::tools
