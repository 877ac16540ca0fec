#include "writers/CaptionDataWriter.h"

#include <sstream>
#include <stdexcept>

namespace kivo::tools {

u16 CaptionDataWriter::addString(const std::string& text) {
    for (size_t i = 0; i < strings_.size(); ++i)
        if (strings_[i] == text) return static_cast<u16>(i);
    if (strings_.size() >= 0xFFFF) throw std::length_error("too many caption strings");
    strings_.push_back(text);
    return static_cast<u16>(strings_.size() - 1);
}

void CaptionDataWriter::addRecord(u32 sequence, const CaptionRecordSpec& record) {
    if (sequence == 0) throw std::invalid_argument("sequence 0 is the string table");
    if (sequences_.size() < sequence) sequences_.resize(sequence);
    sequences_[sequence - 1].push_back(record);
}

Bytes CaptionDataWriter::build(u32 sequenceCount) const {
    const u32 sections = std::max<u32>(sequenceCount, static_cast<u32>(sequences_.size())) + 1;
    Bytes out(8 + 4 * sections, 0);
    out.resize(alignUp(out.size(), 8), 0);
    const u64 s = out.size();
    putU32(out, 8, static_cast<u32>(s));
    appendU32(out, 0);
    appendU32(out, static_cast<u32>(strings_.size()));
    appendU32(out, 16);
    appendU32(out, 0);
    const u64 entries = out.size();
    out.resize(entries + 8 * strings_.size(), 0);
    for (size_t i = 0; i < strings_.size(); ++i) {
        const u64 offset = out.size() - s;
        for (int k = 0; k < 8; ++k)
            out[entries + 8 * i + k] = static_cast<u8>(offset >> (8 * k));
        appendBytes(out, std::span<const u8>(reinterpret_cast<const u8*>(strings_[i].data()), strings_[i].size()));
        out.push_back(0);
    }
    for (u32 k = 1; k < sections; ++k) {
        out.resize(alignUp(out.size(), 4), 0);
        const u64 q = out.size();
        putU32(out, 8 + 4 * k, static_cast<u32>(q));
        const std::vector<CaptionRecordSpec> none;
        const std::vector<CaptionRecordSpec>& records = k <= sequences_.size() ? sequences_[k - 1] : none;
        appendU32(out, 0);
        appendU32(out, static_cast<u32>(records.size()));
        appendU32(out, 16);
        appendU32(out, RecordStride);
        for (const CaptionRecordSpec& r : records) {
            const u64 at = out.size();
            out.resize(at + RecordStride, 0);
            putU16(out, at, static_cast<u16>(r.type));
            putU16(out, at + 2, static_cast<u16>(r.frame));
            putU16(out, at + 4, r.a);
            putU16(out, at + 6, r.movie);
            putU16(out, at + 8, r.b);
        }
    }
    return out;
}

namespace {

// The quoted names of a line, in order.
std::vector<std::string> QuotedNames(const std::string& line, bool* ok) {
    std::vector<std::string> out;
    size_t at = 0;
    *ok = true;
    while ((at = line.find('"', at)) != std::string::npos) {
        const size_t end = line.find('"', at + 1);
        if (end == std::string::npos) {
            *ok = false;
            break;
        }
        out.push_back(line.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return out;
}

} // namespace

Bytes CaptionDataFromText(const std::string& source, std::string* error, u32 sequenceCount) {
    CaptionDataWriter w;
    std::istringstream in(source);
    std::string line;
    u32 sequence = 0;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
        return Bytes();
    };
    while (std::getline(in, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos && line.find('"') > hash) line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        long a = 0, b = 0;
        if (word == "sequence") {
            if (!(words >> a) || a < 1 || a > 1000) return fail("a sequence number is 1 to 1000");
            sequence = static_cast<u32>(a);
            continue;
        }
        if (sequence == 0) return fail("a record comes before its sequence");
        if (!(words >> a) || a < -32768 || a > 32767) return fail("a record starts with its frame (-32768 to 32767)");
        CaptionRecordSpec r;
        r.frame = static_cast<i16>(a);
        bool quoted = true;
        const std::vector<std::string> names = QuotedNames(line, &quoted);
        if (!quoted) return fail("an unclosed quote");
        if (word == "movie") {
            if (!(words >> b) || b < 0 || b > 65535) return fail("a movie record names its movie number (0 to 65535)");
            r.type = 1;
            r.movie = static_cast<u16>(b);
        } else if (word == "marker" || word == "in" || word == "out") {
            r.type = word == "marker" ? 3 : word == "in" ? 6 : 4;
        } else if (word == "text" || word == "anim") {
            if (names.empty() || names.size() > 2 || (word == "anim" && names.size() != 2))
                return fail(word == "anim" ? "anim names its pane and animation" : "text names one or two strings");
            r.type = word == "text" ? 2 : 5;
            r.a = w.addString(names[0]);
            if (names.size() == 2) r.b = w.addString(names[1]);
        } else {
            return fail("unknown record \"" + word + "\"");
        }
        w.addRecord(sequence, r);
    }
    return w.build(sequenceCount);
}

} // namespace kivo::tools
