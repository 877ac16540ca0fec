// The game sound layer's files: sound/gamesound.json ->
//   400/0   the common sound file (zip entry): its id ranges and up to four sound banks, loaded
//           into bank slots 2, 3, 1 and 6 (range k takes the slot of bank k; later ranges keep
//           the slot they give);
//   400/500 400/501 400/502  the sound parameter files (zip entries): cue remap pairs and the
//           two voice tables;
//   401/511 402/512  the resident voice banks (raw, read whole into their buffers);
//   sound/common/NAME.sabf  each bank of the common sound file again on its own;
//   400/N   the music streams (raw, read through the stream's ring): a streamed sound bank of one
//           sound that plays its PCM tone on the "Music" row, at index N = the stream's cue;
//           401/N 402/N  the same for a stream given a "file": the movies' sound cues.
// {"banks": [{"id": 10, "name": "System", "sounds": ["Cursor", {"name": "Blip", "toneHz": 660,
//                                                     "seconds": 0.2}, {"name": "Echo", "nests": 1}]}],
//  (a bank may instead be {"music": "sound/x.mabf"}: a music bank of the music step),
//  "ranges": [{"slot": 2, "cueBase": 0, "first": 1, "end": 8}],
//  "remap": [[5, 9]],
//  "voices": [[{"label": "DLG_X", "cue": 0}], [...]],
//  "voiceBanks": [{"id": 30, "name": "VoiceA", "sounds": [...]}, {...}],
//  "streams": [{"index": 10, "name": "Theme", "seconds": 2, "hz": 220 [, "codec": "opus", "loop": true,
//               "volume": 0.2 (the sound record's volume, 1 when not given)]}],
//  "voice streams": [{"index": 3, "name": "Greeting", "seconds": 1, "hz": 660}],
//  "voice cues": [{"kind": 1, "cue": [3, 3], "weight": [1, 1]}],
//  "voice groups": [{"group": 1, "available": 120, "heard": 121 [, "prefer": true, "default": true]}]}
// Voice streams are streamed banks like the music streams, at 401/N and 402/N (the two voice
// settings), played on the "Effects" row. Parameter file 0's first two tables are the voice cue
// table (10-byte rows {u8 kind, u8 0, u16 cue x2, u16 weight x2}, one pair per voice setting; a
// non-zero kind opens a group) and the voice-group table of the greeting after a load (8-byte
// rows {u8 0, u8 prefer, u8 default, u8 group, u16 availability flag, u16 heard flag}).
#include "content/ContentBuilder.h"
#include "content/Steps.h"

#include <stdexcept>
#include <utility>
#include "writers/CommonSoundFileWriter.h"
#include "writers/MsAdpcmWriter.h"
#include "writers/OpusMaterialWriter.h"
#include "writers/SequenceRecordWriter.h"
#include "writers/SoundBankWriter.h"
#include "writers/TrackRecordWriter.h"

