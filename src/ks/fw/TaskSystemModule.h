#pragma once
// The task system module: owns the phase groups and the task data base. The framework runs the
// two passes itself at fixed points of the frame; of the hooks only endFrame does work.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"

namespace ks::fnd {
class TaskDataBase;
}

namespace ks::fw {

class PhaseGroup;

class TaskSystemModule : public Module, public ks::fnd::SingletonPtr<TaskSystemModule> {
public:
    static constexpr u32 TaskDataBucketCount = 64;

    explicit TaskSystemModule(const TaskSystemModuleDesc& desc);
    ~TaskSystemModule() override;

    // Builds the task data base, the group-pointer array and every group; a group that cannot be
    // made leaves its place empty (the passes skip it).
    void initialize() override;
    void finalize() override;
    void beginFrame() override {}
    void update(const FrameUpdateContext&) override {}
    void postUpdate(const FrameUpdateContext&) override {}
    void preDraw() override {}
    void draw() override {}
    void spareHook() override {}
    void syncJobs() override {}
    // Releases the tasks whose nodes the draw pass removed this frame.
    void endFrame() override;

    // First pass, over every group in index order.
    void runUpdatePass();
    // Second pass, over every group, with the draw phases enabled in `phaseMask`.
    void runDrawPass(u32 phaseMask = 0xFFFFFFFFu);

    u32 getGroupCount() const { return groupCount; }
    PhaseGroup* getGroup(u32 index) const { return index < groupCount ? groups[index] : nullptr; }
    ks::fnd::TaskDataBase* getDataBase() const { return dataBase; }
    const TaskSystemModuleDesc& getDesc() const { return desc; }

private:
    void releaseGroups();

    TaskSystemModuleDesc desc;
    ks::memory::MemoryPool* pool;
    void* groupBlock = nullptr; // the 64-bit count, then the pointers
    PhaseGroup** groups = nullptr;
    u32 groupCount = 0;
    ks::fnd::TaskDataBase* dataBase = nullptr;
};

} // namespace ks::fw
