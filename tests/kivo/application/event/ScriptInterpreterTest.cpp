#include <cmath>
#include <limits>

#include "ScriptTestSupport.h"

namespace Kivo::Application::test {
namespace {

using ScriptStackTest = ScriptTest;

TEST_F(ScriptStackTest, HoldsSixtyThreeValuesAndConvertsOnPop) {
    ScriptValueStack& s = g_scriptValueStack;
    s.count = 0;
    for (int i = 0; i < 64; ++i)
        s.PushInt(i);
    EXPECT_EQ(s.count, 63); // the 64th push is dropped
    EXPECT_EQ(s.PopInt(), 62);
    s.count = 0;
    EXPECT_EQ(s.PopInt(), 0); // empty: 0, nothing popped
    EXPECT_EQ(s.count, 0);
    s.PushInt(7);
    EXPECT_EQ(s.PopFloat(), 7.0f);
    s.PushFloat(-2.7f);
    EXPECT_EQ(s.PopInt(), -2);
    s.PushFloat(std::numeric_limits<f32>::quiet_NaN());
    EXPECT_EQ(s.PopInt(), 0);
    s.PushFloat(1e20f);
    EXPECT_EQ(s.PopInt(), std::numeric_limits<i32>::max());
}

TEST_F(ScriptStackTest, MalformedPopsEndTheProgram) {
    EXPECT_EXIT(
        {
            g_scriptValueStack.count = 0;
            g_scriptValueStack.PopFloat();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            g_scriptValueStack.count = 1;
            g_scriptValueStack.slots[0].type = 3;
            g_scriptValueStack.PopInt();
        },
        ::testing::ExitedWithCode(1), "");
}

struct Operand {
    bool isFloat;
    double value;
};
Operand I(double v) {
    return {false, v};
}
Operand F(double v) {
    return {true, v};
}

struct ArithmeticCase {
    const char* op;
    Operand a, b;
    bool floatResult;
    double expected;
};

std::string Push(const Operand& o, const char* name, std::string& constants) {
    if (o.isFloat) {
        constants += "float " + std::string(name) + " " +
                     (std::isnan(o.value) ? std::string("nan") : std::to_string(o.value)) + "\n";
        return "push_float_const " + std::string(name) + "\n";
    }
    constants += "int " + std::string(name) + " " + std::to_string(static_cast<long long>(o.value)) + "\n";
    return "push_int_const " + std::string(name) + "\n";
}

TEST_F(ScriptTest, ArithmeticAndComparesFollowTheOperandTypes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ArithmeticCase cases[] = {
        {"div", I(7), I(2), false, 3},
        {"div", I(-7), I(2), false, -3},
        {"mod", I(-7), I(2), false, -1},
        {"div", I(5), I(0), false, 0},
        {"mod", I(5), I(0), false, 5},
        {"div", I(-2147483648.0), I(-1), false, -2147483648.0},
        {"mod", I(-2147483648.0), I(-1), false, 0},
        {"add", I(2147483647), I(1), false, -2147483648.0},
        {"add", I(1), F(2.5), true, 3.5},
        {"eq", I(3), F(3.0), false, 1},
        {"div", F(1.0), F(0.0), true, 0.0},
        {"mul", I(-3), I(4), false, -12},
        {"sub", F(1.5), I(4), true, -2.5},
        {"shl", I(1), I(33), false, 2},
        {"sar", I(-8), I(1), false, -4},
        {"and", F(7.9), I(3), false, 3},
        {"lor", I(0), I(0), false, 0},
        {"land", I(2), I(5), false, 1},
        {"xor", I(6), I(3), false, 5},
        {"gt", I(3), I(2), false, 1},
        {"le", I(3), I(2), false, 0},
        {"eq", F(nan), F(1.0), false, 0},
        {"ne", F(nan), F(1.0), false, 1},
        {"gt", F(nan), F(1.0), false, 0},
        {"lt", F(nan), F(1.0), false, 1},
        {"ge", F(nan), F(1.0), false, 0},
        {"le", F(nan), F(1.0), false, 1},
    };
    for (const ArithmeticCase& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.a.value) + " " + std::to_string(c.b.value));
        std::string constants;
        std::string code = Push(c.a, "A", constants) + Push(c.b, "B", constants);
        ScriptUnloadAllGroups();
        g_log = CommandLog{};
        ASSERT_TRUE(Load(constants + "thread t 0\nentry 0 go\ngo:\n" + code + c.op + "\ncall_store 0x2000\nend\n"));
        Step();
        ASSERT_EQ(g_log.captured.size(), 1u);
        const Captured r = g_log.captured[0];
        ASSERT_EQ(r.type, c.floatResult ? ScriptValueFloat : ScriptValueInt);
        if (c.floatResult)
            EXPECT_FLOAT_EQ(r.asFloat(), static_cast<f32>(c.expected));
        else
            EXPECT_EQ(r.asInt(), static_cast<i32>(static_cast<i64>(c.expected)));
    }
}

