#include "kivo/application/event/ScriptScheduler.h"
#include "ScriptTestSupport.h"

namespace Kivo::Application::test {
namespace {

using ScriptRequestTest = ScriptTest;

std::vector<i32> CapturedInts() {
    std::vector<i32> v;
    for (const Captured& c : g_log.captured)
        v.push_back(c.asInt());
    return v;
}

TEST_F(ScriptRequestTest, SignalPushesItsOperandsBackAndWakesTheThread) {
    ASSERT_TRUE(Load("thread s 0\nentry 0 go\ngo:\npush_imm 5\nsignal\ncall_store 0x2000\ncall_store "
                     "0x2000\ncall_store 0x2000\nend\n"));
    const u8 wakes = Thread(0).wakeCount;
    Step();
    EXPECT_EQ(CapturedInts(), (std::vector<i32>{5, 0, 0}));
    EXPECT_EQ(Thread(0).signalledMask, 1);
    EXPECT_EQ(Thread(0).wakeCount, wakes + 1);
    EXPECT_NE(Group().flags & ScriptGroupSignalled, 0);
}

TEST_F(ScriptRequestTest, SetThreadRegisterIgnoresBadIndexesAndValues) {
    ASSERT_TRUE(Load("int big 0x8000\nthread a 0\nentry 0 go\ngo:\n"
                     "push_imm 3\npush_imm 1\npush_imm 77\nset_thread_reg\n"
                     "push_imm 8\npush_imm 1\npush_imm 66\nset_thread_reg\n"
                     "push_imm 2\npush_imm 1\npush_int_const big\nset_thread_reg\n"
                     "push_imm 4\npush_imm 9\npush_imm 55\nset_thread_reg\nend\n"
                     "thread b 0\nentry 0 x\nx:\nend\n"));
    Step();
    const ScriptThread& b = Thread(1);
    EXPECT_EQ(b.registers[3], 77);
    EXPECT_EQ(b.registers[2], -1); // 0x8000 names no value
    EXPECT_EQ(b.registers[4], -1); // thread 9 does not exist
    for (int i : {0, 1, 5, 6, 7})
        EXPECT_EQ(b.registers[i], -1) << i;
}

TEST_F(ScriptRequestTest, ReturnWithWakesLeftEndsTheStepAtTheNewFrame) {
    ASSERT_TRUE(Load("version 10\nthread t 0\nstart -1 -1 -1 -1 -1 -1 1\nentry 0 zero\nentry 1 one\n"
                     "zero:\ncall_store 0x2001\nend\none:\nreturn\n"));
    ScriptThread& t = Thread(0);
    ASSERT_EQ(t.wakeCount, 2);
    ASSERT_EQ(t.requests[t.currentRequest].entry, 1);
    Step();
    EXPECT_EQ(t.wakeCount, 1);
    EXPECT_EQ(t.requests[t.currentRequest].entry, 0);
    EXPECT_EQ(t.CurrentFrame().pc, t.codeBase + static_cast<u32>(ScriptEntryOffset(Group(), t, 0)));
    EXPECT_EQ(g_log.count, 0); // entry 0 waits for the next step
    Step();
    EXPECT_EQ(g_log.count, 1);
}

TEST_F(ScriptRequestTest, WaitEntryWaitsOnlyForAQueuedEntry) {
    ASSERT_TRUE(Load("thread a 0\nentry 0 go\ngo:\npush_imm 1\npush_imm -1\nwait_entry\ncall_store 0x2001\n"
                     "push_imm 1\npush_imm 0\nwait_entry\ncall_store 0x2001\nend\n"
                     "thread b 0\nentry 0 x\nx:\nyield1\nreturn\n"));
    Step(); // a negative entry does not wait; entry 0 of b is running, so the second waits
    EXPECT_EQ(g_log.count, 1);
    EXPECT_EQ(Thread(0).CurrentFrame().state, 3);
    ScriptThreadRun(Group(), Thread(0));
    EXPECT_EQ(g_log.count, 1);
    ScriptThreadRun(Group(), Thread(1)); // yield
    ScriptThreadRun(Group(), Thread(1)); // return: entry 0 leaves b's lists
    ScriptThreadRun(Group(), Thread(0));
    EXPECT_EQ(g_log.count, 2);
    EXPECT_EQ(Thread(0).CurrentFrame().waitEnded, 1);
}

TEST_F(ScriptRequestTest, CancelLevelsInModeOneSparesRunningRequests) {
    ASSERT_TRUE(Load("thread t 0\nentry 0 x\nentry 1 x\nx:\nend\n"));
    ScriptThread& t = Thread(0);
    for (i8 level : {3, 4, 5})
        ASSERT_EQ(ScriptQueueRequest(t, MakePost(2, level, 1), 2), ScriptQueued);
    t.requests[t.levelHead[3]].state = 3;
    t.requests[t.levelHead[5]].state = 3;
    ScriptCancelLevels(t, 3, 1);
    EXPECT_EQ(t.activeLevels & 0x38, 0x28); // level 4's ready request went, 3 and 5 stay
}

TEST_F(ScriptRequestTest, APostByAnUnwokenRoleOneThreadWaitsForTheEndOfThePass) {
    ASSERT_TRUE(Load("thread t 0\nentry 0 zero\nentry 1 one\nzero:\nreturn\none:\ncall_store 0x2001\nend\n"
                     "thread w 1\nentry 0 x\nx:\nend\n"));
    ScriptThread& t = Thread(0);
    ScriptThread& w = Thread(1);
    ScriptThreadRun(Group(), t); // entry 0 returns: t is idle
    ASSERT_TRUE(t.IsIdle());
    w.wakeCount = 0;
    ScriptValueStack& s = g_scriptValueStack;
    s.count = 0;
    s.PushInt(2); // level
    s.PushInt(0); // thread t
    s.PushInt(1); // entry
    EXPECT_EQ(ScriptPostFromStack(Group(), w, w.CurrentFrame(), w.CurrentFrame().pc, 2, 1), ScriptQueued);
    EXPECT_TRUE(t.IsIdle());
    EXPECT_EQ(t.requests[t.levelHead[2]].state, 1);
    ScriptGroupEndPass(0);
    EXPECT_FALSE(t.IsIdle());
    EXPECT_EQ(t.currentLevel, 2);
    ScriptThreadRun(Group(), t);
    EXPECT_EQ(g_log.count, 1);
}

TEST_F(ScriptRequestTest, PostingAboveTheSignalledLevelsEndsTheProgram) {
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 3\npush_imm 0\npush_imm 0\npost\nend\n"));
    Thread(0).signalledMask = 1;
    EXPECT_EXIT(Step(), ::testing::ExitedWithCode(1), "");
}

TEST_F(ScriptRequestTest, InSkipModeAPostWaitsForTheTargetLevelFirst) {
    ASSERT_TRUE(Load("thread a 0\nentry 0 go\ngo:\npush_imm 7\npush_imm 1\npush_imm 1\npost\ncall_store 0x2001\nend\n"
                     "thread b 0\nentry 0 x\nentry 1 y\nx:\nyield1\nreturn\ny:\nend\n"));
    ScriptSetSkipBit(0, true, 0);
    ScriptThread& a = Thread(0);
    ScriptThread& b = Thread(1);
    ScriptThreadRun(Group(), a);
    EXPECT_EQ(a.CurrentFrame().state, 6);
    EXPECT_EQ(a.CurrentFrame().phase, 1);
    ScriptThreadRun(Group(), a);
    EXPECT_EQ(g_log.count, 0);
    ScriptThreadRun(Group(), b);
    ScriptThreadRun(Group(), b); // level 7 of b is free now
    ScriptThreadRun(Group(), a);
    EXPECT_EQ(g_log.count, 1);
    EXPECT_EQ(a.CurrentFrame().waitEnded, 1);
    EXPECT_TRUE(ScriptHasEntryQueued(b, 1));
}

} // namespace
} // namespace Kivo::Application::test
