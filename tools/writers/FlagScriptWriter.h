#pragma once
// Assembles a flag-script block (keyed or indexed) from a listing. One item per line; '#'
// starts a comment.
//
//   keyed | indexed          the block's kind (the first line)
//   entry KEY                a keyed entry; in an indexed block `entry` starts the next entry
//   case KEY                 a case of the current indexed entry
//   NAME OPERAND...          an instruction by its opcode name (or `op N` with raw operand bytes)
//   (  ...  )                one sub-expression of the combining instruction above it
//
// Operands follow each opcode's layout: numbers, comparison kinds as 0-5 or == != < <= > >=.
// A sequence (an entry, a case or a sub-expression) that does not end in a comparison is
// closed with 0xFFFF. A combining instruction takes its count from its sub-expressions; the
// fixed-count ones (97-113) must have exactly theirs.
#include <string>
#include <string_view>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct FlagOpcodeInfo {
    const char* name;
    u32 operandBytes;
    // Per operand: 'h' u16, 'b' byte, 'c' signed byte, 'k' comparison kind, 'i' i32, '-' an
    // unread byte written as 0. Combining opcodes have "n".
    const char* layout;
    enum Kind { Action, Compare, Combine } kind;
};

constexpr u32 kFlagOpcodeCount = 114;
const FlagOpcodeInfo& flagOpcodeInfo(u16 opcode);
// -1 when no opcode has the name.
int flagOpcodeByName(std::string_view name);
// The count a fixed-count combining opcode requires; 0 for the others.
int flagCombineCount(u16 opcode);

struct FlagScriptAssembly {
    bool ok = false;
    Bytes block;
    int line = 0;
    std::string reason;
    // The opcodes used, for checks over the sample's scripts.
    std::vector<u16> opcodes;
};

FlagScriptAssembly assembleFlagScript(std::string_view listing);

} // namespace kivo::tools
