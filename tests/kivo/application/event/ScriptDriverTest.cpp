#include "kivo/application/event/ScriptImage.h"
#include "kivo/application/event/ScriptScheduler.h"
#include "ks/util/LittleEndian.h"
#include "ScriptTestSupport.h"

namespace Kivo::Application::test {
namespace {

using ScriptDriverTest = ScriptTest;

std::vector<std::string> Calls() {
    std::vector<std::string> c = g_log.calls;
    g_log.calls.clear();
    return c;
}

TEST_F(ScriptDriverTest, SetUpKeepsOnlyTheFlagsItDoesNotOwnAndDoesNotRun) {
    Group().flags = 0xFFFF;
    image_ = Assemble("thread t 0\nentry 0 go\ngo:\ncall_store 0x2004\nreturn\n");
    ASSERT_TRUE(
        ScriptGroupSetup(0, image_.data(), static_cast<u32>(image_.size()), "test.evd", 7, &TestAllocate, &TestFree));
    EXPECT_EQ(Group().flags, (0xFFFF & 0xFE04) | 0x62);
    EXPECT_EQ(Group().startPending, 1);
    EXPECT_EQ(Group().mainOnly, 0);
    ScriptDriver();
    EXPECT_TRUE(Calls().empty()); // set up, not started
    ScriptGroupStart(0);
    EXPECT_EQ(Group().flags & ScriptGroupStarted, ScriptGroupStarted);
    // A paused group keeps its threads but is not run.
    Group().flags |= ScriptGroupPaused;
    ScriptDriver();
    EXPECT_TRUE(Calls().empty());
    Group().flags &= ~ScriptGroupPaused;
    ScriptDriver();
    EXPECT_EQ(Calls(), std::vector<std::string>{"thread 0 actor -1 skip 0"});
    ScriptGroupStart(0); // already started: nothing
    EXPECT_EQ(Group().ThreadListCount(), 1);
}

TEST_F(ScriptDriverTest, ThreadsAreLaidOutByTypeWithTheirLevelsAndPools) {
    ASSERT_TRUE(
        Load("thread a 2\nentry 0 x\nx:\nend\nthread b 0\nentry 0 x\nx:\nend\n"
             "thread c 1\nentry 0 x\nx:\nend\nthread d 2\nentry 0 x\nx:\nend\nthread e 7\nentry 0 x\nx:\nend\n"));
    struct Expect {
        u8 type, kind, role, levels, pool;
    } expected[] = {{0, 0, 2, 8, 10}, {1, 1, 1, 8, 10}, {2, 1, 1, 6, 8}, {2, 1, 1, 6, 8}, {7, 3, 1, 6, 8}};
    ASSERT_EQ(Group().ThreadListCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const ScriptThread& t = Thread(i);
        EXPECT_EQ(t.index, i);
        EXPECT_EQ(t.type, expected[i].type);
        EXPECT_EQ(t.kind, expected[i].kind);
        EXPECT_EQ(t.role, expected[i].role);
        EXPECT_EQ(t.levelCount, expected[i].levels);
        EXPECT_EQ(t.poolSize, expected[i].pool);
        EXPECT_EQ(t.registers[3], -1);
        EXPECT_EQ(t.actorHandle, -1);
        // Entry 0 at the top level is the one selected, and its frame starts there.
        EXPECT_EQ(t.currentLevel, expected[i].levels - 1);
        EXPECT_EQ(t.requests[t.currentRequest].entry, 0);
        EXPECT_EQ(t.CurrentFrame().state, 1);
    }
}

TEST_F(ScriptDriverTest, StartEntrySevenCountsFromVersionTen) {
    for (u32 version : {9u, 10u, 11u}) {
        SCOPED_TRACE(version);
        ScriptUnloadAllGroups();
        ASSERT_TRUE(
            Load("version " + std::to_string(version) +
                 "\nthread t 0\nstart 1 -1 -1 -1 -1 -1 3 2\nentry 0 zero\nentry 1 one\nentry 2 two\nentry 3 three\n"
                 "zero:\nend\none:\nend\ntwo:\nend\nthree:\nend\n"));
        const ScriptThread& t = Thread(0);
        const bool seven = version > 9;
        EXPECT_EQ(t.wakeCount, seven ? 3 : 2);
        std::vector<u16> top;
        for (u8 i = t.levelHead[7]; i != ScriptNone; i = t.requests[i].next)
            top.push_back(t.requests[i].entry);
        EXPECT_EQ(top, seven ? std::vector<u16>({3, 0, 2}) : std::vector<u16>({0, 2}));
        ASSERT_NE(t.levelHead[0], ScriptNone);
        EXPECT_EQ(t.requests[t.levelHead[0]].entry, 1);
        EXPECT_EQ(t.requests[t.currentRequest].entry, seven ? 3 : 0);
    }
}

TEST_F(ScriptDriverTest, RunModesGoFromMainOnlyToWokenThreadsToAll) {
    ASSERT_TRUE(Load("main m\nthread m 0\nentry 0 go\ngo:\ncall_store 0x2004\nyield1\ncall_store 0x2004\nreturn\n"
                     "thread w 1\nentry 0 go\ngo:\ncall_store 0x2004\nreturn\n"));
    EXPECT_EQ(Group().mainOnly, 1);
    ScriptDriver();
    EXPECT_EQ(Calls(), std::vector<std::string>{"thread 0 actor -1 skip 0"});
    ScriptDriver();
    EXPECT_EQ(Calls(), std::vector<std::string>{"thread 0 actor -1 skip 0"});
    EXPECT_EQ(Group().mainOnly, 0);
    ScriptDriver(); // only the woken thread runs
    EXPECT_EQ(Calls(), std::vector<std::string>{"thread 1 actor -1 skip 0"});
    EXPECT_NE(Group().flags & ScriptGroupSelective, 0);
    ScriptDriver(); // nobody woken: selective mode ends for good
    EXPECT_EQ(Group().flags & ScriptGroupSelective, 0);
    EXPECT_NE(Group().flags & ScriptGroupWasSelective, 0);
    ScriptDriver();
    EXPECT_EQ(Group().flags & (ScriptGroupSelective | ScriptGroupWasSelective), 0);
}

TEST_F(ScriptDriverTest, SkipModeRunsSixteenPassesAFrame) {
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\nloop:\ncall_store 0x2001\nyield1\njump loop\n"));
    ScriptDriver();
    EXPECT_EQ(g_log.count, 1);
    ScriptSetSkipBit(0, true, 1);
    ScriptSetSkipBit(0, true, 0);
    ScriptDriver();
    EXPECT_EQ(g_log.count, 17);
    ScriptSetSkipBit(0, false, 0); // bit 1 still set
    ScriptDriver();
    EXPECT_EQ(g_log.count, 33);
    ScriptSetSkipBit(0, false, 1);
    ScriptDriver();
    EXPECT_EQ(g_log.count, 34);
}

TEST_F(ScriptDriverTest, ANullTargetActsAsNoActorWithTheCallersSkipFlag) {
    ASSERT_TRUE(Load(
        "thread t 0\nentry 0 go\ngo:\npush_imm 99\ncall_on_store 0x2004\npush_imm 0\ncall_on_store 0x2004\nreturn\n"));
    Thread(0).actorHandle = 12;
    ScriptSetSkipBit(0, true, 0);
    Step();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"thread 0 actor -1 skip 1", "thread 0 actor 12 skip 1"}));
}

