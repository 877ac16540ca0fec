// Sound engine files: sound/sound.json.
//   {"config": "sonk.config.txt",            -> sound/sonk.config
//    "banks": [{"file": "sound/x.sabf", "id": 1, "name": "...",
//               "sounds": [{"id": 1, "name": "...", "category": 1, "volume": 0.8,
//                           "startMacro": 1, "sequences": [0]}, ...],
//               "sequences": [{"events": [["note", 0], ["wait", 250], ["loop", 2, 1],
//                                         ["randomWait", 200, 100], ["loopEnd"], ["noteOff"],
//                                         ["marker", 1, "text"], ["end"]]}],
//               "tracks": [{"material": 0, "events": [["wait", 500], ["end"]]}],
//               "materials": [{"codec": "opus", "toneHz": 440, "seconds": 0.5, "channels": 2}]}]}
// A sound's optional "bus" (its main bus) and "routing" (its routing mode, 1 the main bus); a
// material's codec is "opus", "pcm16" or "adpcm".
// The configuration text is the description SoundConfigWriter::parseText reads.
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "content/ContentBuilder.h"
#include "content/Steps.h"
#include "writers/MsAdpcmWriter.h"
#include "writers/OpusMaterialWriter.h"
#include "writers/SequenceRecordWriter.h"
#include "writers/SoundBankWriter.h"
#include "writers/SoundConfigWriter.h"
#include "writers/TrackRecordWriter.h"

