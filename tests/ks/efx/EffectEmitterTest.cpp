// Emitters and particles over in-memory emitter records: life and delay, the rate of emission
// by cycles and pauses, the end of an emitter, pool exhaustion, particle life and motion, and
// seeded replays.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ks/efx/Base.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/Root.h"
#include "ks/efx/Sys.h"
#include "ks/fw/FwTestSupport.h"

namespace ks::efx {
namespace {

using ks::fw::test::TestPool;

constexpr u32 ParticleBlock = 7912;

// An emitter record with its header behind it; ranges are set by offset.
// `extra` bytes after the fixed fields hold slot records.
struct EmitterRecord {
    u32 size;
    std::vector<u64> words;
    explicit EmitterRecord(u32 extra = 0)
        : size(EmitterRecordSize + extra), words((size + NodeHeader::Size + 7) / 8, 0) {
        set32(NodeRecord::OffKind, KindEmitterId);
        set32(NodeRecord::OffSize, size);
        const u64 header = reinterpret_cast<uintptr_t>(bytes() + size);
        std::memcpy(bytes() + NodeRecord::OffHeader, &header, 8);
        for (u32 i = 0; i < 3; ++i) {
            setF(744 + 4 * i, 1.0f);
            setF(1064 + 144 + 24 * i, 1.0f);
            setF(ParticleBlock + 392 + 4 * i, 1.0f);
        }
        setF(792 + 8, 1.0f);
        set32(1064 + 272, 7);
    }
    u8* bytes() { return reinterpret_cast<u8*>(words.data()); }
    const NodeRecord* record() { return reinterpret_cast<const NodeRecord*>(words.data()); }
    void set32(u32 off, u32 v) { std::memcpy(bytes() + off, &v, 4); }
    void setF(u32 off, f32 v) { std::memcpy(bytes() + off, &v, 4); }
    void range(u32 off, f32 base, f32 amplitude = 0.0f, u32 seed = 0) {
        setF(off, base);
        setF(off + 4, amplitude);
        set32(off + 8, seed);
    }
    void disable() { bytes()[size + 1] = 1; }
    TextureSlotRecord& textureSlot(u32 k) {
        return *reinterpret_cast<TextureSlotRecord*>(bytes() + EmitterRecordSize + k * TextureSlotRecordSize);
    }
};
constexpr u32 Life = 584, Delay = 608, Cycle = 632, Count = 656, Interval = 680, ParticleLife = 1596,
              Speed = ParticleBlock + 344, SpeedLimits = ParticleBlock + 404;

class EffectEmitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        sys.initialize(SysInitParam{8, 64, 256}, pool.get());
        context.root = &root;
        context.seed = &seed;
        update.root = &root;
        update.seed = &seed;
        update.transform = &parent;
    }
    void TearDown() override {
        emitter.kill();
        sys.finalize();
    }
    void begin(EmitterRecord& r) {
        emitter.attach(context, r.record(), nullptr);
        emitter.start(context, 1);
    }
    // Particles created by each of `frames` updates.
    std::vector<i32> emitted(u32 frames) {
        std::vector<i32> out;
        for (u32 i = 0; i < frames; ++i) {
            const i32 before = emitter.spawnCounter;
            emitter.update(update);
            out.push_back(emitter.spawnCounter - before);
        }
        return out;
    }
    const Particle* firstParticle() const {
        for (const Base& c : emitter.getChildren())
            if (c.getKind() == KindParticle) return static_cast<const Particle*>(&c);
        return nullptr;
    }

    TestPool pool{16u << 20, "efx-emitter"};
    Sys sys;
    Root root;
    u32 seed = 4321;
    NodeContext context;
    UpdateContext update;
    ParentTransform parent;
    Emitter emitter;
};

