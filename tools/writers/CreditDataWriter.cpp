#include "writers/CreditDataWriter.h"

#include <sstream>
#include <stdexcept>

namespace kivo::tools {

u16 CreditDataWriter::addString(const std::string& text) {
    if (text.empty()) return EmptyString;
    for (size_t i = 1; i < strings_.size(); ++i)
        if (i != EmptyString && strings_[i] == text) return static_cast<u16>(i);
    if (strings_.size() == EmptyString) strings_.emplace_back();
    if (strings_.size() >= 0xFFFF) throw std::length_error("too many credit strings");
    strings_.push_back(text);
    return static_cast<u16>(strings_.size() - 1);
}

void CreditDataWriter::addLine(u32 section, const CreditLineSpec& line) {
    if (section < 1 || section > 4) throw std::invalid_argument("credit lines belong to sections 1-4");
    lines_[section - 1].push_back(line);
}

void CreditDataWriter::setBackground(u32 scene, const CreditBackgroundSpec& row) {
    if (scene >= 0x10000) throw std::invalid_argument("a scene is 16-bit");
    if (backgrounds_.size() <= scene) backgrounds_.resize(scene + 1);
    backgrounds_[scene] = row;
}

void CreditDataWriter::addTemplate(u32 kind, const std::string& paneName) {
    templates_.emplace_back(kind, paneName);
}

namespace {

void AppendString(Bytes& out, const std::string& s) {
    appendBytes(out, std::span<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()));
    out.push_back(0);
}

// A section header with `count` records of `stride` bytes after it; returns the records' start.
u64 BeginSection(Bytes& out, u32 k, u32 count, u32 stride) {
    out.resize(alignUp(out.size(), 8), 0);
    const u64 q = out.size();
    putU32(out, 8 + 4 * k, static_cast<u32>(q));
    appendU32(out, 0);
    appendU32(out, count);
    appendU32(out, 16);
    appendU32(out, stride);
    out.resize(out.size() + static_cast<u64>(count) * stride, 0);
    return q + 16;
}

} // namespace

Bytes CreditDataWriter::build() const {
    Bytes out(8 + 4 * 8, 0);
    // Strings.
    out.resize(alignUp(out.size(), 8), 0);
    const u64 s = out.size();
    putU32(out, 8, static_cast<u32>(s));
    const u32 n = static_cast<u32>(std::max<size_t>(strings_.size(), EmptyString + 1));
    appendU32(out, 0);
    appendU32(out, n);
    appendU32(out, 16);
    appendU32(out, 0);
    const u64 entries = out.size();
    out.resize(entries + 8ull * n, 0);
    for (u32 i = 1; i < n; ++i) {
        putU64(out, entries + 8ull * i, out.size() - s);
        AppendString(out, i < strings_.size() ? strings_[i] : std::string());
    }
    // Lines.
    for (u32 k = 1; k <= 4; ++k) {
        const std::vector<CreditLineSpec>& lines = lines_[k - 1];
        u64 r = BeginSection(out, k, static_cast<u32>(lines.size()), LineStride);
        for (const CreditLineSpec& l : lines) {
            putU16(out, r, l.duration[0]);
            putU16(out, r + 2, l.duration[1]);
            putU16(out, r + 4, static_cast<u16>(l.xOrigin));
            putU16(out, r + 6, static_cast<u16>(l.yOrigin));
            putU16(out, r + 8, static_cast<u16>(l.xOffset));
            putU16(out, r + 10, static_cast<u16>(l.spaceBefore));
            out[r + 12] = l.marker;
            out[r + 13] = l.mode;
            out[r + 14] = l.kindA;
            out[r + 15] = l.kindB;
            putU16(out, r + 16, l.stringA);
            putU16(out, r + 18, l.stringB);
            out[r + 20] = l.groupMark;
            putU16(out, r + 24, l.scene);
            r += LineStride;
        }
    }
    // Backgrounds, by scene.
    u64 r = BeginSection(out, 5, static_cast<u32>(backgrounds_.size()), 18);
    for (const CreditBackgroundSpec& b : backgrounds_) {
        for (int i = 0; i < 2; ++i) {
            putU16(out, r + 2 * i, static_cast<u16>(b.start[i]));
            putU16(out, r + 4 + 2 * i, static_cast<u16>(b.end[i]));
        }
        putU16(out, r + 8, static_cast<u16>(b.start[2]));
        putU16(out, r + 10, static_cast<u16>(b.end[2]));
        putU16(out, r + 12, static_cast<u16>(b.pan));
        putU16(out, r + 14, static_cast<u16>(b.fade));
        out[r + 16] = b.hold;
        r += 18;
    }
    // Settings.
    r = BeginSection(out, 6, 1, 64);
    const CreditSettingsSpec& c = settings_;
    putU16(out, r, static_cast<u16>(c.fadeFrames));
    putU32(out, r + 4, static_cast<u32>(c.musicEndOffset[0]));
    putU32(out, r + 8, static_cast<u32>(c.musicEndOffset[1]));
    for (int i = 0; i < 3; ++i)
        putF32(out, r + 12 + 4 * i, c.titleSpeed[i]);
    putU32(out, r + 24, c.manualStep);
    putU32(out, r + 28, c.maxVelocity);
    putF32(out, r + 32, c.acceleration);
    putF32(out, r + 36, c.inertia);
    putU32(out, r + 40, c.fastStep);
    putU32(out, r + 44, c.pageDistance);
    putU32(out, r + 48, c.wheelStep);
    putU32(out, r + 52, static_cast<u32>(c.idleFrames));
    putF32(out, r + 56, c.noMusicSpeed);
    putF32(out, r + 60, c.noMusicDistance);
    // Templates, their names after the records.
    const u64 t = out.size();
    r = BeginSection(out, 7, static_cast<u32>(templates_.size()), 16);
    const u64 section7 = alignUp(t, 8);
    for (const auto& [kind, name] : templates_) {
        putU32(out, r, kind);
        putU64(out, r + 8, out.size() - section7);
        AppendString(out, name);
        r += 16;
    }
    return out;
}

