#pragma once
// The event-script interpreter: one step of one frame, the opcode table and variable resolution.
#include <array>

#include "common/Types.h"

namespace Kivo::Application {

struct ScriptFrame;
struct ScriptGroup;
struct ScriptThread;

enum ScriptOpcode : u8 {
    OP_STALL = 0,
    OP_LABEL = 1,
    OP_MARKER = 2,
    OP_END = 3,
    OP_POP = 4,
    OP_LOR = 5,
    OP_LAND = 6,
    OP_OR = 7,
    OP_XOR = 8,
    OP_AND = 9,
    OP_EQ = 10,
    OP_NE = 11,
    OP_GT = 12,
    OP_LT = 13,
    OP_GE = 14,
    OP_LE = 15,
    OP_SHL = 16,
    OP_SAR = 17,
    OP_ADD = 18,
    OP_SUB = 19,
    OP_MUL = 20,
    OP_DIV = 21,
    OP_MOD = 22,
    OP_LNOT = 23,
    OP_NOT = 24,
    OP_YIELD1 = 25,
    OP_YIELD2 = 26,
    OP_PUSH_VALUE_REG = 27,
    OP_POP_VALUE_REG = 28,
    OP_PUSH_TARGET_REG = 29,
    OP_PUSH_RESULT_REG = 30,
    OP_POP_TARGET_REG = 31,
    OP_POP_RESULT_REG = 32,
    OP_POST_IF_IDLE = 33,
    OP_POST = 34,
    OP_POST_UNIQUE = 35,
    OP_POST_IF_IDLE_WAIT_START = 36,
    OP_POST_WAIT_START = 37,
    OP_POST_UNIQUE_WAIT_START = 38,
    OP_POST_IF_IDLE_WAIT_END = 39,
    OP_POST_WAIT_END = 40,
    OP_POST_UNIQUE_WAIT_END = 41,
    OP_NOP1 = 42,
    OP_NOP2 = 43,
    OP_NOP3 = 44,
    OP_RETURN = 45,
    OP_DROP_LEVELS = 46,
    OP_RETURN_RESTART = 47,
    OP_DROP_LEVELS_RESTART = 48,
    OP_YIELD3 = 49,
    OP_WAIT_ENTRY = 50,
    OP_NOP4 = 51,
    OP_SET_THREAD_REG = 52,
    OP_CANCEL_LEVELS = 53,
    OP_POP_LOCAL0 = 54,
    OP_POP_FLOCAL0 = 58,
    OP_PUSH_LOCAL0 = 62,
    OP_PUSH_FLOCAL0 = 66,
    OP_DISCARD = 70,
    OP_YIELD4 = 71,
    OP_LOAD_VAR = 72,
    OP_STORE_VAR = 73,
    OP_RESOLVE_VAR = 74,
    OP_PUSH_VAR_ADDR = 75,
    OP_PUSH_OBJECT_VALUE = 76,
    OP_PUSH_OBJECT_REF = 77,
    OP_PUSH_INT_CONST = 78,
    OP_PUSH_IMM = 79,
    OP_PUSH_FLOAT_CONST = 80,
    OP_JUMP = 81,
    OP_CASE_EQ = 82,
    OP_CASE_GT = 83,
    OP_CASE_GE = 84,
    OP_CASE_LT = 85,
    OP_CASE_LE = 86,
    OP_CASE_RANGE = 87,
    OP_CALL = 88,
    OP_CALL_ON = 89,
    OP_JUMP_SET_TARGET = 90,
    OP_JUMP_IF_TRUE = 91,
    OP_JUMP_IF_FALSE = 92,
    OP_CALL_STORE = 93,
    OP_CALL_ON_STORE = 94,
    OP_POST_LIST = 95,
    OP_JUMP2 = 96,
    OP_WAIT_LIST = 97,
    OP_SIGNAL = 98,
    OP_POST_LIST_SIGNAL = 99,
};

inline constexpr u32 ScriptOpcodeCount = 100;
inline constexpr i32 ScriptStepBudget = 0x10000;

struct ScriptOpcodeInfo {
    const char* name;
    u32 operandClass;
    u32 resultClass;
    i16 length;
    u16 operandKind;
};
// Only the length is read when running; the rest describes the instruction set.
extern const std::array<ScriptOpcodeInfo, ScriptOpcodeCount> ScriptOpcodeTable;

// A resolved variable. Element `index` lies at address + index * element size when that is inside
// `available`; otherwise it reads 0 and takes no store.
struct ScriptVarRef {
    bool isFloat;
    u32 descriptor; // the element descriptor
    u8* address;    // element 0
    u32 available;  // bytes of storage from address on
    u32 index;
    u16 variable;
    u16 thread;
    bool valid; // false for a variable number outside the table
};

bool ScriptResolveVariable(ScriptGroup& group, ScriptThread& thread, u16 variable, ScriptVarRef& out);

// Where a data space lies for the group (space 2: the thread's own data; none without a thread).
struct ScriptDataSpaceView {
    u8* base;
    u32 size;
};
ScriptDataSpaceView ScriptDataSpace(ScriptGroup& group, ScriptThread* thread, u32 space);

// A variable address value (as OP_PUSH_VAR_ADDR makes them) resolved for `bytes` bytes against
// the group, space 2 being the thread's own data; null unless it lies wholly inside data
// spaces 0 to 5.
u8* ScriptResolveVariableAddress(ScriptGroup& group, ScriptThread& thread, i32 address, u32 bytes);

// One step of the frame; the frame is the thread's current one.
void ScriptInterpreter(ScriptGroup& group, ScriptThread& thread, ScriptFrame& frame);

} // namespace Kivo::Application
