#include "writers/MusicBankWriter.h"

#include <cstring>

#include "writers/OpusMaterialWriter.h"
#include "writers/SequenceRecordWriter.h"
#include "writers/SoundDataBytes.h"

namespace kivo::tools {

namespace {

using sounddata::appendTable;
using sounddata::nameArea;
using sounddata::pad8;
using sounddata::putText;

Bytes trackRecord(const MusicTrackSpec& t) {
    Bytes r(24, 0);
    r[0] = t.version;
    r[1] = t.flags;
    putU16(r, 4, t.stream);
    putU16(r, 6, static_cast<u16>(t.timing));
    putU32(r, 8, t.start);
    putU32(r, 12, static_cast<u32>(t.end));
    if (t.version >= 2) r[16] = static_cast<u8>(t.option);
    return r;
}

Bytes tempoRecord(const TempoEntrySpec& e) {
    Bytes r(16, 0);
    r[1] = static_cast<u8>((e.tempo ? 1 : 0) | (e.meter ? 2 : 0));
    r[4] = e.byte4;
    r[5] = e.byte5;
    putU16(r, 6, static_cast<u16>(e.bar));
    putF32(r, 8, e.bpm);
    putU32(r, 12, static_cast<u32>(e.sample));
    return r;
}

Bytes markerListRecord(const std::vector<MarkerSpec>& markers) {
    Bytes r(8, 0);
    putU16(r, 2, 8);
    putU16(r, 6, static_cast<u16>(markers.size()));
    for (const MarkerSpec& m : markers) {
        Bytes e(16, 0);
        e[1] = m.tempoIndex;
        putU32(e, 4, m.time);
        putU32(e, 8, static_cast<u32>(m.sampleOffset));
        putU32(e, 12, static_cast<u32>(m.value));
        appendBytes(r, e);
    }
    return r;
}

Bytes automationRecord(const AutomationPointSpec& p) {
    Bytes r(16, 0);
    r[1] = p.curve;
    putF32(r, 4, p.level);
    putF32(r, 8, p.time);
    putU32(r, 12, p.position);
    return r;
}

Bytes actionRecord(const MusicActionSpec& a) {
    Bytes r(32, 0);
    r[1] = a.type;
    if (a.type == 2) {
        r[16] = static_cast<u8>(a.section);
    } else {
        putF32(r, 16, a.a);
        if (a.type == 1) r[20] = a.curve;
        if (a.type == 3) {
            putF32(r, 20, a.b);
            r[24] = a.sendIndex;
        }
    }
    return r;
}

Bytes presetRecord(const StartPresetSpec& p) {
    Bytes r(16, 0);
    r[1] = p.type;
    r[6] = static_cast<u8>(p.section);
    r[7] = static_cast<u8>(p.mixState);
    if (p.type == 2) putF32(r, 8, p.offset);
    if (p.type == 3) putU32(r, 8, p.time);
    if (p.type == 2 || p.type == 3) putF32(r, 12, p.fadeIn);
    return r;
}

// The curve record with its header size 32: the name block at 32, the points behind it.
Bytes bindingRecord(const MusicBindingSpec& b) {
    Bytes r(32, 0);
    r[0] = b.version;
    r[1] = static_cast<u8>(b.parameter.size());
    putU16(r, 2, 32);
    putU16(r, 4, static_cast<u16>(b.points.size()));
    r[6] = b.target;
    putF32(r, 8, b.rangeLow);
    putF32(r, 12, b.rangeHigh);
    r[18] = b.track;
    putText(r, 32, b.parameter);
    r.resize(32 + nameArea(b.parameter.size()), 0);
    for (const BindingPointSpec& p : b.points) {
        Bytes e(16, 0);
        e[2] = p.shape;
        putF32(e, 4, p.x);
        putF32(e, 8, p.y);
        appendBytes(r, e);
    }
    return r;
}

Bytes ruleRecord(const RuleSpec& rule) {
    Bytes r(16, 0);
    putU16(r, 2, 16);
    r[4] = rule.kind;
    r[5] = static_cast<u8>(rule.source);
    r[6] = static_cast<u8>(rule.target);
    for (const RuleInstructionSpec& in : rule.instructions) {
        Bytes e(8, 0);
        appendBytes(e, in.operands);
        putU16(e, 2, static_cast<u16>(e.size()));
        putU16(e, 4, in.opcode);
        appendBytes(r, e);
    }
    putU32(r, 8, static_cast<u32>(r.size() - 16));
    return r;
}

} // namespace

Bytes MusicBankWriter::sectionRecord(const SectionSpec& s) {
    const u8 v = s.version;
    Bytes r(88, 0);
    r[0] = v;
    r[1] = static_cast<u8>(s.index);
    putU16(r, 2, 88);
    r[4] = v >= 8 ? static_cast<u8>(s.name.size()) : static_cast<u8>(s.tempo.size());
    r[5] = static_cast<u8>(s.tracks.size());
    putU16(r, 6, static_cast<u16>(s.markerLists.size()));
    putU32(r, 8, static_cast<u32>(s.entry));
    putU32(r, 12, static_cast<u32>(s.length));
    if (v >= 7) {
        putU32(r, 16, static_cast<u32>(s.loopStart));
        putU32(r, 20, static_cast<u32>(s.loopEnd));
    }
    if (v >= 8) {
        putU16(r, 24, static_cast<u16>(s.tempo.size()));
        putU16(r, 26, s.tempoAtLoop);
        putF32(r, 48, s.volume);
        putU32(r, 52, s.loopStartTime);
    } else if (v >= 6) {
        putF32(r, 64, s.volume);
        putU32(r, 68, s.loopStartTime);
        r[72] = static_cast<u8>(s.tempoAtLoop);
    }
    if (v >= 2) putU16(r, 28, static_cast<u16>(s.stinger));
    if (v >= 10) putU16(r, 30, static_cast<u16>(s.automation.size()));
    // Records below version 5 store the grid types from 5 on as their value less 3.
    r[32] = v < 5 && s.syncType >= 5 ? static_cast<u8>(s.syncType - 3) : s.syncType;
    r[33] = s.fadeOutCurve;
    r[34] = static_cast<u8>(s.next);
    r[35] = static_cast<u8>(s.bridge);
    putF32(r, 36, s.fadeOutTime);
    putF32(r, 40, s.fadeOutStart);
    putU32(r, 44, s.endTime);
    if (v >= 9) {
        putF32(r, 56, s.fadeInTime);
        putF32(r, 60, s.startPosition);
    }
    if (v >= 11) putF32(r, 64, s.stingerVolume);
    if (v >= 12) r[68] = s.fadeInCurve;
    if (v >= 13) {
        r[69] = s.aligned;
        putU32(r, 72, s.alignedTime);
        putF32(r, 76, s.alignedStart);
        putF32(r, 80, s.alignedFadeIn);
    }
    u64 tableAt = 88;
    if (v >= 8) {
        putText(r, 88, s.name);
        r.resize(88 + nameArea(s.name.size()), 0);
        tableAt = r.size();
    }
    std::vector<Bytes> items;
    for (const MusicTrackSpec& t : s.tracks)
        items.push_back(trackRecord(t));
    for (const TempoEntrySpec& e : s.tempo)
        items.push_back(tempoRecord(e));
    for (const auto& list : s.markerLists)
        items.push_back(markerListRecord(list));
    for (const AutomationPointSpec& p : s.automation)
        items.push_back(automationRecord(p));
    if (!items.empty()) appendTable(r, tableAt, items);
    pad8(r);
    if (v >= 14 && !s.barMap.empty()) {
        r[70] = 1;
        putU16(r, 84, static_cast<u16>(r.size()));
        Bytes map(16, 0);
        putU16(map, 2, 16);
        const std::size_t columns = s.barMap[0].size();
        putU16(map, 6, static_cast<u16>(columns));
        putU16(map, 8, static_cast<u16>(s.barMap.size()));
        for (const auto& row : s.barMap)
            for (std::size_t c = 0; c < columns; ++c) {
                Bytes e(2, 0);
                putU16(e, 0, static_cast<u16>(c < row.size() ? row[c] : -1));
                appendBytes(map, e);
            }
        appendBytes(r, map);
        pad8(r);
    }
    return r;
}

Bytes MusicBankWriter::mixStateRecord(const MixStateSpec& m, std::size_t sections) {
    Bytes r(32, 0);
    r[0] = m.version;
    r[1] = m.flags;
    putU16(r, 2, 32);
    putU16(r, 4, m.index);
    putF32(r, 16, m.volume);
    putF32(r, 20, m.pitch);
    putF32(r, 24, m.filter);
    if (m.version >= 1) putF32(r, 28, m.tempoRate);
    if (m.version >= 3) {
        r[6] = static_cast<u8>(m.name.size());
        putText(r, 32, m.name);
        r.resize(32 + nameArea(m.name.size()), 0);
    }
    for (std::size_t s = 0; s < sections; ++s) {
        Bytes e(48, 0);
        putU16(e, 2, 48);
        for (int t = 0; t < 8; ++t)
            putF32(e, 16 + 4 * static_cast<u64>(t), s < m.trackLevels.size() ? m.trackLevels[s][t] : 1.0f);
        appendBytes(r, e);
    }
    putU32(r, 8, static_cast<u32>(r.size()));
    for (const MixTransitionSpec& t : m.transitions) {
        Bytes e(32, 0);
        e[0] = t.version;
        if (t.version >= 2) putF32(e, 12, t.stingerVolume);
        e[17] = t.version == 0 && t.syncType >= 5 ? static_cast<u8>(t.syncType - 3) : t.syncType;
        e[18] = t.curve;
        e[19] = t.timeUnit;
        putF32(e, 20, t.morphTime);
        putF32(e, 24, t.offset);
        putU16(e, 28, static_cast<u16>(t.stinger));
        appendBytes(r, e);
    }
    pad8(r);
    return r;
}

Bytes MusicBankWriter::musicRecord(const MusicSpec& m) {
    MusicRecordSpec spec = m.record;
    for (auto& g : spec.groups)
        g.clear();
    for (const SectionSpec& s : m.sections)
        spec.groups[0].push_back(sectionRecord(s));
    // Music records below version 6 keep their sample rate in section 0.
    if (spec.version < 6 && !m.sections.empty() && m.sections[0].version < 8)
        putU32(spec.groups[0][0], 24, spec.sampleRate);
    for (const MixStateSpec& s : m.mixStates)
        spec.groups[1].push_back(mixStateRecord(s, m.sections.size()));
    const u8 v = spec.version;
    if (v >= 5)
        for (const MusicActionSpec& a : m.actions)
            spec.groups[2].push_back(actionRecord(a));
    if (v >= 7)
        for (const StartPresetSpec& p : m.presets)
            spec.groups[3].push_back(presetRecord(p));
    if (v >= 8)
        for (const MusicBindingSpec& b : m.bindings)
            spec.groups[4].push_back(bindingRecord(b));
    if (v >= 14)
        for (const RuleSpec& rule : m.rules)
            spec.groups[5].push_back(ruleRecord(rule));
    return SoundBankWriter::musicRecord(spec);
}

void MusicBankWriter::addMusic(const MusicSpec& spec) {
    bank_.addRawRecord("musc", musicRecord(spec));
}

void MusicBankWriter::addStinger(const StingerSpec& s) {
    Bytes r = SoundBankWriter::instrumentRecord(s.record);
    r.resize(48 + nameArea(s.record.name.size()), 0);
    putU16(r, 2, static_cast<u16>(r.size()));
    r[4] = s.pickMode;
    r[5] = static_cast<u8>(s.variations.size());
    for (const VariationSpec& v : s.variations) {
        Bytes e(32, 0);
        e[1] = v.weight;
        putU16(e, 4, v.stream);
        putU16(e, 6, v.lengthSource);
        putF32(e, 8, v.volume);
        putU32(e, 12, v.length);
        putU32(e, 16, v.rate);
        appendBytes(r, e);
    }
    bank_.addRawRecord("inst", std::move(r));
}

void MusicBankWriter::addPcmStream(const std::vector<i16>& pcm, u8 channels, u32 rate, u32 loopStart, u32 loopEnd) {
    MaterialSpec m;
    m.channels = channels;
    m.sampleRate = rate;
    m.loopStart = loopStart;
    m.loopEnd = loopEnd;
    m.index = streams_++;
    m.data.resize(pcm.size() * 2);
    std::memcpy(m.data.data(), pcm.data(), m.data.size());
    bank_.addRawRecord("mtrl", materialRecord(m));
}

} // namespace kivo::tools
