#pragma once
// The engine's physics world over the physics library: a sweep-and-prune broadphase over a
// world box, a dispatcher, a constraint solver and a discrete dynamics world. The library's
// allocations go to the engine allocator.
#include <vector>

#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::collision {

struct DynamicsWorldParam {
    ks::memory::MemoryPool* pool;
    f32 minX, minY, minZ;
    f32 maxX, maxY, maxZ;
    u32 maxHandles;
};

class DynamicsWorld {
public:
    explicit DynamicsWorld(const DynamicsWorldParam& param);
    ~DynamicsWorld();
    DynamicsWorld(const DynamicsWorld&) = delete;
    DynamicsWorld& operator=(const DynamicsWorld&) = delete;

    // False when the world could not be built; such a world steps and draws nothing.
    bool isValid() const { return impl != nullptr; }
    // Returns the number of simulation sub-steps taken.
    int step(f32 timeStep, int maxSubSteps, f32 fixedTimeStep);
    u64 getStepCount() const { return stepCount; }
    int getBodyCount() const;

    struct Impl;
    Impl* getImpl() const { return impl; }

private:
    Impl* impl = nullptr;
    u64 stepCount = 0;
};

// The debug drawer: built on the stack with a view-projection matrix and a layer code, it
// gathers the lines of the physics world or of single lines into one batch and submits it.
class Drawer {
public:
    struct Line {
        f32 from[3];
        f32 to[3];
        f32 color[3];
    };

    Drawer(const f32 viewProjection[16], u16 layer);
    ~Drawer();
    Drawer(const Drawer&) = delete;
    Drawer& operator=(const Drawer&) = delete;

    void drawWorld(DynamicsWorld& world);
    // The line and four marker lines 0.01 long along x and z at its ends.
    void drawLine(const f32 from[3], const f32 to[3], const f32 color[3]);
    void addLine(const f32 from[3], const f32 to[3], const f32 color[3]);
    // Hands the gathered lines to the graphics core's line batch once that exists; until then
    // the batch is counted and dropped.
    void submit();

    const std::vector<Line>& getLines() const { return lines; }
    u16 getLayer() const { return layer; }
    static u64 getSubmittedBatchCount();

private:
    f32 viewProjection[16];
    u16 layer;
    std::vector<Line> lines;
};

} // namespace ks::collision
