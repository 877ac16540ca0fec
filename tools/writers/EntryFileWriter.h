#pragma once
// Builds battle entry files: a 16-byte header whose words at 8 and 12 locate the entry-record
// sub-table (196-byte rows) and the graphics sub-table (8-byte rows {first, second} from 16
// bytes after its start), each with the common sub-table header.
#include <optional>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

class EntryFileWriter {
public:
    static constexpr u32 kRecordSize = 196;

    struct Graphic {
        u32 first = 0;
        u32 second = 0;
    };

    // Appends a record (its bytes padded with zeros or cut to 196) and its graphics row.
    void addEntry(const Bytes& record, Graphic graphic);
    // Graphics rows beyond the records.
    void addGraphic(Graphic graphic) { graphics_.push_back(graphic); }
    // Stored row counts that differ from the rows written (damaged or oversized files).
    void setEntryCount(i32 count) { entryCount_ = count; }
    void setGraphicCount(i32 count) { graphicCount_ = count; }
    // Rows written without a graphics row of their own.
    void addRecordOnly(const Bytes& record);

    Bytes build() const;

private:
    std::vector<Bytes> records_;
    std::vector<Graphic> graphics_;
    std::optional<i32> entryCount_;
    std::optional<i32> graphicCount_;
};

} // namespace kivo::tools
