#pragma once
// The node contract of an effect tree: every node of an instance's tree (root, groups,
// emitters, particles) is a Base with a child list, a state word, timing fields, an alpha link,
// a timeline binding and a warm-up registration. Nodes come from the fixed pools and go back to
// them when their parent removes them.
#include "common/Types.h"
#include "ks/efx/Curve.h"
#include "ks/efx/EffectUtility.h"
#include "ks/efx/Field.h"
#include "ks/efx/GpuParticleLink.h"
#include "ks/efx/MeshSource.h"
#include "ks/efx/ParticleColor.h"
#include "ks/efx/ParticleLight.h"
#include "ks/efx/ParticleModel.h"
#include "ks/efx/ShaderBinding.h"
#include "ks/efx/Records.h"
#include "ks/efx/TextureUnit.h"
#include "ks/efx/Transform.h"
#include "ks/efx/BuiltinTables.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/timeline/TimelineListener.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::timeline {
class TimelineSet;
}

namespace ks::efx {

class Base;
class Root;
class Profiler;
class RayPlacement;

enum NodeKind : u64 { KindRoot = 0, KindEmitter = 1, KindParticle = 2, KindGroup = 3 };
constexpr u32 NodeKindCount = 4;
const char* nodeKindName(u64 kind);

enum NodeState : i32 { StateAttached = 0, StateRunning = 1, StateEnding = 2, StateDead = 3 };

struct NodeContext {
    Root* root = nullptr;
    u32* seed = nullptr;
    Profiler* profiler = nullptr;
};

struct AlphaBlock {
    AlphaBlock* link = nullptr;
    f32 own = 1.0f;
    f32 effective = 1.0f;

    void recompute() { effective = link != nullptr ? own * link->effective : own; }
};

// What a node hands its children as their frame of reference.
struct ParentTransform {
    f32 position[3] = {0, 0, 0};
    f32 rotation[3] = {0, 0, 0};
    f32 scale[3] = {1, 1, 1};
    f32 orientation[4] = {0, 0, 0, 1}; // x, y, z, w
};

// The default parameter block every root's draw block starts from.
struct DefaultParameterBlock {
    f32 values[6];
    RandomRange alpha;
    RandomRange rangeA;
    RandomRange rangeB;
    i32 mode;
};
const DefaultParameterBlock& defaultParameterBlock();

struct DrawParameterBlock {
    const DefaultParameterBlock* defaults = &defaultParameterBlock();
    f32 valueA[4] = {1, 1, 1, 1};
    f32 valueB[4] = {0, 0, 0, 0};
    f32 frameValue[3] = {0, 0, 0};
    u32 frameMask = 0;

    void clearFrameValues() {
        frameValue[0] = frameValue[1] = frameValue[2] = 0.0f;
        frameMask = 0;
    }
};

struct UpdateContext : NodeContext {
    f32 stepFrames = 1.0f;
    f32 stepSeconds = 1.0f / 60.0f;
    DrawParameterBlock* drawParams = nullptr;
    const ParentTransform* transform = nullptr;
    AlphaBlock* alpha = nullptr;
    u8 warmUp = 0;
    // The parent particle's colour state, for particles of emitters born under particles.
    const ParticleColor* parentColor = nullptr;
};

struct DrawContext;
struct LevelOfDetail;

// An emitter's link to the level of detail: its visibility by the camera's distance.
struct TimeLink : ks::fnd::IntrusiveList<TimeLink>::Node {
    Base* node = nullptr;
    i32 firstLevel = -1;
    i32 lastLevel = -1;
    f32 fadeInWidth = 0.0f;
    f32 fadeOutWidth = 0.0f;
    i32 mode = 0; // 1 held (hidden)
    // By the camera's distance: 0 hidden to 1 in full; it scales the emitter's alpha.
    f32 visibility = 1.0f;
    u8 inList = 0;
    // The record's time link (bit 0 of its first word enables it), and its throttle.
    const u8* record = nullptr;
    f32 rate = 1.0f;
    f32 divisor = 1.0f;
    f32 timer = 0.0f;
    f32 accumulated = 0.0f;

    // Levels of -1 become the last level in use; a last level below the first is raised to it.
    void setLevels(i32 first, i32 last, i32 levelCount);
    void evaluate(const NodeContext& context, const LevelOfDetail& lod, i32 level, f32 distance);
};

struct TimelineBinding {
    ks::timeline::TimelineSet* set = nullptr;
    Base* owner = nullptr;
};

struct WarmUpRegistration : ks::fnd::IntrusiveList<WarmUpRegistration>::Node {
    Base* node = nullptr;
    f32 total = 0.0f;
    f32 duration = 0.0f;
    u8 registered = 0;
};

class Base : public ks::timeline::TimelineListener, public ks::fnd::IntrusiveList<Base>::Node {
public:
    using ChildList = ks::fnd::IntrusiveList<Base>;

