#pragma once
// Progress tables: 6 bytes, i16 record count, then 44-byte step records. Fields are set by
// name; unnamed fields are 0.
#include <string>
#include <string_view>
#include <vector>

#include "writers/ArcBytes.h"
#include "writers/NamedFields.h"

namespace kivo::tools {

using ProgressField = NamedField;
// Every field of the record, in record order.
const std::vector<ProgressField>& progressFields();

class ProgressTableWriter {
public:
    // Starts a new record.
    void addRecord();
    // False when the name is no field or the value does not fit it.
    bool set(std::string_view field, i64 value);
    u32 count() const { return static_cast<u32>(records_.size()); }
    Bytes build() const;

private:
    std::vector<Bytes> records_;
};

} // namespace kivo::tools
