#include "writers/FontMetaWriter.h"

#include <cstring>
#include <sstream>

namespace kivo::tools {

Bytes FontMetaWriter::build() const {
    Bytes out;
    appendU32(out, 0);
    u32 sizeBits = 0;
    std::memcpy(&sizeBits, &size_, sizeof sizeBits);
    appendU32(out, sizeBits);
    appendU32(out, valueB_);
    appendU32(out, valueC_);
    appendU32(out, codeCount());
    for (const Code& c : codes_) {
        appendU32(out, c.code);
        appendU16(out, c.glyph);
        appendU16(out, 0);
    }
    appendU32(out, pairCount());
    for (const Pair& p : pairs_) {
        appendU16(out, p.first);
        appendU16(out, p.second);
        appendU32(out, static_cast<u32>(p.adjustment));
    }
    appendU32(out, 0);
    appendU32(out, storedGlyphsSet_ ? storedGlyphs_ : glyphCount());
    for (const auto& g : glyphs_)
        for (u32 w : g)
            appendU32(out, w);
    return out;
}

bool ParseFontMetaSource(const std::string& text, FontMetaWriter& writer, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    for (u32 number = 1; std::getline(lines, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        long long v[10] = {};
        auto numbers = [&](int n, long long lo, long long hi) {
            for (int i = 0; i < n; ++i)
                if (!(in >> v[i]) || v[i] < lo || v[i] > hi) return false;
            std::string rest;
            return !(in >> rest);
        };
        if (word == "size") {
            f32 size = 0;
            std::string rest;
            if (!(in >> size) || (in >> rest)) return fail("size takes one number");
            writer.setSize(size);
        } else if (word == "values") {
            if (!numbers(2, 0, 0xFFFFFFFFll)) return fail("values takes two words");
            writer.setValues(static_cast<u32>(v[0]), static_cast<u32>(v[1]));
        } else if (word == "code") {
            if (!numbers(2, 0, 0xFFFFFFFFll) || v[1] > 0xFFFF) return fail("code takes a code and a glyph (0-65535)");
            writer.addCode(static_cast<u32>(v[0]), static_cast<u16>(v[1]));
        } else if (word == "kern") {
            if (!numbers(3, -0x80000000ll, 0xFFFFFFFFll) || v[0] < 0 || v[0] > 0xFFFF || v[1] < 0 || v[1] > 0xFFFF ||
                v[2] > 0x7FFFFFFF)
                return fail("kern takes two codes (0-65535) and an adjustment");
            writer.addKerning(static_cast<u16>(v[0]), static_cast<u16>(v[1]), static_cast<i32>(v[2]));
        } else if (word == "glyph") {
            if (!numbers(10, 0, 0xFFFFFFFFll)) return fail("glyph takes ten words");
            std::array<u32, 10> g{};
            for (int i = 0; i < 10; ++i)
                g[i] = static_cast<u32>(v[i]);
            writer.addGlyph(g);
        } else {
            return fail("unknown statement \"" + word + "\"");
        }
    }
    return true;
}

} // namespace kivo::tools