TEST_F(ScriptDriverTest, InitialValuesAndDataSpacesAreTheGroupsOwn) {
    ASSERT_TRUE(Load("vardata 8\nthreaddata 16\nvar w 0 i32 int 4\nvar v 1 u16 int 2\nvar d 2 u8 int 1\n"
                     "init v 0x34 0x12\ninit d thread t 9\n"
                     "thread t 0\ndata 4\nentry 0 go\ngo:\nload_var w\ncall_store 0x2000\nload_var v\ncall_store "
                     "0x2000\nload_var d\ncall_store 0x2000\n"
                     "push_imm 77\nstore_var w\nload_var w\ncall_store 0x2000\nreturn\n"));
    Step();
    ASSERT_EQ(g_log.captured.size(), 4u);
    EXPECT_EQ(g_log.captured[0].asInt(), 0);
    EXPECT_EQ(g_log.captured[1].asInt(), 0x1234);
    EXPECT_EQ(g_log.captured[2].asInt(), 9);
    EXPECT_EQ(g_log.captured[3].asInt(), 77);
    EXPECT_EQ(Group().workAreaStorage[4], 77); // space 0 is a real area of the group
}

// Patches of a good image that must make it unusable.
struct Damage {
    const char* what;
    std::function<void(std::vector<u8>&)> apply;
};

