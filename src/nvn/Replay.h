#pragma once
// GL objects and cached GL state of the replay; one per device, used on its thread.
#include <map>
#include <unordered_set>
#include <vector>

#include "nvn/State.h"
#include "nvn/Types.h"

namespace nvn::detail {

struct ReplayState {
    struct FramebufferKey {
        u32 colors[8];
        u32 depthStencil;
        bool operator<(const FramebufferKey& o) const;
    };
    struct PendingCounter {
        u32 query;
        MemoryPool* pool;
        u64 offset;
        bool samples = false; // a samples-passed count, not a timestamp
    };

    bool made = false;
    u32 vao = 0;
    u32 pipeline = 0;
    u32 quadIndices = 0; // element buffer for quads drawn as triangles
    u32 quadIndexCount = 0;
    std::map<FramebufferKey, u32> framebuffers;
    u32 framebuffer = 0;
    VertexStreamState streams[kMaxVertexAttribs];
    u32 vertexBuffer[kMaxVertexAttribs] = {};
    u64 vertexOffset[kMaxVertexAttribs] = {};
    u8 channelMask[8] = {0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF};
    u8 depthWrite = 1;
    u32 stencilWriteMask[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    u32 stencilFunc[2] = {0x0207, 0x0207}; // GL_ALWAYS
    u32 stencilRef[2] = {};
    u32 stencilValueMask[2] = {0xFF, 0xFF};
    // The bound colour and depth targets (GL texture names, 0 for none).
    u32 targets[9] = {};
    u32 targetCount = 0;
    bool targetsKeepContent = false;
    // Targets whose last write was a draw or clear left out of an undrawn frame.
    std::unordered_set<u32> staleTextures;
    std::vector<PendingCounter> counters;
    std::vector<u32> freeQueries;
    std::vector<u32> freeSampleQueries;
    u32 openSamples = 0; // the samples-passed query begun by the last reset
    // One transform-feedback object per control slot (by its address).
    std::map<u64, u32> feedbackObjects;
    u32 activeFeedback = 0;
    bool feedbackStarted = false; // glBeginTransformFeedback issued for it
    // Counts the commands that give the rasteriser work (draws, clears, blits, copies): a fence,
    // flush or barrier over none of it since the last one has nothing to wait for.
    u64 gpuWork = 0;
    u64 gpuWorkAtBarrier = 0;
    u64 gpuWorkAtFence = 0;

    u32 feedbackObject(u64 controlAddress);

    void make(Device& device);
    void release();
    // Writes the results of reported timestamps and sample counts into their buffers.
    void resolveCounters();
};

} // namespace nvn::detail
