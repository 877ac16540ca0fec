#include "kivo/application/event/ScriptInterpreter.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "ks/util/LittleEndian.h"
#include "kivo/application/event/ScriptCommand.h"
#include "kivo/application/event/ScriptImage.h"
#include "kivo/application/event/ScriptMachine.h"
#include "kivo/application/event/ScriptScheduler.h"

namespace Kivo::Application {

using ks::util::loadLE16;
using ks::util::loadLE32;
using ks::util::loadLEF32;
using ks::util::storeLE16;
using ks::util::storeLE32;

ScriptValueStack g_scriptValueStack;

namespace {

// Malformed scripts end the program, as the machine always has; no message.
[[noreturn]] void ScriptFatal() {
    std::exit(1);
}

i32 FloatToInt(f32 f) {
    if (f != f) return 0;
    if (f >= 2147483648.0f) return std::numeric_limits<i32>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<i32>::min();
    return static_cast<i32>(f);
}

f32 BitsToFloat(u32 bits) {
    f32 f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

u32 FloatToBits(f32 f) {
    u32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

constexpr ScriptOpcodeInfo Describe(int op) {
    ScriptOpcodeInfo r{"", 0, 0, 1, 0};
    if ((op >= 5 && op <= 9) || op == 16 || op == 17 || op == 23 || op == 24) r.operandClass = 1, r.resultClass = 1;
    if (op >= 10 && op <= 15) r.operandClass = 2, r.resultClass = 1;
    if (op >= 18 && op <= 22) r.operandClass = 2, r.resultClass = 2;
    if (op <= 2) r.length = 0;
    if (op >= 72) r.length = 3;
    if (op == 1 || (op >= 81 && op <= 87) || (op >= 90 && op <= 92) || op == 96) r.operandKind = 8;
    if (op == 2) r.operandKind = 7;
    if (op >= 72 && op <= 75) r.operandKind = 3;
    if (op >= 76 && op <= 78) r.operandKind = 2;
    if (op == 79) r.operandKind = 1;
    if (op == 80) r.operandKind = 5;
    if (op == 88 || op == 89 || op == 93 || op == 94) r.operandKind = 4;
    if (op == 95 || op == 97 || op == 99) r.operandKind = 6;
    return r;
}

template <int... I> constexpr auto MakeOpcodeTable(std::integer_sequence<int, I...>) {
    return std::array<ScriptOpcodeInfo, sizeof...(I)>{Describe(I)...};
}

// The entry that opcode 77 chose, for every group and thread.
u32 g_objectEntry = 0x8000;

u8* ElementAt(const ScriptVarRef& v, u32 size) {
    if (!v.valid || v.address == nullptr || size == 0) return nullptr;
    const u64 at = u64(v.index) * size;
    if (at + size > v.available) return nullptr;
    return v.address + at;
}

i32 LoadElement(const ScriptVarRef& v) {
    const u32 kind = ScriptVarKind(v.descriptor);
    const u8* p = ElementAt(v, ScriptElementSize(kind));
    if (p == nullptr) return 0;
    switch (kind) {
    case 0:
        return p[0];
    case 1:
        return static_cast<i8>(p[0]);
    case 2:
        return loadLE16(p);
    case 3:
        return static_cast<i16>(loadLE16(p));
    default:
        return static_cast<i32>(loadLE32(p));
    }
}

i32 Clamp(i32 v, i32 lo, i32 hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void StoreElement(const ScriptVarRef& v, u32 word, i32 asInt) {
    const u32 kind = ScriptVarKind(v.descriptor);
    u8* p = ElementAt(v, ScriptElementSize(kind));
    if (p == nullptr) return;
    switch (kind) {
    case 0:
        p[0] = static_cast<u8>(Clamp(asInt, 0, 255));
        break;
    case 1:
        p[0] = static_cast<u8>(Clamp(asInt, -128, 127));
        break;
    case 2:
        storeLE16(p, static_cast<u16>(Clamp(asInt, 0, 65535)));
        break;
    case 3:
        storeLE16(p, static_cast<u16>(Clamp(asInt, -32768, 32767)));
        break;
    default:
        storeLE32(p, word);
        break;
    }
}

} // namespace

ScriptDataSpaceView ScriptDataSpace(ScriptGroup& group, ScriptThread* thread, u32 space) {
    const u8* end = group.image + group.imageSize;
    auto inImage = [&](u8* p) {
        return ScriptDataSpaceView{p, p != nullptr && p <= end ? static_cast<u32>(end - p) : 0};
    };
    switch (space) {
    case 0:
        return {group.workArea, group.workArea != nullptr ? ScriptWorkAreaSize : 0};
    case 1:
        return inImage(group.variableData);
    case 2:
        return inImage(group.threadData != nullptr && thread != nullptr ? group.threadData(group, *thread) : nullptr);
    case 3:
        return inImage(group.image + loadLE32(group.image + ScriptImageLayout::ConstantData));
    case 4:
        return {group.globalA, group.globalA != nullptr ? ScriptGlobalAreaSize : 0};
    case 5:
        return {group.globalB, group.globalB != nullptr ? ScriptGlobalAreaSize : 0};
    default:
        return {nullptr, 0};
    }
}

const std::array<ScriptOpcodeInfo, ScriptOpcodeCount> ScriptOpcodeTable =
    MakeOpcodeTable(std::make_integer_sequence<int, ScriptOpcodeCount>{});

void ScriptValueStack::PushInt(i32 v) {
    if (count > Capacity - 1) return;
    slots[count].type = ScriptValueInt;
    slots[count].value = static_cast<u32>(v);
    ++count;
}

void ScriptValueStack::PushFloat(f32 v) {
    if (count > Capacity - 1) return;
    slots[count].type = ScriptValueFloat;
    slots[count].value = FloatToBits(v);
    ++count;
}

i32 ScriptValueStack::PopInt() {
    if (count <= 0) return 0;
    const ScriptValue& e = slots[--count];
    if (e.type == ScriptValueInt) return static_cast<i32>(e.value);
    if (e.type == ScriptValueFloat) return FloatToInt(BitsToFloat(e.value));
    ScriptFatal();
}

f32 ScriptValueStack::PopFloat() {
    if (count <= 0) ScriptFatal();
    const ScriptValue& e = slots[--count];
    if (e.type == ScriptValueInt) return static_cast<f32>(static_cast<i32>(e.value));
    if (e.type == ScriptValueFloat) return BitsToFloat(e.value);
    return 0.0f;
}

void ScriptValueStack::Discard() {
    if (count <= 0) return;
    const u8 type = slots[--count].type;
    if (type != ScriptValueInt && type != ScriptValueFloat) ScriptFatal();
}

bool ScriptResolveVariable(ScriptGroup& group, ScriptThread& thread, u16 variable, ScriptVarRef& out) {
    out = ScriptVarRef{};
    out.variable = variable;
    out.thread = thread.index;
    const u8* table = group.image + group.variableTable;
    // Numbers outside the table name no variable: it reads 0 and takes no store.
    if (variable >= loadLE32(table)) return false;
    u32 descriptor = loadLE32(table + 4 + 8 * u32(variable));
    u64 index = 0;
    if (ScriptVarSpace(descriptor) == ScriptSpaceArray) {
        const u8* record = group.image + ScriptVarOffset(descriptor);
        descriptor = loadLE32(record);
        const u32 dims = loadLE16(record + 4);
        u64 stride = 1;
        for (u32 k = dims; k-- > 0;) {
            const i64 s = loadLE32(record + 8 + 4 * k);
            i64 i = g_scriptValueStack.PopInt();
            if (i < 0) i = 0;
            if (i >= s) i = s - 1;
            index += u64(i) * stride;
            stride *= u64(s);
        }
    }
    const ScriptDataSpaceView space = ScriptDataSpace(group, &thread, ScriptVarSpace(descriptor));
    out.isFloat = ScriptVarIsFloat(descriptor);
    out.descriptor = descriptor;
    out.index = static_cast<u32>(index);
    const u32 offset = ScriptVarOffset(descriptor);
    if (space.base != nullptr && offset <= space.size) {
        out.address = space.base + offset;
        out.available = space.size - offset;
    }
    out.valid = true;
    return true;
}

u8* ScriptResolveVariableAddress(ScriptGroup& group, ScriptThread& thread, i32 address, u32 bytes) {
    const u32 value = static_cast<u32>(address);
    const u32 space = (value >> 24) & 7;
    if (space > 5) return nullptr;
    const ScriptDataSpaceView s = ScriptDataSpace(group, &thread, space);
    const u32 offset = value & 0xFFFFFF;
    if (s.base == nullptr || offset > s.size || bytes > s.size - offset) return nullptr;
    return s.base + offset;
}

void ScriptInterpreter(ScriptGroup& group, ScriptThread& thread, ScriptFrame& start) {
    static constexpr auto table = MakeOpcodeTable(std::make_integer_sequence<int, ScriptOpcodeCount>{});
    ScriptValueStack& s = g_scriptValueStack;
    s.count = 0;
    if (!thread.IsRunning()) return;

    const u8* image = group.image;
    const u32 size = group.imageSize;
    ScriptFrame* f = &start;
    u32 pc = f->pc;
    i32 budget = ScriptStepBudget;
    bool stopping = false;

    auto jumpTarget = [&](u16 label) -> u32 {
        const u8* labels = image + thread.labelTable;
        const i32 offset = label < loadLE32(labels) ? static_cast<i32>(loadLE32(labels + 4 + 4 * u32(label))) : 0;
        return thread.codeBase + static_cast<u32>(offset);
    };
    auto needTwo = [&] {
        if (s.count < 2) ScriptFatal();
        return s.slots[s.count - 1].type == ScriptValueInt && s.slots[s.count - 2].type == ScriptValueInt;
    };
    auto popFloatOperand = [&] {
        const ScriptValue e = s.slots[--s.count];
        return e.type == ScriptValueInt     ? static_cast<f32>(static_cast<i32>(e.value))
               : e.type == ScriptValueFloat ? BitsToFloat(e.value)
                                            : 0.0f;
    };
    auto levelBusy = [](const ScriptThread* t, u32 level) {
        return t != nullptr && level < 16 && ((t->activeLevels >> level) & 1) != 0;
    };

    for (;;) {
        if (--budget < 0) stopping = true;
        if (stopping) {
            // A stack that never empties again cannot hold the step forever.
            if (s.count == 0 || budget < -ScriptStepBudget) break;
            s.count = 0;
        }
        if (pc >= size) {
            stopping = true;
            continue;
        }
        const u8 op = image[pc];
        if (op >= ScriptOpcodeCount) {
            stopping = true;
            continue;
        }
        u16 operand = 0;
        if (op >= OP_YIELD4) {
            if (size - pc < 3) {
                stopping = true;
                continue;
            }
            operand = loadLE16(image + pc + 1);
        }
        u32 next = pc + static_cast<u32>(table[op].length);
        bool restart = false;

        switch (op) {
        case OP_STALL:
            break;
        case OP_LABEL:
        case OP_MARKER:
            stopping = true;
            break;
        case OP_END:
            thread.stateFlags |= ScriptThreadIdle;
            next = pc;
            stopping = true;
            break;
        case OP_POP:
        case OP_DISCARD:
            s.Discard();
            break;

        case OP_LOR:
        case OP_LAND:
        case OP_OR:
        case OP_XOR:
        case OP_AND:
        case OP_SHL:
        case OP_SAR:
        case OP_MOD: {
            const i32 b = s.PopInt();
            const i32 a = s.PopInt();
            const u32 ua = static_cast<u32>(a), ub = static_cast<u32>(b);
            i32 r = 0;
            switch (op) {
            case OP_LOR:
                r = (a != 0 || b != 0);
                break;
            case OP_LAND:
                r = (a != 0 && b != 0);
                break;
            case OP_OR:
                r = static_cast<i32>(ua | ub);
                break;
            case OP_XOR:
                r = static_cast<i32>(ua ^ ub);
                break;
            case OP_AND:
                r = static_cast<i32>(ua & ub);
                break;
            case OP_SHL:
                r = static_cast<i32>(ua << (ub & 31));
                break;
            case OP_SAR:
                r = a >> (ub & 31);
                break;
            default:
                r = b == 0 ? a : (b == -1 ? 0 : a % b);
                break;
            }
            s.PushInt(r);
            break;
        }
        case OP_LNOT:
            s.PushInt(s.PopInt() == 0);
            break;
        case OP_NOT:
            s.PushInt(static_cast<i32>(~static_cast<u32>(s.PopInt())));
            break;

        case OP_EQ:
        case OP_NE:
        case OP_GT:
        case OP_LT:
        case OP_GE:
        case OP_LE: {
            if (needTwo()) {
                const i32 b = s.PopInt();
                const i32 a = s.PopInt();
                const bool r = op == OP_EQ   ? a == b
                               : op == OP_NE ? a != b
                               : op == OP_GT ? a > b
                               : op == OP_LT ? a < b
                               : op == OP_GE ? a >= b
                                             : a <= b;
                s.PushInt(r);
                break;
            }
            const f32 b = popFloatOperand();
            const f32 a = popFloatOperand();
            // Two tests only, so NaN answers as it always has.
            const bool ne = !(a == b);
            const bool le = b <= a;
            bool r = false;
            switch (op) {
            case OP_EQ:
                r = !ne;
                break;
            case OP_NE:
                r = ne;
                break;
            case OP_GT:
                r = ne && le;
                break;
            case OP_LT:
                r = ne && !le;
                break;
            case OP_GE:
                r = !(ne && !le);
                break;
            default:
                r = !(ne && le);
                break;
            }
            s.PushInt(r);
            break;
        }
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
        case OP_DIV: {
            if (needTwo()) {
                const i32 b = s.PopInt();
                const i32 a = s.PopInt();
                const u32 ua = static_cast<u32>(a), ub = static_cast<u32>(b);
                i32 r = 0;
                switch (op) {
                case OP_ADD:
                    r = static_cast<i32>(ua + ub);
                    break;
                case OP_SUB:
                    r = static_cast<i32>(ua - ub);
                    break;
                case OP_MUL:
                    r = static_cast<i32>(ua * ub);
                    break;
                default:
                    r = b == 0 ? 0 : (b == -1 ? static_cast<i32>(0u - ua) : a / b);
                    break;
                }
                s.PushInt(r);
                break;
            }
            const f32 b = popFloatOperand();
            const f32 a = popFloatOperand();
            f32 r = 0.0f;
            switch (op) {
            case OP_ADD:
                r = a + b;
                break;
            case OP_SUB:
                r = a - b;
                break;
            case OP_MUL:
                r = a * b;
                break;
            default:
                r = b == 0.0f ? 0.0f : a / b;
                break;
            }
            s.PushFloat(r);
            break;
        }

        case OP_YIELD1:
        case OP_YIELD2:
        case OP_YIELD3:
        case OP_YIELD4:
            stopping = true;
            break;
        case OP_PUSH_VALUE_REG:
            s.PushInt(f->value);
            break;
        case OP_POP_VALUE_REG:
            f->value = s.PopInt();
            break;
        case OP_PUSH_TARGET_REG:
            s.PushInt(f->target);
            break;
        case OP_PUSH_RESULT_REG:
            s.PushInt(f->result);
            break;
        case OP_POP_TARGET_REG:
            f->target = s.PopInt();
            break;
        case OP_POP_RESULT_REG:
            f->result = s.PopInt();
            break;
        case OP_NOP1:
        case OP_NOP2:
        case OP_NOP3:
        case OP_NOP4:
            break;
        case 54:
        case 55:
        case 56:
        case 57:
            thread.intLocals[op - 54] = s.PopInt();
            break;
        case 58:
        case 59:
        case 60:
        case 61:
            thread.floatLocals[op - 58] = s.PopFloat();
            break;
        case 62:
        case 63:
        case 64:
        case 65:
            s.PushInt(thread.intLocals[op - 62]);
            break;
        case 66:
        case 67:
        case 68:
        case 69:
            s.PushFloat(thread.floatLocals[op - 66]);
            break;

        case OP_POST_IF_IDLE:
        case OP_POST:
        case OP_POST_UNIQUE:
        case OP_POST_IF_IDLE_WAIT_START:
        case OP_POST_WAIT_START:
        case OP_POST_UNIQUE_WAIT_START:
        case OP_POST_IF_IDLE_WAIT_END:
        case OP_POST_WAIT_END:
        case OP_POST_UNIQUE_WAIT_END: {
            static constexpr u8 kinds[3] = {0, 2, 4};
            const u8 kind = kinds[(op - OP_POST_IF_IDLE) % 3];
            const u8 mode = op < OP_POST_IF_IDLE_WAIT_START ? 1 : op < OP_POST_IF_IDLE_WAIT_END ? 2 : 3;
            if (group.skip != 0) {
                // In skip mode a post first waits until the target level is free.
                if (f->phase == 0) {
                    const i32 e = s.PopInt();
                    const i32 r = s.PopInt();
                    const i32 l = s.PopInt();
                    if ((e & 0x8000) == 0 && (r & 0x8000) == 0) {
                        f->levelBit = static_cast<u8>(l);
                        ScriptThread* t = ScriptFindThread(group, r);
                        if (levelBusy(t, f->levelBit)) {
                            f->waitEntry = static_cast<u16>(e);
                            f->savedThreadRef = static_cast<u16>(r);
                            f->waitThread = t;
                            f->waitEnded = 0;
                            f->state = 6;
                            f->phase = 1;
                            next = pc;
                            stopping = true;
                            break;
                        }
                    }
                    s.PushInt(l);
                    s.PushInt(r);
                    s.PushInt(e);
                } else {
                    s.PushInt(f->levelBit);
                    s.PushInt(f->savedThreadRef);
                    s.PushInt(f->waitEntry);
                    f->phase = 0;
                }
            }
            const int result = ScriptPostFromStack(group, thread, *f, pc, kind, mode);
            if (mode != 1 && result == ScriptQueued) {
                f->state = 4;
                stopping = true;
            }
            break;
        }

        case OP_RETURN:
        case OP_RETURN_RESTART:
            ScriptFinishRequest(thread, thread.currentRequest);
            restart = op == OP_RETURN_RESTART;
            goto levelSwitch;
        case OP_DROP_LEVELS:
        case OP_DROP_LEVELS_RESTART: {
            const i32 n = s.PopInt();
            if (n >= thread.currentLevel) {
                if (f->state != 1) stopping = true;
                break;
            }
            ScriptCancelLevels(thread, n + 1, 0);
            restart = op == OP_DROP_LEVELS_RESTART;
        }
        levelSwitch : {
            ScriptSelectRequest(thread);
            if (thread.wakeCount != 0) {
                --thread.wakeCount;
                f = &thread.CurrentFrame();
                next = f->pc;
                stopping = true;
                break;
            }
            if (thread.IsIdle()) {
                f = &thread.CurrentFrame();
                stopping = true;
                break;
            }
            f = &thread.CurrentFrame();
            bool missing = false;
            if (f->state == 4) {
                if (ScriptConsumeReply(thread, *f))
                    f->state = 1;
                else
                    missing = true;
            }
            if (restart && thread.currentRequest != ScriptNone) {
                ScriptRequest& q = thread.requests[thread.currentRequest];
                ScriptStartFrame(group, thread, *f, q.entry);
                if (q.mode == 2) ScriptPostReply(q);
                q.state = 3;
            }
            next = f->pc;
            if (missing || f->state != 1) stopping = true;
            break;
        }

        case OP_WAIT_ENTRY: {
            const i32 e = s.PopInt();
            const i32 t = s.PopInt();
            if ((e & 0x8000) != 0 || (t & 0x8000) != 0 || e < 0) break;
            ScriptThread* waited = group.Thread(t);
            if (waited == nullptr || !ScriptHasEntryQueued(*waited, static_cast<u32>(e))) break;
            f->waitEntry = static_cast<u16>(e);
            f->waitThread = waited;
            f->waitEnded = 0;
            f->state = 3;
            stopping = true;
            break;
        }
        case OP_SET_THREAD_REG: {
            const i32 v = s.PopInt();
            const i32 r = s.PopInt();
            const i32 i = s.PopInt();
            if (static_cast<u32>(i) >= 8 || (v & 0x8000) != 0 || (r & 0x8000) != 0) break;
            if (ScriptThread* t = ScriptFindThread(group, r)) t->registers[i] = static_cast<i16>(v);
            break;
        }
        case OP_CANCEL_LEVELS:
            ScriptCancelLevels(thread, s.PopInt() + 1, 1);
            break;

        case OP_LOAD_VAR: {
            ScriptVarRef v;
            ScriptResolveVariable(group, thread, operand, v);
            const i32 word = LoadElement(v);
            if (v.isFloat)
                s.PushFloat(BitsToFloat(static_cast<u32>(word)));
            else
                s.PushInt(word);
            break;
        }
        case OP_STORE_VAR: {
            ScriptVarRef v;
            if (!ScriptResolveVariable(group, thread, operand, v)) {
                s.PopInt();
                break;
            }
            if (v.isFloat) {
                const f32 x = s.PopFloat();
                StoreElement(v, FloatToBits(x), FloatToInt(x));
            } else {
                const i32 x = s.PopInt();
                StoreElement(v, static_cast<u32>(x), x);
            }
            break;
        }
        case OP_RESOLVE_VAR: {
            ScriptVarRef v;
            ScriptResolveVariable(group, thread, operand, v);
            break;
        }
        case OP_PUSH_VAR_ADDR: {
            ScriptVarRef v;
            if (!ScriptResolveVariable(group, thread, operand, v)) {
                s.PushInt(0);
                break;
            }
            const u32 elementSize = ScriptElementSize(ScriptVarKind(v.descriptor));
            const u32 offset =
                (ScriptVarOffset(v.descriptor) + v.index * (elementSize == 0 ? 1 : elementSize)) & 0xFFFFFF;
            s.PushInt(static_cast<i32>(offset | (ScriptVarSpace(v.descriptor) << 24) | 0x70000000u));
            break;
        }
        case OP_PUSH_OBJECT_VALUE: {
            const u8* objects = image + group.objectTable;
            i32 value = 0x8000;
            if (g_objectEntry < loadLE32(objects)) {
                const u8* list = image + loadLE32(objects + 4 + 12 * g_objectEntry + 8);
                if (operand < loadLE32(list)) value = static_cast<i32>(loadLE32(list + 8 + 8 * u32(operand)));
            }
            s.PushInt(value);
            break;
        }
        case OP_PUSH_OBJECT_REF: {
            const u8* objects = image + group.objectTable;
            if (operand < loadLE32(objects)) {
                g_objectEntry = operand;
                const u32 owner = loadLE16(objects + 4 + 12 * u32(operand) + 6);
                s.PushInt(static_cast<i32>((owner << 16) | 0x4000u | operand));
            } else {
                g_objectEntry = 0x8000;
                s.PushInt(0x8000);
            }
            break;
        }
        case OP_PUSH_INT_CONST: {
            const u8* ints = image + group.intConstants;
            s.PushInt(operand < loadLE32(ints) ? static_cast<i32>(loadLE32(ints + 4 + 4 * u32(operand))) : 0);
            break;
        }
        case OP_PUSH_IMM:
            s.PushInt(static_cast<i16>(operand));
            break;
        case OP_PUSH_FLOAT_CONST: {
            const u8* floats = image + group.floatConstants;
            s.PushFloat(operand < loadLE32(floats) ? loadLEF32(floats + 4 + 4 * u32(operand)) : 0.0f);
            break;
        }
        case OP_JUMP:
        case OP_JUMP2:
            next = jumpTarget(operand);
            break;
        case OP_CASE_EQ:
        case OP_CASE_GT:
        case OP_CASE_GE:
        case OP_CASE_LT:
        case OP_CASE_LE: {
            const i32 v = s.PopInt();
            const i32 r = f->result;
            const bool jump = op == OP_CASE_EQ   ? v == r
                              : op == OP_CASE_GT ? v > r
                              : op == OP_CASE_GE ? v >= r
                              : op == OP_CASE_LT ? v < r
                                                 : v <= r;
            if (jump) next = jumpTarget(operand);
            break;
        }
        case OP_CASE_RANGE: {
            const i32 a = s.PopInt();
            const i32 b = s.PopInt();
            const i32 lo = a < b ? a : b, hi = a < b ? b : a;
            if (lo <= f->result && f->result <= hi) next = jumpTarget(operand);
            break;
        }
        case OP_CALL:
        case OP_CALL_STORE:
        case OP_CALL_ON:
        case OP_CALL_ON_STORE: {
            if (op == OP_CALL || op == OP_CALL_STORE)
                f->target = thread.index;
            else if (f->phase == 0)
                f->target = s.PopInt();
            if (ScriptCommandDispatch(group, thread, operand, *f)) {
                next = pc;
                stopping = true;
                break;
            }
            if (op == OP_CALL_STORE || op == OP_CALL_ON_STORE) f->value = s.PopInt();
            break;
        }
        case OP_JUMP_SET_TARGET:
            f->target = s.PopInt();
            next = jumpTarget(operand);
            break;
        case OP_JUMP_IF_TRUE:
        case OP_JUMP_IF_FALSE: {
            const i32 v = s.PopInt();
            f->target = v;
            if ((v != 0) == (op == OP_JUMP_IF_TRUE)) next = jumpTarget(operand);
            break;
        }

        case OP_POST_LIST:
        case OP_POST_LIST_SIGNAL: {
            if (group.skip != 0) {
                if (f->phase == 0) {
                    f->waitList = operand < ScriptThreadListTableCount(group) ? operand : -1;
                    f->listPosition = 0;
                    f->levelBit = static_cast<u8>(s.PopInt());
                    bool busy = false;
                    const u32 n = f->waitList >= 0 ? ScriptThreadListCount(group, operand) : 0;
                    for (u32 i = 0; i < n && !busy; ++i) {
                        u16 t = 0, e = 0;
                        ScriptThreadListItem(group, operand, i, &t, &e);
                        busy = levelBusy(group.Thread(t), f->levelBit);
                    }
                    if (busy) {
                        f->state = 7;
                        f->phase = 1;
                        next = pc;
                        stopping = true;
                        break;
                    }
                    s.PushInt(f->levelBit);
                } else {
                    s.PushInt(f->levelBit);
                    f->phase = 0;
                }
            }
            ScriptPostToList(group, thread, operand, op == OP_POST_LIST_SIGNAL);
            break;
        }
        case OP_WAIT_LIST: {
            f->waitList = operand < ScriptThreadListTableCount(group) ? operand : -1;
            const u32 n = f->waitList >= 0 ? ScriptThreadListCount(group, operand) : 0;
            for (u32 i = 0; i < n; ++i) {
                u16 t = 0, e = 0;
                ScriptThreadListItem(group, operand, i, &t, &e);
                const ScriptThread* listed = group.Thread(t);
                if (listed != nullptr && ScriptHasEntryQueued(*listed, e)) {
                    f->listPosition = static_cast<u16>(i);
                    f->state = 5;
                    stopping = true;
                    break;
                }
            }
            break;
        }
        case OP_SIGNAL: {
            const i32 b = s.PopInt();
            const i32 r = s.PopInt();
            const i32 l = s.PopInt();
            s.PushInt(l);
            s.PushInt(r);
            s.PushInt(b);
            ScriptThread* t = ScriptFindThread(group, r);
            ScriptGroup* owner = t != nullptr ? ScriptGetGroup(t->groupNumber) : nullptr;
            if (owner == nullptr || (owner->flags & (ScriptGroupSelective | ScriptGroupSignalled)) == 0) break;
            if (static_cast<u32>(l) < 16) t->signalledMask |= static_cast<u16>(1u << l);
            ++t->wakeCount;
            owner->flags |= ScriptGroupSignalled;
            break;
        }
        default:
            break;
        }
        pc = next;
    }
    s.count = 0;
    f->pc = pc;
}

} // namespace Kivo::Application