namespace kivo::content {

namespace {

constexpr u16 SoundFile = 400;
// Mix rows of the sample configuration (sound/sonk.config.txt).
constexpr u8 MusicBus = 1;
constexpr u8 EffectsBus = 2;

// Counts the tracks and materials a bank has been given so far.
struct BankParts {
    tools::SoundBankWriter& bank;
    u16 tracks = 0;
    u16 materials = 0;
};

// Track events that place a sound's tracks from their start (none for an unplaced sound).
using Placement = std::vector<tools::TrackEvent>;

// A sequence that plays one track for `milliseconds`, then ends; returns its "seq " index.
u16 AddTrackSequence(BankParts& parts, tools::TrackRecordSpec track, float milliseconds,
                     tools::SequenceRecordSpec sequence = {}, const Placement& placement = {}) {
    tools::TrackEvent wait;
    wait.opcode = 2;
    wait.value = milliseconds;
    tools::TrackEvent end;
    end.opcode = 1;
    track.events = placement;
    track.events.push_back(wait);
    track.events.push_back(end);
    parts.bank.addTrack(track);
    sequence.events = {tools::seqevent::note(parts.tracks), tools::seqevent::wait(static_cast<u32>(milliseconds) + 100),
                       tools::seqevent::end()};
    parts.bank.addRawRecord("seq ", tools::sequenceRecord(sequence));
    return parts.tracks++;
}

// The sound plays its one track for `milliseconds`, then its sequence ends.
void AddTrackSound(BankParts& parts, tools::SoundRecordSpec spec, tools::TrackRecordSpec track, float milliseconds,
                   const Placement& placement = {}) {
    spec.sequences = {AddTrackSequence(parts, track, milliseconds, {}, placement)};
    parts.bank.addSound(spec);
}

enum class Codec { Pcm16, Adpcm, Opus };

// A track playing a new tone material of the bank (PCM16 at 12000 peak; ADPCM and Opus encode
// the same samples); a looping tone repeats its whole length.
tools::TrackRecordSpec ToneTrack(BankParts& parts, u16 bankId, double seconds, float hz, bool loop = false,
                                 Codec codec = Codec::Pcm16) {
    const u32 frames = static_cast<u32>(seconds * 48000.0);
    const Bytes data = tools::pcm16Tone(frames, 1, hz, 48000);
    if (codec == Codec::Opus) {
        std::vector<i16> pcm(frames);
        for (u32 i = 0; i < frames; ++i)
            pcm[i] = static_cast<i16>(data[2 * i] | data[2 * i + 1] << 8);
        tools::OpusMaterialSpec spec;
        spec.channels = 1;
        if (loop) spec.loopEnd = frames - 1;
        tools::OpusMaterial material;
        if (!tools::BuildOpusMaterial(pcm, spec, &material))
            throw std::runtime_error("the Opus encoder refused a tone");
        parts.bank.addOpusMaterial(material);
    } else {
        tools::MaterialSpec material;
        material.index = parts.materials;
        if (loop) material.loopEnd = frames - 1; // the last frame of the loop
        if (codec == Codec::Adpcm) {
            std::vector<i16> pcm(frames);
            for (u32 i = 0; i < frames; ++i)
                pcm[i] = static_cast<i16>(data[2 * i] | data[2 * i + 1] << 8);
            tools::AdpcmEncoding encoding;
            if (!tools::encodeMsAdpcm(pcm, 1, 256, &encoding))
                throw std::runtime_error("the ADPCM encoder refused a tone");
            material.codec = 2;
            material.extension = tools::adpcmExtension(256, 0, loop ? frames - 1 : 0);
            material.data = encoding.blocks;
        } else {
            material.data = data;
        }
        parts.bank.addRawRecord("mtrl", tools::materialRecord(material));
    }
    tools::TrackRecordSpec track;
    track.type = 1;
    track.index = parts.materials++;
    track.bankId = static_cast<i16>(bankId);
    return track;
}

Codec CodecOf(const Node& n) {
    const auto c = n.Find("codec");
    if (!c) return Codec::Pcm16;
    const std::string name = c->Name();
    if (name == "pcm16") return Codec::Pcm16;
    if (name == "adpcm") return Codec::Adpcm;
    if (name == "opus") return Codec::Opus;
    c->Fail("a tone's codec is \"pcm16\", \"adpcm\" or \"opus\"");
    return Codec::Pcm16;
}

// A PCM16 tone played through a material track on the given mix row. In a streamed bank the
// material is the part of the file read piece by piece.
void AddToneSound(BankParts& parts, u16 bankId, tools::SoundRecordSpec spec, double seconds, float hz, u8 bus,
                  Codec codec = Codec::Pcm16, bool loop = false, const Placement& placement = {}) {
    spec.byteB = bus;
    spec.channelCode = 1;
    // A looping tone plays until it is stopped.
    AddTrackSound(parts, spec, ToneTrack(parts, bankId, seconds, hz, loop, codec),
                  loop ? 600000.0f : static_cast<float>(seconds * 1000.0), placement);
}

// {"angle": half-turns clockwise from the front (1 is straight behind), "centre": 0..1, "lfe":
// 0..1}: ramps of no length ahead of the track's wait, so the material starts there.
Placement PlacementOf(const Node& s) {
    Placement out;
    const auto place = s.Find("place");
    if (!place) return out;
    place->AllowOnly({"angle", "centre", "lfe"});
    // Track opcodes: 5 the angle, 16 the centre level, 15 the low-frequency level.
    const std::pair<const char*, u8> fields[3] = {{"angle", 5}, {"centre", 16}, {"lfe", 15}};
    for (const auto& [name, opcode] : fields) {
        const auto v = place->Find(name);
        if (!v) continue;
        const double value = v->Number();
        const double most = opcode == 5 ? 2.0 : 1.0;
        if (!(value >= 0.0 && value <= most))
            v->Fail(opcode == 5 ? "an angle lies in [0, 2]" : "a level lies in [0, 1]");
        tools::TrackEvent e;
        e.opcode = opcode;
        e.value = static_cast<float>(value);
        out.push_back(e);
    }
    if (out.empty()) place->Fail("a place names an angle, a centre or an lfe level");
    return out;
}

double SecondsOf(const Node& n) {
    const double seconds = n.At("seconds").Number();
    if (!(seconds > 0.0 && seconds <= 10.0)) n.At("seconds").Fail("seconds must lie in (0, 10]");
    return seconds;
}

float HzOf(const Node& n) {
    return static_cast<float>(n.At("toneHz").Integer(20, 20000));
}

// A nested sound plays while its parent plays: its sound track lasts ten minutes.
constexpr float NestedMilliseconds = 600000.0f;

} // namespace

// A bank's sounds: a name alone is a silent sound; {"name", "toneHz", "seconds"} plays a PCM16
// tone through a material track; {"name", "nests": k} plays sound k of the bank through a
// sound track; {"name", "sequential": [tones]} plays its tones in turn, one per start;
// {"name", "interval": {"minMs", "maxMs", "tones"}} keeps drawing one of its tones after a
// pause until stopped; {"name", "switch": {"parameter", "cases": [{"from", "to", "nests" or a
// tone with "loop"}]}} plays the cases whose range holds the game parameter when it starts.
// "volume" scales a sound; "place" (a tone or a sequential sound) sets where its tracks sit among
// the output channels. Sounds that play route to the "Effects" mix row (bus 2) unless a "bus"
// names another; "send": {"bus", "level"} feeds a second row as well.
Bytes SoundBankOf(const Node& b) {
    b.AllowOnly({"id", "name", "sounds"});
    const u16 bankId = static_cast<u16>(b.At("id").Integer(1, 65535));
    tools::SoundBankWriter bank(tools::SoundBankWriter::Kind::Sound, bankId);
    bank.setName(b.At("name").Name());
    const std::vector<Node> sounds = b.At("sounds").Items();
    if (sounds.empty()) b.Fail("a bank holds at least one sound");
    BankParts parts{bank};
    u16 n = 0;
    for (const Node& s : sounds) {
        tools::SoundRecordSpec spec;
        spec.id = ++n;
        spec.category = 1;
        if (s.IsString()) {
            spec.name = s.Name();
            bank.addSound(spec);
            continue;
        }
        s.AllowOnly({"name", "toneHz", "seconds", "nests", "volume", "sequential", "interval", "switch", "codec",
                     "place", "bus", "send"});
        spec.name = s.At("name").Name();
        const u8 bus = s.Find("bus") ? static_cast<u8>(s.At("bus").Integer(0, 253)) : EffectsBus;
        if (const auto send = s.Find("send")) {
            send->AllowOnly({"bus", "level"});
            spec.sendBus[0] = static_cast<u8>(send->At("bus").Integer(0, 253));
            spec.sendLevel[0] = static_cast<float>(send->At("level").Number());
        }
        const Placement placement = PlacementOf(s);
        if (!placement.empty() && (s.Find("nests") || s.Find("interval") || s.Find("switch")))
            s.At("place").Fail("a place is given to a tone or a sequential sound");
        if (const auto volume = s.Find("volume")) spec.volume = static_cast<float>(volume->Number());
        if (const auto nested = s.Find("nests")) {
            spec.byteB = bus;
            spec.channelCode = 1;
            tools::TrackRecordSpec track;
            track.type = 2;
            track.index = static_cast<u16>(nested->Integer(0, static_cast<i64>(sounds.size()) - 1));
            AddTrackSound(parts, spec, track, 1000.0f);
            continue;
        }
        if (const auto tones = s.Find("sequential")) {
            // Each tone a group of its own, played in turn.
            spec.type = 3;
            spec.byteB = bus;
            spec.channelCode = 1;
            u8 group = 0;
            for (const Node& t : tones->Items()) {
                t.AllowOnly({"toneHz", "seconds"});
                tools::SequenceRecordSpec seq;
                seq.weight = 0;
                seq.group = ++group;
                const double seconds = SecondsOf(t);
                spec.sequences.push_back(AddTrackSequence(parts, ToneTrack(parts, bankId, seconds, HzOf(t)),
                                                          static_cast<float>(seconds * 1000.0), seq, placement));
            }
            if (spec.sequences.empty()) tones->Fail("a sequential sound has at least one tone");
            bank.addSound(spec);
            continue;
        }
        if (const auto interval = s.Find("interval")) {
            // One tone at a time, drawn among the tones (equal weights) after each pause.
            interval->AllowOnly({"minMs", "maxMs", "tones"});
            spec.type = 4;
            spec.byteB = bus;
            spec.channelCode = 1;
            spec.intervalMinMs = static_cast<u32>(interval->At("minMs").Integer(0, 60000));
            spec.intervalMaxMs = static_cast<u32>(interval->At("maxMs").Integer(spec.intervalMinMs, 60000));
            spec.maxGroups = 1;
            const std::vector<Node> tones = interval->At("tones").Items();
            if (tones.empty() || tones.size() > 100) interval->At("tones").Fail("an interval sound has 1 to 100 tones");
            u8 group = 0;
            for (const Node& t : tones) {
                t.AllowOnly({"toneHz", "seconds"});
                tools::SequenceRecordSpec seq;
                seq.weight = static_cast<u8>(100 / tones.size());
                seq.group = ++group;
                const double seconds = SecondsOf(t);
                spec.sequences.push_back(AddTrackSequence(parts, ToneTrack(parts, bankId, seconds, HzOf(t)),
                                                          static_cast<float>(seconds * 1000.0), seq));
            }
            bank.addSound(spec);
            continue;
        }
        if (const auto sw = s.Find("switch")) {
            // Each case plays while the game parameter lies in [from, to): a nested sound, or a
            // tone (looping when asked) at its own volume.
            sw->AllowOnly({"parameter", "cases"});
            spec.type = 5;
            spec.byteB = bus;
            spec.channelCode = 1;
            spec.switchParameter = sw->At("parameter").Name();
            for (const Node& c : sw->At("cases").Items()) {
                c.AllowOnly({"from", "to", "nests", "toneHz", "seconds", "loop"});
                tools::SequenceRecordSpec seq;
                seq.hasRange = true;
                seq.rangeStart = static_cast<float>(c.At("from").Number());
                seq.rangeEnd = static_cast<float>(c.At("to").Number());
                if (const auto nested = c.Find("nests")) {
                    tools::TrackRecordSpec track;
                    track.type = 2;
                    track.index = static_cast<u16>(nested->Integer(0, static_cast<i64>(sounds.size()) - 1));
                    spec.sequences.push_back(AddTrackSequence(parts, track, NestedMilliseconds, seq));
                    continue;
                }
                const bool loop = c.Find("loop") && c.At("loop").Boolean();
                const double seconds = SecondsOf(c);
                spec.sequences.push_back(
                    AddTrackSequence(parts, ToneTrack(parts, bankId, seconds, HzOf(c), loop),
                                     loop ? NestedMilliseconds : static_cast<float>(seconds * 1000.0), seq));
            }
            if (spec.sequences.empty()) sw->Fail("a switch sound has at least one case");
            bank.addSound(spec);
            continue;
        }
        AddToneSound(parts, bankId, spec, SecondsOf(s), HzOf(s), bus, CodecOf(s), false, placement);
    }
    return bank.build();
}

namespace {

std::vector<tools::SoundVoiceSpec> VoicesOf(const Node& list) {
    std::vector<tools::SoundVoiceSpec> out;
    for (const Node& v : list.Items()) {
        v.AllowOnly({"label", "cue"});
        const std::string label = v.At("label").String();
        if (label.empty() || label.size() >= 64) v.At("label").Fail("a voice label has 1 to 63 bytes");
        out.push_back({label, static_cast<i32>(v.At("cue").Integer(0, 0x7FFFFFFF)), 0});
    }
    return out;
}

} // namespace

void BuildGameSound(ContentBuilder& builder) {
    const Node root = builder.Source("sound/gamesound.json").Root();
    root.AllowOnly(
        {"banks", "ranges", "remap", "voices", "voiceBanks", "streams", "voice streams", "voice cues", "voice groups"});

    tools::CommonSoundFileWriter common;
    const std::vector<Node> banks = root.At("banks").Items();
    if (banks.size() > 4) root.At("banks").Fail("at most four banks are loaded from the common sound file");
    for (const Node& b : banks) {
        // A music bank the music step built, registered among the common banks as it stands.
        if (const auto music = b.Find("music")) {
            b.AllowOnly({"music"});
            const Bytes* image = builder.Stored(music->Name());
            if (image == nullptr) music->Fail("no music bank was built at this path");
            common.addBank(*image);
            continue;
        }
        const Bytes bank = SoundBankOf(b);
        common.addBank(bank);
        // The same bank on its own, for the engine's check programs, which read no game files.
        builder.AddNamedFile("sound/common/" + b.At("name").Name() + ".sabf", bank, Packing::Raw, b);
    }
    for (const Node& r : root.At("ranges").Items()) {
        r.AllowOnly({"slot", "cueBase", "first", "end"});
        tools::SoundRangeSpec range;
        range.bank = static_cast<i32>(r.At("slot").Integer(0, 31));
        range.cueBase = static_cast<i32>(r.At("cueBase").Integer(0, 0xFFFF));
        range.first = static_cast<u32>(r.At("first").Integer(1, 0x3FFFFFFF));
        range.end = static_cast<u32>(r.At("end").Integer(range.first + 1, 0x3FFFFFFF));
        common.addRange(range);
    }
    builder.AddGameFile(SoundFile, 0, common.build(), Packing::Zip, root);

    tools::SoundParamWriter first;
    Bytes cueRows, groupRows;
    u32 cueCount = 0, groupCount = 0;
    if (const auto cues = root.Find("voice cues")) {
        for (const Node& c : cues->Items()) {
            c.AllowOnly({"kind", "cue", "weight"});
            const std::vector<Node> cue = c.At("cue").Items();
            const std::vector<Node> weight = c.At("weight").Items();
            if (cue.size() != 2 || weight.size() != 2) c.Fail("a voice cue row has two cues and two weights");
            Bytes row(10, 0);
            row[0] = static_cast<u8>(c.At("kind").Integer(0, 255));
            for (int k = 0; k < 2; ++k) {
                tools::putU16(row, 2 + 2 * k, static_cast<u16>(cue[k].Integer(0, 65535)));
                tools::putU16(row, 6 + 2 * k, static_cast<u16>(weight[k].Integer(0, 65535)));
            }
            cueRows.insert(cueRows.end(), row.begin(), row.end());
            ++cueCount;
        }
    }
    if (const auto groups = root.Find("voice groups")) {
        for (const Node& g : groups->Items()) {
            g.AllowOnly({"group", "available", "heard", "prefer", "default"});
            Bytes row(8, 0);
            row[1] = g.Find("prefer") && g.At("prefer").Boolean() ? 1 : 0;
            row[2] = g.Find("default") && g.At("default").Boolean() ? 1 : 0;
            row[3] = static_cast<u8>(g.At("group").Integer(0, 255));
            tools::putU16(row, 4, static_cast<u16>(g.At("available").Integer(0, 127)));
            tools::putU16(row, 6, static_cast<u16>(g.At("heard").Integer(0, 127)));
            groupRows.insert(groupRows.end(), row.begin(), row.end());
            ++groupCount;
        }
    }
    first.addTable(cueCount, cueRows);
    first.addTable(groupCount, groupRows);
    std::vector<tools::SoundRemapSpec> pairs;
    if (const auto remap = root.Find("remap")) {
        for (const Node& p : remap->Items()) {
            const std::vector<Node> two = p.Items();
            if (two.size() != 2) p.Fail("a remap pair is [from, to]");
            pairs.push_back({static_cast<u16>(two[0].Integer(0, 65535)), static_cast<u16>(two[1].Integer(0, 65535))});
        }
    }
    first.addRemapTable(pairs);
    builder.AddGameFile(SoundFile, 500, first.build(), Packing::Zip, root);

    const std::vector<Node> voices = root.At("voices").Items();
    if (voices.size() != 2) root.At("voices").Fail("two voice tables are needed, one per voice language");
    for (int k = 0; k < 2; ++k) {
        tools::SoundParamWriter param;
        param.addVoiceTable(VoicesOf(voices[k]));
        builder.AddGameFile(SoundFile, static_cast<u16>(501 + k), param.build(), Packing::Zip, voices[k]);
    }

    const std::vector<Node> voiceBanks = root.At("voiceBanks").Items();
    if (voiceBanks.size() != 2) root.At("voiceBanks").Fail("two voice banks are needed");
    builder.AddGameFile(401, 511, SoundBankOf(voiceBanks[0]), Packing::Raw, voiceBanks[0]);
    builder.AddGameFile(402, 512, SoundBankOf(voiceBanks[1]), Packing::Raw, voiceBanks[1]);

    // A streamed bank of one tone sound, as the stream `st` describes it.
    auto toneStream = [](const Node& st, u16 bankId, u8 bus, bool loop) {
        tools::SoundBankWriter bank(tools::SoundBankWriter::Kind::Sound, bankId);
        BankParts parts{bank};
        tools::SoundRecordSpec sound;
        sound.id = 1;
        sound.category = 1;
        sound.name = st.At("name").Name();
        if (const auto volume = st.Find("volume")) {
            const double v = volume->Number();
            if (!(v > 0.0 && v <= 1.0)) volume->Fail("a volume lies in (0, 1]");
            sound.volume = static_cast<float>(v);
        }
        AddToneSound(parts, bankId, sound, static_cast<double>(st.At("seconds").Integer(1, 60)),
                     static_cast<float>(st.At("hz").Integer(20, 20000)), bus, CodecOf(st), loop);
        return bank.build();
    };
    if (const auto streams = root.Find("streams")) {
        for (const Node& st : streams->Items()) {
            st.AllowOnly({"index", "name", "seconds", "hz", "codec", "loop", "file", "volume"});
            // A movie's sound cue lies in a voice file (401, or 402 for the voice setting).
            const u16 file = st.Find("file") ? static_cast<u16>(st.At("file").Integer(401, 402)) : SoundFile;
            const u16 index = static_cast<u16>(st.At("index").Integer(1, 499));
            builder.AddGameFile(
                file, index,
                toneStream(st, static_cast<u16>(1000 + index), MusicBus, st.Find("loop") && st.At("loop").Boolean()),
                Packing::Raw, st);
        }
    }
    if (const auto voiceStreams = root.Find("voice streams")) {
        for (const Node& st : voiceStreams->Items()) {
            st.AllowOnly({"index", "name", "seconds", "hz"});
            const u16 index = static_cast<u16>(st.At("index").Integer(1, 499));
            for (const u16 file : {u16(401), u16(402)})
                builder.AddGameFile(file, index, toneStream(st, static_cast<u16>(2000 + index), EffectsBus, false),
                                    Packing::Raw, st);
        }
    }
}

} // namespace kivo::content
