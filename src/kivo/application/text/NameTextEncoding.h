#pragma once
// A name in the three encodings name entry works with: UTF-8 for the game's strings and panes,
// UTF-16 for the platform's text service, UTF-32 for the per-character checks.
#include <string>

namespace Kivo::Application {

// Decodes sequence by sequence and stops, keeping what came before, at the first byte that
// cannot lead a sequence (0x80-0xC1, 0xF8-0xFF), at a bad continuation byte, at the overlong
// forms of leads 0xE0 and 0xF0, and at a sequence cut short by the end. Surrogates and values
// above U+10FFFF pass; the encoder ends at the latter.
std::u32string DecodeUtf8ToUtf32(const std::string& utf8);
std::string EncodeUtf32ToUtf8(const std::u32string& utf32);
std::string EncodeUtf16ToUtf8(const std::u16string& utf16);
std::u16string DecodeUtf8ToUtf16(const std::string& utf8);

} // namespace Kivo::Application