    explicit Base(u64 kind);

    void onTimelinePoint(const ks::timeline::TimelineEvent& event) override;                // 0
    void onTimelineSpan(const ks::timeline::TimelineEvent& event) override;                 // 1
    virtual ~Base();                                                                        // 2, 3
    virtual void attach(const NodeContext& context, const NodeRecord* record, Base* owner); // 4
    virtual void kill();                                                                    // 5
    virtual void update(const UpdateContext& context);                                      // 6
    virtual bool isEnabled() const;                                                         // 7
    virtual void draw(DrawContext& context);                                                // 8
    virtual void prepareDraw(const NodeContext& context);                                   // 9
    virtual void start(const NodeContext& context, i32 trigger);                            // 10
    virtual void killChildren();                                                            // 11
    virtual void onParentEnding(const NodeContext& context, Base* parent, bool flag);       // 12
    virtual void finish(i32 a, i32 b);                                                      // 13
    virtual void onSuspend();                                                               // 14
    virtual void reload(const NodeContext& context);                                        // 15
    virtual void broadcast(i32 value);                                                      // 16
    virtual void refreshModel(bool flag);                                                   // 17
    virtual void warmUp(const UpdateContext&) {}                                            // 18
    virtual void warmUpGpu(const UpdateContext&, DrawContext&) {}                           // 19
    virtual void onEvent(RayPlacement&) {}                                                  // 20

    // Builds a node for every enabled child record whose spawn-event bit is in `eventMask`;
    // then, unless `trigger` is -1, starts those whose start trigger it is.
    void createChildren(const NodeContext& context, i32 trigger, u32 eventMask);
    void startChildren(const NodeContext& context, i32 trigger);
    void beginEnd(const NodeContext& context);
    // Updates every child; a child that is dead afterwards goes back to its pool at once.
    void updateChildren(const UpdateContext& context);

    // Joins the root's warm-up list (a registered node keeps the larger duration).
    void registerWarmUp(f32 duration);
    // Adds what was warmed; the node leaves the list once the total reaches its duration.
    void warmUpTimer(f32 amount);
    void leaveWarmUp();

    // dt = f, the clock advances; true when the life is over.
    bool lifeTick(f32 f);

    u64 getKind() const { return kindId; }
    const char* getKindName() const { return kindName; }
    i32 getState() const { return state; }
    Root* getRoot() const { return root; }
    Base* getOwner() const { return owner; }
    const NodeRecord* getRecord() const { return record; }
    const ChildList& getChildren() const { return children; }
    i32 getChildCount() const { return static_cast<i32>(children.size()); }

    u64 kindId;
    const char* kindName;
    ks::memory::MemoryPool* pool = nullptr;
    Root* root = nullptr;
    Base* owner = nullptr;
    const NodeRecord* record = nullptr;
    i32 state = StateAttached;
    u32 flags = 0;
    f32 stepFrames = 1.0f;
    f32 stepSeconds = 1.0f / 60.0f;
    f32 dt = 0.0f;
    f32 startDelay = 0.0f;
    f32 life = 0.0f;
    f32 elapsed = 0.0f;
    f32 remaining = 0.0f;
    f32 previousRemaining = 0.0f;
    f32 progress = 0.0f;
    i32 frameCount = 0;
    u8 infinite = 1;
    TimelineBinding timeline;
    AlphaBlock alpha;
    WarmUpRegistration warmUpEntry;
    // The ray placement of an emitter, group or root; placements of descendants follow it.
    RayPlacement* placement = nullptr;

protected:
    ChildList children;
};

// A node that carries a transform and passes time to its children, optionally after a delay.
class Group : public Base {
public:
    static constexpr u64 StaticKind = KindGroup;
    Group();
    ~Group() override;
    void attach(const NodeContext& context, const NodeRecord* record, Base* owner) override;
    void kill() override;
    void update(const UpdateContext& context) override;
    void reload(const NodeContext& context) override;
    void warmUp(const UpdateContext& context) override;
    void warmUpGpu(const UpdateContext& context, DrawContext& draw) override;

    u32* delaySeed = nullptr;
    f32 delaySample = 0.0f;
    ParentTransform transform;
    u32 countedUpdates = 0;
};

// The node that creates particles: its delay and life, the rate of emission by cycles and
// pauses, the shape each particle starts on, and its transform.
class Emitter : public Base {
public:
    static constexpr u64 StaticKind = KindEmitter;
    static constexpr u32 FlagFinishRequested = 1u << 8;
    static constexpr f32 AccumulatorReset = 0.500001f;

