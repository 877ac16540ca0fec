#pragma once
#include "common/Types.h"

namespace Ov {

// A forward-only writer over caller memory.
struct ByteWriter {
    u8* cursor;
};

// Writes zero bytes at the cursor up to the next multiple of `alignment` (a power of two)
// after `position`, advances the cursor past them and returns their number.
u64 PadToAlignment(ByteWriter& writer, u64 position, u64 alignment);

} // namespace Ov