TEST_F(EffectEmitterTest, RatesByCountCycleAndInterval) {
    struct Case {
        const char* what;
        f32 count, cycle, interval;
        std::vector<i32> want;
    } cases[] = {
        {"10 a frame", 10, 0, 0, {10, 10, 10}},
        {"10 over a cycle of 9", 10, 9, 0, {2, 1, 1, 1}},
        {"0.3 a frame starts with one", 0.3f, 0, 0, {1, 0, 0, 0, 1}},
        {"an interval of 3 after each emitting frame", 1, 0, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        EmitterRecord r;
        r.range(Life, 100);
        r.range(Count, c.count);
        r.range(Cycle, c.cycle);
        r.range(Interval, c.interval);
        r.range(ParticleLife, 100);
        begin(r);
        EXPECT_EQ(emitted(static_cast<u32>(c.want.size())), c.want) << c.what;
        emitter.kill();
    }
}

TEST_F(EffectEmitterTest, LifeDelayAndTheEnd) {
    EmitterRecord r;
    r.range(Count, 1);
    r.range(ParticleLife, 2);
    r.range(Life, 0.5f);
    begin(r);
    EXPECT_EQ(emitter.life, 1.0f) << "a life up to 1 is one frame";
    r.range(Life, 0.0f);
    begin(r);
    EXPECT_EQ(emitter.infinite, 1);

    // A delay of 5: no tick and no emission for 5 updates, while the transform is placed.
    r.range(Life, 100);
    r.range(Delay, 5);
    begin(r);
    EXPECT_EQ(emitted(5), (std::vector<i32>{0, 0, 0, 0, 0}));
    EXPECT_EQ(emitter.framesEmitting, 0);
    EXPECT_NE(emitter.transform.flags & Transform::FlagComputed, 0u);
    EXPECT_EQ(emitted(1), (std::vector<i32>{1}));

    // Disabled: no particle, and the first update ends it.
    EmitterRecord off;
    off.range(Count, 5);
    off.disable();
    begin(off);
    emitter.update(update);
    EXPECT_EQ(emitter.spawnCounter, 0);
    EXPECT_EQ(emitter.getState(), StateDead);

    // Infinite: runs until finished, then ends with its last particle.
    EmitterRecord forever;
    forever.range(Count, 1);
    forever.range(ParticleLife, 3);
    begin(forever);
    emitted(50);
    EXPECT_EQ(emitter.getState(), StateRunning);
    emitter.finish(0, 0);
    EXPECT_EQ(emitter.emitting, 0);
    u32 updates = 0;
    while (emitter.getState() != StateDead && updates < 20) {
        emitter.update(update);
        ++updates;
    }
    EXPECT_EQ(emitter.getState(), StateDead);
    EXPECT_GE(updates, 2u) << "its particles had to die first";
    EXPECT_EQ(emitter.spawnCounter, 50);

    // A stopping parent (stop mode 1) and killChildren end an infinite emitter too.
    forever.set32(EmitterRecordSize + 12, 1);
    begin(forever);
    emitted(3);
    emitter.onParentEnding(context, nullptr, false);
    EXPECT_EQ(emitter.emitting, 0);
    begin(forever);
    emitted(3);
    emitter.killChildren();
    EXPECT_TRUE(emitter.getChildren().empty());
    emitter.update(update);
    EXPECT_EQ(emitter.getState(), StateDead);
}

TEST_F(EffectEmitterTest, AnExhaustedPoolDropsParticles) {
    createNodePool(KindParticle, pool.get(), 3);
    EmitterRecord r;
    r.range(Life, 100);
    r.range(Count, 10);
    r.range(ParticleLife, 100);
    begin(r);
    emitter.update(update);
    EXPECT_EQ(emitter.spawnCounter, 3);
    EXPECT_LT(emitter.accumulator, 1.0f) << "the uncreated particles are not carried over";
    emitter.update(update);
    EXPECT_EQ(emitter.spawnCounter, 3);
}

TEST_F(EffectEmitterTest, ParticlesLiveMoveAndDie) {
    EmitterRecord r;
    r.range(Life, 1); // one emitting frame
    r.range(Count, 1);
    r.range(ParticleLife, 30);
    r.range(Speed, 60); // one unit a frame along +Z
    begin(r);
    emitter.update(update);
    const Particle* p = firstParticle();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getState(), StateRunning) << "started by its first update";
    EXPECT_NEAR(p->position[2], 0.0f, 1e-5f) << "the spawn frame does not move it";
    for (int i = 2; i <= 30; ++i)
        emitter.update(update);
    ASSERT_EQ(firstParticle(), p);
    EXPECT_NEAR(p->position[2], 29.0f, 1e-3f);
    emitter.update(update); // its 31st
    EXPECT_EQ(firstParticle(), nullptr) << "stopped and died on its 31st update";

    // Speed 0 stays at the spawn point; a minimum above the drawn speed raises it.
    struct Case {
        f32 speed, minimum, maximum, wantZ;
    } cases[] = {{0, 0, 0, 0.0f}, {30, 120, 200, 4.0f}, {600, 0, 120, 4.0f}};
    for (const Case& c : cases) {
        r.range(Speed, c.speed);
        r.setF(SpeedLimits, c.minimum);
        r.setF(SpeedLimits + 4, c.maximum);
        begin(r);
        for (int i = 0; i < 3; ++i)
            emitter.update(update);
        ASSERT_NE(firstParticle(), nullptr);
        EXPECT_NEAR(firstParticle()->position[2], c.wantZ, 1e-3f) << c.speed << " " << c.minimum << " " << c.maximum;
    }
}