    Emitter();
    ~Emitter() override;
    void attach(const NodeContext& context, const NodeRecord* record, Base* owner) override;
    // Makes the mesh shape's model and its mesh source from the record.
    void bindShapeModel();
    void kill() override;
    void update(const UpdateContext& context) override;
    void start(const NodeContext& context, i32 trigger) override;
    void killChildren() override;
    void onParentEnding(const NodeContext& context, Base* parent, bool flag) override;
    void finish(i32 a, i32 b) override;
    void reload(const NodeContext& context) override;
    void onEvent(RayPlacement& placement) override;
    void draw(DrawContext& context) override;
    void prepareDraw(const NodeContext& context) override;
    void warmUp(const UpdateContext& context) override;
    void warmUpGpu(const UpdateContext& context, DrawContext& draw) override;

    // The fade: 0 none, 1 fading in, 2 fading out, 3 done.
    struct Fade {
        i32 state = 0;
        u32 flags = 0;
        f32 duration = 0.0f;
        f32 elapsed = 0.0f;
        FadeOutputs out;
    };
    void startFadeIn();
    void startFadeOut();
    void stepFade(f32 f);
    // The time link's verdict on this update: false when the emitter is held; otherwise the
    // step the rest of the update runs with.
    bool throttle(f32 f, f32& step);
    bool isHeld() const;
    // True while the emitter has a particle that is not dead.
    bool hasLiveParticles() const;

    void reset(const NodeContext& context);
    void stopEmitting();
    // The end test of the running and ending states.
    bool hasEnded() const;
    i32 rendererType() const;
    const u8* bytes() const { return record != nullptr ? record->bytes() : nullptr; }

    RandomControllerImpl<19u> random;
    // The state the emitter's own values draw from: its own or the context's.
    u32* randomState = nullptr;
    Transform transform;
    f32 delay = 0.0f;
    f32 rateMultiplier = 1.0f;
    f32 rateFactor = 1.0f;
    f32 cycleTimer = 0.0f;
    f32 intervalTimer = 0.0f;
    RandomValue countPerCycle;
    f32 perFrameCount = 0.0f;
    f32 perFrameRate = 0.0f;
    f32 accumulator = AccumulatorReset;
    i32 cycleCount = 0;
    i32 spawnCounter = 0;
    i32 framesEmitting = 0;
    RandomValue spreadAngle;
    f32 shapeScale[3] = {1, 1, 1};
    f32 sizeScale = 1.0f, speedScale = 1.0f, radialSpeedScale = 1.0f, rotationSpeedScale = 1.0f;
    f32 direction[3] = {0, 0, 1};
    f32 directionRotation[4] = {0, 0, 0, 1};
    f32 sizeVariation = 1.0f;
    const SphereSet* sphereSet = nullptr;
    // The model of mesh emission and its first mesh.
    ModelUnit shapeModel;
    MeshSource meshSource;
    u8 emitting = 0, started = 0, stopped = 0, visible = 1;
    u32 emitterFlags = 0;
    i32 startCount = 0;
    u32 color = 0xFFFFFFFFu;
    bool ticked = false;
    // The record's curves (checked by the loader), or none.
    const CurveBlock* curves = nullptr;
    // The record's texture parameters; its particles build their units from them too.
    TextureLayers textureLayers;
    TextureUnitSet textureSet;
    Fade fade;
    ColorModifier colorModifier;
    u32 colorModifierFlags = 0;
    // The level-of-detail link of the record's time link (bound while the record enables it).
    TimeLink timeLink;
    // The area of the circulation field: its box (min, max) and the phase processed this frame.
    f32 areaBox[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    u32 areaPhase = 0;
    // The gfx texture its particles draw with (-1: none).
    i32 textureId = -1;
    // The record's vector field (GPU particles): its texture reference and that texture's frame,
    // the box the field covers.
    TextureFrameHolder vectorField;
    // The texture its texture layer holds: the record's texture entry as the resources name it
    // now (a texture registered after the emitter started), -1 when there is none.
    i32 layerTextureId() const { return bytes() != nullptr ? resolveTexture(bytes()) : -1; }
    // What the renderers keep from one draw to the next.
    f32 savedWorld[16];
    f32 savedBillboard[16];
    f32 savedEmitterMatrix[16];
    u32 drawCount = 0;
    // The trail's last end point, kept once the emitter stops emitting.
    f32 trailEnd[3] = {0, 0, 0};
    u8 trailEndValid = 0;
    ShaderBindingContext binding;
    // The GPU particles, when the record selects them (no particle nodes then).
    GpuParticleLink gpu;

private:
    i32 resolveTexture(const u8* record) const;
    // The vector-field reference of the record and its texture's frame.
    void readVectorField();
    void refreshColor();
    void applyCurves();
    void emit(const UpdateContext& context, f32 f);
    void spawn(const UpdateContext& context, i32 n);
    f32 timeFactor() const;
};

// One particle of an emitter: its life, position, velocity, orientation, size and alpha.
class Particle : public Base {
public:
    static constexpr u64 StaticKind = KindParticle;
    static constexpr u32 FlagStopped = 1u << 9;
    // computeWorldMatrix flags.
    static constexpr u32 MatrixRotation = 1, MatrixNoFacing = 2, MatrixScale = 4, MatrixOrientation = 8;

