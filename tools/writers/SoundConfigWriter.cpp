#include "writers/SoundConfigWriter.h"

#include "writers/EffectPresetWriter.h"
#include "writers/SoundDataBytes.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace kivo::tools {

namespace {

using sounddata::nameArea;
using sounddata::pad8;
using sounddata::putText;

Bytes pointBytes(const std::vector<SoundCurvePoint>& points, u32 x, u32 y, u32 shape) {
    Bytes out(points.size() * 16, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        putF32(out, i * 16 + x, points[i].x);
        putF32(out, i * 16 + y, points[i].y);
        out[i * 16 + shape] = static_cast<u8>(static_cast<i8>(points[i].shape));
    }
    return out;
}

} // namespace

SoundConfigWriter::Chunk& SoundConfigWriter::chunk(std::string_view tag, u8 version) {
    for (Chunk& c : chunks_)
        if (c.tag == tag) return c;
    return addDuplicateChunk(tag, version);
}

SoundConfigWriter::Chunk& SoundConfigWriter::addDuplicateChunk(std::string_view tag, u8 version) {
    Chunk c;
    c.tag = std::string(tag);
    c.version = version;
    chunks_.push_back(std::move(c));
    return chunks_.back();
}

void SoundConfigWriter::addCategory(u8 version, u8 id, i16 voiceLimit, i16 parent, std::string_view name) {
    Bytes r(version >= 1 ? 16 : 32, 0);
    r[0] = version;
    r[1] = id;
    putU16(r, 2, 16);
    putU16(r, 4, static_cast<u16>(version == 2 && parent > 0 ? -parent : voiceLimit));
    if (version >= 3) putU16(r, 8, static_cast<u16>(parent));
    if (version >= 1) putText(r, 16, name);
    pad8(r);
    chunk("ctgr").records.push_back(std::move(r));
}

void SoundConfigWriter::addLayer(u8 index, std::string_view name) {
    Bytes r(8, 0);
    r[1] = index;
    putU16(r, 2, 8);
    putText(r, 8, name);
    pad8(r);
    chunk("ctgl").records.push_back(std::move(r));
}

void SoundConfigWriter::addBus(u8 version, i8 slot, i8 output, float level,
                               const std::vector<std::pair<u8, float>>& sends, const std::vector<u8>& effectTypes,
                               std::string_view name) {
    Bytes r(48, 0);
    r[0] = version;
    r[1] = static_cast<u8>(slot);
    r[4] = static_cast<u8>(output);
    r[5] = static_cast<u8>(effectTypes.size());
    for (std::size_t i = 0; i < sends.size() && i < 4; ++i) {
        r[6 + i] = sends[i].first;
        putF32(r, 16 + 4 * i, sends[i].second);
    }
    r[10] = static_cast<u8>(sends.size() < 4 ? sends.size() : 4);
    r[11] = static_cast<u8>(name.size());
    putF32(r, 12, level);
    u32 table = 32;
    if (version == 1) {
        putText(r, 32, name);
        table = 32 + nameArea(name.size());
    } else if (version >= 2) {
        putText(r, 48, name);
        table = 48 + nameArea(name.size());
    }
    putU16(r, 2, static_cast<u16>(version >= 2 ? 48 : table));
    if (!effectTypes.empty()) {
        r.resize(table + 4 * effectTypes.size(), 0);
        pad8(r);
        for (std::size_t i = 0; i < effectTypes.size(); ++i) {
            putU32(r, table + 4 * i, static_cast<u32>(r.size()));
            Bytes effect(16, 0);
            effect[1] = effectTypes[i];
            appendBytes(r, effect);
        }
    }
    pad8(r);
    chunk("bus ").records.push_back(std::move(r));
}

void SoundConfigWriter::addCurve(bool levelMode, const std::vector<SoundCurvePoint>& points) {
    Bytes r(8, 0);
    putU16(r, 2, 8);
    putU16(r, 4, static_cast<u16>(points.size()));
    r[6] = levelMode ? 1 : 0;
    appendBytes(r, pointBytes(points, 4, 8, 2));
    chunk("curv").records.push_back(std::move(r));
}