TEST_F(ScriptTest, UnaryOperatorsReadAMissingOperandAsZero) {
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\nlnot\ncall_store 0x2000\nnot\ncall_store 0x2000\npush_imm "
                     "5\nand\ncall_store 0x2000\nend\n"));
    Step();
    ASSERT_EQ(g_log.captured.size(), 3u);
    EXPECT_EQ(g_log.captured[0].asInt(), 1);
    EXPECT_EQ(g_log.captured[1].asInt(), -1);
    EXPECT_EQ(g_log.captured[2].asInt(), 0);
}

TEST_F(ScriptTest, ABinaryOperatorWithOneValueEndsTheProgram) {
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 1\nadd\nend\n"));
    EXPECT_EXIT(Step(), ::testing::ExitedWithCode(1), "");
}

TEST_F(ScriptTest, StoresClampByElementKind) {
    struct Case {
        const char* kind;
        int value;
        int stored;
    } cases[] = {{"u8", 300, 255},        {"u8", -5, 0},         {"s8", 200, 127},       {"s16", 40000, 32767},
                 {"s16", -40000, -32768}, {"u16", 70000, 65535}, {"i32", -70000, -70000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.value));
        ScriptUnloadAllGroups();
        g_log = CommandLog{};
        ASSERT_TRUE(Load(std::string("int V ") + std::to_string(c.value) + "\nvar x 4 " + c.kind +
                         " int 0x20\nthread t 0\nentry 0 go\ngo:\npush_int_const V\nstore_var x\nload_var "
                         "x\ncall_store 0x2000\nend\n"));
        Step();
        ASSERT_EQ(g_log.captured.size(), 1u);
        EXPECT_EQ(g_log.captured[0].asInt(), c.stored);
    }
    // A float popped into an int variable truncates.
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    ASSERT_TRUE(Load("float V 3.9\nvar x 4 i32 int 0\nthread t 0\nentry 0 go\ngo:\npush_float_const V\nstore_var "
                     "x\nload_var x\ncall_store 0x2000\nend\n"));
    Step();
    EXPECT_EQ(g_log.captured.at(0).asInt(), 3);
}

TEST_F(ScriptTest, ArraysTakeTheLastIndexFirstAndClampIt) {
    // The value goes first, then the indices. Sizes {3, 4}: indices pushed 2 then 9 give element 2 * 4 + 3 = 11; -1
    // counts as 0.
    ASSERT_TRUE(Load("vardata 64\nvar arr 1 u8 int 0 3 4\nvar addr 4 u16 int 0x10 8\nthread t 0\nentry 0 go\ngo:\n"
                     "push_imm 77\npush_imm 2\npush_imm 9\nstore_var arr\n"
                     "push_imm 55\npush_imm -1\npush_imm 1\nstore_var arr\n"
                     "push_imm 3\npush_var_addr addr\ncall_store 0x2000\nend\n"));
    Step();
    u8* data = Group().variableData;
    EXPECT_EQ(data[11], 77);
    EXPECT_EQ(data[1], 55);
    ASSERT_EQ(g_log.captured.size(), 1u);
    EXPECT_EQ(static_cast<u32>(g_log.captured[0].asInt()), 0x74000016u);
}

