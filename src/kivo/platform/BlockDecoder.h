#pragma once
// The packed blocks of game files as the file layer decodes them: format 1 a zip local entry
// (descrambled first), format 2 an LZ4 block behind an 8-byte header, anything else raw.
#include "common/Types.h"

namespace Kivo::Platform {

// The size the block's header states (0 for a raw block). False when the header, its name
// and extra field or its data run past the block.
bool GetBlockDecodedSize(const void* block, u64 size, int format, u64* decoded);

// Decodes the block into destination (capacity bytes). Raw blocks decode nothing and succeed.
// False for a header that does not fit the block or a stream that does not decode.
bool DecodeBlock(const void* block, u64 size, int format, void* destination, u64 capacity);

} // namespace Kivo::Platform