namespace {

// The words of a line; a quoted text is one word (kept with its quotes so that "" stays a word).
bool Words(const std::string& line, std::vector<std::string>* out) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos) return false;
            out->push_back(line.substr(i, end - i + 1));
            i = end + 1;
            continue;
        }
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
            ++end;
        out->push_back(line.substr(i, end - i));
        i = end;
    }
    return true;
}

bool Quoted(const std::string& w) {
    return w.size() >= 2 && w.front() == '"' && w.back() == '"';
}

} // namespace

Bytes CreditDataFromText(const std::string& source, std::string* error) {
    CreditDataWriter w;
    CreditSettingsSpec settings;
    std::istringstream in(source);
    std::string text;
    u32 section = 0;
    int number = 0;
    std::string why;
    auto fail = [&](const std::string& reason) {
        if (error != nullptr) *error = "line " + std::to_string(number) + ": " + reason;
        return Bytes();
    };
    while (std::getline(in, text)) {
        ++number;
        std::vector<std::string> words;
        if (!Words(text, &words)) return fail("an unclosed quote");
        if (words.empty()) continue;
        size_t at = 1;
        auto integer = [&](long lo, long hi, long* v) {
            if (at >= words.size()) return false;
            char* end = nullptr;
            *v = std::strtol(words[at].c_str(), &end, 10);
            if (end == words[at].c_str() || *end != 0 || *v < lo || *v > hi) return false;
            ++at;
            return true;
        };
        auto real = [&](f32* v) {
            if (at >= words.size()) return false;
            char* end = nullptr;
            *v = std::strtof(words[at].c_str(), &end);
            if (end == words[at].c_str() || *end != 0) return false;
            ++at;
            return true;
        };
        const std::string& head = words[0];
        long v = 0, v2 = 0, v3 = 0;
        if (head == "section") {
            if (!integer(1, 4, &v)) return fail("a line section is 1 to 4");
            section = static_cast<u32>(v);
        } else if (head == "template") {
            if (!integer(0, 255, &v) || at >= words.size() || !Quoted(words[at]))
                return fail("a template names its kind and its pane in quotes");
            w.addTemplate(static_cast<u32>(v), words[at].substr(1, words[at].size() - 2));
        } else if (head == "background") {
            CreditBackgroundSpec b;
            if (!integer(0, 65535, &v)) return fail("a background names its scene");
            const u32 scene = static_cast<u32>(v);
            while (at < words.size()) {
                const std::string key = words[at++];
                if (key == "start" || key == "end") {
                    i16* p = key == "start" ? b.start : b.end;
                    if (!integer(-32768, 32767, &v) || !integer(-32768, 32767, &v2) || !integer(0, 32767, &v3))
                        return fail(key + " takes a centre x, y and a zoom");
                    p[0] = static_cast<i16>(v);
                    p[1] = static_cast<i16>(v2);
                    p[2] = static_cast<i16>(v3);
                } else if (key == "pan" || key == "fade") {
                    if (!integer(0, 32767, &v)) return fail(key + " takes its frames");
                    (key == "pan" ? b.pan : b.fade) = static_cast<i16>(v);
                } else if (key == "hold") {
                    b.hold = 1;
                } else {
                    return fail("unknown background field \"" + key + "\"");
                }
            }
            w.setBackground(scene, b);
        } else if (head == "settings") {
            while (at < words.size()) {
                const std::string key = words[at++];
                bool ok = true;
                if (key == "fade") {
                    ok = integer(0, 32767, &v);
                    settings.fadeFrames = static_cast<i16>(v);
                } else if (key == "end") {
                    ok = integer(-2147483647L, 2147483647L, &v) && integer(-2147483647L, 2147483647L, &v2);
                    settings.musicEndOffset[0] = static_cast<i32>(v);
                    settings.musicEndOffset[1] = static_cast<i32>(v2);
                } else if (key == "speed") {
                    ok =
                        real(&settings.titleSpeed[0]) && real(&settings.titleSpeed[1]) && real(&settings.titleSpeed[2]);
                } else if (key == "accel") {
                    ok = real(&settings.acceleration);
                } else if (key == "inertia") {
                    ok = real(&settings.inertia);
                } else if (key == "nomusic") {
                    ok = real(&settings.noMusicSpeed) && real(&settings.noMusicDistance);
                } else if (key == "step" || key == "velocity" || key == "fast" || key == "page" || key == "wheel" ||
                           key == "idle") {
                    ok = integer(0, 2147483647L, &v);
                    u32 value = static_cast<u32>(v);
                    if (key == "step") settings.manualStep = value;
                    if (key == "velocity") settings.maxVelocity = value;
                    if (key == "fast") settings.fastStep = value;
                    if (key == "page") settings.pageDistance = value;
                    if (key == "wheel") settings.wheelStep = value;
                    if (key == "idle") settings.idleFrames = static_cast<i32>(value);
                } else {
                    return fail("unknown setting \"" + key + "\"");
                }
                if (!ok) return fail("setting \"" + key + "\" lacks its value");
            }
        } else if (head == "line" || head == "image") {
            if (section == 0) return fail("a line comes before its section");
            CreditLineSpec l;
            bool secondGiven = false;
            if (head == "image") {
                if (!integer(9, 10, &v)) return fail("an image line names its kind, 9 or 10");
                l.kindA = static_cast<u8>(v);
            }
            while (at < words.size()) {
                const std::string key = words[at++];
                if (key == "a" || key == "b") {
                    if (!integer(0, 255, &v) || at >= words.size() || !Quoted(words[at]))
                        return fail("a column names its kind and its text in quotes");
                    const u16 str = w.addString(words[at].substr(1, words[at].size() - 2));
                    ++at;
                    (key == "a" ? l.kindA : l.kindB) = static_cast<u8>(v);
                    (key == "a" ? l.stringA : l.stringB) = str;
                    continue;
                }
                struct Field {
                    const char* name;
                    long lo, hi;
                };
                static const Field fields[] = {
                    {"dur", 0, 65535},         {"dur2", 0, 65535},       {"x", -32768, 32767}, {"y", -32768, 32767},
                    {"offset", -32768, 32767}, {"space", -32768, 32767}, {"marker", 0, 255},   {"mode", 0, 255},
                    {"group", 0, 255},         {"scene", 0, 65535}};
                const Field* f = nullptr;
                for (const Field& c : fields)
                    if (key == c.name) f = &c;
                if (f == nullptr) return fail("unknown line field \"" + key + "\"");
                if (!integer(f->lo, f->hi, &v))
                    return fail("line field \"" + key + "\" lacks its value or is out of range");
                if (key == "dur") l.duration[0] = static_cast<u16>(v);
                if (key == "dur2") {
                    l.duration[1] = static_cast<u16>(v);
                    secondGiven = true;
                }
                if (key == "x") l.xOrigin = static_cast<i16>(v);
                if (key == "y") l.yOrigin = static_cast<i16>(v);
                if (key == "offset") l.xOffset = static_cast<i16>(v);
                if (key == "space") l.spaceBefore = static_cast<i16>(v);
                if (key == "marker") l.marker = static_cast<u8>(v);
                if (key == "mode") l.mode = static_cast<u8>(v);
                if (key == "group") l.groupMark = static_cast<u8>(v);
                if (key == "scene") l.scene = static_cast<u16>(v);
            }
            // The second version lasts as long as the first unless it says otherwise.
            if (!secondGiven) l.duration[1] = l.duration[0];
            w.addLine(section, l);
        } else {
            return fail("unknown record \"" + head + "\"");
        }
    }
    w.setSettings(settings);
    return w.build();
}

} // namespace kivo::tools
