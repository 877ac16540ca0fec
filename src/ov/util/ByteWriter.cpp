#include "ov/util/ByteWriter.h"

#include <cstring>

namespace Ov {

u64 PadToAlignment(ByteWriter& writer, u64 position, u64 alignment) {
    if (alignment == 0) return 0;
    const u64 padding = (alignment - (position & (alignment - 1))) & (alignment - 1);
    if (padding != 0) std::memset(writer.cursor, 0, static_cast<size_t>(padding));
    writer.cursor += padding;
    return padding;
}

} // namespace Ov
