#include "kivo/application/title/CaptionData.h"

#include <cctype>
#include <cstring>

#include "nn/diag/Log.h"

namespace Kivo::Application::TextSeq {

namespace {

constexpr u64 SectionTable = 8;

} // namespace

i32 CaptionData::SequenceFor(i32 caption, bool voiceOn) {
    static constexpr i32 Map[10] = {0, 1, 3, 5, 7, 9, 11, 13, 15, 17};
    if (caption >= 1 && caption <= 8) return Map[caption] + (voiceOn ? 1 : 0);
    if (caption == 9) return 17;
    return caption;
}

std::string CaptionData::MakeSeqName(std::string_view label) {
    if (label.size() <= 17) return {};
    std::string name(label.substr(12, label.size() - 17));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

u32 CaptionData::U32(u64 at) const {
    u32 v;
    std::memcpy(&v, data_ + at, 4);
    return v;
}

bool CaptionData::Fail(std::string why) {
    error_ = std::move(why);
    recordCount_ = 0;
    stringCount_ = 0;
    nn::diag::LogVerbose(0, "caption: %s", error_.c_str());
    return false;
}

bool CaptionData::Open(const u8* data, u64 size, i32 sequence) {
    *this = CaptionData();
    data_ = data;
    size_ = data != nullptr ? size : 0;
    if (size_ < SectionTable + 4) return Fail("the caption data holds no section table");
    stringBase_ = U32(SectionTable);
    // The section table ends where the first section begins.
    u64 limit = std::min<u64>(stringBase_, size_);
    u64 sectionCount = 1;
    while (SectionTable + 4 * sectionCount + 4 <= limit) {
        const u64 at = U32(SectionTable + 4 * sectionCount);
        if (at >= SectionTable + 4 * sectionCount + 4) limit = std::min(limit, at);
        ++sectionCount;
    }
    if (stringBase_ < SectionTable + 4 || stringBase_ + 12 > size_)
        return Fail("the string table lies outside the data");
    stringCount_ = U32(stringBase_ + 4);
    entries_ = stringBase_ + static_cast<u64>(static_cast<i64>(static_cast<i32>(U32(stringBase_ + 8))));
    if (entries_ > size_ || static_cast<u64>(stringCount_) > (size_ - entries_) / 8) {
        stringCount_ = 0;
        return Fail("the string entries lie outside the data");
    }
    if (sequence <= 0 || static_cast<u64>(sequence) >= sectionCount)
        return Fail("sequence " + std::to_string(sequence) + " is not in the section table");
    const u64 q = U32(SectionTable + 4 * static_cast<u64>(sequence));
    if (q < SectionTable || q + 16 > size_)
        return Fail("sequence " + std::to_string(sequence) + " lies outside the data");
    const i32 count = static_cast<i32>(U32(q + 4));
    const i64 first = static_cast<i64>(q) + static_cast<i32>(U32(q + 8));
    const i32 stride = static_cast<i32>(U32(q + 12));
    if (count <= 0) return true;
    if (stride < static_cast<i32>(RecordSize) || first < 0 || static_cast<u64>(first) > size_ ||
        static_cast<u64>(count - 1) * static_cast<u64>(stride) + RecordSize > size_ - static_cast<u64>(first))
        return Fail("the records of sequence " + std::to_string(sequence) + " lie outside the data");
    records_ = static_cast<u64>(first);
    recordCount_ = count;
    stride_ = static_cast<u32>(stride);
    return true;
}

const char* CaptionData::String(u32 n) const {
    if (n >= stringCount_) return nullptr;
    u64 offset;
    std::memcpy(&offset, data_ + entries_ + 8ull * n, 8);
    if (offset == 0 || offset >= size_ - stringBase_) return nullptr;
    const u64 at = stringBase_ + offset;
    // The string must end inside the blob.
    if (std::memchr(data_ + at, 0, size_ - at) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(data_ + at);
}

CaptionRecord CaptionData::Record(i32 i) const {
    CaptionRecord r;
    if (i < 0 || i >= recordCount_) return r;
    const u8* p = data_ + records_ + static_cast<u64>(i) * stride_;
    std::memcpy(&r.type, p, 2);
    std::memcpy(&r.frame, p + 2, 2);
    std::memcpy(&r.stringA, p + 4, 2);
    std::memcpy(&r.movie, p + 6, 2);
    std::memcpy(&r.stringB, p + 8, 2);
    return r;
}

bool CaptionData::UsesLayoutTimeline() const {
    for (i32 i = 0; i < recordCount_; ++i)
        if (Record(i).type == CaptionLayoutMarker) return true;
    return false;
}

u16 CaptionData::MovieNumber() const {
    for (i32 i = 0; i < recordCount_; ++i) {
        const CaptionRecord r = Record(i);
        if (r.type == CaptionMovie) return r.movie;
    }
    return 0;
}

} // namespace Kivo::Application::TextSeq
