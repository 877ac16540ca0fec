#pragma once
// Writes caption data: 8 unread bytes, the section table (entry 0 the string table, entry k
// sequence k), the string table {u32, u32 N, i32 entries offset, u64 offsets[N]} with its
// NUL-terminated strings, and each sequence {u32, i32 count, i32 record-0 offset, i32 stride}
// with its records {i16 type, i16 frame, u16 A, u16 movie, u16 B}.
//
// Text source, one record a line ('#' starts a comment; names in double quotes):
//   sequence 3
//   movie FRAME NUMBER          type 1: the movie of the sequence
//   marker FRAME                type 3: the layout-driven form
//   text FRAME "A" "B"          type 2 (layout form: text of label B into pane A;
//                               window form: text of label A; B may be left out)
//   anim FRAME "PANE" "ANIM"    type 5
//   in FRAME / out FRAME        types 6 and 4
// Sequences 1 to `sequenceCount` are all written (unlisted ones empty).
#include <string>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct CaptionRecordSpec {
    i16 type = 0;
    i16 frame = 0;
    u16 a = 0;
    u16 movie = 0;
    u16 b = 0;
};

class CaptionDataWriter {
public:
    static constexpr u32 RecordStride = 12;

    // The number of `text`, added once.
    u16 addString(const std::string& text);
    void addRecord(u32 sequence, const CaptionRecordSpec& record);
    Bytes build(u32 sequenceCount = 17) const;

private:
    std::vector<std::string> strings_;
    std::vector<std::vector<CaptionRecordSpec>> sequences_;
};

// Builds from the text source; empty with `error` ("line N: reason") on a bad line.
Bytes CaptionDataFromText(const std::string& source, std::string* error, u32 sequenceCount = 17);

} // namespace kivo::tools