// Emitters and their particles hold a unit for each slot of the record's texture layers; drawn
// particle kinds advance theirs every update; every unit goes back to the pool with its node.
TEST_F(EffectEmitterTest, TextureLayersOfEmittersAndParticles) {
    EmitterRecord r(2 * TextureSlotRecordSize);
    r.range(Life, 1);
    r.range(Count, 2);
    r.range(ParticleLife, 20);
    const u32 block[4] = {(1u << 0) | (1u << 13), 0, 0, EmitterRecordSize};
    std::memcpy(r.bytes() + EmitterTextureLayerOffset, block, sizeof block);
    for (u32 k = 0; k < 2; ++k) {
        TextureSlotRecord& t = r.textureSlot(k);
        t.scaleU = t.scaleV = 1.0f;
        t.pattern.divisionsU = t.pattern.divisionsV = 1;
    }
    r.textureSlot(0).pattern = TexturePattern{4, 2, 3, 0, 30, 0, {}}; // base: a cell every 2 frames
    r.textureSlot(1).flags = TextureSlotRecord::FlagRotate;           // emissive: 1 degree a frame
    r.textureSlot(1).rotationSpeed = 60.0f;

    struct Case {
        i32 renderer;
        i32 cellAfter9;     // base cell of the first particle after 9 updates
        f32 rotationAfter9; // emissive rotation
    } cases[] = {{2, 4, 9.0f}, {4, 4, 9.0f}, {0, -1, 0.0f}, {6, -1, 0.0f}};
    for (const Case& c : cases) {
        r.set32(1624, static_cast<u32>(c.renderer));
        begin(r);
        EXPECT_EQ(emitter.textureSet.unitCount(), 2u);
        for (int i = 0; i < 9; ++i)
            emitter.update(update);
        const Particle* p = firstParticle();
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->textureSet.unitCount(), 2u);
        EXPECT_EQ(textureUnitUsedCount(), 2u + 2u * 2u) << "the emitter's and two particles'";
        EXPECT_EQ(p->textureSet.unitOf(0)->cell, c.cellAfter9) << c.renderer;
        EXPECT_FLOAT_EQ(p->textureSet.unitOf(13)->rotation, c.rotationAfter9) << c.renderer;
        EXPECT_EQ(p->textureSet.unitOf(13)->uvSet, 7);
        if (c.cellAfter9 >= 0) {
            EXPECT_FLOAT_EQ(p->textureSet.rects[0].corner[3][1], 1.0f) << "cell 4: second row";
        }
        for (int i = 0; i < 15; ++i)
            emitter.update(update);
        EXPECT_EQ(firstParticle(), nullptr);
        EXPECT_EQ(textureUnitUsedCount(), 2u) << "the particles' units went back with them";
        emitter.kill();
        EXPECT_EQ(textureUnitUsedCount(), 0u);
    }
    // A block whose records lie outside its record gives no units.
    const u32 past[4] = {1u, 0, 0, EmitterRecordSize + TextureSlotRecordSize + 8};
    std::memcpy(r.bytes() + EmitterTextureLayerOffset, past, sizeof past);
    begin(r);
    emitter.update(update);
    EXPECT_EQ(emitter.textureSet.unitCount(), 0u);
    ASSERT_NE(firstParticle(), nullptr);
    EXPECT_EQ(firstParticle()->textureSet.unitCount(), 0u);
}

