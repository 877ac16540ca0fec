#pragma once
// Shared pieces of the engine-module tests: a real pool, a shared call log, recording modules
// and the fixture that leaves the module lists empty.
#include "support/RegisteredPool.h"
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetup.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::fw::test {

// A registered, thread-safe pool over its own block, as the memory areas are: releases by
// address find it, and the file-IO worker may allocate from it.
class TestPool : public kivo::test::RegisteredPool {
public:
    explicit TestPool(u64 size = 4u << 20, const char* name = "fw-test") : RegisteredPool(size, name) {}
};

using Log = std::vector<std::string>;

// Writes "<name>.<hook>" into the log for every call; answers busy to the first `busyPolls`
// shutdown polls.
class RecordingModule : public Module {
public:
    RecordingModule(Log& log, const char* moduleName, int busyPolls = 0) : log(log), busyPolls(busyPolls) {
        name = moduleName;
    }
    ~RecordingModule() override { note("deleted"); }

    void initialize() override { note("initialize"); }
    void finalize() override { note("finalize"); }
    bool isBusy() override {
        note("isBusy");
        if (busyPolls <= 0) return false;
        --busyPolls;
        ++shutdownStage;
        return true;
    }
    void beginFrame() override { note("beginFrame"); }
    void update(const FrameUpdateContext& c) override {
        lastContext = c;
        note("update");
    }
    void postUpdate(const FrameUpdateContext& c) override {
        lastContext = c;
        note("postUpdate");
    }
    void preDraw() override { note("preDraw"); }
    void draw() override { note("draw"); }
    void spareHook() override { note("spareHook"); }
    void syncJobs() override { note("syncJobs"); }
    void endFrame() override { note("endFrame"); }

    FrameUpdateContext lastContext{};

private:
    void note(const char* what) { log.push_back(std::string(name) + "." + what); }

    Log& log;
    int busyPolls;
};

// Every test starts and ends with four empty module lists.
class ModuleListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (u32 i = 0; i < Module::ModuleListCount; ++i)
            ASSERT_TRUE(getModuleList(i).empty()) << "list " << i << " left over from another test";
    }
    void TearDown() override { teardownModules(); }

    RecordingModule* make(const char* moduleName, u32 list, bool enabled = true, int busyPolls = 0) {
        auto* m = new (pool.get(), 16u) RecordingModule(log, moduleName, busyPolls);
        if (list != Module::NoList) m->addToList(list);
        if (enabled) m->enable();
        return m;
    }

    // "<module>" names of list `index`, in list order.
    static std::vector<std::string> names(u32 index) {
        std::vector<std::string> out;
        for (const Module& m : getModuleList(index))
            out.push_back(m.getName());
        return out;
    }

    // The log entries of one hook, in call order, without the hook's suffix.
    std::vector<std::string> callsOf(const std::string& hook) const {
        std::vector<std::string> out;
        const std::string suffix = "." + hook;
        for (const std::string& e : log)
            if (e.size() > suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(e.substr(0, e.size() - suffix.size()));
        return out;
    }

    // The effect module's pools take about 6 MiB at their default sizes, the text module's two
    // caches most of the rest.
    TestPool pool{48u << 20};
    Log log;
};

// The game's description with every pool set to `pool` (and "vram" to `vram`).
inline ModuleSetupDesc gameDesc(ks::memory::MemoryPool* pool, ks::memory::MemoryPool* vram) {
    ModuleSetupDesc d;
    d.gfxSystem.pool = pool;
    d.gfxSystem.config.vramPool = vram;
    d.effect.pool = pool;
    d.layout.pool = pool;
    d.layout.fontPool = pool;
    d.fileSystem.pool = pool;
    d.taskSystem.pool = pool;
    d.inputControl.pool = pool;
    d.unused0.pool = pool;
    d.font.pool = pool;
    d.saveData.pool = pool;
    d.unused1.pool = pool;
    d.text.pool = pool;
    return d;
}

// The game's module set needs a second pool for "vram".
class GameModulesFixture : public ModuleListFixture {
protected:
    TestPool vram{1u << 20, "vram"};
};

} // namespace ks::fw::test
