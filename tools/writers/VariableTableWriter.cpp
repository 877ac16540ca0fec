#include "writers/VariableTableWriter.h"

#include "writers/EventDataPackWriter.h"

namespace kivo::tools {

u32 bitVariable(u32 byteIndex, u32 bit) { return 1u | ((bit & 7) << 4) | ((byteIndex & 511) << 7); }
u32 nibbleVariable(u32 index, bool high) { return 2u | (high ? 0x10u : 0u) | ((index & 2047) << 5); }
u32 byteVariable(u32 index) { return 3u | ((index & 4095) << 4); }
u32 wordVariable(u32 index) { return 4u | ((index & 4095) << 4); }

VariableTableWriter::VariableTableWriter() {
    main_.setCount(1);
    short_.setCount(1);
}

void VariableTableWriter::setVariable(u32 row, u32 descriptor) {
    main_.setU32(row, 0, descriptor);
    main_.setCount(static_cast<i32>(main_.rowCount()));
}

void VariableTableWriter::setShortVariable(u32 row, u32 descriptor) {
    short_.setU32(row, 0, descriptor);
    short_.setCount(static_cast<i32>(short_.rowCount()));
}

void VariableTableWriter::placeIn(std::vector<Bytes>& commonBlocks) const {
    if (commonBlocks.size() <= static_cast<size_t>(kShortVariableBlock)) commonBlocks.resize(kShortVariableBlock + 1);
    commonBlocks[kMainVariableBlock] = mainTable();
    commonBlocks[kShortVariableBlock] = shortTable();
}

Bytes VariableTableWriter::commonPack() const {
    std::vector<Bytes> blocks;
    placeIn(blocks);
    return eventDataPack(blocks);
}

} // namespace kivo::tools
