#pragma once
// Conversions between UTF-8, UTF-16 and UTF-32 texts shared by the framework and the game.
#include <string>
#include <string_view>

#include "common/Types.h"
#include "ov/util/BasicString.h"

namespace Ov {

// The length of `text` (NUL-ended) cut to at most `limit` bytes, never inside a UTF-8 sequence.
std::size_t Utf8CutLength(const char* text, std::size_t limit);

// Decodes the sequence that starts at `sequence` (which must be readable up to its NUL).
// Rejects stray trail bytes, 0xC0/0xC1 and 0xF8 up, missing trail bytes and the overlong
// E0/F0 forms; encoded surrogates and values above U+10FFFF pass.
bool DecodeUtf8Sequence(const char* sequence, u32& codePoint);

// Decodes and converts to one or two UTF-16 units (the second is 0 for a single unit).
// Rejects what DecodeUtf8Sequence rejects and code points from 0x110000 up.
bool CodePointFromUtf8ToUtf16(const char* sequence, char16_t (&units)[2]);

// Converts sequence by sequence and stops at the first sequence that cannot begin, runs past
// the end of the text, or does not convert; what came before the stop stays appended.
void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out);

// Surrogate pairs combine; zero units are skipped; a lone low surrogate is encoded as it
// stands. A high surrogate as the last unit, or followed by anything but a low surrogate or
// 0, ends the walk; followed by 0 it is encoded by itself.
void AppendUtf16AsUtf8(std::u16string_view utf16, String& out);

// Zero values are skipped; a value above U+10FFFF ends the walk.
void AppendUtf32AsUtf8(const U32String& utf32, String& out);
void AppendUtf32AsUtf8(std::u32string_view utf32, String& out);

} // namespace Ov

// UTF-8 to UTF-32, one to four bytes a sequence by its first byte; stops at the first byte
// that cannot begin a sequence, at a sequence cut short by the end of the text, and at a
// malformed trail byte.
std::u32string Utf8ToUtf32(const std::string& utf8);
