#include "writers/AkwWriter.h"

#include "ov/akw/AkwWordData.h"

namespace kivo::tools {

u8 akwUtf16Length(const std::string& utf8) {
    unsigned units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    return static_cast<u8>(units);
}

namespace {

void appendTable(Bytes& out, const std::vector<AkwCharEntry>& table) {
    appendU16(out, static_cast<u16>(table.size()));
    for (const AkwCharEntry& e : table) {
        appendU16(out, e.character);
        appendU16(out, static_cast<u16>(e.values.size()));
        for (u16 v : e.values)
            appendU16(out, v);
    }
}

} // namespace

Bytes akwBlock(const AkwBlockSpec& spec) {
    Bytes out;
    appendU32(out, Ov::AKW::AkwPlainMarker);
    appendU16(out, static_cast<u16>(spec.words.size()));
    appendU16(out, static_cast<u16>(spec.ignorableA.size()));
    appendU16(out, static_cast<u16>(spec.ignorableB.size()));
    appendU16(out, static_cast<u16>(spec.mappings.size()));
    for (const AkwWord& w : spec.words) {
        out.push_back(w.utf16Length != 0 ? w.utf16Length : akwUtf16Length(w.utf8));
        out.push_back(static_cast<u8>(w.utf8.size()));
        out.push_back(0);
        out.push_back(w.matchKind);
    }
    for (const AkwWord& w : spec.words)
        out.insert(out.end(), w.utf8.begin(), w.utf8.end());
    if (out.size() & 1) out.push_back(0);
    appendTable(out, spec.firstTable);
    appendTable(out, spec.secondTable);
    for (u16 c : spec.ignorableA)
        appendU16(out, c);
    for (u16 c : spec.ignorableB)
        appendU16(out, c);
    for (const AkwMapping& m : spec.mappings) {
        appendU16(out, static_cast<u16>(m.from.size()));
        appendU16(out, m.low);
        appendU16(out, m.high);
        for (u16 c : m.from)
            appendU16(out, c);
        for (std::size_t i = 0; i < m.from.size(); ++i)
            appendU16(out, i < m.to.size() ? m.to[i] : 0);
    }
    return out;
}

} // namespace kivo::tools
