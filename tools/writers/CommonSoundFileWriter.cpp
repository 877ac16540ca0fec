#include "writers/CommonSoundFileWriter.h"

namespace kivo::tools {

namespace {

void alignTo(Bytes& out, std::size_t alignment) {
    out.resize((out.size() + alignment - 1) / alignment * alignment, 0);
}

// Header {magic, u32 n, u32 offsets[n]} and the chunks, each 16-aligned.
Bytes chunkFile(const char* magic, const std::vector<Bytes>& chunks) {
    Bytes out(8 + 4 * chunks.size(), 0);
    std::memcpy(out.data(), magic, 4);
    putU32(out, 4, static_cast<u32>(chunks.size()));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        alignTo(out, 16);
        putU32(out, 8 + 4 * i, static_cast<u32>(out.size()));
        appendBytes(out, chunks[i]);
    }
    alignTo(out, 16);
    return out;
}

} // namespace

Bytes CommonSoundFileWriter::build() const {
    Bytes xlc(16 + 16 * ranges_.size(), 0);
    std::memcpy(xlc.data(), "xlc", 4);
    putU32(xlc, 4, static_cast<u32>(ranges_.size()));
    putU32(xlc, 8, 16);
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        const SoundRangeSpec& r = ranges_[i];
        putU32(xlc, 16 + 16 * i, static_cast<u32>(r.bank));
        putU32(xlc, 20 + 16 * i, static_cast<u32>(r.cueBase));
        putU32(xlc, 24 + 16 * i, r.first);
        putU32(xlc, 28 + 16 * i, r.end);
    }
    std::vector<Bytes> chunks{xlc};
    chunks.insert(chunks.end(), banks_.begin(), banks_.end());
    return chunkFile("sndc", chunks);
}

void SoundParamWriter::addTable(u32 count, const Bytes& entries) {
    chunks_.push_back({"tabl", count, entries});
}

void SoundParamWriter::addRemapTable(const std::vector<SoundRemapSpec>& pairs) {
    Bytes body(4 * pairs.size(), 0);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        putU16(body, 4 * i, pairs[i].from);
        putU16(body, 4 * i + 2, pairs[i].to);
    }
    chunks_.push_back({"cuer", static_cast<u32>(pairs.size()), body});
}

void SoundParamWriter::addVoiceTable(const std::vector<SoundVoiceSpec>& voices) {
    // Offsets are from the chunk start; the body starts 16 bytes in.
    Bytes body(16 * voices.size(), 0);
    for (std::size_t i = 0; i < voices.size(); ++i) {
        putU64(body, 16 * i, 16 + body.size());
        putU32(body, 16 * i + 8, static_cast<u32>(voices[i].cue));
        putU32(body, 16 * i + 12, static_cast<u32>(voices[i].value));
        appendBytes(body, toBytes(voices[i].label));
        body.push_back(0);
    }
    chunks_.push_back({"voic", static_cast<u32>(voices.size()), body});
}

Bytes SoundParamWriter::build() const {
    std::vector<Bytes> chunks;
    for (const Chunk& c : chunks_) {
        Bytes chunk(16, 0);
        std::memcpy(chunk.data(), c.tag.data(), 4);
        putU32(chunk, 4, c.count);
        putU32(chunk, 8, 16);
        appendBytes(chunk, c.body);
        chunks.push_back(chunk);
    }
    return chunkFile("pak", chunks);
}

std::string taggedSoundLabel(const std::string& label, int records) {
    std::string out = "\xEF\xA3\xBC";
    for (int i = 0; i < records; ++i) {
        const bool more = i + 1 < records;
        out += static_cast<char>(more ? 0x03 : 0x02); // bit 0: another record follows
        out.append(i == 0 ? 4 : 5, 'r');
    }
    return out + label;
}

} // namespace kivo::tools