void SoundConfigWriter::addParameter(std::string_view name, bool rates, float rise, float fall) {
    Bytes r(24, 0);
    r[0] = 2;
    r[1] = static_cast<u8>(name.size());
    putU16(r, 2, 24);
    r[4] = 0;
    r[5] = rates ? 1 : 0;
    putF32(r, 16, rise);
    putF32(r, 20, fall);
    putText(r, 24, name);
    pad8(r);
    Chunk& c = chunk("expr");
    c.records.push_back(std::move(r));
    ++c.parameterCount;
}

void SoundConfigWriter::addSwitchGroup(std::string_view name, const std::vector<std::string>& members) {
    Bytes r(24, 0);
    r[0] = 2;
    r[1] = static_cast<u8>(name.size());
    putU16(r, 2, 24);
    r[4] = 1;
    r[6] = static_cast<u8>(members.size());
    putText(r, 24, name);
    const u64 base = 24 + name.size();
    r.resize(base + 32 * members.size(), 0);
    for (std::size_t i = 0; i < members.size(); ++i)
        putText(r, base + 32 * i, members[i].substr(0, 31));
    pad8(r);
    Chunk& c = chunk("expr");
    c.records.push_back(std::move(r));
    ++c.switchGroupCount;
}

void SoundConfigWriter::addDrivenCurve(std::string_view parameter, float inMin, float inMax, u8 bus, u8 effectSlot,
                                       u32 parameterIndex, u8 mode, float outMin, float outMax,
                                       const std::vector<SoundCurvePoint>& points) {
    Bytes r(48, 0);
    r[1] = static_cast<u8>(parameter.size());
    putU16(r, 2, 48);
    putU16(r, 4, static_cast<u16>(points.size()));
    putF32(r, 8, inMin);
    putF32(r, 12, inMax);
    r[16] = bus;
    r[17] = effectSlot;
    putU32(r, 20, parameterIndex);
    r[32] = mode;
    putF32(r, 36, outMin);
    putF32(r, 40, outMax);
    putText(r, 48, parameter);
    r.resize(48 + nameArea(parameter.size()), 0);
    appendBytes(r, pointBytes(points, 0, 4, 8));
    chunk("zeon").records.push_back(std::move(r));
}

void SoundConfigWriter::addOutputGains(float a, float b, float c) {
    Bytes r(32, 0);
    r[1] = 2;
    putF32(r, 20, a);
    putF32(r, 24, b);
    putF32(r, 28, c);
    chunk("pext").records.push_back(std::move(r));
}

void SoundConfigWriter::addPresets(u8 version, u8 value, u32 presetSize, u32 count) {
    Bytes r(16, 0);
    r[0] = version;
    putU16(r, 2, 16);
    if (version <= 1)
        r[4] = static_cast<u8>(count);
    else
        putU16(r, 8, static_cast<u16>(count));
    r[5] = value;
    for (u32 p = 0; p < count; ++p)
        r.insert(r.end(), presetSize, static_cast<u8>(p));
    pad8(r);
    chunk("eps ").records.push_back(std::move(r));
}

u32 SoundConfigWriter::addPreset(u8 type, u8 value, const Bytes& block) {
    auto& tables = chunk("eps ").records;
    while (tables.size() <= type) {
        Bytes r(16, 0);
        r[0] = 1;
        putU16(r, 2, 16);
        tables.push_back(std::move(r));
    }
    Bytes& r = tables[type];
    const u32 number = r[4];
    r[4] = static_cast<u8>(number + 1);
    r[5] = value;
    Bytes padded = block;
    padded.resize(EffectPresetWriter::blockSize(type), 0);
    r.resize(16 + padded.size() * number);
    appendBytes(r, padded);
    pad8(r);
    return number;
}

