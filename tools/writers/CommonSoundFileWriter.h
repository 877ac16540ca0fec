#pragma once
// Builds the game's common sound file and its sound parameter files.
//
// Common sound file: 0 "sndc"; 4 u32 chunk count n; 8 u32 chunk offsets[n] (from the file
// start); chunks 16-aligned. Chunk 0 is the id-range chunk {"xlc\0", u32 record count, u32
// offset of the first record from the chunk start, u32 -} followed by 16-byte range records
// {i32 bank slot, i32 cue base, u32 first id, u32 end id}. Chunks 1 to n-1 are sound bank images,
// loaded in that order into bank slots 2, 3, 1 and 6; range record i-1 is rewritten with the slot
// of bank chunk i.
//
// Sound parameter file ("pak"): 0 "pak\0"; 4 u32 chunk count; 8 u32 chunk offsets (from the file
// start). A chunk is {tag[4], u32 entry count, u32 offset of the entry table from the chunk start,
// u32 -}. Kind 0 has three chunks; its third holds the cue remap pairs {u16 from, u16 to}. Kinds 1
// and 2 hold voice tables of 16-byte entries {u64 label offset from the chunk start, i32 cue, i32
// value}; the labels are zero-terminated strings after the table and may begin with the U+F8FC tag.
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct SoundRangeSpec {
    i32 bank = -1; // rewritten by the reader from the bank chunk's slot
    i32 cueBase = 0;
    u32 first = 0;
    u32 end = 0;
};

class CommonSoundFileWriter {
public:
    void addRange(const SoundRangeSpec& range) { ranges_.push_back(range); }
    void addBank(const Bytes& image) { banks_.push_back(image); }
    Bytes build() const;

private:
    std::vector<SoundRangeSpec> ranges_;
    std::vector<Bytes> banks_;
};

struct SoundVoiceSpec {
    std::string label; // may begin with a U+F8FC tag
    i32 cue = 0;
    i32 value = 0;
};

struct SoundRemapSpec {
    u16 from = 0;
    u16 to = 0;
};

class SoundParamWriter {
public:
    // A raw table of parameter file 0 (chunks 0 and 1): count entries of the given bytes.
    void addTable(u32 count, const Bytes& entries);
    void addRemapTable(const std::vector<SoundRemapSpec>& pairs);
    void addVoiceTable(const std::vector<SoundVoiceSpec>& voices);
    Bytes build() const;

private:
    struct Chunk {
        std::string tag;
        u32 count = 0;
        Bytes body; // the entry table and what follows it
    };
    std::vector<Chunk> chunks_;
};

// The U+F8FC tag with `records` tag records (a 5-byte one, then 6-byte ones) before a label.
std::string taggedSoundLabel(const std::string& label, int records);

} // namespace kivo::tools
