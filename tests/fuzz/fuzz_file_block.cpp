// Packed blocks as the file layer decodes a load: the first byte picks the format, the rest
// is the block as read from the content (format-1 blocks are descrambled first), decoded into
// a destination of the size its header states.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kivo/platform/BlockDecoder.h"
#include "kivo/platform/BlockScrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int format = data[0] % 4;
    std::vector<u8> block(data + 1, data + size);
    if (format == 1) Kivo::Platform::DescrambleBlock(block.data(), block.size());
    u64 decoded = 0;
    if (!Kivo::Platform::GetBlockDecodedSize(block.data(), block.size(), format, &decoded)) return 0;
    if (decoded > (1u << 20)) return 0; // the layer would ask its caller for this much
    std::vector<u8> destination(decoded);
    Kivo::Platform::DecodeBlock(block.data(), block.size(), format, decoded != 0 ? destination.data() : nullptr,
                                decoded);
    return 0;
}
