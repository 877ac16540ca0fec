#pragma once
// The world map's camera: it follows the cursor, scrolls, eases to the cursor or the army,
// runs a 30-frame zoom between its near and far world sets (or uses its area-map set), keeps
// its target inside the limits rectangle, and hands its view to the game's 3D camera.
#include "common/Types.h"
#include "kivo/application/worldmap/WorldmapObject.h"

namespace Kivo::Application {

class WorldmapObjectManager;

// What the game camera takes its view and projection from.
struct WorldmapCameraState {
    f32 eye[4] = {0, 0, 0, 1};
    f32 direction[4] = {0, 0, -1, 0};
    f32 target[4] = {0, 0, 0, 1};
    f32 up[4] = {0, 1, 0, 0};
    f32 pitch = 45, fov = 30, nearPlane = 0.1f, farPlane = 100, aspect = 1.7777778f, distance = 3, scrollFactor = 0;
    i16 deadZone[4] = {0, 0, 0, 240}; // radius x, radius y, centre y, centre x
};

// Offsets of the camera record (world pack entry 25).
struct WorldmapCameraRecordView {
    static constexpr u32 Size = 184;
    const u8* bytes = nullptr;
    u16 U16(u32 at) const;
    i16 I16(u32 at) const;
    f32 F32(u32 at) const;
};

class WorldmapCameraObject : public IWorldmapObject {
public:
    enum Behaviour { None, FollowCursor, Scroll, EaseToCursor, EaseToArmy, LockOnArmy };
    static constexpr int ZoomFrames = 30;

    WorldmapCameraObject(WorldmapObjectManager* manager, WorldmapCameraState* state, const u8* record);
    int GetObjectType() const override { return WorldmapObjectCamera; }
    void Setup() override {}
    void PreDraw(Ov::Graphics::CommandContext&) override {}
    void Draw(Ov::Graphics::CommandContext&) override {}
    void PostDraw(Ov::Graphics::CommandContext&) override {}
    void Update() override;

    // The pack's record into the state block (its near values).
    static void ApplyRecord(WorldmapCameraState& state, const u8* record);
    static void UpdateProjection(WorldmapCameraState& state);
    void ApplyCameraSet();
    void ApplyTarget();
    void ZoomStep();
    void StartZoom();
    void StartMoveTo(const f32 point[4]);
    void ZoomOutToOverview();
    void FocusBasePoint(int index);
    void ScrollBy(const f32 delta[4]);
    f32 DistanceToCursor() const;
    f32 DistanceToActor() const;
    void SetMapMode(u32 mode) { mapMode = mode; }
    // The mode selection: 0 scroll, 1 follow, 2 ease to the army, 3 ease to the cursor, 4 free.
    void SetCameraMode(int mode);
    // (x, y, depth) in clip space back through the game camera to a world point.
    void UnprojectPoint(f32 out[4], f32 x, f32 y, f32 depth) const;
    // The view the game camera takes: through camera record 2 into the game camera.
    void WriteGameCamera() const;

    WorldmapObjectManager* manager;
    WorldmapCameraState* state;
    WorldmapCameraRecordView record;
    f32 easeStart[4] = {0, 0, 0, 1};
    f32 transitionEnd[4] = {};
    f32 transitionStart[4] = {};
    u8 followEnabled = 1;
    u8 transition = 0;
    Behaviour behaviour = FollowCursor;
    u32 easeCounter = 0;
    u32 mapMode = 0;
    i32 mode = 0;
    u32 zoomDirection = 0;
    u8 moving = 0;
    f32 dragScreen[2] = {};
    f32 dragAnchor[4] = {};
    f32 zoomRatio = 0;
    f32 transitionCounter = 0;
    f32 target[4] = {0, 0, 0, 1};
    f32 minimapScale = 1;
    f32 zoomDistance = 3.0f;
    u8 dragging = 0;
    // Told once when a zoom transition ends (the manager's zoom-entry swap).
    void (*zoomFinished)(void* user) = nullptr;
    void* zoomFinishedUser = nullptr;

private:
    void RunBehaviour();
    void Clamp(f32 point[4]) const;
    void ArmyPosition(f32 out[4]) const;
};

} // namespace Kivo::Application
