#pragma once
// A model of the program's model container placed on the world map; the terrain is its main
// variant, made from the world pack's model entry.
#include "common/Types.h"
#include "kivo/application/worldmap/WorldmapObject.h"

namespace Kivo::Framework {
struct ModelEntry;
}

namespace Kivo::Application {

// dst = src x the rotation about x by `angle` (row vectors).
void RotateMatrixRoll(f32 dst[16], const f32 src[16], f32 angle);
void RotateMatrixPitch(f32 dst[16], const f32 src[16], f32 angle);
void RotateMatrixYaw(f32 dst[16], const f32 src[16], f32 angle);

class WorldmapModelObject : public IWorldmapObject {
public:
    WorldmapModelObject(Framework::ModelEntry* record, u32 slot) : slot(slot), record(record) {}
    // Leaves the record to the container's release pass.
    ~WorldmapModelObject() override;
    int GetObjectType() const override { return WorldmapObjectModel; }
    void Setup() override {}
    void PreDraw(Ov::Graphics::CommandContext&) override {}
    void Draw(Ov::Graphics::CommandContext& context) override;
    void PostDraw(Ov::Graphics::CommandContext&) override {}
    void Update() override;
    // Scale rows, then the three rotations, then the position in the last row.
    void BuildWorldMatrix(f32 out[16]) const;

    u32 slot;
    f32 position[4] = {0, 0, 0, 1};
    f32 scale[4] = {1, 1, 1, 1};
    f32 rotation[4] = {0, 0, 0, 1};
    Framework::ModelEntry* record;
};

class WorldmapMainModelObject : public WorldmapModelObject {
public:
    using WorldmapModelObject::WorldmapModelObject;
    int GetObjectType() const override { return WorldmapObjectMainModel; }
    void Draw(Ov::Graphics::CommandContext& context) override;
};

} // namespace Kivo::Application
