#pragma once
// Decoder of the game's packed file entries: zip local entries (stored or raw deflate) and
// LZ4 blocks behind an 8-byte header.
#include "common/Types.h"

namespace Ov::Zip {

enum EntryFormat : u32 {
    EntryFormatZip = 1,
    EntryFormatLz4 = 2,
};

// The record the game file layer hands over: where the entry's bytes lie and how they are packed.
struct PackedEntry {
    const void* data;
    u64 size;
    u32 format;
};

// Decodes the entry into destination (capacity bytes). Answers true when the entry was
// decoded: a stored copy that fit, a deflate stream that inflated (running out of room stops
// at the capacity and still counts), an LZ4 block of exactly its stated size. Malformed
// entries (sizes or header lengths past the entry, data that does not fit) answer false and
// nothing is read or written outside the entry and the destination.
bool ReadEntry(const PackedEntry& entry, void* destination, u32 capacity);

// A zip entry decoded to exactly `size` bytes: a stored entry of that size, or a deflate stream
// that reaches its end having produced that many. False for anything else.
bool ReadWholeEntry(const PackedEntry& entry, void* destination, u32 size);

// The decoded size the destination must be sized for: the uncompressed size of a zip entry or
// the stated size of an LZ4 block. False when the entry is too short to carry it.
bool GetDecodedSize(const PackedEntry& entry, u64* size);

} // namespace Ov::Zip
