#pragma once
// The flag and condition bytecode: short programs, outside the event scripts, that set game
// variables and flags and test conditions over the game state. Keyed blocks find an entry by
// a 16-bit key; indexed blocks hold entries of cases, each a key and one opcode sequence.
//
// Keyed block:   +4 u16 n, +8 u16 keys[n], then u32 offsets[n] at 8 + 2 * (n rounded up to even)
// Indexed block: +4 u16 n, +8 u32 offsets[n]; an entry is u16 case count, then {u16 key, sequence}
// A sequence is u16 opcodes (0-113), each with 0-5 operand bytes, ended by 0xFFFF or by an
// opcode that stops it (every comparison does).
#include "common/Types.h"

namespace Kivo::Application {

constexpr u16 FlagScriptEnd = 0xFFFF;
constexpr u32 FlagScriptOpcodeCount = 114;
constexpr int FlagScriptListSize = 32;

struct FlagScriptContext {
    const u8* data = nullptr;
    i32 position = 0;
    const u8* entryOffsets = nullptr;
    i32 currentEntry = 0;
    u32 value = 0;
    i16 filterKeys[FlagScriptListSize] = {};
    i16 hitKeys[FlagScriptListSize] = {};
    i16 filterCount = 0;
    i16 hitCount = 0;
    u8 skipMode = 0;
    u8 inSubExpression = 0;
    // The bound block's size: no read goes past it.
    u32 size = 0;

    bool Bound() const { return data != nullptr; }
    u16 EntryCount() const;
    // Everything from the value register on.
    void ClearState();
    void Unbind();
};

using FlagCompareFn = i32 (*)(i32 left, i32 right);

// Comparison kinds 0-5 (==, !=, <, <=, >, >=); any other kind is false.
i32 FlagCompare(u32 kind, i32 left, i32 right);

class FlagScriptSystem {
public:
    // The comparisons are installed once, here.
    FlagScriptSystem();

    // Unbinds every runner (program, position, code and state) and drops the selected pair: the
    // global reset and the runners' reset are both this one step.
    void Reset();
    // A null block leaves its context as it was. A block whose entry count or offsets do not
    // fit its size is refused with a log line naming the pair, and its context is left unbound.
    void BindPair0(const u8* keyed, u32 keyedSize, const u8* indexed, u32 indexedSize);
    void BindPair1(const u8* keyed, u32 keyedSize, const u8* indexed, u32 indexedSize);
    void BindPair2(const u8* keyed, u32 keyedSize, const u8* indexed, u32 indexedSize);
    void BindPair3(const u8* keyed, u32 keyedSize, const u8* indexed, u32 indexedSize);

    FlagScriptContext& Keyed(int pair) { return contexts[2 * (pair & 3)]; }
    FlagScriptContext& Indexed(int pair) { return contexts[2 * (pair & 3) + 1]; }
    // Selects the pair that later runs take from currentKeyed and currentIndexed.
    void SelectPair(int pair) {
        currentKeyed = &Keyed(pair);
        currentIndexed = &Indexed(pair);
    }

    FlagScriptContext* currentKeyed = nullptr;
    FlagScriptContext* currentIndexed = nullptr;
    FlagCompareFn compare[6] = {};
    FlagScriptContext contexts[8];

private:
    void BindPair(int pair, const u8* keyed, u32 keyedSize, const u8* indexed, u32 indexedSize);
};

extern FlagScriptSystem g_flagScriptSystem;

// Binds `context` to a keyed (or indexed) block; false (and unbound) when it does not fit.
bool BindKeyedContext(FlagScriptContext& context, const u8* block, u32 size);
bool BindIndexedContext(FlagScriptContext& context, const u8* block, u32 size);

// Runs from the context's position to the end of the sequence; bit 0 of mode is skip mode.
u32 FlagScriptStep(FlagScriptContext& context, u32 mode);
// Evaluates `count` sub-expressions that start `skip` bytes behind the position.
void FlagScriptEvaluate(FlagScriptContext& context, i32 skip, i32 count, i32* values);
// The keyed entry with `key`; 0 when unbound or absent.
u32 FlagScriptRunEntry(FlagScriptContext& context, u16 key);
// Runs the cases of indexed entry `index` (key -1: every case the filter keys allow) and
// answers how many yielded non-zero; the first 32 of their keys are in the hit keys.
i32 FlagScriptRunIndexed(FlagScriptContext& context, i32 index, i32 key);

using FlagOpcodeHandler = int (*)(FlagScriptContext& context, const u8* operands, i32 size);
struct FlagOpcodeEntry {
    u32 operandBytes;
    FlagOpcodeHandler handler;
    const char* name;
};
// Null above 113.
const FlagOpcodeEntry* FlagScriptOpcodeTable(u16 opcode);


// The value of the first row of the system data's location table whose key byte is n; 0 when
// none.
u16 LookUpLocationValue(u8 n);

// Set by the world-byte opcodes; the story progression reads and clears it when it advances.
extern u8 g_worldByteChanged;
// The world map's selection byte, which opcode 79 compares.
extern u8 g_worldMapSelection;

} // namespace Kivo::Application
