#include "kivo/framework/SoundData.h"

#include <cstring>

#include "ks/text/TextTag.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Framework {

namespace {

u32 U32At(const u8* data, u64 at) {
    return ks::util::loadLE32(data + at);
}

bool Fail(std::string* why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

// The chunk table {u32 n, u32 offsets[n]} at byte 4: every offset inside the block, past the
// table.
bool ReadChunkTable(const u8* data, u64 size, std::vector<u64>* offsets, std::string* why) {
    if (size < 8) return Fail(why, "shorter than its header");
    const u64 n = U32At(data, 4);
    if (n == 0 || n > (size - 8) / 4) return Fail(why, "its chunk table does not fit the file");
    offsets->resize(n);
    for (u64 i = 0; i < n; ++i) {
        const u64 at = U32At(data, 8 + 4 * i);
        if (at < 8 + 4 * n || at > size) return Fail(why, "a chunk lies outside the file");
        (*offsets)[i] = at;
    }
    return true;
}

bool Aligned(const void* p, std::size_t alignment) {
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

} // namespace

bool ReadCommonSoundFile(u8* data, u64 size, CommonSoundLayout* out, std::string* why) {
    *out = CommonSoundLayout{};
    std::vector<u64> chunks;
    if (data == nullptr || !ReadChunkTable(data, size, &chunks, why)) return false;
    const i32 n = static_cast<i32>(chunks.size());
    out->chunkCount = n;
    auto chunkEnd = [&](i32 i) { return i + 1 < n ? chunks[i + 1] : size; };

    const u64 c0 = chunks[0];
    if (c0 + 12 <= chunkEnd(0) && std::memcmp(data + c0, "xlc", 3) == 0) {
        // Counted from the first record, not the chunk start, so the chunk's own header is not
        // read as records.
        const u64 first = c0 + U32At(data, c0 + 8);
        const u64 end = chunkEnd(0);
        if (first >= c0 + 12 && first <= end && Aligned(data + first, 4)) {
            out->ranges = reinterpret_cast<SoundRangeRecord*>(data + first);
            out->rangeCount = static_cast<i32>((end - first) / sizeof(SoundRangeRecord));
        }
    }
    for (i32 i = 1; i < n && i <= CommonSoundBankChunks; ++i) {
        const u64 at = chunks[i];
        const u64 end = chunkEnd(i);
        if (end > at && Aligned(data + at, 8)) out->banks[i - 1] = {data + at, end - at};
        out->bankCount = i;
    }
    return true;
}

bool ReadSoundParamFile(u8* data, u64 size, int kind, SoundParamLayout* out, std::string* why) {
    out->tables.clear();
    out->voices.clear();
    if (data == nullptr || size < 4 || std::memcmp(data, "pak", 3) != 0) return Fail(why, "it is not a \"pak\" file");
    std::vector<u64> chunks;
    if (!ReadChunkTable(data, size, &chunks, why)) return false;
    const std::size_t wanted = kind == 0 ? 3 : chunks.size();
    std::vector<const char*> raw;
    for (std::size_t i = 0; i < wanted; ++i) {
        SoundParamTable table;
        if (i >= chunks.size()) {
            out->tables.push_back(table);
            continue;
        }
        const u64 c = chunks[i];
        if (c + 12 > size) {
            out->tables.push_back(table);
            continue;
        }
        const u64 count = U32At(data, c + 4);
        const u64 start = c + U32At(data, c + 8);
        // Tables of file 0 other than the remap table are read by game code with its own
        // layouts; only their start is checked here.
        const u64 entrySize = kind != 0 ? sizeof(SoundVoiceRecord) : i == 2 ? sizeof(SoundRemapPair) : 0;
        const bool fits = start <= size && count <= 0x7FFFFFFF &&
                          (entrySize == 0 || count <= (size - start) / entrySize) &&
                          Aligned(data + start, entrySize == sizeof(SoundVoiceRecord) ? 8
                                                : entrySize == 0                      ? 1
                                                                                      : 2);
        if (fits) table = {data + start, static_cast<i32>(count)};
        out->tables.push_back(table);
        if (kind == 0 || table.entries == nullptr) continue;
        auto* records = static_cast<SoundVoiceRecord*>(const_cast<void*>(table.entries));
        for (i32 e = 0; e < table.count; ++e) {
            SoundVoiceRecord& r = records[e];
            const u64 at = c + r.label;
            // The label must end inside the file.
            if (r.label >= size || at >= size || std::memchr(data + at, 0, size - at) == nullptr) {
                r.label = 0;
                continue;
            }
            const char* label = reinterpret_cast<const char*>(data + at);
            r.label = reinterpret_cast<u64>(label);
            out->voices.emplace_back(ks::text::skipTextTag(label), &r);
            raw.push_back(label);
        }
    }
    // Tables of two chunks may share entries: an entry read again no longer holds an offset, so
    // only entries that still point at their own label are kept.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out->voices.size(); ++i)
        if (reinterpret_cast<const char*>(out->voices[i].second->label) == raw[i]) out->voices[kept++] = out->voices[i];
    out->voices.resize(kept);
    return true;
}

} // namespace Kivo::Framework
