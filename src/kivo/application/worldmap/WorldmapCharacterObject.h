#pragma once
// The character layer's sprites: the army's walking figure, which keeps the cheapest paths to
// a chosen base point and walks them route by route, the direction arrows shown where those
// paths part, and the cursor marker drawn at the cursor window's position.
#include "common/Types.h"
#include "kivo/application/worldmap/WorldmapObject.h"
#include "kivo/application/worldmap/WorldmapRouteGraph.h"

namespace Kivo::Application {

class WorldmapObjectManager;
class WorldmapRouteObject;

class WorldmapCharacterObject : public WorldmapSpriteObject {
public:
    static constexpr int PathCount = 16;
    enum Flag : u8 {
        Travelling = 0x01,
        AtBranch = 0x02,
        Updated = 0x04,
        StepReached = 0x08,
        FastTravel = 0x10,
        Stopped = 0x20,
    };

    explicit WorldmapCharacterObject(MenuDynamicTexture* texture);
    int GetObjectType() const override { return WorldmapObjectCharacter; }
    void Setup() override;
    void PreDraw(Ov::Graphics::CommandContext& context) override;
    void Draw(Ov::Graphics::CommandContext& context) override;
    void Update() override;

    void PlaceAt(u32 basePoint);
    // Starts the walk to `target` along the cheapest paths; false, nothing moving, when no
    // visible route reaches it.
    bool StartJourney(int target, bool fast);
    void SelectPathByNext(u32 basePoint);
    void HighlightPath();
    void ClearRouteHighlights();
    void DropOtherPaths(i32 route);
    bool PathsDivergeHere() const;
    void ComputeBranchArrows();
    // The route the current path takes at the current step; null when none.
    WorldmapRouteObject* CurrentRoute() const;

    WorldmapPathRecord paths[PathCount];
    WorldmapPathRecord* currentPath = nullptr;
    f32 direction[4] = {};
    f32 speed = 0.0f;
    f32 travelled = 0.0f;
    u32 pathCount = 0;
    u32 currentBasePoint = 0;
    u8 currentStep = 0;
    u8 facing = 0;
    f32 idleTimer = 0.0f;
    u8 frame = 0, frameCounter = 0, spinCounter = 0;
    u8 flags = 0;
    u8 turnPending = 0;
    i32 branchTargets[4] = {};
    u32 defaultTexture = 0;
    i32 soundHandle = -1;
    u8 textureIndex = 0;
};

class WorldmapActorObject : public WorldmapCharacterObject {
public:
    explicit WorldmapActorObject(MenuDynamicTexture* texture) : WorldmapCharacterObject(texture) {}
    void Setup() override;
    void Draw(Ov::Graphics::CommandContext& context) override;
    void Update() override;
    // The texture `textureIndex` places after slot 8.
    MenuDynamicTexture* GetTexture() const override;
};

class WorldmapSelectArrowObject : public WorldmapSpriteObject {
public:
    enum Direction : u8 { Up = 1, Down = 2, Left = 4, Right = 8 };
    explicit WorldmapSelectArrowObject(MenuDynamicTexture* texture) : WorldmapSpriteObject(texture) {}
    int GetObjectType() const override { return WorldmapObjectSelectArrow; }
    void Setup() override;
    void PreDraw(Ov::Graphics::CommandContext& context) override;
    void Draw(Ov::Graphics::CommandContext& context) override;
    void Update() override;
    void PlaceAt(u32 basePoint);
    // The direction bit of the arrow a point (input units) touches, or 0.
    u8 PickArrow(const f32 point[2]) const;

    u32 basePoint = 0;
    u8 frameCounter = 0, frame = 0;
    u8 highlighted = 0;
    u8 directions = 0;
    u8 visible = 0;
};

class WorldmapCursorObject : public WorldmapSpriteObject {
public:
    explicit WorldmapCursorObject(MenuDynamicTexture* texture) : WorldmapSpriteObject(texture), markerTexture(texture) {}
    int GetObjectType() const override { return WorldmapObjectCursor; }
    void Draw(Ov::Graphics::CommandContext& context) override;

    u8 drawSwitch = 0;
    MenuDynamicTexture* markerTexture;
};

// The position of a base point of the current layer; false (and the zero vector) when it has
// none.
bool WorldmapBasePointPosition(u32 index, f32 out[4]);

} // namespace Kivo::Application