void SoundConfigWriter::addSnapshotWithEffects(std::string_view name, const std::vector<SnapshotEffect>& effects,
                                               const std::vector<std::tuple<u8, i8, float>>& levels) {
    Bytes r(16, 0);
    r[0] = 4;
    r[1] = static_cast<u8>(name.size());
    putU16(r, 2, 16);
    putU16(r, 4, static_cast<u16>(effects.size()));
    putText(r, 16, name);
    r.resize(16 + nameArea(name.size()), 0);
    const u64 table = r.size();
    r.resize(table + 4 * effects.size(), 0);
    pad8(r);
    for (std::size_t i = 0; i < effects.size(); ++i) {
        putU32(r, table + 4 * i, static_cast<u32>(r.size()));
        const SnapshotEffect& e = effects[i];
        Bytes b(16, 0);
        b[0] = 1; // the new format
        b[1] = 16;
        b[2] = e.row;
        b[3] = e.column;
        b[4] = e.version;
        b[5] = e.flags;
        appendBytes(b, e.block);
        pad8(b);
        appendBytes(r, b);
    }
    putU16(r, 6, static_cast<u16>(levels.size()));
    putU16(r, 8, static_cast<u16>(r.size()));
    for (const auto& [bus, slot, level] : levels) {
        Bytes l(16, 0);
        l[2] = bus;
        l[3] = static_cast<u8>(slot);
        putF32(l, 4, level);
        appendBytes(r, l);
    }
    chunk("epsp").records.push_back(std::move(r));
}

void SoundConfigWriter::addSnapshot(u8 version, std::string_view name, const std::vector<std::array<u8, 6>>& effects,
                                    const std::vector<std::tuple<u8, i8, float>>& levels) {
    Bytes r(16, 0);
    r[0] = version;
    r[1] = static_cast<u8>(name.size());
    putU16(r, 2, 16);
    putU16(r, 4, static_cast<u16>(effects.size()));
    auto entry = [](const std::array<u8, 6>& e) {
        Bytes b(16, 0);
        std::memcpy(b.data(), e.data(), 6);
        return b;
    };
    if (version <= 2) {
        for (const auto& e : effects)
            appendBytes(r, entry(e));
    } else {
        putText(r, 16, name);
        r.resize(16 + nameArea(name.size()), 0);
        if (version == 3) {
            for (const auto& e : effects)
                appendBytes(r, entry(e));
        } else {
            const u64 table = r.size();
            r.resize(table + 4 * effects.size(), 0);
            pad8(r);
            for (std::size_t i = 0; i < effects.size(); ++i) {
                putU32(r, table + 4 * i, static_cast<u32>(r.size()));
                appendBytes(r, entry(effects[i]));
            }
        }
    }
    if (version >= 2) {
        putU16(r, 6, static_cast<u16>(levels.size()));
        putU16(r, 8, static_cast<u16>(r.size()));
        for (const auto& [bus, slot, level] : levels) {
            Bytes l(16, 0);
            l[2] = bus;
            l[3] = static_cast<u8>(slot);
            putF32(l, 4, level);
            appendBytes(r, l);
        }
    }
    chunk("epsp").records.push_back(std::move(r));
}

void SoundConfigWriter::addMacro(const Bytes& commands) {
    Bytes r(8, 0);
    putU16(r, 2, 8);
    appendBytes(r, commands);
    pad8(r);
    chunk("mcr ").records.push_back(std::move(r));
}

Bytes SoundConfigWriter::macroCommand(const SoundMacroCommand& c) {
    Bytes b(16, 0);
    b[0] = c.version;
    b[1] = 16;
    b[2] = c.opcode;
    b[4] = c.op;
    b[5] = c.mode;
    b[6] = c.selector;
    b[7] = c.layer;
    if (c.opcode == 27) {
        putU64(b, 8, c.constant);
    } else {
        putU32(b, 8, static_cast<u32>(c.constant));
        putF32(b, 12, c.second);
    }
    return b;
}

