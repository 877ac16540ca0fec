#include "writers/SpriteAnimWriter.h"

#include <stdexcept>

namespace kivo::tools {

void SpriteAnimWriter::setMotion(u32 set, u32 motion, SpriteAnimMotion m) {
    if (motion > 3) throw std::invalid_argument("a set has motions 0-3");
    if (m.commands.size() > 255) throw std::invalid_argument("a motion holds at most 255 commands");
    if (sets_.size() <= set) sets_.resize(set + 1);
    sets_[set][motion] = std::move(m);
}

void SpriteAnimWriter::setRawMotionWord(u32 set, u32 motion, u32 word) {
    if (motion > 3) throw std::invalid_argument("a set has motions 0-3");
    if (sets_.size() <= set) sets_.resize(set + 1);
    if (rawWords_.size() <= set) rawWords_.resize(set + 1);
    rawWords_[set][motion] = word;
}

u32 SpriteAnimWriter::addCell(SpriteAnimCell cell) {
    if (cell.parts.size() > 255) throw std::invalid_argument("a cell holds at most 255 parts");
    cells_.push_back(std::move(cell));
    return static_cast<u32>(cells_.size() - 1);
}

Bytes SpriteAnimWriter::build() const {
    const u64 directory = 16;
    Bytes out(directory + 16 * sets_.size(), 0);
    out[4] = divisor_;
    for (u64 s = 0; s < sets_.size(); ++s) {
        for (u32 m = 0; m < 4; ++m) {
            const u64 word = directory + 16 * s + 4 * m;
            if (s < rawWords_.size() && rawWords_[s][m]) {
                putU32(out, word, *rawWords_[s][m]);
                continue;
            }
            const std::optional<SpriteAnimMotion>& motion = sets_[s][m];
            if (!motion) continue;
            while (out.size() % 4 != 0)
                out.push_back(0);
            const u64 record = out.size();
            putU32(out, word, static_cast<u32>(record << 1) | (motion->mirror ? 1u : 0u));
            out.push_back(static_cast<u8>(motion->commands.size()));
            out.push_back(0);
            appendU16(out, motion->length);
            for (const SpriteAnimCommand& c : motion->commands) {
                const u64 at = out.size();
                out.resize(at + 14, 0);
                putU16(out, at, c.time);
                out[at + 2] = c.type;
                if (c.type == 8) {
                    putU16(out, at + 4, c.argument);
                } else {
                    out[at + 4] = static_cast<u8>(c.argument);
                    out[at + 5] = c.byte5;
                }
                out[at + 6] = c.byte6;
                out[at + 7] = static_cast<u8>(c.byte7);
                putU16(out, at + 8, static_cast<u16>(c.x));
                putU16(out, at + 10, static_cast<u16>(c.y));
                putU16(out, at + 12, static_cast<u16>(c.z));
            }
        }
    }
    while (out.size() % 4 != 0)
        out.push_back(0);
    const u64 table = out.size();
    putU32(out, 8, static_cast<u32>(table));
    appendU32(out, static_cast<u32>(cells_.size()));
    out.resize(out.size() + 4 * cells_.size(), 0);
    for (u64 n = 0; n < cells_.size(); ++n) {
        while (out.size() % 2 != 0)
            out.push_back(0);
        putU32(out, table + 4 + 4 * n, static_cast<u32>(out.size()));
        const SpriteAnimCell& cell = cells_[n];
        const u64 at = out.size();
        out.resize(at + 6 + 12 * cell.parts.size(), 0);
        out[at] = cell.attribute;
        out[at + 1] = static_cast<u8>(cell.parts.size());
        for (u64 k = 0; k < cell.scales.size(); ++k)
            out[at + 2 + k] = cell.scales[k];
        for (u64 p = 0; p < cell.parts.size(); ++p) {
            const SpriteAnimPart& part = cell.parts[p];
            const u64 q = at + 6 + 12 * p;
            putU16(out, q, static_cast<u16>(part.x));
            putU16(out, q + 2, static_cast<u16>(part.y));
            putU16(out, q + 4, part.w);
            putU16(out, q + 6, part.h);
            putU16(out, q + 8, part.u);
            putU16(out, q + 10, part.v);
        }
    }
    return out;
}

} // namespace kivo::tools
