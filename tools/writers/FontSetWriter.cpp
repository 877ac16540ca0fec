#include "writers/FontSetWriter.h"

#include <stdexcept>

namespace kivo::tools {

namespace {

constexpr u32 kNameSize = 64;

void appendName(Bytes& out, const std::string& name) {
    if (name.size() >= kNameSize) throw std::invalid_argument("font set name too long: " + name);
    const std::size_t at = out.size();
    out.resize(at + kNameSize, 0);
    std::memcpy(out.data() + at, name.data(), name.size());
}

} // namespace

Bytes fontSetPayload(const std::vector<FontSetFontDesc>& fonts) {
    Bytes out;
    appendU32(out, 1);
    appendU32(out, static_cast<u32>(fonts.size()));
    appendU32(out, 0);
    appendU32(out, 0);
    for (const FontSetFontDesc& f : fonts) {
        appendName(out, f.name);
        appendName(out, f.secondName);
        appendU32(out, static_cast<u32>(f.states.size()));
        appendU32(out, 0);
        for (const FontSetStateDesc& s : f.states) {
            appendU32(out, s.state);
            appendU32(out, 0);
            appendName(out, s.fontName);
        }
    }
    return out;
}

} // namespace kivo::tools
