#pragma once
// Script images from listings, loaded into group 0, and a small command set in directory slot 2
// (commands 0x2000 and up) that lets tests see what the byte code did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/application/event/ScriptCommand.h"
#include "kivo/application/event/ScriptDriver.h"
#include "kivo/application/event/ScriptInterpreter.h"
#include "kivo/application/event/ScriptMachine.h"
#include "writers/ScriptImageWriter.h"

namespace Kivo::Application::test {

struct Captured {
    u8 type;
    u32 bits;
    i32 asInt() const { return static_cast<i32>(bits); }
    f32 asFloat() const {
        f32 f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

// What the test commands saw, in order.
struct CommandLog {
    std::vector<Captured> captured;
    std::vector<std::string> calls;
    int count = 0;
    int pollsLeft = 0;
    i32 result = 0;
};
inline CommandLog g_log;

inline void CaptureTop(ScriptThread*, ScriptThread*, u8*, ScriptValueStack& s) {
    if (s.count == 0) {
        g_log.captured.push_back({0, 0});
        return;
    }
    const ScriptValue v = s.slots[--s.count];
    g_log.captured.push_back({v.type, v.value});
}
inline void Count(ScriptThread*, ScriptThread*, u8*, ScriptValueStack&) {
    ++g_log.count;
}
inline void SlowStart(ScriptThread* caller, ScriptThread*, u8* work, ScriptValueStack&) {
    g_log.calls.push_back("start phase " + std::to_string(caller->CurrentFrame().phase));
    std::memcpy(work, &g_log.pollsLeft, 4);
}
inline bool SlowPoll(ScriptThread* caller, ScriptThread*, u8* work) {
    int left = 0;
    std::memcpy(&left, work, 4);
    g_log.calls.push_back("poll phase " + std::to_string(caller->CurrentFrame().phase));
    --left;
    std::memcpy(work, &left, 4);
    return left >= 0;
}
inline void SlowExecute(ScriptThread* caller, ScriptThread*, u8*, ScriptValueStack&) {
    g_log.calls.push_back("execute phase " + std::to_string(caller->CurrentFrame().phase));
    ScriptSetCommandResult(*caller, g_log.result);
}
inline void SetResult(ScriptThread* caller, ScriptThread*, u8*, ScriptValueStack& s) {
    ScriptSetCommandResult(*caller, s.PopInt());
}

inline void Who(ScriptThread* caller, ScriptThread* target, u8*, ScriptValueStack&) {
    g_log.calls.push_back("thread " + std::to_string(caller->index) + " actor " +
                          std::to_string(ScriptTargetActor(target)) + " skip " +
                          std::to_string(ScriptTargetSkip(*caller, target)));
}

inline const ScriptCommandEntry kTestCommands[] = {
    {nullptr, nullptr, nullptr, &CaptureTop},       // 0x2000
    {nullptr, nullptr, nullptr, &Count},            // 0x2001
    {&SlowStart, &SlowPoll, nullptr, &SlowExecute}, // 0x2002
    {nullptr, nullptr, nullptr, &SetResult},        // 0x2003
    {nullptr, nullptr, nullptr, &Who},              // 0x2004
};

// A post without a requester.
inline ScriptPost MakePost(u8 kind, i8 level, u16 entry) {
    ScriptPost p{};
    p.kind = kind;
    p.mode = 1;
    p.level = level;
    p.entry = entry;
    p.requester = 0x8000;
    return p;
}

inline void* TestAllocate(u64 n) {
    return std::malloc(n);
}
inline void TestFree(void* p) {
    std::free(p);
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptResetGroups();
        ScriptResetCommandDirectory();
        g_scriptCommandDirectory[2] = {kTestCommands, 5};
        g_log = CommandLog{};
        g_scriptDriverTrace = false;
    }
    void TearDown() override {
        ScriptUnloadAllGroups();
        ScriptResetCommandDirectory();
    }

    static std::vector<u8> Assemble(std::string_view listing) {
        const kivo::tools::ScriptAssembly a = kivo::tools::assembleScript(listing);
        EXPECT_TRUE(a.ok) << a.error;
        return a.image;
    }

    // Sets group 0 up with the listing and starts it.
    bool Load(std::string_view listing) {
        image_ = Assemble(listing);
        if (!ScriptGroupSetup(0, image_.data(), static_cast<u32>(image_.size()), "test.evd", 7, &TestAllocate,
                              &TestFree))
            return false;
        ScriptGroupStart(0);
        return true;
    }

    ScriptGroup& Group() { return g_scriptGroups[0]; }
    ScriptThread& Thread(int i) { return *Group().threads->items()[i]; }
    // One step of thread i's current frame.
    void Step(int i = 0) { ScriptInterpreter(Group(), Thread(i), Thread(i).CurrentFrame()); }

    std::vector<u8> image_;
};

} // namespace Kivo::Application::test
