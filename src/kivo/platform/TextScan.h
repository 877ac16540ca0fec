#pragma once
// Walking the game's tagged texts: UTF-8 with private-use markers. U+F8FC at the start opens a
// header (a 5-byte record, then 6-byte records while bit 0 of the previous record's first byte
// is set); U+F8FD/U+F8FE plus an index byte call the substitution callback; U+F8FF plus a code
// byte 0x80-0xB5 and its argument bytes is a control code. Argument bytes hold value + 1 so a
// text never holds a zero byte before its end. Every helper here stops at the terminating NUL.
#include "common/Types.h"

namespace Kivo::Platform {

// The three bytes of each marker.
inline constexpr char TagMarker[] = "\xEF\xA3\xBC";           // U+F8FC
inline constexpr char SubstitutionMarkerA[] = "\xEF\xA3\xBD"; // U+F8FD: index = byte - 1
inline constexpr char SubstitutionMarkerB[] = "\xEF\xA3\xBE"; // U+F8FE: index = byte + 253
inline constexpr char ControlMarker[] = "\xEF\xA3\xBF";       // U+F8FF
inline constexpr u64 MarkerLength = 3;

inline constexpr u8 FirstControlCode = 0x80;
inline constexpr u8 LastControlCode = 0xB5;
inline constexpr u32 ControlCodeCount = LastControlCode - FirstControlCode + 1;

// The marker strings, made before the font renderer and freed at the game's teardown.
void MakeTextMarkerStrings();
void FreeTextMarkerStrings();
// The four strings (U+F8FC, U+F8FD, U+F8FE, U+F8FF); the built-in bytes while none are made.
const char* GetTextMarkerString(int which);

// Sets both outputs to 0, then decodes one character. A null or empty text is true with both 0.
// The length comes from the lead byte (0 for a byte that cannot lead); the sequence is copied,
// never past the NUL, into a zeroed buffer and checked by the platform's UTF-8 decoder.
bool DecodeUtf8Char(u32* codePoint, u64* length, const char* s);

// True when s begins with the marker (three bytes).
bool IsMarker(const char* s, const char* marker);
// The first byte after a U+F8FC header (s itself when it has none); never beyond the NUL.
const char* SkipTextHeader(const char* s);
// Bytes up to the NUL, header included.
u64 TextLength(const char* s);

// The substitution callback: index -> text (null or empty inserts nothing).
using SubstitutionCallback = const char* (*)(u32 index);
const char* DefaultSubstitution(u32 index);
const char* CallSubstitution(u32 index);
SubstitutionCallback GetSubstitutionCallback();
void SetSubstitutionCallback(SubstitutionCallback callback);
// Installs the default callback when none is set (the first text object reset does this).
void InstallDefaultSubstitution();

// At a U+F8FD/U+F8FE marker: *position moves past the index byte; when the callback gives a
// text, *resume receives that position and *position the text after its header. A marker cut
// short by the NUL leaves *position at the NUL.
void StepSubstitution(const char** position, const char** resume);
u32 SubstitutionIndex(const char* marker);

// The 54-entry length table of codes 0x80-0xB5 (code byte included): the font renderer's
// when it exists.
const u8* GetControlCodeLengthTable();
const u8* BuiltInControlCodeLengths();
// Length of a code by its byte; a byte outside 0x80-0xB5 counts as a one-byte code.
u32 ControlCodeLength(u8 code, const u8* table = nullptr);
// The byte after a control code whose code byte is at `code`, stopping at a NUL inside it.
const char* SkipControlCode(const char* code, const u8* table = nullptr);
// True when all `count` bytes from p are non-zero (the argument bytes of a code are there).
bool HasBytes(const char* p, u32 count);

// Argument decoding: value + 1 per byte; 16-bit arguments (h - 1) * 255 + (l - 1); branch
// offsets ((b1 * 255 + b2 - 256) mod 65536) from the end of the code.
inline u32 ArgByte(const char* p) {
    return static_cast<u8>(*p) - 1u;
}
inline u32 Arg16(const char* p) {
    return (static_cast<u8>(p[0]) - 1u) * 255u + (static_cast<u8>(p[1]) - 1u);
}
inline u32 BranchOffset(u8 b1, u8 b2) {
    return (u32(b1) * 255u + b2 - 256u) & 0xFFFFu;
}
// end + offset, clamped to the text's NUL.
const char* ClampedAdvance(const char* end, u32 offset);

} // namespace Kivo::Platform
