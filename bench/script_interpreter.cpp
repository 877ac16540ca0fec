// The event-script interpreter against a plain switch over the same byte code: a tight arithmetic
// loop and a command-call loop. The interpreter does the stack checks, image bounds, budget and
// call protocol that the plain loop leaves out; the ratio of the two rates is what those cost.
// Rates are instructions per second (items_per_second).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kivo/application/event/ScriptCommand.h"
#include "kivo/application/event/ScriptDriver.h"
#include "kivo/application/event/ScriptInterpreter.h"
#include "ks/util/LittleEndian.h"
#include "writers/ScriptImageWriter.h"

namespace {

using namespace Kivo::Application;

const char* kArithmetic = "thread t 0\nentry 0 go\ngo:\nloop:\npush_local0\npush_imm 1\nadd\npop_local0\n"
                          "push_local0\npush_imm 3\nand\npop_local1\njump loop\n";
const char* kCalls = "thread t 0\nentry 0 go\ngo:\nloop:\ncall_store 0x2000\njump loop\n";

int g_calls = 0;
void Count(ScriptThread*, ScriptThread*, u8*, ScriptValueStack&) {
    ++g_calls;
}
const ScriptCommandEntry kCommands[] = {{nullptr, nullptr, nullptr, &Count}};

void* Allocate(u64 n) {
    return std::malloc(n);
}
void Release(void* p) {
    std::free(p);
}

struct Loaded {
    std::vector<u8> image;
    explicit Loaded(const char* listing) : image(kivo::tools::assembleScript(listing).image) {
        ScriptResetGroups();
        ScriptResetCommandDirectory();
        g_scriptCommandDirectory[2] = {kCommands, 1};
        ScriptGroupSetup(0, image.data(), static_cast<u32>(image.size()), "bench", 0, &Allocate, &Release);
        ScriptGroupStart(0);
    }
    ~Loaded() { ScriptUnloadAllGroups(); }
    ScriptThread& thread() { return *g_scriptGroups[0].threads->items()[0]; }
};

void Interpreter(benchmark::State& state, const char* listing) {
    Loaded loaded(listing);
    ScriptThread& t = loaded.thread();
    for (auto _ : state)
        ScriptInterpreter(g_scriptGroups[0], t, t.CurrentFrame());
    benchmark::DoNotOptimize(t.intLocals[0]);
    state.SetItemsProcessed(state.iterations() * ScriptStepBudget);
}

// The same opcodes with nothing but the switch: no types, bounds, budget or protocol.
void PlainSwitch(benchmark::State& state, const char* listing) {
    Loaded loaded(listing);
    const ScriptThread& t = loaded.thread();
    const u8* image = loaded.image.data();
    const u32 labels = t.labelTable;
    u32 pc = t.CurrentFrame().pc;
    i32 locals[4] = {};
    i32 stack[64];
    for (auto _ : state) {
        int sp = 0;
        for (i32 n = 0; n < ScriptStepBudget; ++n) {
            const u8 op = image[pc];
            switch (op) {
            case OP_PUSH_LOCAL0:
                stack[sp++] = locals[0], pc += 1;
                break;
            case OP_POP_LOCAL0:
                locals[0] = stack[--sp], pc += 1;
                break;
            case OP_POP_LOCAL0 + 1:
                locals[1] = stack[--sp], pc += 1;
                break;
            case OP_PUSH_IMM:
                stack[sp++] = static_cast<i16>(ks::util::loadLE16(image + pc + 1)), pc += 3;
                break;
            case OP_ADD:
                --sp, stack[sp - 1] += stack[sp], pc += 1;
                break;
            case OP_AND:
                --sp, stack[sp - 1] &= stack[sp], pc += 1;
                break;
            case OP_JUMP:
                pc = t.codeBase + ks::util::loadLE32(image + labels + 4 + 4 * ks::util::loadLE16(image + pc + 1));
                break;
            case OP_CALL_STORE:
                kCommands[ks::util::loadLE16(image + pc + 1) & 0xFFF].execute(nullptr, nullptr, nullptr,
                                                                              g_scriptValueStack);
                pc += 3;
                break;
            default:
                pc += 1;
                break;
            }
        }
        benchmark::DoNotOptimize(locals[0]);
    }
    state.SetItemsProcessed(state.iterations() * ScriptStepBudget);
}

BENCHMARK_CAPTURE(Interpreter, arithmetic, kArithmetic);
BENCHMARK_CAPTURE(PlainSwitch, arithmetic, kArithmetic);
BENCHMARK_CAPTURE(Interpreter, calls, kCalls);
BENCHMARK_CAPTURE(PlainSwitch, calls, kCalls);

} // namespace

BENCHMARK_MAIN();
