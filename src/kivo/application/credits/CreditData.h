#pragma once
// The credit data (file 2700, index 0): a section table at offset 8 naming the string table
// (section 0), the game credit lines (1), the three title pages' lines (2-4), the background
// table (5), the settings record (6) and the template table (7). Every offset is checked
// against the blob; strings are looked up through the table, never rewritten in place.
#include <string>

#include "common/Types.h"

namespace Kivo::Application::TextSeq {

// Column kinds the roll understands; any other kind is ignored.
inline bool IsImageKind(u32 kind) {
    return kind == 9 || kind == 10;
}
inline bool IsSpacingKind(u32 kind) {
    return kind >= 11 && kind <= 33;
}
inline bool IsTextKind(u32 kind) {
    return kind >= 35 && kind <= 97;
}
inline bool IsKnownKind(u32 kind) {
    return IsImageKind(kind) || IsSpacingKind(kind) || IsTextKind(kind);
}

struct CreditLine {
    u16 duration[2] = {}; // frames, first and second version
    i16 xOrigin = 0;      // block origin (first line of a block); 0 = 0
    i16 yOrigin = 0;      // 0 = half the roll's height
    i16 xOffset = 0;
    i16 spaceBefore = 0;
    u8 marker = 0; // non-zero starts a block
    u8 mode = 0;   // 5 scroll block, 1 centred hold block, 6 (with marker 6) image block
    u8 kindA = 0;  // 0 when the data's kind is not one the roll understands
    u8 kindB = 0;
    u16 stringA = 0; // 0 none; 17 the fixed empty text
    u16 stringB = 0;
    u8 groupMark = 0; // 7 reference line of a centred group, 8 its end
    u16 scene = 0;    // background row; 0 no change

    bool StartsBlock() const { return marker != 0 || mode != 0; }
};

struct CreditBackground {
    i16 startX = 0, startY = 0, endX = 0, endY = 0;
    i16 startZoom = 0, endZoom = 0; // percent
    i16 pan = 0, fade = 0;          // frames
    u8 hold = 0;
};

struct CreditSettings {
    i16 fadeFrames = 0;
    i32 musicEndOffset[2] = {}; // ms added to the music length, per version
    f32 titleSpeed[3] = {};     // sections 2, 3 and 4
    u32 manualStep = 0;
    u32 maxVelocity = 0;
    f32 acceleration = 0;
    f32 inertia = 0;
    u32 fastStep = 0;
    u32 pageDistance = 0;
    u32 wheelStep = 0;
    i32 idleFrames = 0;
    f32 noMusicSpeed = 0;
    f32 noMusicDistance = 0;
};

struct CreditTemplate {
    u32 kind = 0;
    const char* name = nullptr;
};

class CreditData {
public:
    static constexpr u16 FileId = 2700;
    static constexpr u32 SectionCount = 8;
    static constexpr u32 LineSize = 26;
    static constexpr u32 BackgroundSize = 17;
    static constexpr u32 SettingsSize = 64;
    static constexpr u32 TemplateSize = 16;
    static constexpr u16 EmptyString = 17;

    // Looks at the blob (kept by the caller). False, with Error() set, when the section table
    // or a section header lies outside it or a stride is shorter than its record.
    bool Open(const u8* data, u64 size);
    const std::string& Error() const { return error_; }

    u32 StringCount() const { return stringCount_; }
    // String n: null for 0, beyond the table, or an offset or a string that leaves the blob.
    // String 17 is always the empty text.
    const char* String(u32 n) const;
    // Records of a line section 1-4 (0 for other sections).
    u32 LineCount(u32 section) const;
    CreditLine Line(u32 section, u32 index) const;
    u32 BackgroundCount() const { return sections_[5].count; }
    // Row `scene` of the background table; all zero when there is no such row.
    CreditBackground Background(u32 scene) const;
    const CreditSettings& Settings() const { return settings_; }
    u32 TemplateCount() const { return sections_[7].count; }
    // Template i; kind 0 when its kind is not one the roll understands or it has no name.
    CreditTemplate Template(u32 index) const;

private:
    struct Section {
        u64 base = 0;
        u64 records = 0;
        u32 count = 0;
        u32 stride = 0;
    };
    bool Fail(std::string why);
    bool OpenSection(u32 k, u32 recordSize);
    u64 Record(u32 section, u32 index) const;
    u16 U16(u64 at) const;
    u32 U32(u64 at) const;
    u64 U64(u64 at) const;
    const char* StringAt(u64 at) const;

    const u8* data_ = nullptr;
    u64 size_ = 0;
    Section sections_[SectionCount];
    u64 stringBase_ = 0;
    u64 stringEntries_ = 0;
    u32 stringCount_ = 0;
    CreditSettings settings_;
    std::string error_;
};

} // namespace Kivo::Application::TextSeq
