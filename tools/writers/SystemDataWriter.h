#pragma once
// Builds system data (resource 300, index 0): a 48-byte header of u32 offsets locating the
// conditional-value table (byte 8), the condition list (byte 12) and the text alias table
// (byte 44). The variable descriptor tables are common event data (VariableTableWriter.h).
#include <string>
#include <string_view>
#include <vector>

#include "writers/GameDataWriter.h"
#include "writers/VariableTableWriter.h"

namespace kivo::tools {

class SystemDataWriter {
public:
    static constexpr u32 kHeaderSize = 48;

    SystemDataWriter();

    // Byte 28 of row id of the conditional-value table.
    void setConditionalCode(u32 id, i8 code);
    // Appends a condition row {i16 id, i16 variable row, i16 threshold, i8 result, 1 byte}.
    void addCondition(i16 id, i16 variableRow, i16 threshold, i8 result);
    // Appends an alias row: the label to replace and its replacements for variants 1-3.
    void addAlias(std::string_view label, std::string_view variant1, std::string_view variant2,
                  std::string_view variant3);

    SubTableWriter& conditionalValues() { return codes_; }

    Bytes build() const;

private:
    SubTableWriter codes_{32};
    SubTableWriter conditions_{8};
    SubTableWriter aliases_{32};
    u32 conditionRows_ = 0;
    u32 aliasRows_ = 0;
};

} // namespace kivo::tools