TEST_F(ScriptTest, VariableAddressesResolveOnlyInsideTheirSpace) {
    ASSERT_TRUE(Load("vardata 16\nthread t 0\nentry 0 go\ngo:\nend\n"));
    ScriptGroup& g = Group();
    ScriptThread& t = Thread(0);
    const struct {
        u32 address;
        u8* expected;
    } cases[] = {
        {0x71000004u, g.variableData + 4},  // space 1, four bytes from 4
        {0x7100000Cu, g.variableData + 12}, // the last word of the area
        {0x7100000Du, nullptr},             // one byte short
        {0x74000010u, g_scriptGlobalAreaA + 16},
        {0x750001FCu, g_scriptGlobalAreaB + 508},
        {0x75000200u, nullptr},
        {0x70000000u, g.workAreaStorage}, // space 0 is the group's own area
        {0x76000000u, nullptr},           // spaces 6 and 7 hold nothing
        {0x77000000u, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptResolveVariableAddress(g, t, static_cast<i32>(c.address), 4), c.expected)
            << std::hex << c.address;
}

TEST_F(ScriptTest, AVariableNumberOutsideTheTableReadsZeroAndTakesNoStore) {
    ASSERT_TRUE(Load(
        "var x 4 i32 int 0x40\nthread t 0\nentry 0 go\ngo:\npush_imm 9\nstore_var 5\nload_var 5\ncall_store 0x2000\n"
        "push_int_const 40\ncall_store 0x2000\nload_var x\ncall_store 0x2000\nend\n"));
    std::memset(g_scriptGlobalAreaA + 0x40, 0, 4);
    Step();
    ASSERT_EQ(g_log.captured.size(), 3u);
    EXPECT_EQ(g_log.captured[0].asInt(), 0);
    EXPECT_EQ(g_log.captured[1].asInt(), 0); // an int constant outside its table too
    EXPECT_EQ(g_log.captured[2].asInt(), 0);
}

TEST_F(ScriptTest, ASelfLoopRunsTheBudgetAndResumesNextStep) {
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\nloop:\ncall_store 0x2001\njump loop\n"));
    const u32 loop = Thread(0).CurrentFrame().pc;
    Step();
    EXPECT_EQ(g_log.count, ScriptStepBudget / 2); // two instructions per turn
    EXPECT_EQ(Thread(0).CurrentFrame().pc, loop);
    Step();
    EXPECT_EQ(g_log.count, ScriptStepBudget);
}

TEST_F(ScriptTest, AStepEndsAtABoundaryWithAnEmptyStack) {
    // The yield leaves 1 on the stack: it is dropped and the step runs on to the next empty boundary.
    ASSERT_TRUE(Load(
        "thread t 0\nentry 0 go\ngo:\npush_imm 1\nyield1\npush_imm 2\ncall_store 0x2001\ncall_store 0x2001\nend\n"));
    Step();
    EXPECT_EQ(g_log.count, 1); // the call after the discarded push ran; the next waits for the next step
    Step();
    EXPECT_EQ(g_log.count, 2);
}

TEST_F(ScriptTest, AThreadThatIsNotRunningDoesNothing) {
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\ncall_store 0x2001\nend\n"));
    const u32 pc = Thread(0).CurrentFrame().pc;
    Thread(0).stateFlags = ScriptThreadRunBits | ScriptThreadIdle;
    Step();
    Thread(0).stateFlags = 1;
    Step();
    EXPECT_EQ(g_log.count, 0);
    EXPECT_EQ(Thread(0).CurrentFrame().pc, pc);
}

TEST_F(ScriptTest, CallProtocolStartsPollsThenExecutesWithTheResult) {
    g_log.pollsLeft = 3;
    g_log.result = 5;
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\ncall 0x2002\npop_value_reg\npush_imm 5\ncase_eq five\npush_imm "
                     "1\ncall_store 0x2000\nend\n"
                     "five:\npush_result_reg\ncall 0x2000\ndiscard\npush_value_reg\ncall 0x2000\ndiscard\nend\n"));
    const u32 call = Thread(0).CurrentFrame().pc;
    for (int step = 0; step < 3; ++step) {
        Step();
        EXPECT_EQ(Thread(0).CurrentFrame().pc, call) << step;
        EXPECT_EQ(Thread(0).CurrentFrame().phase, 1) << step;
    }
    Step();
    const std::vector<std::string> expected = {"start phase 0", "poll phase 1", "poll phase 1",
                                               "poll phase 1",  "poll phase 1", "execute phase 1"};
    EXPECT_EQ(g_log.calls, expected);
    ASSERT_EQ(g_log.captured.size(), 2u);
    EXPECT_EQ(g_log.captured[0].asInt(), 5); // case_eq jumped: the result register holds 5
    EXPECT_EQ(g_log.captured[1].asInt(), 5); // and the call pushed it (phase 2)
    EXPECT_EQ(Thread(0).CurrentFrame().phase, 0);
}

