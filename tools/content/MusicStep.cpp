// Music banks: sound/music.json.
//   {"banks": [{"file": "sound/x.mabf", "id": 3, "name": "...",
//               "streams": [{"toneHz": 220, "seconds": 4, "level": 6000, "codec": "pcm16"}],
//               "stingers": [{"name": "...", "pick": 4, "variations": [{"stream": 9, "volume": 1.0}]}],
//               "music": [{"id": 1, "name": "...", "bus": 2, "routing": 1, "volume": 1.0,
//                          "keepPitch": false, "stopFade": 0.5,
//                          "sends": 1, "sendBus": 5,
//                          "sections": [{"name": "...", "seconds": 4, "next": 1, "syncType": 7,
//                                        "tracks": [{"stream": 0, "start": 0, "seconds": 3}],
//                                        "tempo": [{"bar": 0, "bpm": 120, "ticksPerBeat": 4,
//                                                   "ticksPerBar": 16, "seconds": 0}],
//                                        "markers": [[{"bar": 1, "beat": 0, "value": 1}]],
//                                        "stinger": 0}],
//                          "mixStates": [{"name": "...", "volume": 1.0,
//                                         "trackLevels": [[1, 0.5], [1, 1]],
//                                         "transitions": [{"to": 1, "syncType": 7, "unit": "beats",
//                                                          "offset": 1, "morph": 0.5, "stinger": 0}]}],
//                          "rules": [{"source": 0, "target": 1, "bridge": 2}],
//                          "actions": [{"type": "change", "section": 1},
//                                      {"type": "sendRamp", "send": 1, "time": 1, "stopFade": 0.5},
//                                      {"type": "stop", "fade": 1}],
//                          "presets": [{"section": 1, "offset": 0.5, "fadeIn": 0.2}]}]}]}
// Streams are mono sine tones at 48 kHz in PCM16 or Opus; a tempo entry without a meter takes
// the meter of the one before it; a section's "next" is -1 (the music ends), its own index (it
// loops over its whole length) or another section. A track's "seconds" ends it before the
// section does (a shorter track re-enters at its start in every pass of a loop). A marker's
// "value" is the byte a listener is told. Mix-state track levels are one list per section; a
// transition names the state it leads to, its grid, its offset in a time unit and its morph time
// in the same unit. A rule sends a change from one section to another through a bridge section.
// A stinger is an instrument of whole streams (its variations, picked by its pick mode); a
// section's "stinger" plays into the change that enters it, ending on the change's sync point.
#include <cmath>
#include <vector>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/MusicBankWriter.h"
#include "writers/OpusMaterialWriter.h"

