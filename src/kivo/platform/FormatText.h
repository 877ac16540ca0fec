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

// The battle screens' condition and result lines, read from the game-data text table (rows
// {u16 at 0, u16 kind at 2, labels at 8 and 16}); each writes at most `size` bytes, NUL last.
// The line of bonus kind `bonusId`: text-table row 3645 + bonusId, formatted, when its kind is
// 1, with the name of row `argRow` of the common event data's bonus name table (its third
// label). Nothing is written when the text is absent.
void FormatBonusText(char* out, int size, int bonusId, int argRow);
// The bonus name table: common event block 5, rows of three labels (8, 16 and 24).
inline constexpr int BonusNameBlock = 5;
inline constexpr u32 BonusNameLabel = 24;
// The condition text of a bonus: its index is the game flag byte 0x54F for column 3, else byte
// 78 + 2 x column of `row` (row 1 on) of the twelfth table; index 0, or index 1 without the
// leader in the current battle, gives false. The text is row 3657 + index's first label.
bool GetBonusConditionText(char* out, int size, int row, int column);
// The result line `id`: row id of the sixty-first table names a text row r (u16 at 6) and a
// number (u16 at 4); text-table row 3689 + r gives the text, formatted with the number when its
// kind is 1. False when the text is absent.
bool FormatResultText(char* out, int size, unsigned id);

} // namespace Kivo::Platform