TEST_F(ScriptTest, CommandsWithoutAnEntryPushZero) {
    // A slot without a table and a number past the table's end both push 0.
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 9\ncall 0x1005\ncall_store 0x2000\ncall 328\ncall_store "
                     "0x2000\nend\n"));
    Step();
    ASSERT_EQ(g_log.captured.size(), 2u);
    for (const Captured& c : g_log.captured) {
        EXPECT_EQ(c.type, ScriptValueInt);
        EXPECT_EQ(c.asInt(), 0);
    }
}

TEST_F(ScriptTest, CaseOpcodesCompareWithTheResultRegister) {
    struct Case {
        const char* test;
        int value;
        bool jumps;
    } cases[] = {{"case_eq", 5, true}, {"case_eq", 4, false}, {"case_gt", 6, true},  {"case_gt", 5, false},
                 {"case_ge", 5, true}, {"case_lt", 4, true},  {"case_lt", 5, false}, {"case_le", 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.test) + " " + std::to_string(c.value));
        ScriptUnloadAllGroups();
        g_log = CommandLog{};
        ASSERT_TRUE(Load(std::string("thread t 0\nentry 0 go\ngo:\npush_imm 5\ncall_store 0x2003\npush_imm ") +
                         std::to_string(c.value) + "\n" + c.test + " yes\ncall_store 0x2001\nyes:\nend\n"));
        Step();
        EXPECT_EQ(g_log.count, c.jumps ? 0 : 1);
    }
    for (int result : {2, 3, 10, 11}) {
        ScriptUnloadAllGroups();
        g_log = CommandLog{};
        ASSERT_TRUE(
            Load("thread t 0\nentry 0 go\ngo:\npush_imm " + std::to_string(result) +
                 "\ncall_store 0x2003\npush_imm 10\npush_imm 3\ncase_range yes\ncall_store 0x2001\nyes:\nend\n"));
        Step();
        EXPECT_EQ(g_log.count, result >= 3 && result <= 10 ? 0 : 1) << result;
    }
}

TEST_F(ScriptTest, JumpsOutsideTheLabelTableGoToTheCodeBase) {
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ncall_store 0x2001\nend\ngo:\njump 9\n"));
    Step();
    EXPECT_EQ(g_log.count, 1);
}

TEST_F(ScriptTest, ObjectReferencesAndValues) {
    ASSERT_TRUE(Load("object 3 11 22\nthread t 0\nentry 0 go\ngo:\npush_object_ref 0\ncall_store "
                     "0x2000\npush_object_value 1\ncall_store 0x2000\n"
                     "push_object_value 2\ncall_store 0x2000\npush_object_ref 1\ncall_store 0x2000\npush_object_value "
                     "0\ncall_store 0x2000\nend\n"));
    Step();
    ASSERT_EQ(g_log.captured.size(), 5u);
    EXPECT_EQ(g_log.captured[0].asInt(), (3 << 16) | 0x4000);
    EXPECT_EQ(g_log.captured[1].asInt(), 22);
    EXPECT_EQ(g_log.captured[2].asInt(), 0x8000);
    EXPECT_EQ(g_log.captured[3].asInt(), 0x8000);
    EXPECT_EQ(g_log.captured[4].asInt(), 0x8000);
}

TEST_F(ScriptTest, UndefinedOpcodesAndTheImageEndStopTheStep) {
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\ncall_store 0x2001\nbyte 0xC8\n"));
    Step();
    Step();
    EXPECT_EQ(g_log.count, 1);
}

} // namespace
} // namespace Kivo::Application::test
