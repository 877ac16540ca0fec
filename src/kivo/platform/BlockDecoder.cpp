#include "kivo/platform/BlockDecoder.h"

#include "ov/zip/Zip.h"

namespace Kivo::Platform {

namespace {
bool Packed(int format) {
    return format == Ov::Zip::EntryFormatZip || format == Ov::Zip::EntryFormatLz4;
}
} // namespace

bool GetBlockDecodedSize(const void* block, u64 size, int format, u64* decoded) {
    *decoded = 0;
    if (!Packed(format)) return true;
    return Ov::Zip::GetDecodedSize({block, size, static_cast<u32>(format)}, decoded);
}

bool DecodeBlock(const void* block, u64 size, int format, void* destination, u64 capacity) {
    if (!Packed(format)) return true;
    if (capacity > 0xFFFFFFFFu) return false;
    return Ov::Zip::ReadEntry({block, size, static_cast<u32>(format)}, destination, static_cast<u32>(capacity));
}

} // namespace Kivo::Platform
