#include "writers/SoundBankWriter.h"
#include "writers/OpusMaterialWriter.h"
#include "writers/SoundDataBytes.h"
#include "writers/TrackRecordWriter.h"

#include <cstring>

namespace kivo::tools {

namespace {

using sounddata::appendTable;
using sounddata::nameArea;
using sounddata::pad8;
using sounddata::putText;

} // namespace

SoundBankWriter::SoundBankWriter(Kind kind, u16 bankId, u8 formatVersion)
    : kind_(kind), bankId_(bankId), formatVersion_(formatVersion) {
    if (kind == Kind::Sound) {
        for (const char* t : {"snd ", "seq ", "trk ", "mtrl"})
            chunk(t);
    } else {
        for (const char* t : {"musc", "inst"})
            chunk(t);
    }
}

SoundBankWriter::Chunk& SoundBankWriter::chunk(std::string_view tag) {
    for (Chunk& c : chunks_)
        if (c.tag == tag) return c;
    Chunk c;
    c.tag = std::string(tag);
    chunks_.push_back(std::move(c));
    return chunks_.back();
}

void SoundBankWriter::setChunkVersion(std::string_view tag, u8 version) {
    chunk(tag).version = version;
}

void SoundBankWriter::omitChunk(std::string_view tag) {
    chunk(tag).omitted = true;
}

void SoundBankWriter::addSound(const SoundRecordSpec& spec) {
    chunk("snd ").records.push_back(soundRecord(spec));
}

void SoundBankWriter::addEmptySoundSlot() {
    chunk("snd ").records.emplace_back();
}

void SoundBankWriter::addMusic(const MusicRecordSpec& spec) {
    chunk("musc").records.push_back(musicRecord(spec));
}

void SoundBankWriter::addInstrument(const InstrumentRecordSpec& spec) {
    chunk("inst").records.push_back(instrumentRecord(spec));
}

void SoundBankWriter::addRawRecord(std::string_view tag, Bytes record) {
    pad8(record);
    chunk(tag).records.push_back(std::move(record));
}

Bytes SoundBankWriter::soundRecord(const SoundRecordSpec& s) {
    const u8 v = s.version;
    Bytes r(96, 0);
    r[0] = v;
    r[6] = s.category;
    r[7] = s.byteC;
    putU16(r, 8, s.id);
    r[10] = s.macro0;
    r[11] = s.macro1;
    putF32(r, 12, s.volume);
    r[25] = s.flags25;
    putF32(r, 28, s.p);
    if (v != 0) r[32] = s.byteB;
    if (v >= 5) r[33] = s.byteE;
    if (v >= 8) r[34] = s.channelCode;
    putU32(r, 36, s.value36);
    r[1] = 0xFF; // no group chosen yet
    putU32(r, 16, s.intervalMinMs);
    putU32(r, 20, s.intervalMaxMs);
    r[24] = s.maxGroups;
    if (v >= 4) {
        putF32(r, 40, s.q);
        putF32(r, 44, s.r);
    }
    if (v >= 2) {
        for (int i = 0; i < 4; ++i) {
            r[48 + i] = s.sendBus[i];
            putF32(r, 52 + 4 * i, s.sendLevel[i]);
        }
        r[68] = s.byteD;
    }
    if (v >= 6) r[69] = static_cast<u8>(s.effectTypes.size() + s.effectEntries.size());
    if (v >= 7) putF32(r, 72, s.float72);
    if (v >= 14) r[79] = s.macro3;
    if (v >= 16) r[81] = s.flags81;
    if (v >= 18) putF32(r, 92, s.float92);
    putU16(r, 2, 96);
    u64 tableAt = 96;
    u64 base = 0;
    if (v >= 9) {
        r[35] = static_cast<u8>(s.name.size());
        putText(r, 96, s.name);
        r.resize(96 + nameArea(s.name.size()), 0);
        if (s.type == 5 && v >= 10) {
            // The extra block follows the name area; its name either 16 bytes in or where the
            // block's u16 at +2 points.
            Bytes block(16, 0);
            const u64 nameAt = s.switchNameByOffset ? 32 : 16;
            if (s.switchNameByOffset) {
                block[0] = 1;
                putU16(block, 2, static_cast<u16>(nameAt));
            }
            block.resize(nameAt + nameArea(s.switchParameter.size()), 0);
            putText(block, nameAt, s.switchParameter);
            appendBytes(r, block);
        }
        if (v <= 10) {
            base = nameArea(s.name.size());
            tableAt = 96 + base;
        } else {
            tableAt = r.size();
            putU16(r, 70, static_cast<u16>(tableAt));
        }
    } else if (v >= 3) {
        putText(r, 80, s.name.substr(0, 11));
        r.resize(96, 0);
    }
    std::vector<Bytes> effects;
    for (u8 type : s.effectTypes) {
        Bytes e(16, 0);
        e[1] = type;
        putU16(e, 2, 8);
        effects.push_back(e);
    }
    effects.insert(effects.end(), s.effectEntries.begin(), s.effectEntries.end());
    if (!effects.empty()) appendTable(r, tableAt, effects, base);
    r[4] = s.type;
    if (!s.sequences.empty()) {
        // 16-byte references with the "seq " index at byte 4, behind everything else.
        pad8(r);
        const u64 at = r.size();
        r[5] = static_cast<u8>(s.sequences.size());
        putU16(r, v >= 6 ? 26 : 2, static_cast<u16>(at));
        for (u16 index : s.sequences) {
            Bytes e(16, 0);
            putU16(e, 4, index);
            r.insert(r.end(), e.begin(), e.end());
        }
    }
    pad8(r);
    return r;
}

Bytes SoundBankWriter::musicRecord(const MusicRecordSpec& s) {
    const u8 v = s.version;
    Bytes r(96, 0);
    r[0] = v;
    r[1] = s.byteB;
    putU16(r, 2, 96);
    r[6] = s.category;
    r[7] = s.byteC;
    putU16(r, 8, s.id);
    r[10] = s.flags10;
    r[11] = s.byteE;
    putF32(r, 12, s.q);
    if (v < 9) putText(r, 16, s.name.substr(0, 15));
    putF32(r, 32, s.p);
    putF32(r, 36, s.r);
    putF32(r, 40, s.volume);
    for (int i = 0; i < 4; ++i) {
        r[44 + i] = s.sendBus[i];
        putF32(r, 48 + 4 * i, s.sendLevel[i]);
    }
    r[64] = s.byteD;
    r[72] = static_cast<u8>(s.name.size());
    r[73] = s.channelCode;
    if (v >= 6) putU32(r, 68, s.sampleRate);
    putF32(r, 76, s.value76);
    if (v >= 15) putF32(r, 84, s.defaultStopFade);
    for (int i = 0; i < 3; ++i)
        r[80 + i] = s.macros[i];
    r[4] = static_cast<u8>(s.groups[0].size());
    r[5] = static_cast<u8>(s.groups[1].size());
    r[65] = static_cast<u8>(s.groups[2].size());
    r[66] = static_cast<u8>(s.groups[3].size());
    r[67] = static_cast<u8>(s.groups[4].size());
    r[74] = static_cast<u8>(s.groups[5].size());
    std::vector<Bytes> all;
    for (int g = 0; g < 5; ++g)
        all.insert(all.end(), s.groups[g].begin(), s.groups[g].end());
    r[75] = static_cast<u8>(all.size());
    all.insert(all.end(), s.groups[5].begin(), s.groups[5].end());
    u64 tableAt = 96;
    if (v >= 9) {
        putText(r, 96, s.name);
        r.resize(96 + nameArea(s.name.size()), 0);
        tableAt = r.size();
    }
    if (!all.empty()) appendTable(r, tableAt, all);
    pad8(r);
    return r;
}

Bytes SoundBankWriter::instrumentRecord(const InstrumentRecordSpec& s) {
    Bytes r(48, 0);
    r[0] = s.version;
    r[1] = s.byteB;
    r[6] = s.category;
    r[7] = s.byteC;
    putU16(r, 8, s.id);
    r[10] = s.flags10;
    r[11] = s.byteE;
    putF32(r, 12, s.q);
    putF32(r, 16, s.p);
    putF32(r, 20, s.r);
    putF32(r, 24, s.value24);
    for (int i = 0; i < 4; ++i)
        r[28 + i] = s.macros[i];
    putF32(r, 32, s.volume);
    putText(r, 48, s.name);
    pad8(r);
    return r;
}

void SoundBankWriter::addTrack(const TrackRecordSpec& spec) {
    addRawRecord("trk ", trackRecord(spec));
}

void SoundBankWriter::addOpusMaterial(const OpusMaterial& m) {
    Bytes r = m.record;
    putU16(r, 6, static_cast<u16>(chunk("mtrl").records.size()));
    appendBytes(r, m.packets);
    addRawRecord("mtrl", std::move(r));
}

Bytes SoundBankWriter::build() const {
    std::vector<const Chunk*> present;
    for (const Chunk& c : chunks_)
        if (!c.omitted) present.push_back(&c);
    Bytes out(16, 0);
    std::memcpy(out.data(), kind_ == Kind::Sound ? "sabf" : "mabf", 4);
    out[4] = formatVersion_;
    out[5] = flags_;
    putU16(out, 6, 16);
    out[8] = static_cast<u8>(present.size());
    out[9] = static_cast<u8>(name_.size());
    putU16(out, 10, bankId_);
    if (formatVersion_ >= 2) {
        putText(out, 16, name_);
        out.resize(16 + nameArea(name_.size()), 0);
    }
    const u64 table = out.size();
    out.resize(table + 16 * present.size(), 0);
    for (std::size_t i = 0; i < present.size(); ++i) {
        const Chunk& c = *present[i];
        pad8(out);
        putU32(out, table + 16 * i, fourCC(c.tag));
        putU32(out, table + 16 * i + 8, static_cast<u32>(out.size()));
        Bytes body(8, 0);
        body[0] = c.version;
        putU16(body, 2, 8);
        putU16(body, 4, static_cast<u16>(c.records.size()));
        body.resize(8 + 4 * c.records.size(), 0);
        pad8(body);
        for (std::size_t k = 0; k < c.records.size(); ++k) {
            if (c.records[k].empty()) {
                putU32(body, 8 + 4 * k, 0xFFFFFFFFu);
                continue;
            }
            putU32(body, 8 + 4 * k, static_cast<u32>(body.size()));
            appendBytes(body, c.records[k]);
            pad8(body);
        }
        appendBytes(out, body);
    }
    pad8(out);
    putU32(out, 12, static_cast<u32>(out.size()));
    return out;
}

} // namespace kivo::tools
