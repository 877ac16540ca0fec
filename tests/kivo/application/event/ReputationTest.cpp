// The story groups' standing as the flag scripts change and compare it.
#include <gtest/gtest.h>

#include <string>

#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/ReputationValues.h"
#include "writers/FlagScriptWriter.h"

using namespace Kivo::Application;

namespace {

u32 RunScript(const std::string& body) {
    const kivo::tools::FlagScriptAssembly a = kivo::tools::assembleFlagScript("keyed\nentry 1\n" + body);
    EXPECT_TRUE(a.ok) << "line " << a.line << ": " << a.reason;
    FlagScriptContext c;
    EXPECT_TRUE(BindKeyedContext(c, a.block.data(), static_cast<u32>(a.block.size())));
    return FlagScriptRunEntry(c, 1);
}

TEST(ReputationTest, ScriptsMoveAGroupWithinItsBoundsAndCompareItsValue) {
    ResetReputation();
    struct Case {
        const char* code;
        int group;
        int value; // the group's value afterwards
        const char* why;
    } cases[] = {
        {"AddReputation 1 60", 1, 60, ""},
        {"AddReputation 1 60", 1, 100, "stops at 100"},
        {"AddReputation 2 -5", 2, 0, "stops at 0"},
        {"AddReputation 7 30\n  AddReputation 7 -10", 7, 20, "the last group the page shows"},
        {"AddReputation 0 50", 0, 0, "group 0 is no group"},
        {"AddReputation 8 50", 8, 0, "past the array: nothing written"},
        {"AddReputation 255 50", 255, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        (void)RunScript(std::string("  ") + c.code + "\n");
        EXPECT_EQ(GetReputation(c.group), c.value) << c.why;
    }
    EXPECT_EQ(GetReputation(3), 0) << "other groups untouched";
    EXPECT_EQ(RunScript("  CompareReputation == 1 100\n"), 1u);
    EXPECT_EQ(RunScript("  CompareReputation < 7 21\n"), 1u) << "the group's value is on the left: 20 < 21";
    EXPECT_EQ(RunScript("  CompareReputation > 7 21\n"), 0u);
    EXPECT_EQ(RunScript("  CompareReputation == 9 0\n"), 1u) << "a group past the array reads 0";
    ResetReputation();
    EXPECT_EQ(GetReputation(1), 0);
}

} // namespace
