#pragma once
// Force fields: every particle carries one module of each of the nine kinds; the emitter record
// lists which are active and in which order, and the particle's movement step runs the active
// ones before the move is computed, before it is applied and at the end of the step.
#include "common/Types.h"
#include "ks/efx/Random.h"
#include "ks/fnd/IntrusiveSinglyList.h"

namespace ks::efx {

class Particle;
struct UpdateContext;
class ParticleMotion;

namespace Field {

class Module : public ks::fnd::IntrusiveSinglyList<Module>::Node {
public:
    virtual void setUp(u32& state);
    virtual void applyForce(const UpdateContext& context);
    virtual void adjustMove(const UpdateContext& context);
    virtual void afterMove(const UpdateContext& context);

    ParticleMotion* motion = nullptr;
    Particle* particle = nullptr;

protected:
    ~Module() = default;
    const u8* record() const;
};

namespace Accel {
class Module final : public Field::Module {
public:
    void setUp(u32& state) override;
    void applyForce(const UpdateContext& context) override;
    f32 a = 1.0f, c = 0.0f, bMinusOne = 0.0f;
};
} // namespace Accel

namespace Gravity {
class Module final : public Field::Module {
public:
    void setUp(u32& state) override;
    void applyForce(const UpdateContext& context) override;
    f32 accumulated = 0.0f;
    RandomValue strength;
};
} // namespace Gravity

namespace Wind {
class Module final : public Field::Module {
public:
    void setUp(u32& state) override;
    void applyForce(const UpdateContext& context) override;
    f32 strength = 0.0f;
};
} // namespace Wind

namespace Spin {
class Module final : public Field::Module {
public:
    void setUp(u32& state) override;
    void applyForce(const UpdateContext& context) override;
    f32 radialSpeed = 0.0f;
    RandomValue angularSpeed;
    u8 reverse = 0;
};
} // namespace Spin

namespace Reflection {
class Module final : public Field::Module {
public:
    void setUp(u32& state) override;
    void adjustMove(const UpdateContext& context) override;
    f32 energy = 1.0f, bounceProduct = 1.0f, slideProduct = 1.0f;
    f32 normal[3] = {0, 1, 0};
};
} // namespace Reflection

namespace Homing {
class Module final : public Field::Module {
public:
    void setUp(u32& state) override;
    void applyForce(const UpdateContext& context) override;
    void adjustMove(const UpdateContext& context) override;
    void target(f32 out[3]) const;
    f32 accumulated = 0.0f, rate = 0.0f;
    f32 targetPosition[3] = {0, 0, 0};
};
} // namespace Homing

namespace Quake {
class Module final : public Field::Module {
public:
    void setUp(u32& state) override;
    void applyForce(const UpdateContext& context) override;
    f32 timer = 0.0f;
    RandomValue strength;
    f32 targetOffset[3] = {0, 0, 0};
    f32 appliedOffset[3] = {0, 0, 0};
    u32 shakes = 0;
};
} // namespace Quake

namespace Random {
class Module final : public Field::Module {
public:
    void setUp(u32& state) override;
    void applyForce(const UpdateContext& context) override;
    RandomValue strength;
    f32 timer = 0.0f;
    u32 started = 0;
    f32 points[4][3] = {};
    f32 last[3] = {0, 0, 0};
};
} // namespace Random

namespace Circulation {
class Module final : public Field::Module {
public:
    void setUp(u32& state) override;
    void afterMove(const UpdateContext& context) override;
    u32 phase = 0;
    f32 areaFactor = 0.0f;
};
} // namespace Circulation

} // namespace Field

// Record fields of the force fields.
namespace FieldRecord {
constexpr u32 Flags = 7832, Count = 7836, List = 7840;
constexpr u32 AreaEnable = 7833, AreaFade = 7796, PhasePeriod = 7800;
// The area box: its size, then the offsets of its positive and its negative faces.
constexpr u32 AreaSize = 820, AreaOffsets = 7772;
constexpr u32 ModuleCount = 9;
} // namespace FieldRecord

class ParticleMotion {
public:
    ParticleMotion();
    ParticleMotion(const ParticleMotion&) = delete;
    ParticleMotion& operator=(const ParticleMotion&) = delete;

    // The record's listed modules, in order; ids of 9 or more and ids already attached are
    // skipped (a module linked twice would make the list a cycle).
    void attach(Particle& owner, const u8* record, u32& state);
    void clear();
    void applyForce(const UpdateContext& context);
    void adjustMove(const UpdateContext& context);
    void afterMove(const UpdateContext& context);
    u32 activeCount() const { return static_cast<u32>(active.size()); }
    bool isActive(u32 id) const;

    f32 velocityAccumulator[3] = {0, 0, 0};
    f32 constantVelocity[3] = {0, 0, 0};
    f32 timeFactor = 1.0f;
    Particle* particle = nullptr;
    Field::Accel::Module accel;
    Field::Gravity::Module gravity;
    Field::Wind::Module wind;
    Field::Spin::Module spin;
    Field::Reflection::Module reflection;
    Field::Homing::Module homing;
    Field::Quake::Module quake;
    Field::Random::Module random;
    Field::Circulation::Module circulation;
    Field::Module* table[FieldRecord::ModuleCount];
    ks::fnd::IntrusiveSinglyList<Field::Module> active;
};

} // namespace ks::efx