namespace kivo::content {

namespace {

const char* const ConfigPath = "sound/sonk.config";

// A sine tone at half level at 48 kHz in the bank's material table: Opus, PCM16 or ADPCM.
void AddToneMaterial(tools::SoundBankWriter& bank, const Node& m, u16 index) {
    m.AllowOnly({"codec", "toneHz", "seconds", "channels"});
    const std::string codec = m.At("codec").Name();
    if (codec != "opus" && codec != "pcm16" && codec != "adpcm")
        m.At("codec").Fail("a material is \"opus\", \"pcm16\" or \"adpcm\"");
    const double hz = static_cast<double>(m.At("toneHz").Integer(20, 20000));
    const double seconds = m.At("seconds").Number();
    if (!(seconds > 0.0 && seconds <= 60.0)) m.At("seconds").Fail("seconds must lie in (0, 60]");
    const int rate = 48000;
    const int channels = static_cast<int>(m.At("channels").Integer(1, 2));
    const std::size_t frames = static_cast<std::size_t>(seconds * rate);
    std::vector<i16> pcm(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<i16>(16000.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    if (codec == "opus") {
        tools::OpusMaterialSpec spec;
        spec.channels = channels;
        tools::OpusMaterial material;
        if (!tools::BuildOpusMaterial(pcm, spec, &material)) m.Fail("the Opus encoder refused the tone");
        bank.addOpusMaterial(material);
        return;
    }
    tools::MaterialSpec spec;
    spec.channels = static_cast<u8>(channels);
    spec.sampleRate = rate;
    if (codec == "pcm16") {
        spec.data.resize(pcm.size() * 2);
        for (std::size_t i = 0; i < pcm.size(); ++i)
            tools::putU16(spec.data, 2 * i, static_cast<u16>(pcm[i]));
    } else {
        tools::AdpcmEncoding encoding;
        if (!tools::encodeMsAdpcm(pcm, channels, 1024, &encoding)) m.Fail("the ADPCM encoder refused the tone");
        spec.codec = 2;
        spec.extension = tools::adpcmExtension(1024, 0, 0);
        spec.data = encoding.blocks;
    }
    spec.index = index;
    bank.addRawRecord("mtrl", tools::materialRecord(spec));
}

// One "trk " record: a material track and its timed waits.
tools::Bytes TrackRecord(const Node& t, u16 bankId) {
    t.AllowOnly({"material", "events"});
    tools::TrackRecordSpec spec;
    spec.index = static_cast<u16>(t.At("material").Integer(0, 65535));
    spec.bankId = static_cast<i16>(bankId); // the bank's own materials
    for (const Node& e : t.At("events").Items()) {
        const std::vector<Node> v = e.Items();
        if (v.empty()) e.Fail("an event names its kind first");
        tools::TrackEvent event;
        if (v[0].Name() == "wait" && v.size() == 2) {
            event.opcode = 2;
            event.value = static_cast<float>(v[1].Integer(0, 0xFFFFFF));
        } else if (v[0].Name() == "end" && v.size() == 1) {
            event.opcode = 1;
        } else {
            v[0].Fail("a track event is [\"wait\", ms] or [\"end\"]");
        }
        spec.events.push_back(event);
    }
    return tools::trackRecord(spec);
}

// One "seq " record: its events in order, each an array naming the event and its values.
tools::Bytes SequenceRecord(const Node& q) {
    q.AllowOnly({"events"});
    tools::SequenceRecordSpec spec;
    for (const Node& e : q.At("events").Items()) {
        const std::vector<Node> v = e.Items();
        if (v.empty()) e.Fail("an event names its kind first");
        const std::string kind = v[0].Name();
        const auto count = [&](std::size_t n) {
            if (v.size() != n + 1) e.Fail("\"" + kind + "\" takes " + std::to_string(n) + " values");
        };
        const auto u32At = [&](std::size_t i) { return static_cast<u32>(v[i].Integer(0, 0xFFFFFFFFll)); };
        const auto u16At = [&](std::size_t i) { return static_cast<u16>(v[i].Integer(0, 0xFFFF)); };
        if (kind == "note") {
            count(1);
            spec.events.push_back(tools::seqevent::note(u32At(1)));
        } else if (kind == "wait") {
            count(1);
            spec.events.push_back(tools::seqevent::wait(u32At(1)));
        } else if (kind == "randomWait") {
            count(2);
            spec.events.push_back(tools::seqevent::randomWait(u32At(1), u32At(2)));
        } else if (kind == "loop") {
            count(2);
            spec.events.push_back(tools::seqevent::loopStart(u16At(1), u16At(2)));
        } else if (kind == "loopEnd") {
            count(0);
            spec.events.push_back(tools::seqevent::loopEnd());
        } else if (kind == "noteOff") {
            count(0);
            spec.events.push_back(tools::seqevent::noteOff());
        } else if (kind == "marker") {
            count(2);
            const std::string text = v[2].String();
            if (text.size() > 200) v[2].Fail("a marker's text has at most 200 bytes");
            spec.events.push_back(tools::seqevent::marker(static_cast<u8>(v[1].Integer(0, 255)), text));
        } else if (kind == "end") {
            count(0);
            spec.events.push_back(tools::seqevent::end());
        } else {
            v[0].Fail("unknown event \"" + kind + "\"");
        }
    }
    return tools::sequenceRecord(spec);
}

} // namespace

void BuildSound(ContentBuilder& builder) {
    const Node root = builder.Source("sound/sound.json").Root();
    root.AllowOnly({"config", "banks"});

    const Node configNode = root.At("config");
    const std::string description = "sound/" + configNode.Name();
    std::ifstream in(builder.SourcePath(description), std::ios::binary);
    if (!in) configNode.Fail("no configuration description '" + description + "'");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tools::SoundConfigWriter config;
    std::string error;
    if (!config.parseText(text, &error)) {
        // The writer says "line N: reason".
        const std::size_t colon = error.find(':');
        const int line = error.rfind("line ", 0) == 0 ? std::stoi(error.substr(5, colon - 5)) : 0;
        Fail(builder.SourcePath(description), line, colon != std::string::npos ? error.substr(colon + 2) : error);
    }
    builder.AddNamedFile(ConfigPath, config.build(), Packing::Raw, configNode);

    for (const Node& b : root.At("banks").Items()) {
        b.AllowOnly({"file", "id", "name", "sounds", "sequences", "tracks", "materials"});
        tools::SoundBankWriter bank(tools::SoundBankWriter::Kind::Sound,
                                    static_cast<u16>(b.At("id").Integer(0, 65535)));
        bank.setName(b.At("name").Name());
        i64 sequenceCount = 0;
        if (const auto sequences = b.Find("sequences")) {
            for (const Node& q : sequences->Items()) {
                bank.addRawRecord("seq ", SequenceRecord(q));
                ++sequenceCount;
            }
        }
        if (const auto tracks = b.Find("tracks"))
            for (const Node& t : tracks->Items())
                bank.addRawRecord("trk ", TrackRecord(t, static_cast<u16>(b.At("id").Integer(0, 65535))));
        std::set<i64> ids;
        for (const Node& s : b.At("sounds").Items()) {
            s.AllowOnly({"id", "name", "category", "volume", "startMacro", "sequences", "bus", "routing"});
            const Node idNode = s.At("id");
            const i64 id = idNode.Integer(0, 65535);
            if (!ids.insert(id).second) idNode.Fail("sound id " + std::to_string(id) + " is given twice");
            tools::SoundRecordSpec spec;
            spec.id = static_cast<u16>(id);
            spec.name = s.At("name").Name();
            spec.category = static_cast<u8>(s.IntegerOr("category", 0, 0, 255));
            if (const auto v = s.Find("volume")) spec.volume = v->Float32();
            spec.macro0 = static_cast<u8>(s.IntegerOr("startMacro", 0, 0, 255));
            spec.byteB = static_cast<u8>(s.IntegerOr("bus", 0, 0, 255));
            spec.channelCode = static_cast<u8>(s.IntegerOr("routing", 0, 0, 15));
            if (const auto refs = s.Find("sequences"))
                for (const Node& r : refs->Items())
                    spec.sequences.push_back(static_cast<u16>(r.Integer(0, sequenceCount - 1)));
            bank.addSound(spec);
        }
        if (const auto materials = b.Find("materials")) {
            u16 index = 0;
            for (const Node& m : materials->Items())
                AddToneMaterial(bank, m, index++);
        }
        builder.AddNamedFile(b.At("file").Name(), bank.build(), Packing::Raw, b);
    }
}

} // namespace kivo::content
