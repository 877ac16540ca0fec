#pragma once
// Builds music banks ("mabf", through SoundBankWriter's container): music records with their
// sections (tracks, tempo entries, marker lists, automation points), mix states with their
// transitions, actions, start presets, parameter bindings and transition rules; stinger
// instruments; and the stream materials the tracks name, in PCM16 or Opus. Each field is
// written only where its record's version has it.
#include <array>
#include <string>
#include <vector>

#include "writers/ArcBytes.h"
#include "writers/SoundBankWriter.h"

namespace kivo::tools {

// A musical time as the bank stores it: bar | beat << 16 | tick << 24.
inline u32 MusicTimeWord(i16 bar, i8 beat, i8 tick) {
    return static_cast<u32>(static_cast<u16>(bar)) | (static_cast<u32>(static_cast<u8>(beat)) << 16) |
           (static_cast<u32>(static_cast<u8>(tick)) << 24);
}

struct MusicTrackSpec {
    u8 version = 2;
    u8 flags = 0;
    u16 stream = 0;
    i16 timing = 0;
    u32 start = 0;
    i32 end = 0;
    i8 option = 0;
};

struct TempoEntrySpec {
    bool tempo = true, meter = true;
    // With a meter: ticks per beat and per bar; tempo only: the beat and tick of the position.
    u8 byte4 = 4, byte5 = 16;
    i16 bar = 0;
    float bpm = 120.0f;
    i32 sample = 0;
};

struct MarkerSpec {
    u8 tempoIndex = 0;
    u32 time = 0; // packed bar | beat << 16 | tick << 24
    i32 sampleOffset = 0;
    i32 value = 0;
};

struct AutomationPointSpec {
    u8 curve = 0;
    float level = 1.0f;
    float time = 0.0f;
    u32 position = 0;
};

struct SectionSpec {
    u8 version = 14;
    i8 index = 0;
    std::string name; // version 8 on
    i32 entry = 0, length = 0, loopStart = 0, loopEnd = 0;
    u16 tempoAtLoop = 0;
    i16 stinger = -1;
    u8 syncType = 0;
    u8 fadeOutCurve = 0;
    i8 next = -1, bridge = -1;
    float fadeOutTime = 0, fadeOutStart = 0;
    u32 endTime = 0, loopStartTime = 0;
    float volume = 1.0f;
    float fadeInTime = 0, startPosition = 0, stingerVolume = 1.0f;
    u8 fadeInCurve = 0;
    u8 aligned = 0;
    u32 alignedTime = 0;
    float alignedStart = 0, alignedFadeIn = 0;
    // Rows of bar numbers per target section (version 14 on); empty for none.
    std::vector<std::vector<i16>> barMap;
    std::vector<MusicTrackSpec> tracks;
    std::vector<TempoEntrySpec> tempo;
    std::vector<std::vector<MarkerSpec>> markerLists;
    std::vector<AutomationPointSpec> automation;
};

struct MixTransitionSpec {
    u8 version = 2;
    float stingerVolume = 1.0f;
    u8 syncType = 0, curve = 0, timeUnit = 0;
    float morphTime = 0, offset = 0;
    i16 stinger = -1;
};

struct MixStateSpec {
    u8 version = 3;
    u8 flags = 0; // bit 0 filter, bit 1 semitones, bit 2 pitch shift
    u16 index = 0;
    std::string name;
    float volume = 1.0f, pitch = 1.0f, filter = 1.0f, tempoRate = 1.0f;
    std::vector<std::array<float, 8>> trackLevels; // one per section
    std::vector<MixTransitionSpec> transitions;    // one per other state
};

struct MusicActionSpec {
    u8 type = 1;
    float a = 0; // type 1 fade, type 3 ramp time
    float b = 0; // type 3 stop fade
    u8 curve = 0;
    i8 section = 0;
    u8 sendIndex = 0;
};

struct StartPresetSpec {
    u8 type = 1;
    i8 section = 0, mixState = 0;
    float offset = 0; // type 2
    u32 time = 0;     // type 3, packed
    float fadeIn = 0;
};

struct BindingPointSpec {
    float x = 0, y = 0;
    u8 shape = 0;
};

struct MusicBindingSpec {
    u8 version = 4;
    u8 target = 1;
    u8 track = 0;
    float rangeLow = 0, rangeHigh = 1;
    std::string parameter;
    std::vector<BindingPointSpec> points;
};

struct RuleInstructionSpec {
    u16 opcode = 1;
    Bytes operands;
};

struct RuleSpec {
    u8 kind = 0;
    i8 source = -1, target = -1;
    std::vector<RuleInstructionSpec> instructions;
};

struct MusicSpec {
    MusicRecordSpec record; // the fields every record view reads; its groups are filled here
    std::vector<SectionSpec> sections;
    std::vector<MixStateSpec> mixStates;
    std::vector<MusicActionSpec> actions;
    std::vector<StartPresetSpec> presets;
    std::vector<MusicBindingSpec> bindings;
    std::vector<RuleSpec> rules;
};

struct VariationSpec {
    u8 weight = 1;
    u16 stream = 0;
    u16 lengthSource = 0;
    float volume = 1.0f;
    u32 length = 0, rate = 48000;
};

struct StingerSpec {
    InstrumentRecordSpec record;
    u8 pickMode = 0;
    std::vector<VariationSpec> variations;
};

class MusicBankWriter {
public:
    explicit MusicBankWriter(u16 bankId = 0) : bank_(SoundBankWriter::Kind::Music, bankId) {}

    void addMusic(const MusicSpec& spec);
    void addStinger(const StingerSpec& spec);
    // A mono or stereo PCM16 stream material at the rate; it loops from frame loopStart to frame
    // loopEnd (its last) when loopStart < loopEnd.
    void addPcmStream(const std::vector<i16>& interleaved, u8 channels, u32 rate = 48000, u32 loopStart = 0,
                      u32 loopEnd = 0);
    void addOpusStream(const OpusMaterial& material) { bank_.addOpusMaterial(material); }
    // A raw record of any chunk, as SoundBankWriter takes it.
    void addRawRecord(std::string_view tag, Bytes record) { bank_.addRawRecord(tag, std::move(record)); }
    SoundBankWriter& container() { return bank_; }

    Bytes build() const { return bank_.build(); }

    static Bytes musicRecord(const MusicSpec& spec);
    static Bytes sectionRecord(const SectionSpec& spec);
    static Bytes mixStateRecord(const MixStateSpec& spec, std::size_t sections);

private:
    SoundBankWriter bank_;
    u16 streams_ = 0;
};

} // namespace kivo::tools
