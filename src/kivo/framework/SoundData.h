#pragma once
// The layouts of the game's sound data files, read in place: the common sound file (id ranges
// and up to four bank images) and the three sound parameter files. The layouts are documented
// with their writers (tools/writers/CommonSoundFileWriter.h).
#include <string>
#include <vector>

#include "common/Types.h"

namespace Kivo::Framework {

struct SoundRangeRecord {
    i32 controller; // bank slot, rewritten when the bank chunk is loaded; -1 when it failed
    i32 cueBase;
    u32 first;
    u32 end; // first id after the range
};

// A voice entry of parameter files 1 and 2. The label field holds the offset from its chunk in
// the file and the label's address once the file is parsed.
struct SoundVoiceRecord {
    u64 label;
    i32 cue;
    i32 value;
};

struct SoundRemapPair {
    u16 from;
    u16 to;
};

struct SoundParamTable {
    const void* entries = nullptr;
    i32 count = 0;
};

constexpr int CommonSoundBankChunks = 4;
// The bank slot of bank chunk 1, 2, 3 and 4.
constexpr i32 CommonSoundBankSlots[CommonSoundBankChunks] = {2, 3, 1, 6};

struct CommonSoundLayout {
    SoundRangeRecord* ranges = nullptr;
    i32 rangeCount = 0;
    i32 chunkCount = 0;
    struct Bank {
        const void* image = nullptr;
        u64 size = 0;
    };
    // Chunks 1 to 4; an unusable chunk keeps a null image. Chunks beyond the fourth are ignored.
    Bank banks[CommonSoundBankChunks];
    i32 bankCount = 0;
};

// False, with the reason, when the block is not a common sound file (too short, chunk table out
// of the block). Range records are counted from the first record to the next chunk and must lie
// inside the block; a range chunk without "xlc" gives no records.
bool ReadCommonSoundFile(u8* data, u64 size, CommonSoundLayout* out, std::string* why);

struct SoundParamLayout {
    std::vector<SoundParamTable> tables;
    // Labels (tag skipped) and their entries, in file order.
    std::vector<std::pair<const char*, SoundVoiceRecord*>> voices;
};

// Kind 0: chunks 0-2 become three tables (the third the cue remap pairs); kinds 1 and 2: every
// chunk is a voice table whose label offsets become addresses. False when the block is not a
// "pak" file; tables that do not fit the block are left empty and labels outside it are skipped.
bool ReadSoundParamFile(u8* data, u64 size, int kind, SoundParamLayout* out, std::string* why);

} // namespace Kivo::Framework
