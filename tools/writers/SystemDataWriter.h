#pragma once
// Builds system data (resource 300, index 0): a 48-byte header of u32 offsets locating the
// conditional-value table (byte 8), the condition list (byte 12), the variable descriptor
// table (byte 16) and the text alias table (byte 44).
#include <string>
#include <string_view>
#include <vector>

#include "writers/GameDataWriter.h"

namespace kivo::tools {

// Descriptors of game variables by kind.
u32 bitVariable(u32 byteIndex, u32 bit);      // kind 1
u32 nibbleVariable(u32 index, bool high);     // kind 2, byte 512 + index
u32 byteVariable(u32 index);                  // kind 3, byte 1024 + index
u32 wordVariable(u32 index);                  // kind 4, bytes 1152 + 2 index
constexpr u32 kClearMark = 1u << 29;

class SystemDataWriter {
public:
    static constexpr u32 kHeaderSize = 48;

    SystemDataWriter();

    // Byte 28 of row id of the conditional-value table.
    void setConditionalCode(u32 id, i8 code);
    // Appends a condition row {i16 id, i16 variable row, i16 threshold, i8 result, 1 byte}.
    void addCondition(i16 id, i16 variableRow, i16 threshold, i8 result);
    // Row `row` of the descriptor table.
    void setVariable(u32 row, u32 descriptor);
    // Appends an alias row: the label to replace and its replacements for variants 1-3.
    void addAlias(std::string_view label, std::string_view variant1, std::string_view variant2,
                  std::string_view variant3);

    SubTableWriter& conditionalValues() { return codes_; }
    SubTableWriter& variables() { return variables_; }

    Bytes build() const;

private:
    SubTableWriter codes_{32};
    SubTableWriter conditions_{8};
    SubTableWriter variables_{4};
    SubTableWriter aliases_{32};
    u32 conditionRows_ = 0;
    u32 aliasRows_ = 0;
};

} // namespace kivo::tools