// The record's curves drive its particles over their life: size, the speed multiplier and a
// texture unit's parameter of the slot the curve names.
TEST_F(EffectEmitterTest, CurvesOfTheRecordDriveItsParticles) {
    EmitterRecord r(TextureSlotRecordSize);
    r.range(Life, 1);
    r.range(Count, 1);
    r.range(ParticleLife, 20);
    r.range(Speed, 60);
    r.set32(1624, 2);
    r.set32(ParticleBlock, 1); // size and scale
    r.range(ParticleBlock + 292, 1);
    for (u32 i = 0; i < 3; ++i)
        r.range(ParticleBlock + 220 + 24 * i, 1);
    const u32 layers[4] = {1u << 13, 0, 0, EmitterRecordSize};
    std::memcpy(r.bytes() + EmitterTextureLayerOffset, layers, sizeof layers);
    r.textureSlot(0).flags = TextureSlotRecord::FlagScale;
    r.textureSlot(0).scaleU = r.textureSlot(0).scaleV = 1.0f;
    r.textureSlot(0).pattern.divisionsU = r.textureSlot(0).pattern.divisionsV = 1;

    const CurveKey grow[] = {{0, 0.0f, 1.0f, 0}, {0, 1.0f, 3.0f, 0}};
    const CurveKey halt[] = {{0, 0.0f, 0.0f, 0}};
    const CurveKey wide[] = {{0, 0.0f, 5.0f, 0}};
    struct {
        CurveBlock block;
        Curve curves[4];
    } data{};
    data.block.count = 4;
    const std::pair<u32, const CurveKey*> ids[] = {{256, grow}, {263, halt}, {518, wide}, {518, wide}};
    for (u32 i = 0; i < 4; ++i) {
        Curve& c = data.curves[i];
        c.id = ids[i].first;
        c.keysBegin = ids[i].second;
        c.keysEnd = ids[i].second + (ids[i].second == grow ? 2 : 1);
        c.slot = i == 2 ? 13 : 4; // the last names a slot without a unit
        data.block.table.add(c);
    }
    const u64 at = reinterpret_cast<uintptr_t>(&data.block);
    std::memcpy(r.bytes() + EmitterCurveOffset, &at, 8);
    begin(r);
    for (int i = 0; i < 11; ++i)
        emitter.update(update);
    const Particle* p = firstParticle();
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->size, 2.0f) << "half its life: halfway from 1 to 3";
    EXPECT_EQ(p->position[2], 0.0f) << "a speed multiplier of 0 holds it";
    EXPECT_EQ(p->textureSet.unitOf(13)->scale[0], 5.0f);
    // Without the curves it moves and keeps its size.
    const u64 none = 0;
    std::memcpy(r.bytes() + EmitterCurveOffset, &none, 8);
    begin(r);
    for (int i = 0; i < 11; ++i)
        emitter.update(update);
    ASSERT_NE(firstParticle(), nullptr);
    EXPECT_FLOAT_EQ(firstParticle()->size, 1.0f);
    EXPECT_NEAR(firstParticle()->position[2], 10.0f, 1e-3f);
}

