#pragma once
// Plain copies of tagged texts with their argument codes (0x83 text, 0x84 number) replaced by
// values, for texts that are shown outside a text object (battle bonus and result lines).
#include "common/Types.h"
#include "kivo/platform/TextObject.h"

namespace Kivo::Platform {

// Copies the walked text segment by segment into a caller's buffer, putting each argument's
// value where its code stood. Every other byte, other control codes included, is copied as is.
class ArgCodeListener final : public ITextDrawListener {
public:
    u32 OnTextEvent(int type, TextEventContext* context) override;
    bool OnControlCode(u8 code, TextEventContext* context) override;
    int GetControlCodeWidth(u8, TextEventContext*) override { return 1000; }

    char* out = nullptr;
    i32 remaining = 0;
    const char* segmentStart = nullptr;
    const char* current = nullptr;
    // The walked text: codes met inside an inserted argument text lie outside it and are not
    // copied from.
    const char* textBegin = nullptr;
    const char* textEnd = nullptr;

private:
    // Copies [segmentStart, to) when it fits; otherwise ends the buffer. False once it is full.
    bool CopySegment(const char* to);
    bool Append(const char* bytes, u64 n);
};

// Writes `text` into `out` (at most `size` bytes, NUL-terminated whenever room is left) with
// every argument code replaced: the variadic arguments give slots 1, 2, ... in order, an int
// for a number slot (0x84), a `const char*` otherwise. A header at the start is not copied.
void FormatText(char* out, int size, const char* text, ...);

} // namespace Kivo::Platform