TEST_F(ScriptDriverTest, DamagedImagesAreRefusedWithTheirFileAndBlockNamed) {
    const char* listing = "vardata 8\nint k 5\nvar x 1 u8 int 0 2 2\nobject 0 1\nlist all t:0\n"
                          "thread t 0\nentry 0 go\ngo:\nreturn\n";
    auto at = [](std::vector<u8>& b, u32 field) { return ks::util::loadLE32(b.data() + field); };
    const Damage damages[] = {
        {"header", [](std::vector<u8>& b) { b.resize(0x40); }},
        {"thread-type table",
         [](std::vector<u8>& b) { ks::util::storeLE16(b.data() + ks::util::loadLE32(b.data() + 0x14), 9); }},
        {"thread descriptors",
         [&](std::vector<u8>& b) { ks::util::storeLE32(b.data() + 0x18, static_cast<u32>(b.size()) - 8); }},
        {"label table",
         [&](std::vector<u8>& b) {
             const u32 d = at(b, 0x18) + 4;
             ks::util::storeLE32(b.data() + at(b, d + 0x14), 0x10000000);
         }},
        {"entry table",
         [&](std::vector<u8>& b) {
             const u32 d = at(b, 0x18) + 4;
             ks::util::storeLE32(b.data() + at(b, d + 0x10) + 8, 0x7FFFFFF0);
         }},
        {"int constants", [&](std::vector<u8>& b) { ks::util::storeLE32(b.data() + at(b, 0x20), 0x40000000); }},
        {"array record",
         [&](std::vector<u8>& b) {
             const u32 record = at(b, at(b, 0x28) + 4) & 0xFFFFFF;
             ks::util::storeLE32(b.data() + record + 8, 0);
         }},
        {"variable table",
         [&](std::vector<u8>& b) {
             const u32 record = at(b, at(b, 0x28) + 4) & 0xFFFFFF;
             ks::util::storeLE32(b.data() + record + 8, 100);
         }},
        {"object values", [&](std::vector<u8>& b) { ks::util::storeLE32(b.data() + at(b, 0x2C) + 12, 0xFFFFFF00); }},
        {"thread lists", [&](std::vector<u8>& b) { ks::util::storeLE32(b.data() + at(b, 0x30) + 4, 0xFFFFFFF0); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        ScriptUnloadAllGroups();
        image_ = Assemble(listing);
        ASSERT_TRUE(ValidateScriptImage(image_.data(), static_cast<u32>(image_.size())).ok);
        d.apply(image_);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(ScriptGroupSetup(0, image_.data(), static_cast<u32>(image_.size()), "stage_0003.evd", 12,
                                      &TestAllocate, &TestFree));
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("\"stage_0003.evd\" block 12"), std::string::npos) << log;
        EXPECT_NE(log.find(d.what), std::string::npos) << log;
        ScriptGroupStart(0);
        EXPECT_EQ(Group().image, nullptr);
        EXPECT_EQ(Group().threads, nullptr);
        EXPECT_EQ(Group().flags & ScriptGroupStarted, 0);
    }
}

TEST_F(ScriptDriverTest, SettingUpAgainReleasesThePreviousThreads) {
    int frees = 0;
    static int* counter;
    counter = &frees;
    image_ = Assemble("thread t 0\nentry 0 go\ngo:\nreturn\n");
    auto countingFree = [](void* p) {
        ++*counter;
        std::free(p);
    };
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(
            ScriptGroupSetup(0, image_.data(), static_cast<u32>(image_.size()), "t", 0, &TestAllocate, countingFree));
        ScriptGroupStart(0);
    }
    EXPECT_EQ(frees, 1);
    ScriptDriverUpdate(3); // the end of an event unloads group 0
    EXPECT_EQ(frees, 2);
    EXPECT_EQ(Group().image, nullptr);
    ScriptUnloadAllGroups();
    EXPECT_EQ(frees, 2);
    // A game-state reset in the middle of an event does not lose the threads' block.
    ASSERT_TRUE(
        ScriptGroupSetup(0, image_.data(), static_cast<u32>(image_.size()), "t", 0, &TestAllocate, countingFree));
    ScriptGroupStart(0);
    ScriptResetGroups();
    EXPECT_EQ(frees, 3);
    EXPECT_EQ(Group().groupNumber, 0);
    EXPECT_EQ(g_scriptGroups[3].groupNumber, 3);
}

