#pragma once
// Builds the menu packs of game file 500: a pack is u32 0, i32 entry count n and n + 1 u32
// offsets from its start (entry i spans offsets i to i + 1), then the entries, each on a
// 128-byte boundary so the ARC archives inside keep their payload alignment.
#include <string>
#include <utility>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

inline constexpr u64 kMenuPackEntryAlignment = 128;

Bytes menuPack(const std::vector<Bytes>& entries);

// An ARC archive of "tex" entries, one per (name, texture data).
Bytes menuTextureArchive(const std::vector<std::pair<std::string, Bytes>>& textures);
// An ARC archive holding one "lyt" entry: a layout or parts layout named `name`.
Bytes menuLayoutArchive(const std::string& name, const Bytes& layout);
// An ARC archive holding the entry "fontset".
Bytes menuFontsetArchive(const Bytes& fontset);

} // namespace kivo::tools
