// The graphics-system module's parameter record and its shutdown polls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks/fw/FwTestSupport.h"
#include "ks/fw/GfxSystemModule.h"
#include "ks/gfx/DelayDisposable.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/GfxInitParam.h"

namespace ks::fw {
namespace {

class LoggedDisposer : public ks::gfx::DelayDisposableVsync {
public:
    LoggedDisposer(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    ~LoggedDisposer() override { log.push_back(name + " released"); }
    void dispose() override { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
};

TEST(GfxSystemModuleTest, ModuleConfigurationWordsDecodeToTheParameterRecord) {
    const ks::gfx::GfxInitParam expected;
    // The same values as the graphics system's own defaults, word for word.
    const ks::gfx::GfxInitParam p = GfxSystemModule::toInitParam(GfxSystemConfig{});
    EXPECT_EQ(p.modelCapacity, 256);
    EXPECT_EQ(p.textureCapacity, 4096);
    EXPECT_EQ(p.lightCapacity, 512);
    EXPECT_EQ(p.frameMemorySize, 0x1100000u);
    EXPECT_EQ(p.recordPoolCapacity, 1024u);
    EXPECT_EQ(p.primitiveMemorySize, 0x800000u);
    EXPECT_EQ(p.scratchRecordCount, 2048u);
    EXPECT_EQ(p.gpuFrameMemorySize, 64u);
    EXPECT_EQ(p.commandMemorySize, 0x800000u);
    EXPECT_EQ(p.shaderCapacity, 4096u);
    EXPECT_EQ(p.sizeWord, 0x8000000u);
    EXPECT_EQ(p.deviceFlags, 0x100021u);
    EXPECT_EQ(p.uploadSizes[0], 0x1000000u);
    EXPECT_EQ(p.uploadSizes[1], 0x1000000u);
    EXPECT_EQ(p.occlusionQueryCapacity, 1024u);
    EXPECT_EQ(p.devicePool, nullptr);
    EXPECT_EQ(p.unusedWords[0] | p.unusedWords[1] | p.unusedByte, 0u);
    // Field for field the graphics system's own defaults.
    EXPECT_EQ(p.frameMemorySize, expected.frameMemorySize);
    EXPECT_EQ(p.commandMemorySize, expected.commandMemorySize);
}

TEST(GfxSystemModuleTest, TheModuleIsBusyWhileDisposalsArePendingAndTicksThemPerPoll) {
    test::TestPool pool(8u << 20, "gfx");
    GfxSystemModuleDesc desc;
    desc.pool = pool.get();
    GfxSystemModule module(desc);
    module.initialize();
    ASSERT_NE(module.getCore(), nullptr);
    std::vector<std::string> log;
    module.getCore()->addDelayDisposable(new LoggedDisposer(log, "a"));
    int polls = 0;
    while (module.isBusy())
        ASSERT_LT(++polls, 30000);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a released"}));
    EXPECT_GE(polls, 2);
    module.finalize();
}

} // namespace
} // namespace ks::fw
