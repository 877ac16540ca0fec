#pragma once
// Lays number strings out: digits in equal cells, signs and symbols by their own widths,
// separators optionally with a fixed advance, leading zeros optionally on their own layer so
// that drawing can dim or hide them.
#include "common/Types.h"
#include "ks/text/TextParser.h"

namespace ks::text {

// Layer masks of a number's glyphs.
constexpr u32 NumberLayer = 1;
constexpr u32 LeadingZeroLayer = 2;

class NumberTextParser : public TextParser {
public:
    explicit NumberTextParser(ks::memory::MemoryPool* pool) : TextParser(pool) {}

    u8 decimalChar = '.'; // replaces '.' in the source; 0 keeps it
    u8 groupChar = ',';
    u8 groupSize = 3;        // kept for the owner
    i32 decimalAdvance = 0;  // not 0: the fixed advance of the decimal character
    i32 groupAdvance = 0;    // not 0: the fixed advance of the group character
    u8 leadingZeroLayer = 0; // set: leading zeros get LeadingZeroLayer and weight 1

protected:
    void interpretCodes(const u32* text) override;
};

// Prints `value` into `out` (at least 16 bytes) as decimal text. With `digitCount` not 0 the value
// is clamped to what that many digits show (at least one digit's worth; counts of 10 or more to
// the i32 range) and `zeroFill` pads it to that many digits. Answers the length.
u32 printLimitedNumber(char* out, u32 capacity, i32 value, u32 digitCount, bool zeroFill);

} // namespace ks::text