    Particle();
    ~Particle() override;
    // The spawn: the emitter, its random state, the orientation and the radial direction.
    void spawn(const UpdateContext& context, Emitter& emitter, const f32 orientation[4], const f32 radial[3]);
    void kill() override;
    void update(const UpdateContext& context) override;
    void finish(i32 a, i32 b) override;
    void onSuspend() override;
    void reload(const NodeContext& context) override;
    void refreshModel(bool flag) override;
    void computeWorldMatrix(f32 m[16], u32 matrixFlags) const;
    // Turns the spin quaternion by this step's increment (quaternion orientation only).
    void stepSpinQuaternion(const f32 speeds[3], f32 m, f32 dt);
    // The stop at the end of life: state 2, and the children made at birth start.
    void stop(const NodeContext& context);
    void prepareDraw(const NodeContext& context) override;
    // The camera fade at the camera's eye; true when the particle is hidden.
    bool testVisibility(const f32 eye[3]);
    f32 drawingAlpha() const;
    u32 drawingColorWord() const;
    void fillOutput(RendererOutput& out) const;

    Emitter* emitter = nullptr;
    i32 index = 0;
    f32 position[3] = {0, 0, 0};
    f32 previousPosition[3] = {0, 0, 0};
    f32 move[3] = {0, 0, 0};
    f32 travel[3] = {0, 0, 0}; // direction of travel
    f32 speed = 0.0f;
    f32 minSpeed = 0.0f, maxSpeed = 0.0f;
    f32 velocityScale[3] = {1, 1, 1};
    f32 speedMultiplier = 1.0f;
    f32 orientation[16];
    f32 rotation[3] = {0, 0, 0};
    f32 initialRotation[3] = {0, 0, 0};
    f32 spinAccumulator[3] = {0, 0, 0};
    RandomValue spin[3];
    f32 spinScale = 0.0f;
    f32 spinSign[3] = {1, 1, 1};
    f32 spinMultiplier = 1.0f;
    bool spinPresent = false;
    // Bit 6 spin, bit 24 the spin increment needs rebuilding, bit 25 quaternion orientation.
    static constexpr u32 TransformSpin = 1u << 6, TransformRebuildSpin = 1u << 24, TransformQuaternion = 1u << 25;
    u32 transformFlags = 0;
    f32 spinQuaternion[4] = {0, 0, 0, 1};
    f32 spinIncrement[4] = {0, 0, 0, 1};
    // The rotation curves' angle (radians) and its change a frame.
    f32 curveRotation[3] = {0, 0, 0};
    f32 curveRotationChange[3] = {0, 0, 0};
    u32 blockFlags = 0;
    RandomValue scaleSlots[3];
    RandomValue sizeSlot;
    f32 size = 1.0f;
    f32 finalScale[3] = {1, 1, 1};
    f32 emitterScale[3] = {1, 1, 1};
    bool applyEmitterScale = false;
    f32 pivot[3] = {0.5f, 0.5f, 0.5f};
    f32 baseAlpha = 1.0f;
    f32 inheritedVelocity[3] = {0, 0, 0};
    // Ring values 1-4 (inner and outer radius, inner and outer height) and the ring colour words.
    f32 ring[4] = {0, 1, 0, 0};
    u32 ringColor[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // Where a decal particle's ray test placed it: its offset from the particle position and
    // the last hit point.
    struct DecalPlacement {
        f32 offset[3] = {0, 0, 0};
        f32 hit[3] = {0, 0, 0};
        u8 placed = 0;
    } decal;
    // Renderer type 7: casts the record's ray through the ray-test hook and sits on what it hits;
    // false when the ray missed.
    bool projectDecal(const UpdateContext& context);
    // Renderer type 5: the particle's model.
    ParticleModelUnit modelUnit;
    ParticleLight light;
    // The draw gate (the root shown, the camera fade passed, the emitter drawn) as the model's
    // visibility; the light shines while it was updated and the gate holds.
    void refreshModelGate();
    ParentTransform childTransform;
    TextureUnitSet textureSet;
    ParticleColor color;
    CameraFade cameraFade;
    ParticleMotion motion;
    const ParticleColor* parentColor = nullptr;

private:
    void computeSize();
    void applyCurves();
};

} // namespace ks::efx
