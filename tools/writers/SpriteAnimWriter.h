#pragma once
// Builds sprite animation data: byte 4 the position divisor, u32 at 8 the cell table offset,
// from 16 four motion words per set ((record offset << 1) | mirror bit, 0 for no motion), the
// motion records {u8 command count, u8 0, u16 length, 14-byte commands}, the cell table
// {u32 count, u32 record offsets} and the cell records {u8 attribute, u8 part count, 4 bytes,
// 12-byte parts {i16 x, i16 y, u16 w, u16 h, u16 u, u16 v}}.
#include <array>
#include <optional>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct SpriteAnimCommand {
    u16 time = 0;
    u8 type = 0;
    u16 argument = 0; // byte 4; the sound command (type 8) stores all 16 bits over byte 5
    u8 byte5 = 0;
    u8 byte6 = 0;
    i8 byte7 = 0;
    i16 x = 0;
    i16 y = 0;
    i16 z = 0;
};

struct SpriteAnimMotion {
    u16 length = 0;
    bool mirror = false;
    std::vector<SpriteAnimCommand> commands; // at most 255
};

struct SpriteAnimPart {
    i16 x = 0;
    i16 y = 0;
    u16 w = 0;
    u16 h = 0;
    u16 u = 0;
    u16 v = 0;
};

struct SpriteAnimCell {
    u8 attribute = 0;
    std::vector<SpriteAnimPart> parts;
    std::array<u8, 4> scales{}; // bytes 2-5 of the record
};

class SpriteAnimWriter {
public:
    void setDivisor(u8 divisor) { divisor_ = divisor; }
    // Motion `motion` (0-3) of set `set`; sets in between are written without motions.
    void setMotion(u32 set, u32 motion, SpriteAnimMotion m);
    // A motion word as given (bad offsets for the readers' tests).
    void setRawMotionWord(u32 set, u32 motion, u32 word);
    u32 addCell(SpriteAnimCell cell);

    Bytes build() const;

private:
    u8 divisor_ = 1;
    std::vector<std::array<std::optional<SpriteAnimMotion>, 4>> sets_;
    std::vector<std::array<std::optional<u32>, 4>> rawWords_;
    std::vector<SpriteAnimCell> cells_;
};

// One command, for terse tables.
inline SpriteAnimCommand spriteCommand(u16 time, u8 type, u16 argument = 0, i16 x = 0, i16 y = 0, i16 z = 0) {
    SpriteAnimCommand c;
    c.time = time;
    c.type = type;
    c.argument = argument;
    c.x = x;
    c.y = y;
    c.z = z;
    return c;
}

} // namespace kivo::tools
