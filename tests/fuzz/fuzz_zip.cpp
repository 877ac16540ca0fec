// Packed file entries of any content. The first byte picks the format, the next four the
// destination capacity; the rest is the entry.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ov/zip/Zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const u32 format = data[0] % 4;
    const u32 capacity = (data[1] | (data[2] << 8) | (static_cast<u32>(data[3]) << 16)) % (1u << 16);
    const Ov::Zip::PackedEntry entry{data + 5, size - 5, format};
    std::vector<u8> destination(capacity);
    Ov::Zip::ReadEntry(entry, capacity != 0 ? destination.data() : nullptr, capacity);
    u64 decoded = 0;
    Ov::Zip::GetDecodedSize(entry, &decoded);
    return 0;
}
