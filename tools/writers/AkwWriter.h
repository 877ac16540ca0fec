#pragma once
// Builds plain word-data blocks for the forbidden-word filter.
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct AkwWord {
    std::string utf8;
    u8 matchKind = 3;
    // 0: the UTF-16 length of `utf8`.
    u8 utf16Length = 0;
};

struct AkwCharEntry {
    u16 character = 0;
    std::vector<u16> values;
};

struct AkwMapping {
    u16 low = 0;
    u16 high = 0xFFFF;
    std::vector<u16> from;
    std::vector<u16> to; // as many as `from`
};

struct AkwBlockSpec {
    std::vector<AkwWord> words;
    std::vector<AkwCharEntry> firstTable;
    std::vector<AkwCharEntry> secondTable;
    std::vector<u16> ignorableA;
    std::vector<u16> ignorableB;
    std::vector<AkwMapping> mappings;
};

// UTF-16 units of a UTF-8 text (characters above U+FFFF count two).
u8 akwUtf16Length(const std::string& utf8);

Bytes akwBlock(const AkwBlockSpec& spec);

} // namespace kivo::tools
