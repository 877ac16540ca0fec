#include "kivo/application/credits/CreditData.h"

#include <cstring>

#include "ks/util/LittleEndian.h"

namespace Kivo::Application::TextSeq {

namespace {

constexpr u64 HeaderSize = 16;

f32 AsFloat(u32 bits) {
    f32 f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

bool CreditData::Fail(std::string why) {
    error_ = std::move(why);
    data_ = nullptr;
    size_ = 0;
    stringCount_ = 0;
    for (Section& s : sections_)
        s = Section{};
    settings_ = CreditSettings{};
    return false;
}

u16 CreditData::U16(u64 at) const {
    return at + 2 <= size_ ? ks::util::loadLE16(data_ + at) : 0;
}

u32 CreditData::U32(u64 at) const {
    return at + 4 <= size_ ? ks::util::loadLE32(data_ + at) : 0;
}

u64 CreditData::U64(u64 at) const {
    return at + 8 <= size_ ? ks::util::loadLE64(data_ + at) : 0;
}

bool CreditData::OpenSection(u32 k, u32 recordSize) {
    Section& s = sections_[k];
    s.base = U32(8 + 4 * k);
    if (s.base + HeaderSize > size_) return Fail("section " + std::to_string(k) + " lies outside the data");
    s.count = U32(s.base + 4);
    const i64 offset = static_cast<i32>(U32(s.base + 8));
    const i32 stride = static_cast<i32>(U32(s.base + 12));
    if (s.count == 0) return true;
    if (stride < static_cast<i32>(recordSize))
        return Fail("section " + std::to_string(k) + " has a stride shorter than its records");
    const i64 first = static_cast<i64>(s.base) + offset;
    // The last record must end inside the blob (counts and strides are 32-bit: no overflow in 64).
    const i64 end = first + static_cast<i64>(s.count - 1) * stride + recordSize;
    if (first < 0 || end > static_cast<i64>(size_))
        return Fail("the records of section " + std::to_string(k) + " leave the data");
    s.records = static_cast<u64>(first);
    s.stride = static_cast<u32>(stride);
    return true;
}

bool CreditData::Open(const u8* data, u64 size) {
    error_.clear();
    data_ = data;
    size_ = data != nullptr ? size : 0;
    if (size_ < 8 + 4 * SectionCount) return Fail("the credit data is shorter than its section table");
    stringBase_ = U32(8);
    if (stringBase_ + HeaderSize > size_) return Fail("the string table lies outside the data");
    stringCount_ = U32(stringBase_ + 4);
    const i64 entries = static_cast<i64>(stringBase_) + static_cast<i32>(U32(stringBase_ + 8));
    if (entries < 0 || static_cast<u64>(entries) + 8ull * stringCount_ > size_)
        return Fail("the string entries leave the data");
    stringEntries_ = static_cast<u64>(entries);
    const u32 sizes[SectionCount] = {0,        LineSize,       LineSize,     LineSize,
                                     LineSize, BackgroundSize, SettingsSize, TemplateSize};
    for (u32 k = 1; k < SectionCount; ++k)
        if (!OpenSection(k, sizes[k])) return false;
    settings_ = CreditSettings{};
    if (sections_[6].count != 0) {
        const u64 r = sections_[6].records;
        CreditSettings& s = settings_;
        s.fadeFrames = static_cast<i16>(U16(r));
        s.musicEndOffset[0] = static_cast<i32>(U32(r + 4));
        s.musicEndOffset[1] = static_cast<i32>(U32(r + 8));
        for (int i = 0; i < 3; ++i)
            s.titleSpeed[i] = AsFloat(U32(r + 12 + 4 * i));
        s.manualStep = U32(r + 24);
        s.maxVelocity = U32(r + 28);
        s.acceleration = AsFloat(U32(r + 32));
        s.inertia = AsFloat(U32(r + 36));
        s.fastStep = U32(r + 40);
        s.pageDistance = U32(r + 44);
        s.wheelStep = U32(r + 48);
        s.idleFrames = static_cast<i32>(U32(r + 52));
        s.noMusicSpeed = AsFloat(U32(r + 56));
        s.noMusicDistance = AsFloat(U32(r + 60));
    }
    return true;
}

const char* CreditData::StringAt(u64 at) const {
    if (at == 0 || at >= size_) return nullptr;
    // The string must end inside the blob.
    if (std::memchr(data_ + at, 0, size_ - at) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(data_ + at);
}

const char* CreditData::String(u32 n) const {
    if (n == EmptyString) return "";
    if (data_ == nullptr || n == 0 || n >= stringCount_) return nullptr;
    const u64 offset = U64(stringEntries_ + 8ull * n);
    if (offset == 0 || offset >= size_ - stringBase_) return nullptr;
    return StringAt(stringBase_ + offset);
}

u64 CreditData::Record(u32 section, u32 index) const {
    const Section& s = sections_[section];
    return s.records + static_cast<u64>(index) * s.stride;
}

u32 CreditData::LineCount(u32 section) const {
    return section >= 1 && section <= 4 ? sections_[section].count : 0;
}

CreditLine CreditData::Line(u32 section, u32 index) const {
    CreditLine l;
    if (index >= LineCount(section)) return l;
    const u64 r = Record(section, index);
    l.duration[0] = U16(r);
    l.duration[1] = U16(r + 2);
    l.xOrigin = static_cast<i16>(U16(r + 4));
    l.yOrigin = static_cast<i16>(U16(r + 6));
    l.xOffset = static_cast<i16>(U16(r + 8));
    l.spaceBefore = static_cast<i16>(U16(r + 10));
    l.marker = data_[r + 12];
    l.mode = data_[r + 13];
    l.kindA = IsKnownKind(data_[r + 14]) ? data_[r + 14] : 0;
    l.kindB = IsKnownKind(data_[r + 15]) ? data_[r + 15] : 0;
    l.stringA = U16(r + 16);
    l.stringB = U16(r + 18);
    l.groupMark = data_[r + 20];
    l.scene = U16(r + 24);
    return l;
}

CreditBackground CreditData::Background(u32 scene) const {
    CreditBackground b;
    if (scene >= sections_[5].count) return b;
    const u64 r = Record(5, scene);
    b.startX = static_cast<i16>(U16(r));
    b.startY = static_cast<i16>(U16(r + 2));
    b.endX = static_cast<i16>(U16(r + 4));
    b.endY = static_cast<i16>(U16(r + 6));
    b.startZoom = static_cast<i16>(U16(r + 8));
    b.endZoom = static_cast<i16>(U16(r + 10));
    b.pan = static_cast<i16>(U16(r + 12));
    b.fade = static_cast<i16>(U16(r + 14));
    b.hold = data_[r + 16];
    return b;
}

CreditTemplate CreditData::Template(u32 index) const {
    CreditTemplate t;
    if (index >= sections_[7].count) return t;
    const u64 r = Record(7, index);
    const u64 offset = U64(r + 8);
    const u64 base = sections_[7].base;
    t.name = offset < size_ - base ? StringAt(base + offset) : nullptr;
    const u32 kind = U32(r);
    t.kind = t.name != nullptr && IsKnownKind(kind) ? kind : 0;
    return t;
}

} // namespace Kivo::Application::TextSeq
