#pragma once
// Texts may begin with U+F8FC and tag records (a 5-byte record, then 6-byte ones; bit 0 of a
// record's first byte says another follows) that every consumer skips.
#include "common/Types.h"

namespace ks::text {

constexpr u32 TextTagMarker = 0xF8FC;

// The text proper after a leading tag, or `text` itself when there is none. A record cut short
// by the terminator ends the skip at the terminator.
const char* skipTextTag(const char* text);

// UTF-8 into zero-terminated code points, the tag skipped; at most capacity - 1 code points.
// An illegal sequence becomes U+FFFD. Answers the number of code points written.
u32 decodeText(const char* text, u32* out, u32 capacity);

} // namespace ks::text
