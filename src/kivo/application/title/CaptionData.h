#pragma once
// The caption data of the caption sequences (file 2700, index text language + 1): a section
// table whose entry 0 is the string table and entry k sequence k, each sequence a run of timed
// records. Every offset is checked against the blob; nothing is rewritten in place.
#include <string>
#include <string_view>

#include "common/Types.h"

namespace Kivo::Application::TextSeq {

enum CaptionRecordType : i16 {
    CaptionMovie = 1,
    CaptionText = 2,
    CaptionLayoutMarker = 3,
    CaptionWindowOut = 4,
    CaptionPaneAnim = 5,
    CaptionWindowIn = 6,
};

struct CaptionRecord {
    i16 type = 0;
    i16 frame = 0;
    u16 stringA = 0;
    u16 movie = 0;
    u16 stringB = 0;
};

class CaptionData {
public:
    static constexpr u16 FileId = 2700;
    static constexpr u32 RecordSize = 10;

    // The sequence a caption number names: 1-8 give 2c - 1 (2c with the voice setting on), 9
    // gives 17, any other number names its sequence directly.
    static i32 SequenceFor(i32 caption, bool voiceOn);
    // "SEQTEXTDATA_" NAME "_TEXT" -> name in lower case (the first 12 and the last 5 characters
    // are dropped unread); shorter strings give an empty name.
    static std::string MakeSeqName(std::string_view label);

    // Looks at the blob (kept by the caller) and selects `sequence`. False, with Error() set,
    // when the string table or the sequence lies outside the blob, or the sequence number is 0
    // or beyond the section table: the caption then closes at once.
    bool Open(const u8* data, u64 size, i32 sequence);

    const std::string& Error() const { return error_; }
    u32 StringCount() const { return stringCount_; }
    // String n, or null when n is at or above the count or its offset leaves the blob.
    const char* String(u32 n) const;
    i32 RecordCount() const { return recordCount_; }
    CaptionRecord Record(i32 i) const;
    // Any type-3 record selects the layout-driven form.
    bool UsesLayoutTimeline() const;
    // The movie number of the first type-1 record, else 0.
    u16 MovieNumber() const;

private:
    bool Fail(std::string why);
    u32 U32(u64 at) const;

    const u8* data_ = nullptr;
    u64 size_ = 0;
    u64 stringBase_ = 0;
    u64 entries_ = 0;
    u32 stringCount_ = 0;
    u64 records_ = 0;
    i32 recordCount_ = 0;
    u32 stride_ = 0;
    std::string error_;
};

} // namespace Kivo::Application::TextSeq
