#pragma once
// The cameras of a screen's scene: view and lens settings turned lazily into the matrices the
// shaders use, following the viewport of the surface the screen renders into, and applied to the
// device once per batch in one of three modes (0 3D, 1 2D pixels with y down, 2 with y up).
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/gfx/LightSpace.h"
#include "ks/thread/SpinLock.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class Surface;
struct DrawContext;

class Camera {
public:
    enum ProjectionKind : u32 { Perspective = 0, Orthographic = 1, OffCenter = 2 };

    Camera();

    // Owner-supplied matrices: once set, the camera keeps using supplied ones.
    void setViewMatrix(const f32 m[16]);
    void setProjectionMatrix(const f32 m[16]);
    void setScale2D(const f32 scale[2]);
    void setLookAt(const f32 eye[3], const f32 target[3]);

    void updateProjection();
    void updateView();
    // Planes and world bounds of the view volume, when the view or the projection moved.
    void updateFrustum();
    // The kind-2 projection of an off-centre volume {top, bottom, left, right, near, far}.
    static void buildOffCenterProjection(f32 out[16], const f32 volume[6]);
    // The viewport size of `surface`, then every dirty part.
    void refresh(const Surface& surface);
    // Binds the matrices of `mode` on the context's device unless nothing changed.
    void apply(DrawContext& ctx, u32 mode, bool force);

    f32 view[16];
    f32 projection[16];
    f32 inverseProjection[16];
    f32 viewProjection[16];
    f32 inverseView[16];
    f32 rotationInverseView[16]; // the inverse view without its translation
    f32 billboardNoRoll[16];
    f32 billboardUpright[16]; // yaw only
    f32 viewNoRoll[16];
    f32 viewYawOnly[16];
    f32 orientation[4] = {0, 0, 0, 1}; // view mode 1
    // (a, b, c, d) with a·x + b·y + c·z + d >= 0 inside: left, right, near, far, top, bottom.
    f32 frustumPlanes[6][4] = {{0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}};
    f32 boundsMin[3] = {3.4028235e+38f, 3.4028235e+38f, 3.4028235e+38f};
    f32 boundsMax[3] = {-3.4028235e+38f, -3.4028235e+38f, -3.4028235e+38f};
    f32 direction[3] = {0, 0, -100};
    f32 pitch = 0.0f;
    f32 distance = 100.0f;
    u32 viewMode = 0; // 0 eye and target, 1 orientation quaternion
    f32 projection2DA[16];
    f32 projection2DB[16];
    f32 target[3] = {0, 0, 0};
    f32 eye[3] = {0, 0, 100};
    f32 viewOffset[3] = {0, 0, 0};
    f32 origin2D[2] = {0, 0};
    f32 scale2D[2] = {1, 1};
    f32 fovY = 0.7853982f;
    f32 aspect = 1.3333334f;
    f32 nearClip = 10.0f;
    f32 farClip = 2000.0f;
    f32 ortho[8] = {}; // top, bottom, left, right, near, far, offset x, offset y
    f32 offCenter[6] = {1.0f, -1.0f, -1.0f, 1.0f, 0.0f, 1.0f};
    i32 targetWidth = 0;
    i32 targetHeight = 0;
    f32 roll = 0.0f;
    i32 lastMode = 1;
    u8 changed = 1;
    u8 viewDirty = 1;
    u8 projectionDirty = 1;
    u8 viewProjectionDirty = 1;
    u8 frustumDirty = 1;
    u8 autoAspect = 1;
    u32 projectionKind = Perspective;
    f32 jitter[2] = {0, 0};
    u8 viewLocked = 0;
    u8 projectionLocked = 0;
};

// Outside when the centre lies more than the radius behind any of the camera's six planes.
bool sphereInFrustum(const Camera& camera, const f32 sphere[4]);

// A screen's cameras and the shading parameters the device receives with the current lens.
class Scene : public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u32 ShadingParameterCount = 14;

    Scene(u32 cameraCount, ks::memory::MemoryPool* pool);
    ~Scene() override;

    // Every camera follows `surface`'s viewport; the context forgets its last applied camera.
    void refreshCameras(const Surface& surface, DrawContext* ctx);
    // Sends the parameters and `current`'s lens when one of the 18 values changed.
    void applyShadingParameters(DrawContext& ctx, const Camera* current);

    // Null for an index without a camera.
    Camera* getCamera(u32 index) const { return index < cameraCount ? cameras[index] : nullptr; }
    u32 getCameraCount() const { return cameraCount; }

    // Lights enter and leave the scene here, under its spin lock: a light of `kind` made in the
    // graphics system's light table (kInvalidLightId without one or when it is full), and its
    // removal, which destroys it. The scene's own lights go with it.
    u32 createLight(i32 kind);
    void removeLight(u32 id);
    // Once a frame before the scene's batches: this frame's lights, the ambient colour and the
    // directional lights to the device.
    void updateLighting(DrawContext& ctx);
    LightSpace& getLightSpace() { return lightSpace; }
    const LightSpace& getLightSpace() const { return lightSpace; }

    f32 shading[ShadingParameterCount];
    // Lets lights with a minimum size fade out as they shrink on screen.
    u8 sizeFade = 0;

private:
    ks::memory::MemoryPool* pool;
    LightSpace lightSpace;
    ks::thread::SpinLock lightLock;
    Camera** cameras = nullptr;
    u32 cameraCount = 0;
    f32 sent[ShadingParameterCount + 4];
    u8 sentValid = 0;
};

} // namespace ks::gfx