// Emitter curves (ids 0-6) override the count per cycle, the shape scale between its two
// records and the speed scale over the emitter's life.
TEST_F(EffectEmitterTest, EmitterCurvesOverrideCountShapeScaleAndSpeed) {
    EmitterRecord r;
    r.range(Life, 100);
    r.range(Count, 10);
    r.range(ParticleLife, 100);
    r.range(Speed, 60);
    for (u32 i = 0; i < 3; ++i)
        r.setF(756 + 4 * i, 3.0f); // shape scale B; A is 1
    const CurveKey two[] = {{0, 0.0f, 2.0f, 0}};
    const CurveKey half[] = {{0, 0.0f, 0.5f, 0}};
    const CurveKey none[] = {{0, 0.0f, 0.0f, 0}};
    struct {
        CurveBlock block;
        Curve curves[3];
    } data{};
    data.block.count = 3;
    const std::pair<u32, const CurveKey*> ids[] = {{0, two}, {2, half}, {4, none}};
    for (u32 i = 0; i < 3; ++i) {
        data.curves[i].id = ids[i].first;
        data.curves[i].keysBegin = ids[i].second;
        data.curves[i].keysEnd = ids[i].second + 1;
        data.block.table.add(data.curves[i]);
    }
    const u64 at = reinterpret_cast<uintptr_t>(&data.block);
    std::memcpy(r.bytes() + EmitterCurveOffset, &at, 8);
    begin(r);
    EXPECT_EQ(emitted(3), (std::vector<i32>{2, 2, 2}));
    EXPECT_FLOAT_EQ(emitter.shapeScale[0], 2.0f);
    ASSERT_NE(firstParticle(), nullptr);
    EXPECT_EQ(firstParticle()->speed, 0.0f);
    EXPECT_EQ(firstParticle()->position[2], 0.0f);
}

TEST_F(EffectEmitterTest, SeededEmittersReplayAfterANewAttach) {
    EmitterRecord r;
    r.set32(EmitterSeedOffset, 99);
    r.range(Life, 10);
    r.range(Count, 3, 2, 7);
    r.range(ParticleLife, 20, 10);
    r.range(Speed, 30, 20);
    r.set32(808, 2); // sphere
    r.setF(808 + 8, 4.0f);
    r.setF(808 + 28, 360.0f);
    r.setF(808 + 36, 180.0f);
    auto run = [&] {
        begin(r);
        std::vector<f32> out;
        for (int i = 0; i < 5; ++i) {
            emitter.update(update);
            seed = seed * 3 + 1; // the context's state moves on; the emitter's own does not
        }
        for (const Base& c : emitter.getChildren()) {
            const auto& p = static_cast<const Particle&>(c);
            out.insert(out.end(), {p.position[0], p.position[1], p.position[2], p.life, p.speed});
        }
        return out;
    };
    const std::vector<f32> a = run();
    const std::vector<f32> b = run();
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST_F(EffectEmitterTest, RecordsOfAnyValuesRunWithoutHanging) {
    for (u32 trial = 0; trial < 8; ++trial) {
        EmitterRecord r;
        u32 state = 17 + trial;
        // Everything after the node part: ranges, shapes, transform, ray placement, particles,
        // texture layers; not the curve reference, which only the loader can check.
        for (u32 off = NodeRecord::Size; off + 4 <= EmitterRecordSize; off += 4) {
            if (off >= EmitterCurveOffset && off < EmitterCurveOffset + 8) continue;
            state = state * 214013u + 2531011u;
            u32 w = state;
            if (trial % 2 == 0) {
                // Plausible floats half the time, raw words otherwise.
                const f32 f = static_cast<f32>(static_cast<i32>(state >> 8) % 2000) / 10.0f;
                std::memcpy(&w, &f, 4);
            }
            r.set32(off, w);
        }
        begin(r);
        for (int i = 0; i < 240; ++i)
            emitter.update(update);
        emitter.kill();
    }
    SUCCEED();
}

} // namespace
} // namespace ks::efx
