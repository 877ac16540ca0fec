#pragma once
// Builds sound banks ("sabf") and music banks ("mabf"): a 16-byte header {magic, u8 format
// version, u8 flags, u16 header end, u8 chunk count, u8 name length, u16 bank id, u32 total
// size}, from format version 2 a name area padded to 16 bytes, the chunk table (16-byte entries
// {tag, -, u32 offset, -}) and table chunks {u8 version, u8 -, u16 table offset, u16 count}
// whose 32-bit offset tables locate the records. Every record is padded to 8 bytes.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct OpusMaterial;
struct TrackRecordSpec;

// A sound record; each field is written only where the record's version has it.
struct SoundRecordSpec {
    u8 version = 19;
    u16 id = 0;
    u8 category = 0;
    u8 byteC = 0;
    float volume = 1.0f;
    u8 macro0 = 0, macro1 = 0, macro3 = 0;
    u8 flags25 = 0;
    float p = 0, q = 0, r = 0;
    u8 byteB = 0, byteD = 0, byteE = 0;
    u8 channelCode = 0;
    u32 value36 = 0;
    std::array<u8, 4> sendBus{254, 254, 254, 254};
    std::array<float, 4> sendLevel{};
    float float72 = 0;
    u8 flags81 = 0;
    float float92 = 1.0f;
    std::string name;
    std::vector<u8> effectTypes;      // one 16-byte effect entry each {version 0, type, u16 header 8}
    std::vector<Bytes> effectEntries; // whole entries (TrackRecordWriter), after those of effectTypes
    u8 type = 1;                      // 1 plain, 2 random, 3 sequential, 4 interval, 5 switch
    std::vector<u16> sequences;       // "seq " indexes of the sequence references
    // Interval sounds: the range of the pause between draws and how many groups play at once.
    u32 intervalMinMs = 0, intervalMaxMs = 0;
    u8 maxGroups = 0;
    // Switch sounds from version 10: the game parameter named in the extra block behind the
    // name, 16 bytes into the block or, with switchNameByOffset, where the block's u16 at +2
    // points.
    std::string switchParameter;
    bool switchNameByOffset = false;
};

struct MusicRecordSpec {
    u8 version = 15;
    u16 id = 0;
    u8 category = 0;
    u8 byteB = 0, byteC = 0, byteD = 0, byteE = 0;
    u8 flags10 = 0;
    float volume = 1.0f;
    float p = 0, q = 0, r = 0;
    float value76 = 0;
    u32 sampleRate = 48000;    // version 6 on
    float defaultStopFade = 0; // version 15 on
    u8 channelCode = 0;
    std::array<u8, 3> macros{}; // trigger types 0, 1, 3
    std::array<u8, 4> sendBus{254, 254, 254, 254};
    std::array<float, 4> sendLevel{};
    std::string name;
    // Sub-records of the six groups of the record's offset table.
    std::array<std::vector<Bytes>, 6> groups;
};

struct InstrumentRecordSpec {
    u8 version = 4;
    u16 id = 0;
    u8 category = 0;
    u8 byteB = 0, byteC = 0, byteE = 0;
    u8 flags10 = 0;
    float volume = 1.0f;
    float p = 0, q = 0, r = 0;
    float value24 = 0;
    std::array<u8, 4> macros{}; // trigger types 0, 1, 3, 4
    std::string name;
};

class SoundBankWriter {
public:
    enum class Kind { Sound, Music };

    explicit SoundBankWriter(Kind kind = Kind::Sound, u16 bankId = 0, u8 formatVersion = 2);

    void setName(std::string_view name) { name_ = std::string(name); }
    // Bit 0: the bank is found by bank id and first record id together.
    void setFlags(u8 flags) { flags_ = flags; }
    void setChunkVersion(std::string_view tag, u8 version);
    // Leaves a chunk out of the bank (a sound bank without its material chunk, say).
    void omitChunk(std::string_view tag);

    void addSound(const SoundRecordSpec& spec);
    // An empty slot of the sound table (offset 0xFFFFFFFF).
    void addEmptySoundSlot();
    void addMusic(const MusicRecordSpec& spec);
    void addInstrument(const InstrumentRecordSpec& spec);
    // A record of another chunk as it stands ("seq ", "trk ", "mtrl": their layouts belong to
    // the sound objects).
    void addRawRecord(std::string_view tag, Bytes record);
    // A "trk " record (TrackRecordWriter): type 1 plays material `index` of the bank with id
    // `bankId`, type 2 plays sound `index` of this bank.
    void addTrack(const TrackRecordSpec& spec);
    // An Opus material of "mtrl" (OpusMaterialWriter): its header and codec block with the
    // packets behind them, numbered in table order.
    void addOpusMaterial(const OpusMaterial& material);

    Bytes build() const;

    static Bytes soundRecord(const SoundRecordSpec& spec);
    static Bytes musicRecord(const MusicRecordSpec& spec);
    static Bytes instrumentRecord(const InstrumentRecordSpec& spec);

private:
    struct Chunk {
        std::string tag;
        u8 version = 1;
        bool omitted = false;
        std::vector<Bytes> records; // an empty record stands for an empty slot
    };
    Chunk& chunk(std::string_view tag);

    Kind kind_;
    u16 bankId_;
    u8 formatVersion_;
    u8 flags_ = 0;
    std::string name_;
    std::vector<Chunk> chunks_;
};

} // namespace kivo::tools
