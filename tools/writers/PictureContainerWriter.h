#pragma once
// Builds the banner and chapter picture containers of the save thumbnails: {u32 word, u32
// count, u32 offsets[count] from the start}, then the texture blobs (from the picture writer).
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

Bytes pictureContainer(const std::vector<Bytes>& blobs, u32 word = 0);

} // namespace kivo::tools
