#include "writers/EntryFileWriter.h"

#include <algorithm>

namespace kivo::tools {

namespace {
Bytes Fitted(const Bytes& record) {
    Bytes r(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(record.size(), 196)));
    r.resize(EntryFileWriter::kRecordSize, 0);
    return r;
}
} // namespace

void EntryFileWriter::addEntry(const Bytes& record, Graphic graphic) {
    records_.push_back(Fitted(record));
    graphics_.push_back(graphic);
}

void EntryFileWriter::addRecordOnly(const Bytes& record) {
    records_.push_back(Fitted(record));
}

Bytes EntryFileWriter::build() const {
    Bytes out(16, 0);
    // Entry-record sub-table.
    const u32 entries = static_cast<u32>(out.size());
    appendU32(out, 0);
    appendU32(out, static_cast<u32>(entryCount_.value_or(static_cast<i32>(records_.size()))));
    appendU32(out, 16);
    appendU32(out, kRecordSize);
    for (const Bytes& r : records_)
        appendBytes(out, r);
    // Graphics sub-table.
    const u32 graphics = static_cast<u32>(out.size());
    appendU32(out, 0);
    appendU32(out, static_cast<u32>(graphicCount_.value_or(static_cast<i32>(graphics_.size()))));
    appendU32(out, 16);
    appendU32(out, 8);
    for (const Graphic& g : graphics_) {
        appendU32(out, g.first);
        appendU32(out, g.second);
    }
    putU32(out, 8, entries);
    putU32(out, 12, graphics);
    return out;
}

} // namespace kivo::tools