TEST_F(ScriptDriverTest, PostsQueueByKindAndPoolRoom) {
    ASSERT_TRUE(Load("thread a 0\nentry 0 go\nentry 1 go\ngo:\nend\n"));
    ScriptThread& t = Thread(0);
    ScriptPost p = MakePost(0, 3, 1);
    EXPECT_EQ(ScriptQueueRequest(t, p, 2), ScriptQueued);
    EXPECT_EQ(ScriptQueueRequest(t, p, 2), ScriptRejected); // the level is busy
    p.kind = 4;
    EXPECT_EQ(ScriptQueueRequest(t, p, 2), ScriptRejected); // the same entry is queued there
    p.kind = 2;
    EXPECT_EQ(ScriptQueueRequest(t, p, 2), ScriptQueued);
    p.entry = 2;
    EXPECT_EQ(ScriptQueueRequest(t, p, 2), ScriptRejected); // no such entry
    p.entry = 1;
    p.level = -4; // no list below 0
    EXPECT_EQ(ScriptQueueRequest(t, p, 2), ScriptQueued);
    EXPECT_NE(t.activeLevels & 1, 0);
    int queued = 0;
    while (ScriptQueueRequest(t, p, 2) == ScriptQueued)
        ++queued;
    EXPECT_EQ(queued, 10 - 4); // entry 0 from the start holds one record
    EXPECT_EQ(ScriptQueueRequest(t, p, 2), ScriptPoolFull);
}

TEST_F(ScriptDriverTest, AHigherLevelPreemptsAndTheLowerResumesAfterReturn) {
    // Thread p posts entry 1 of thread w at level 5 while w runs entry 2 at level 2.
    ASSERT_TRUE(Load("thread p 0\nentry 0 go\ngo:\npush_imm 5\npush_imm 1\npush_imm 1\npost\nreturn\n"
                     "thread w 1\nentry 0 idle\nentry 1 high\nentry 2 low\nidle:\nreturn\n"
                     "high:\npush_imm 50\ncall_store 0x2000\nreturn\n"
                     "low:\npush_imm 20\ncall_store 0x2000\nyield1\npush_imm 21\ncall_store 0x2000\nreturn\n"));
    ScriptThread& w = Thread(1);
    ASSERT_EQ(ScriptPostAndSchedule(w, Thread(0), MakePost(2, 2, 2)), ScriptQueued);
    ScriptThreadRun(Group(), w); // entry 0 at the top level: returns at once, low level selected
    ScriptThreadRun(Group(), w);
    EXPECT_EQ(w.currentLevel, 2);
    ScriptThreadRun(Group(), Thread(0)); // the post to level 5
    EXPECT_EQ(w.currentLevel, 5);
    ScriptThreadRun(Group(), w);
    ScriptThreadRun(Group(), w);
    ScriptThreadRun(Group(), w);
    std::vector<i32> seen;
    for (const Captured& c : g_log.captured)
        seen.push_back(c.asInt());
    EXPECT_EQ(seen, (std::vector<i32>{20, 50, 21}));
}

TEST_F(ScriptDriverTest, AWaitForTheEndGetsItsReplyAcrossThreads) {
    ASSERT_TRUE(Load(
        "thread a 0\nentry 0 go\ngo:\npush_imm 1\npush_imm 1\npush_imm 1\npost_wait_end\ncall_store 0x2001\nreturn\n"
        "thread b 0\nentry 0 idle\nentry 1 job\nidle:\nreturn\njob:\nyield1\nyield1\nreturn\n"));
    ScriptThread& a = Thread(0);
    ScriptThread& b = Thread(1);
    ScriptThreadRun(Group(), b); // entry 0 done
    ScriptThreadRun(Group(), a); // posts and waits
    EXPECT_EQ(a.CurrentFrame().state, 4);
    for (int i = 0; i < 2; ++i) {
        ScriptThreadRun(Group(), b);
        ScriptThreadRun(Group(), a);
    }
    EXPECT_EQ(g_log.count, 0);
    ScriptThreadRun(Group(), b); // finishes the job: the reply goes to a
    ScriptThreadRun(Group(), a);
    EXPECT_EQ(g_log.count, 1);
}

} // namespace
} // namespace Kivo::Application::test