namespace kivo::content {

namespace {

constexpr u32 Rate = 48000;

// Returns the stream's length in samples.
u32 AddStream(tools::MusicBankWriter& bank, const Node& s) {
    s.AllowOnly({"toneHz", "seconds", "level", "codec"});
    const double hz = static_cast<double>(s.At("toneHz").Integer(20, 20000));
    const double seconds = s.At("seconds").Number();
    if (!(seconds > 0.0 && seconds <= 60.0)) s.At("seconds").Fail("seconds must lie in (0, 60]");
    const double level = static_cast<double>(s.IntegerOr("level", 8000, 0, 32767));
    const std::string codec = s.StringOr("codec", "pcm16");
    if (codec != "pcm16" && codec != "opus") s.At("codec").Fail("a stream is \"pcm16\" or \"opus\"");
    std::vector<i16> pcm(static_cast<std::size_t>(seconds * Rate));
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<i16>(level * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / Rate));
    if (codec == "opus") {
        tools::OpusMaterialSpec spec;
        spec.channels = 1;
        tools::OpusMaterial material;
        if (!tools::BuildOpusMaterial(pcm, spec, &material)) s.Fail("the Opus encoder refused the tone");
        bank.addOpusStream(material);
        return static_cast<u32>(pcm.size());
    }
    bank.addPcmStream(pcm, 1, Rate);
    return static_cast<u32>(pcm.size());
}

i32 TimeUnitOf(const Node& n) {
    const std::string u = n.Name();
    const char* names[] = {"seconds", "samples", "ticks", "beats", "bars"};
    for (i32 i = 0; i < 5; ++i)
        if (u == names[i]) return i;
    n.Fail("a time unit is seconds, samples, ticks, beats or bars");
    return 0;
}

tools::SectionSpec Section(const Node& n, i8 index, i64 sections, i64 streams, i64 stingers) {
    n.AllowOnly({"name", "seconds", "next", "syncType", "tracks", "tempo", "markers", "stinger"});
    tools::SectionSpec s;
    s.index = index;
    s.name = n.StringOr("name", "");
    const double seconds = n.At("seconds").Number();
    if (!(seconds > 0.0 && seconds <= 600.0)) n.At("seconds").Fail("seconds must lie in (0, 600]");
    s.length = static_cast<i32>(seconds * Rate);
    s.loopEnd = s.length;
    s.next = static_cast<i8>(n.IntegerOr("next", -1, -1, sections - 1));
    s.syncType = static_cast<u8>(n.IntegerOr("syncType", 0, 0, 19));
    if (const auto st = n.Find("stinger")) {
        if (stingers == 0) st->Fail("the bank has no stingers");
        s.stinger = static_cast<i16>(st->Integer(0, stingers - 1));
    }
    for (const Node& t : n.At("tracks").Items()) {
        t.AllowOnly({"stream", "start", "seconds"});
        tools::MusicTrackSpec track;
        track.stream = static_cast<u16>(t.At("stream").Integer(0, streams - 1));
        track.start = static_cast<u32>(t.IntegerOr("start", 0, 0, s.length));
        track.end = s.length;
        if (const auto sec = t.Find("seconds")) {
            const double length = sec->Number();
            if (!(length > 0.0) || track.start + length * Rate > s.length) sec->Fail("a track ends within its section");
            track.end = static_cast<i32>(track.start + length * Rate);
        }
        s.tracks.push_back(track);
    }
    if (s.tracks.size() > 8) n.At("tracks").Fail("a section plays at most 8 tracks");
    // The end time follows from the last tempo entry's position and tempo.
    i32 bar = 0;
    double beatsPerBar = 4.0, bpm = 0.0, lastSeconds = 0.0;
    if (const auto tempo = n.Find("tempo")) {
        for (const Node& e : tempo->Items()) {
            e.AllowOnly({"bar", "bpm", "ticksPerBeat", "ticksPerBar", "seconds"});
            tools::TempoEntrySpec entry;
            entry.bar = static_cast<i16>(e.At("bar").Integer(0, 32767));
            entry.bpm = e.At("bpm").Float32();
            entry.meter = e.Find("ticksPerBeat").has_value();
            if (entry.meter) {
                entry.byte4 = static_cast<u8>(e.At("ticksPerBeat").Integer(1, 127));
                entry.byte5 = static_cast<u8>(e.At("ticksPerBar").Integer(1, 127));
                beatsPerBar = static_cast<double>(entry.byte5) / entry.byte4;
            } else {
                entry.byte4 = entry.byte5 = 0;
            }
            lastSeconds = e.At("seconds").Number();
            entry.sample = static_cast<i32>(lastSeconds * Rate);
            bar = entry.bar;
            bpm = entry.bpm;
            s.tempo.push_back(entry);
        }
        if (s.tempo.empty() || !s.tempo[0].meter) tempo->Fail("the first tempo entry gives the meter");
    }
    if (const auto lists = n.Find("markers")) {
        for (const Node& list : lists->Items()) {
            std::vector<tools::MarkerSpec> markers;
            for (const Node& m : list.Items()) {
                m.AllowOnly({"bar", "beat", "value"});
                if (s.tempo.empty()) m.Fail("markers need a tempo entry");
                tools::MarkerSpec marker;
                marker.tempoIndex = static_cast<u8>(m.IntegerOr("value", 0, 0, 255));
                marker.time = tools::MusicTimeWord(static_cast<i16>(m.At("bar").Integer(0, 32767)),
                                                   static_cast<i8>(m.IntegerOr("beat", 0, 0, 127)), 0);
                marker.value = marker.tempoIndex;
                markers.push_back(marker);
            }
            s.markerLists.push_back(markers);
        }
        if (s.markerLists.size() > 8) lists->Fail("a section has at most 8 marker lists");
    }
    if (bpm > 0.0) {
        const double beats = (seconds - lastSeconds) * bpm / 60.0;
        const i32 bars = static_cast<i32>(beats / beatsPerBar);
        s.endTime = tools::MusicTimeWord(static_cast<i16>(bar + bars), static_cast<i8>(beats - bars * beatsPerBar), 0);
    }
    return s;
}

tools::MusicSpec Music(const Node& n, i64 streams, i64 stingers) {
    n.AllowOnly({"id", "name", "bus", "routing", "volume", "keepPitch", "stopFade", "sends", "sendBus", "sections",
                 "mixStates", "rules", "actions", "presets"});
    tools::MusicSpec m;
    m.record.id = static_cast<u16>(n.At("id").Integer(0, 65535));
    m.record.name = n.At("name").Name();
    m.record.byteB = static_cast<u8>(n.IntegerOr("bus", 0, 0, 255));
    m.record.channelCode = static_cast<u8>(n.IntegerOr("routing", 1, 0, 15));
    if (const auto v = n.Find("volume")) m.record.volume = v->Float32();
    if (const auto k = n.Find("keepPitch"); k && k->Boolean()) m.record.flags10 |= 1;
    if (const auto f = n.Find("stopFade")) {
        m.record.flags10 |= 0x40;
        m.record.defaultStopFade = f->Float32();
    }
    m.record.byteD = static_cast<u8>(n.IntegerOr("sends", 0, 0, 4));
    // The row the first send feeds, silent until a send ramp raises it.
    if (const auto b = n.Find("sendBus")) m.record.sendBus[0] = static_cast<u8>(b->Integer(0, 253));
    const std::vector<Node> sections = n.At("sections").Items();
    if (sections.empty() || sections.size() > 127) n.At("sections").Fail("a music record has 1-127 sections");
    for (std::size_t i = 0; i < sections.size(); ++i)
        m.sections.push_back(Section(sections[i], static_cast<i8>(i), static_cast<i64>(sections.size()), streams, stingers));
    const std::vector<Node> states = n.At("mixStates").Items();
    for (const Node& x : states) {
        x.AllowOnly({"name", "volume", "trackLevels", "transitions"});
        tools::MixStateSpec mix;
        mix.index = static_cast<u16>(m.mixStates.size());
        mix.name = x.StringOr("name", "");
        if (const auto v = x.Find("volume")) mix.volume = v->Float32();
        mix.trackLevels.assign(m.sections.size(), {1, 1, 1, 1, 1, 1, 1, 1});
        if (const auto levels = x.Find("trackLevels")) {
            const std::vector<Node> rows = levels->Items();
            if (rows.size() > m.sections.size()) levels->Fail("one list of track levels per section");
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const std::vector<Node> row = rows[r].Items();
                if (row.size() > 8) rows[r].Fail("a section has at most 8 tracks");
                for (std::size_t t = 0; t < row.size(); ++t)
                    mix.trackLevels[r][t] = row[t].Float32();
            }
        }
        m.mixStates.push_back(mix);
    }
    if (m.mixStates.empty()) n.At("mixStates").Fail("a music record has at least one mix state");
    for (std::size_t i = 0; i < m.mixStates.size(); ++i) {
        tools::MixStateSpec& mix = m.mixStates[i];
        mix.transitions.resize(m.mixStates.size() - 1);
        const auto list = states[i].Find("transitions");
        if (!list) continue;
        for (const Node& t : list->Items()) {
            t.AllowOnly({"to", "syncType", "unit", "offset", "morph", "stinger"});
            const i64 to = t.At("to").Integer(0, static_cast<i64>(m.mixStates.size()) - 1);
            if (to == static_cast<i64>(i)) t.At("to").Fail("a transition leads to another state");
            tools::MixTransitionSpec& spec =
                mix.transitions[static_cast<std::size_t>(to > static_cast<i64>(i) ? to - 1 : to)];
            spec.syncType = static_cast<u8>(t.IntegerOr("syncType", 1, 1, 19));
            if (const auto u = t.Find("unit")) spec.timeUnit = static_cast<u8>(TimeUnitOf(*u));
            if (const auto o = t.Find("offset")) spec.offset = o->Float32();
            if (const auto o = t.Find("morph")) spec.morphTime = o->Float32();
            if (const auto st = t.Find("stinger")) {
                if (stingers == 0) st->Fail("the bank has no stingers");
                spec.stinger = static_cast<i16>(st->Integer(0, stingers - 1));
            }
        }
    }
    if (const auto rules = n.Find("rules")) {
        for (const Node& r : rules->Items()) {
            r.AllowOnly({"source", "target", "bridge"});
            const i64 last = static_cast<i64>(m.sections.size()) - 1;
            tools::RuleSpec rule;
            rule.source = static_cast<i8>(r.IntegerOr("source", -1, -1, last));
            rule.target = static_cast<i8>(r.IntegerOr("target", -1, -1, last));
            const u8 bridge = static_cast<u8>(r.At("bridge").Integer(0, last));
            rule.instructions = {{261, {bridge, 1, 0, 0}}};
            m.rules.push_back(rule);
        }
    }
    if (const auto actions = n.Find("actions")) {
        for (const Node& a : actions->Items()) {
            a.AllowOnly({"type", "section", "send", "time", "stopFade", "fade"});
            tools::MusicActionSpec action;
            const std::string type = a.At("type").Name();
            if (type == "stop") {
                action.type = 1;
                if (const auto f = a.Find("fade")) action.a = f->Float32();
            } else if (type == "change") {
                action.type = 2;
                action.section = static_cast<i8>(a.At("section").Integer(0, static_cast<i64>(m.sections.size()) - 1));
            } else if (type == "sendRamp") {
                action.type = 3;
                action.sendIndex = static_cast<u8>(a.At("send").Integer(1, m.record.byteD));
                action.a = a.At("time").Float32();
                if (const auto f = a.Find("stopFade")) action.b = f->Float32();
            } else {
                a.At("type").Fail("an action is \"stop\", \"change\" or \"sendRamp\"");
            }
            m.actions.push_back(action);
        }
    }
    if (const auto presets = n.Find("presets")) {
        for (const Node& p : presets->Items()) {
            p.AllowOnly({"section", "offset", "fadeIn"});
            tools::StartPresetSpec preset;
            preset.type = 2;
            preset.section = static_cast<i8>(p.At("section").Integer(0, static_cast<i64>(m.sections.size()) - 1));
            if (const auto o = p.Find("offset")) preset.offset = o->Float32();
            if (const auto f = p.Find("fadeIn")) preset.fadeIn = f->Float32();
            m.presets.push_back(preset);
        }
    }
    return m;
}

} // namespace