u32 SoundConfigWriter::floatBits(float f) {
    u32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

void SoundConfigWriter::addEvent(std::string_view name, u8 type) {
    Bytes r(16, 0);
    putU16(r, 2, 16);
    r[4] = static_cast<u8>(name.size());
    r[5] = type;
    putText(r, 16, name);
    r.resize(16 + ((name.size() + 16) & 0xF0), 0);
    chunk("evt ").records.push_back(std::move(r));
}

void SoundConfigWriter::addEventWithActions(std::string_view name, u8 type, const Bytes& startList,
                                            const Bytes& stopList) {
    Bytes r(16, 0);
    r[0] = 2;
    putU16(r, 2, 16);
    r[4] = static_cast<u8>(name.size());
    r[5] = type;
    putU32(r, 8, static_cast<u32>(startList.size()));
    putU32(r, 12, static_cast<u32>(stopList.size()));
    putText(r, 16, name);
    r.resize(16 + ((name.size() + 16) & 0xF0), 0);
    appendBytes(r, startList);
    appendBytes(r, stopList);
    pad8(r);
    chunk("evt ").records.push_back(std::move(r));
}

Bytes SoundConfigWriter::eventAction(u16 opcode, const Bytes& operands, std::string_view name, u8 version) {
    Bytes a(8, 0);
    a[0] = version;
    a[1] = 8;
    putU16(a, 2, opcode);
    putU16(a, 4, static_cast<u16>(operands.size()));
    appendBytes(a, operands);
    if (!name.empty()) {
        Bytes area((name.size() + 16) & 0xF0, 0);
        std::memcpy(area.data(), name.data(), name.size());
        appendBytes(a, area);
    }
    return a;
}

void SoundConfigWriter::setMachine(u8 byte1, u32 value, bool flag) {
    Bytes r(16, 0);
    r[1] = byte1;
    putU32(r, 4, value);
    r[8] = flag ? 1 : 0;
    Chunk& c = chunk("mach");
    c.records.assign(1, std::move(r));
}

void SoundConfigWriter::setSpeakerAngles(const std::vector<float>& stereo, const std::vector<float>& four,
                                         const std::vector<float>& six) {
    // An empty set is written with the panner's default angles (by output channel), so a file
    // that sets only the stereo pair keeps ascending circles (the engine refuses descending ones).
    static const std::vector<float> kStereo = {270, 90};
    static const std::vector<float> kFour = {315, 45, 0, 0, 225, 135};
    static const std::vector<float> kSix = {315, 45, 0, 0, 225, 135, 270, 90};
    const std::vector<float>& st = stereo.empty() ? kStereo : stereo;
    const std::vector<float>& fo = four.empty() ? kFour : four;
    const std::vector<float>& si = six.empty() ? kSix : six;
    Bytes r(72, 0);
    for (std::size_t i = 0; i < st.size() && i < 2; ++i)
        putF32(r, 4 + 4 * i, st[i]);
    for (std::size_t i = 0; i < fo.size() && i < 6; ++i)
        putF32(r, 12 + 4 * i, fo[i]);
    for (std::size_t i = 0; i < si.size() && i < 8; ++i)
        putF32(r, 36 + 4 * i, si[i]);
    Chunk& c = chunk("spka");
    c.records.assign(1, std::move(r));
}

namespace {

// "BANK:SOUND" or a plain number.
bool ReadSoundId(std::istringstream& in, u32* out) {
    std::string word;
    if (!(in >> word)) return false;
    const std::size_t colon = word.find(':');
    try {
        if (colon == std::string::npos) {
            *out = static_cast<u32>(std::stoul(word));
        } else {
            *out = static_cast<u32>(std::stoul(word.substr(0, colon)) << 16) |
                   static_cast<u32>(std::stoul(word.substr(colon + 1)) & 0xFFFFu);
        }
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

// "| ACTION ... | ACTION ... [|| ACTION ...]": the start list, then after "||" the stop list;
// each list ends with an end action, added when the text leaves it out.
bool SoundConfigWriter::eventLists(const std::string& text, Bytes lists[2], std::string* why) {
    int list = 0;
    bool ended[2] = {false, false};
    bool touched[2] = {false, false};
    std::size_t at = text.find('|');
    while (at != std::string::npos) {
        const std::size_t next = text.find('|', at + 1);
        const std::string part = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        at = next;
        std::istringstream a(part);
        std::string op;
        if (!(a >> op)) {
            // An empty part between "||" starts the stop list.
            if (list == 1) {
                *why = "an event has one stop list";
                return false;
            }
            list = 1;
            continue;
        }
        Bytes operands;
        std::string name;
        u16 opcode = 0;
        u32 id = 0;
        float x = 0, y = 0;
        if (op == "end") {
            opcode = 1;
        } else if (op == "wait") {
            u32 ms = 0;
            if (!(a >> ms)) return *why = "wait needs milliseconds", false;
            opcode = 2;
            operands.resize(4, 0);
            putU32(operands, 0, ms);
        } else if (op == "play" || op == "stop" || op == "pause" || op == "resume") {
            if (!ReadSoundId(a, &id)) return *why = op + " needs a sound id (BANK:SOUND)", false;
            a >> x;
            a.clear();
            opcode = op == "play" ? 3 : op == "stop" ? 4 : op == "pause" ? 5 : 6;
            operands.resize(op == "play" ? 12 : 8, 0);
            putU32(operands, 0, id);
            putF32(operands, 4, x);
            if (op == "play" && (a >> y)) putF32(operands, 8, y);
        } else if (op == "set") {
            if (!(a >> name >> x)) return *why = "set needs a parameter and a value", false;
            opcode = 7;
            operands.resize(8, 0);
            putF32(operands, 0, x);
            putU16(operands, 4, static_cast<u16>(name.size()));
        } else if (op == "snapshot") {
            int index = 0;
            if (!(a >> index >> x)) return *why = "snapshot needs an index and a fade", false;
            opcode = 0x300;
            operands.resize(8, 0);
            putU16(operands, 0, static_cast<u16>(static_cast<i16>(index)));
            putF32(operands, 4, x);
        } else if (op == "effect") {
            int bus = 0, slot = 0, parameter = 0;
            if (!(a >> bus >> slot >> parameter >> x >> y))
                return *why = "effect needs a bus, a slot, a parameter, a value and a fade", false;
            opcode = 0x301;
            operands.resize(16, 0);
            putU16(operands, 0, static_cast<u16>(bus));
            operands[2] = static_cast<u8>(slot);
            putU16(operands, 4, static_cast<u16>(parameter));
            putF32(operands, 8, x);
            putF32(operands, 12, y);
        } else if (op == "musicpreset" || op == "music") {
            u32 value = 0;
            if (!ReadSoundId(a, &id) || !(a >> value)) return *why = op + " needs a music id and a value", false;
            opcode = op == "musicpreset" ? 0x102 : 0x103;
            operands.resize(8, 0);
            putU32(operands, 0, id);
            putU16(operands, 4, static_cast<u16>(value));
        } else {
            *why = "unknown event action " + op;
            return false;
        }
        appendBytes(lists[list], eventAction(opcode, operands, name));
        touched[list] = true;
        ended[list] = opcode == 1;
    }
    for (int k = 0; k < 2; ++k)
        if (touched[k] && !ended[k]) appendBytes(lists[k], eventAction(1));
    return true;
}

bool SoundConfigWriter::parseText(std::string_view text, std::string* error) {
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        // A line ending in a backslash goes on on the next one.
        std::string more;
        while (!line.empty() && line.find_last_not_of(" \t") != std::string::npos &&
               line[line.find_last_not_of(" \t")] == '\\' && std::getline(lines, more)) {
            ++number;
            line.resize(line.find_last_not_of(" \t"));
            if (const auto hash = more.find('#'); hash != std::string::npos) more.resize(hash);
            line += " " + more;
        }
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        if (word == "chunk") {
            std::string tag;
            int version = 1;
            if (!(in >> tag >> version)) return fail("chunk needs a tag and a version");
            tag.resize(4, ' ');
            chunk(tag, static_cast<u8>(version)).version = static_cast<u8>(version);
        } else if (word == "category") {
            int version, id, voices, parent;
            std::string name;
            if (!(in >> version >> id >> voices >> parent)) return fail("category needs version, id, voices, parent");
            in >> name;
            addCategory(static_cast<u8>(version), static_cast<u8>(id), static_cast<i16>(voices),
                        static_cast<i16>(parent), name);
        } else if (word == "layer") {
            int index;
            std::string name;
            if (!(in >> index >> name)) return fail("layer needs an index and a name");
            addLayer(static_cast<u8>(index), name);
        } else if (word == "bus") {
            int version, slot, output;
            float level;
            std::string name;
            if (!(in >> version >> slot >> output >> level)) return fail("bus needs version, slot, output, level");
            in >> name;
            std::vector<u8> effects;
            std::string word2 = name;
            if (name == "effects")
                name.clear();
            else
                in >> word2;
            if (word2 == "effects") {
                int type;
                while (in >> type) {
                    if (type < 0 || type > 255) return fail("an effect type is a byte");
                    effects.push_back(static_cast<u8>(type));
                }
                if (effects.empty()) return fail("effects needs at least one type");
            }
            addBus(static_cast<u8>(version), static_cast<i8>(slot), static_cast<i8>(output), level, {}, effects, name);
        } else if (word == "preset") {
            int type, value;
            if (!(in >> type >> value) || type < 0 || type > 21 || value < 0 || value > 255)
                return fail("preset needs an effect type (0-21) and a version byte");
            std::vector<float> values;
            float v;
            while (in >> v)
                values.push_back(v);
            Bytes block;
            std::string why;
            if (EffectPresetWriter::blockSize(type) == 0)
                return fail("effect type " + std::to_string(type) + " has no preset table");
            if (!EffectPresetWriter::fromValues(type, values, &block, &why)) return fail(why);
            addPreset(static_cast<u8>(type), static_cast<u8>(value), block);
        } else if (word == "curve") {
            std::string mode;
            if (!(in >> mode) || (mode != "level" && mode != "plain")) return fail("curve needs level or plain");
            std::vector<SoundCurvePoint> points;
            SoundCurvePoint p{};
            while (in >> p.x >> p.y >> p.shape)
                points.push_back(p);
            addCurve(mode == "level", points);
        } else if (word == "parameter") {
            std::string name;
            float rise = 0, fall = 0;
            if (!(in >> name)) return fail("parameter needs a name");
            const bool rates = static_cast<bool>(in >> rise >> fall);
            addParameter(name, rates, rise, fall);
        } else if (word == "switch") {
            std::string name, member;
            if (!(in >> name)) return fail("switch needs a name");
            std::vector<std::string> members;
            while (in >> member)
                members.push_back(member);
            addSwitchGroup(name, members);
        } else if (word == "event") {
            std::string name;
            int type;
            if (!(in >> name >> type)) return fail("event needs a name and a type");
            std::string rest;
            std::getline(in, rest);
            if (rest.find('|') == std::string::npos) {
                addEvent(name, static_cast<u8>(type));
                continue;
            }
            Bytes lists[2];
            std::string why;
            if (!eventLists(rest, lists, &why)) return fail(why);
            addEventWithActions(name, static_cast<u8>(type), lists[0], lists[1]);
        } else if (word == "snapshot") {
            std::string name;
            if (!(in >> name)) return fail("snapshot needs a name");
            std::string rest;
            std::getline(in, rest);
            std::istringstream parts(rest);
            std::string part;
            std::getline(parts, part, '|');
            std::istringstream head(part);
            std::vector<std::tuple<u8, i8, float>> levels;
            int bus, slot;
            float level;
            while (head >> bus >> slot >> level)
                levels.emplace_back(static_cast<u8>(bus), static_cast<i8>(slot), level);
            std::vector<SnapshotEffect> effects;
            while (std::getline(parts, part, '|')) {
                std::istringstream fields(part);
                int row, column;
                std::string what;
                if (!(fields >> row >> column >> what) || row < 0 || row > 255 || column < 0 || column > 255)
                    return fail("a snapshot effect entry needs a row, a column and what to do");
                SnapshotEffect e;
                e.row = static_cast<u8>(row);
                e.column = static_cast<u8>(column);
                if (what == "bypass") {
                    e.flags = 1;
                } else if (what == "keep") {
                    e.flags = 2;
                } else if (what == "enable") {
                    e.flags = 4;
                } else if (what == "preset") {
                    int type, version;
                    if (!(fields >> type >> version) || type < 0 || type > 21 || version < 0 || version > 255)
                        return fail("a snapshot preset needs an effect type (0-21) and a version byte");
                    std::vector<float> values;
                    float v;
                    while (fields >> v)
                        values.push_back(v);
                    std::string why;
                    if (!EffectPresetWriter::fromValues(type, values, &e.block, &why)) return fail(why);
                    e.version = static_cast<u8>(version);
                } else {
                    return fail("a snapshot effect entry is preset, bypass, keep or enable, not '" + what + "'");
                }
                effects.push_back(std::move(e));
            }
            if (effects.empty())
                addSnapshot(2, name, {}, levels);
            else
                addSnapshotWithEffects(name, effects, levels);
        } else if (word == "eventset") {
            std::string name, parameter;
            float value;
            if (!(in >> name >> parameter >> value)) return fail("eventset needs a name, a parameter and a value");
            Bytes operands(8, 0);
            putF32(operands, 0, value);
            putU16(operands, 4, static_cast<u16>(parameter.size()));
            Bytes list = eventAction(7, operands, parameter);
            appendBytes(list, eventAction(1));
            addEventWithActions(name, 1, list);
        } else if (word == "macro") {
            Bytes commands;
            std::string part;
            std::string rest;
            std::getline(in, rest);
            std::istringstream parts(rest);
            while (std::getline(parts, part, '|')) {
                std::istringstream fields(part);
                int opcode, op = 0, mode = 0, selector = 0, layer = 0;
                std::string constant = "0";
                float second = 0;
                if (!(fields >> opcode) || opcode < 0 || opcode > 255) return fail("macro command needs an opcode");
                fields >> op >> mode >> selector >> layer >> constant >> second;
                SoundMacroCommand c;
                c.opcode = static_cast<u8>(opcode);
                c.op = static_cast<u8>(op);
                c.mode = static_cast<u8>(mode);
                c.selector = static_cast<u8>(selector);
                c.layer = static_cast<u8>(layer);
                c.second = second;
                try {
                    c.constant = constant.find('.') != std::string::npos ? floatBits(std::stof(constant))
                                                                         : static_cast<u64>(std::stoll(constant));
                } catch (const std::exception&) {
                    return fail("macro constant '" + constant + "' is not a number");
                }
                appendBytes(commands, macroCommand(c));
            }
            if (chunk("mcr ").records.empty()) addMacro({});
            addMacro(commands);
        } else if (word == "gains") {
            float a, b, c;
            if (!(in >> a >> b >> c)) return fail("gains needs three values");
            addOutputGains(a, b, c);
        } else if (word == "machine") {
            int byte1, flag;
            u32 value;
            if (!(in >> byte1 >> value >> flag)) return fail("machine needs a byte, a value and a flag");
            setMachine(static_cast<u8>(byte1), value, flag != 0);
        } else if (word == "speakers") {
            float a, b;
            if (!(in >> a >> b)) return fail("speakers needs two angles");
            setSpeakerAngles({a, b}, {}, {});
        } else {
            return fail("unknown item '" + word + "'");
        }
    }
    return true;
}

Bytes SoundConfigWriter::build() const {
    Bytes out(kHeaderSize + 16 * chunks_.size(), 0);
    std::memcpy(out.data(), "scnf", 4);
    out[4] = 1;
    putU16(out, 6, kHeaderSize);
    out[8] = static_cast<u8>(chunks_.size());
    pad8(out);
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        const Chunk& c = chunks_[i];
        const u64 entry = kHeaderSize + 16 * i;
        putU32(out, entry, fourCC(c.tag));
        putU32(out, entry + 8, static_cast<u32>(out.size()));
        u32 fixed = c.fixedSize;
        if (fixed == 0 && c.version == 0) fixed = c.tag == "ctgr" ? 32 : c.tag == "bus " ? 48 : 0;
        Bytes body(8, 0);
        body[0] = c.version;
        putU16(body, 2, 8);
        const u16 count = static_cast<u16>(c.records.size());
        putU16(body, 4, c.tag == "expr" ? c.parameterCount : count);
        if (c.tag == "expr") putU16(body, 6, c.switchGroupCount);
        if (fixed != 0) {
            for (const Bytes& r : c.records) {
                Bytes f = r;
                f.resize(fixed, 0);
                appendBytes(body, f);
            }
        } else {
            body.resize(8 + 4 * c.records.size(), 0);
            pad8(body);
            for (std::size_t k = 0; k < c.records.size(); ++k) {
                putU32(body, 8 + 4 * k, static_cast<u32>(body.size()));
                appendBytes(body, c.records[k]);
                pad8(body);
            }
        }
        appendBytes(out, body);
        pad8(out);
    }
    putU32(out, 12, static_cast<u32>(out.size()));
    return out;
}

Bytes SoundConfigWriter::minimalBootConfig() {
    SoundConfigWriter w;
    w.chunk("bus ", 0);
    return w.build();
}

} // namespace kivo::tools
