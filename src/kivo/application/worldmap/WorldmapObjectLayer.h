#pragma once
// A fixed number of world-map objects, each with the draw pass it is drawn in. The base-point
// layers keep record i's point in entry i and add the searches the selection moves use.
#include "common/Types.h"
#include "kivo/application/worldmap/WorldmapObject.h"

namespace Kivo::Application {

class BasePointObject;

class WorldmapObjectLayer : public WorldmapMemory {
public:
    struct Entry {
        IWorldmapObject* object = nullptr;
        u8 pass = 255;
    };

    explicit WorldmapObjectLayer(u32 capacity);
    virtual ~WorldmapObjectLayer();
    WorldmapObjectLayer(const WorldmapObjectLayer&) = delete;
    WorldmapObjectLayer& operator=(const WorldmapObjectLayer&) = delete;

    // The highest-numbered empty entry; -1 when none is.
    virtual int FindFreeEntry() const;
    // Into FindFreeEntry's entry; nothing when the layer is full.
    virtual void Add(IWorldmapObject* object, u8 pass);
    // Replaces the pointer without destroying what was there.
    virtual void Set(u32 index, IWorldmapObject* object, u8 pass);
    virtual void SetupAll();
    virtual void UpdateAll();
    virtual void DrawPass(Ov::Graphics::CommandContext& context, int pass);
    virtual IWorldmapObject* GetObject(u32 index) const;

    u8 enabled = 1;
    u32 capacity;
    Entry* entries;

protected:
    void DrawEntries(Ov::Graphics::CommandContext& context, int pass);
};

// The draw state both sprite and ribbon layers record before their objects.
void RecordLayerDrawState(Ov::Graphics::CommandContext& context);

class BasePointObjectLayer : public WorldmapObjectLayer {
public:
    explicit BasePointObjectLayer(u32 capacity) : WorldmapObjectLayer(capacity) {}
    void DrawPass(Ov::Graphics::CommandContext& context, int pass) override;
    // Its users read the entries directly.
    IWorldmapObject* GetObject(u32) const override { return nullptr; }
    // The entry's base point, or null.
    BasePointObject* PointAt(u32 index) const;

    // 0 up (-z), 1 down (+z), 2 left (-x), 3 right (+x).
    int FindInDirection(int from, int direction) const;
    void FindInCone(int& index, f32& distance, const f32 origin[4], const f32 direction[4]) const;
    void FindNearest(int& index, f32& distance, const f32 position[4]) const;
};

class RouteObjectLayer : public WorldmapObjectLayer {
public:
    explicit RouteObjectLayer(u32 capacity) : WorldmapObjectLayer(capacity) {}
    void DrawPass(Ov::Graphics::CommandContext& context, int pass) override;
};

} // namespace Kivo::Application
