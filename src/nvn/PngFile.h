#pragma once
// PNG output of RGBA8 pictures (screenshots). Only the host graphics layer includes this.
#include <string>

#include "common/Types.h"

namespace nvn::detail {

// Writes `height` rows of `width` RGBA8 texels, `rowStride` bytes apart, top row first. False
// with `error` set when the file cannot be written; a partly written file is removed.
bool writePng(const std::string& path, u32 width, u32 height, const u8* rgba, u64 rowStride, std::string* error);

} // namespace nvn::detail
