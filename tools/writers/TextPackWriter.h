#pragma once
// Builds text packs: a header {4 bytes, i32 block count, u32 block offsets} and "txt" blocks
// {"txt" + 1 byte, u32 row count, i32 row-0 offset, i32 stride} whose rows hold four 64-bit
// offsets from the block start: label, text and two extra blobs (NUL-terminated strings).
#include <string>
#include <string_view>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

class TextPackWriter {
public:
    static constexpr u32 kRowSize = 32;

    // Adds an empty "txt" block and returns its index.
    u32 addBlock();
    // Adds a block of the given bytes as it stands (a block without the "txt" mark, say).
    u32 addRawBlock(Bytes bytes);
    // Appends a row to a "txt" block; the extras are stored as blobs when given.
    void addRow(u32 block, std::string_view label, std::string_view text, const Bytes& extra1 = {},
                const Bytes& extra2 = {});
    // A row whose text is in the tagged-text source form (TaggedTextWriter.h), with the two
    // variant tags its conditions test ("M"/"F" and "X"); an empty tag is left out.
    void addTaggedRow(u32 block, std::string_view label, std::string_view source, std::string_view tag1 = {},
                      std::string_view tag2 = {});
    // A single-block pack in one call.
    static Bytes single(const std::vector<std::pair<std::string, std::string>>& rows);

    std::size_t blockCount() const { return blocks_.size(); }
    Bytes build() const;

    // Header offset of block i's offset word, for tests that damage it.
    static u64 blockOffsetAt(u32 i) { return 8 + 4 * static_cast<u64>(i); }

private:
    struct Row {
        std::string label, text;
        Bytes extra1, extra2;
    };
    struct Block {
        bool raw = false;
        Bytes rawBytes;
        std::vector<Row> rows;
    };
    static Bytes buildBlock(const Block& block);

    std::vector<Block> blocks_;
};

// The U+F8FC tag prefix: the mark, a 5-byte record, then one 6-byte record per further entry;
// bit 0 of each record's first byte says another record follows.
std::string textTag(u32 extraRecords);

} // namespace kivo::tools