void BuildMusic(ContentBuilder& builder) {
    const Node root = builder.Source("sound/music.json").Root();
    root.AllowOnly({"banks"});
    for (const Node& b : root.At("banks").Items()) {
        b.AllowOnly({"file", "id", "name", "streams", "stingers", "music"});
        tools::MusicBankWriter bank(static_cast<u16>(b.At("id").Integer(0, 65535)));
        bank.container().setName(b.At("name").Name());
        std::vector<u32> lengths;
        for (const Node& s : b.At("streams").Items())
            lengths.push_back(AddStream(bank, s));
        const i64 streams = static_cast<i64>(lengths.size());
        i64 stingers = 0;
        if (const auto list = b.Find("stingers")) {
            for (const Node& st : list->Items()) {
                st.AllowOnly({"name", "pick", "variations"});
                tools::StingerSpec spec;
                spec.record.name = st.StringOr("name", "");
                spec.pickMode = static_cast<u8>(st.IntegerOr("pick", 0, 0, 5));
                for (const Node& v : st.At("variations").Items()) {
                    v.AllowOnly({"stream", "volume", "weight"});
                    tools::VariationSpec var;
                    var.stream = static_cast<u16>(v.At("stream").Integer(0, streams - 1));
                    var.lengthSource = static_cast<u16>(spec.variations.size());
                    var.length = lengths[var.stream];
                    var.rate = Rate;
                    var.weight = static_cast<u8>(v.IntegerOr("weight", 1, 0, 100));
                    if (const auto vol = v.Find("volume")) var.volume = vol->Float32();
                    spec.variations.push_back(var);
                }
                if (spec.variations.empty() || spec.variations.size() > 32)
                    st.At("variations").Fail("a stinger has 1 to 32 variations");
                bank.addStinger(spec);
                ++stingers;
            }
        }
        for (const Node& m : b.At("music").Items())
            bank.addMusic(Music(m, streams, stingers));
        builder.AddNamedFile(b.At("file").Name(), bank.build(), Packing::Raw, b);
    }
}

} // namespace kivo::content
