#include "kivo/application/data/AshBlock.h"

#include <cstring>

#include "ks/archive/Compressor.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

bool IsAshBlock(const u8* data, u64 length) {
    return data != nullptr && length >= 3 && std::memcmp(data, "ash", 3) == 0;
}

u64 DecompressAshBlock(u8* destination, u64 capacity, const u8* source, u64 length) {
    if (destination == nullptr || !IsAshBlock(source, length) || length < AshHeaderSize) return 0;
    const u32 size = ks::util::loadLE32(source + 4);
    // A declared size past the room would be cut short: refused, not half decoded.
    if (size == 0 || size > capacity) return 0;
    const ks::archive::DataSpan stream{source + AshHeaderSize, length - AshHeaderSize};
    u64 produced = 0;
    if (!ks::archive::CompressorZlib::decompress(stream, &produced, destination, size,
                                                 ks::archive::WorkAllocator{nullptr}))
        return 0;
    return produced == size ? produced : 0;
}

} // namespace Kivo::Application
