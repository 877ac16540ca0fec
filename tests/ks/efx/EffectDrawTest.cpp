// What reaches the screen of an effect: particle colour and camera fade, force fields, the
// emitter's fade, time link and warm-up, the particle and null renderers' geometry, program
// bindings and the small shared routines; over in-memory emitter records.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ks/efx/Base.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/DecalRenderer.h"
#include "ks/efx/ShaderBinding.h"
#include "ks/efx/EffectLoader.h"
#include "ks/efx/GpuParticle.h"
#include "ks/efx/MeshSource.h"
#include "ks/efx/ModelRenderer.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/RingRenderer.h"
#include "ks/efx/TrailRenderer.h"
#include "ks/efx/ResourceManager.h"
#include "ks/efx/RayPlacement.h"
#include "ks/efx/Renderer.h"
#include "ks/efx/Root.h"
#include "ks/efx/RowMatrix.h"
#include "ks/efx/Sys.h"
#include "ks/fw/FwTestSupport.h"
#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/GpuBuffer.h"
#include "ks/efx/ParticleModel.h"
#include "ks/gfx/ShaderSymbolManager.h"
#include "ks/gfx/model/MaterialShader.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderProgramFile.h"
#include "shaders/ShaderTool.h"
#include "nvn/CommandBuffer.h"
#include "nvn/Commands.h"
#include "writers/ModelWriter.h"
#include "writers/ShpWriter.h"
#include "EfxTestSupport.h"
#include "support/ContentShaderGroups.h"
#include "support/RenderDevice.h"

namespace ks::efx {
namespace {

constexpr u32 DrawParticleBlock = 7912;

struct DrawRecord {
    u32 size = EmitterRecordSize;
    std::vector<u64> words;
    DrawRecord() : words((EmitterRecordSize + NodeHeader::Size + 7) / 8, 0) {
        set32(NodeRecord::OffKind, KindEmitterId);
        set32(NodeRecord::OffSize, size);
        const u64 header = reinterpret_cast<uintptr_t>(bytes() + size);
        std::memcpy(bytes() + NodeRecord::OffHeader, &header, 8);
        for (u32 i = 0; i < 3; ++i) {
            setF(744 + 4 * i, 1.0f);
            setF(1064 + 144 + 24 * i, 1.0f);
            setF(DrawParticleBlock + 392 + 4 * i, 1.0f);
            setF(1724 + 4 * i, 1.0f); // colour 1
            setF(1772 + 4 * i, 1.0f); // colour scale
        }
        setF(1748, 1.0f); // alpha 1
        setF(1784, 1.0f); // alpha scale
        setF(792 + 8, 1.0f);
        set32(1064 + 272, 7);
        set32(2308, 0xFFFFFFFFu);
        range(584, 100);  // life
        range(656, 1);    // one a frame
        range(1596, 100); // particle life
    }
    u8* bytes() { return reinterpret_cast<u8*>(words.data()); }
    const NodeRecord* record() { return reinterpret_cast<const NodeRecord*>(words.data()); }
    void set32(u32 off, u32 v) { std::memcpy(bytes() + off, &v, 4); }
    void setF(u32 off, f32 v) { std::memcpy(bytes() + off, &v, 4); }
    void range(u32 off, f32 base, f32 amplitude = 0.0f) {
        setF(off, base);
        setF(off + 4, amplitude);
    }
    void fields(std::initializer_list<u32> ids) {
        set32(FieldRecord::Flags, 1);
        set32(FieldRecord::Count, static_cast<u32>(ids.size()));
        u32 k = 0;
        for (u32 id : ids)
            set32(FieldRecord::List + 4 * k++, id);
    }
};

// The effect payload of a built archive, copied out so the loaded effect can point into it.
std::vector<u8> efxPayload(test::EffectArchive& archive) {
    std::vector<u8> copy;
    walkArchiveEntries(
        archive.buffer(),
        [](void* user, u32 tag, const char*, const u8*, u8* payload, u32 size) {
            if (tag == ResourceManager::TagEfx) static_cast<std::vector<u8>*>(user)->assign(payload, payload + size);
        },
        &copy);
    return copy;
}

class EffectDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        sys.initialize(SysInitParam{8, 64, 256}, pool.get());
        context.root = &root;
        context.seed = &seed;
        update.root = &root;
        update.seed = &seed;
        update.transform = &parent;
        sys.camera = &camera;
    }
    void TearDown() override {
        emitter.kill();
        sys.camera = nullptr;
        sys.finalize();
    }
    // The record's particles emitted once, the emitter stopped.
    void emitOnce(DrawRecord& r) {
        begin(r);
        emitter.update(update);
        emitter.stopEmitting();
        emitter.update(update);
    }
    // One frame's recording of the renderer's draws.
    static void drawOnce(ParticleRenderer& renderer, ks::gfx::RenderDev& dev, ks::gfx::Gfx* gfx) {
        dev.beginFrame();
        ks::gfx::DrawContext gctx;
        gctx.device = &dev;
        gctx.gfx = gfx;
        renderer.update(gctx);
        ASSERT_EQ(renderer.nodeCount, 1u);
        renderer.execute(gctx);
        dev.endCommandRecording();
    }
    void begin(DrawRecord& r) {
        emitter.attach(context, r.record(), nullptr);
        emitter.start(context, 1);
    }
    // Starts the record's emitter and runs its first update: its first particle.
    Particle* firstAfterOneUpdate(DrawRecord& r) {
        begin(r);
        emitter.update(update);
        return first();
    }
    Particle* first() {
        for (Base& c : emitter.getChildren())
            if (c.getKind() == KindParticle) return static_cast<Particle*>(&c);
        return nullptr;
    }
    void run(u32 frames) {
        for (u32 i = 0; i < frames; ++i)
            emitter.update(update);
    }

    ks::fw::test::TestPool pool{16u << 20, "efx-draw"};
    Sys sys;
    Root root;
    u32 seed = 99;
    NodeContext context;
    UpdateContext update;
    ParentTransform parent;
    Emitter emitter;
    ks::gfx::Camera camera;
};

TEST(EffectColor, HueShiftsAlphaBytesAndTheBlendDrawnAtBirth) {
    f32 red[3] = {1, 0, 0};
    shiftHue(red, 360.0f);
    EXPECT_FLOAT_EQ(red[0], 1.0f);
    EXPECT_FLOAT_EQ(red[1], 0.0f);
    shiftHue(red, -240.0f); // wraps to 120: green
    EXPECT_NEAR(red[1], 1.0f, 1e-5f);
    EXPECT_NEAR(red[0], 0.0f, 1e-5f);
    struct Case {
        f32 a;
        u8 byte;
    } cases[] = {{1.0f, 255}, {2.0f, 255}, {0.5f, 128}, {-1.0f, 0}, {1.0f / 255.0f, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(alphaByte(c.a), c.byte) << c.a;
    EXPECT_EQ(colorWordWithAlpha(0x11223344u, 0.0f), 0x00223344u);

    // Mode 2: one blend factor drawn at birth; the advance keeps the colour.
    DrawRecord r;
    r.set32(1724 + ColorRecord::Mode1, 2);
    r.setF(1724 + ColorRecord::Color1Second, 0.0f);
    r.setF(1724 + ColorRecord::Color1Second + 4, 1.0f);
    r.setF(1724 + ColorRecord::Color1Second + 8, 1.0f);
    u32 state = 7;
    ParticleColor c;
    setUpColor(c, r.bytes(), state);
    const f32 born = c.color1[0];
    EXPECT_GT(born, 0.0f);
    EXPECT_LT(born, 1.0f);
    EXPECT_FLOAT_EQ(c.color1[1], 1.0f) << "only red's second value differs";
    const u32 after = state;
    for (f32 t : {0.1f, 0.5f, 0.9f}) {
        advanceColor(c, r.bytes(), nullptr, t, nullptr);
        EXPECT_FLOAT_EQ(c.output1[0], born);
    }
    EXPECT_EQ(state, after) << "the advance draws nothing";
}

TEST_F(EffectDrawTest, DrawingAlphaByTheColourByteAndTheCameraFadeHides) {
    DrawRecord r;
    // Near fade 10..20, far fade off.
    r.set32(CameraFadeBlock, 1u | 8u);
    r.setF(CameraFadeBlock + 4, 10.0f);
    r.setF(CameraFadeBlock + 8, 20.0f);
    begin(r);
    run(2);
    Particle* p = first();
    ASSERT_NE(p, nullptr);
    const f32 far[3] = {0, 0, 100};
    EXPECT_FALSE(p->testVisibility(far));
    emitter.color = 0xFFFFFFFFu;
    const f32 full = p->drawingAlpha();
    EXPECT_FLOAT_EQ(full, 1.0f);
    emitter.color = 0x80FFFFFFu;
    EXPECT_FLOAT_EQ(p->drawingAlpha(), 128.0f / 255.0f);
    const f32 near[3] = {p->position[0], p->position[1], p->position[2] + 5.0f};
    EXPECT_TRUE(p->testVisibility(near));
    EXPECT_EQ(p->cameraFade.result, 2) << "result bit 1: nearer than the near fade's start";
    const f32 mid[3] = {p->position[0], p->position[1], p->position[2] + 15.0f};
    EXPECT_FALSE(p->testVisibility(mid));
    EXPECT_NEAR(p->cameraFade.alpha, 0.5f, 1e-5f);
}

TEST_F(EffectDrawTest, ForceFields) {
    constexpr u32 Gravity = 1, Wind = 2, Homing = 5, Quake = 6, RandomField = 7, Circulation = 8;
    const u32 Speed = DrawParticleBlock + 344;
    // Each case: the record, then what the first particle shows after `frames` updates.
    struct Case {
        const char* what;
        void (*set)(DrawRecord&);
        u32 frames;
        void (*check)(const Particle&, const Emitter&);
    } cases[] = {
        {"no fields", [](DrawRecord& r) { r.set32(FieldRecord::Flags, 1); }, 3,
         [](const Particle& p, const Emitter&) { EXPECT_EQ(p.motion.activeCount(), 0u); }},
        {"gravity twice attaches once, ids past 8 are skipped",
         [](DrawRecord& r) {
             r.fields({Gravity, 12, Gravity});
         },
         1, [](const Particle& p, const Emitter&) { EXPECT_EQ(p.motion.activeCount(), 1u); }},
        {"gravity bending with a zero direction leaves the path straight",
         [](DrawRecord& r) {
             r.fields({Gravity});
             r.range(7476, 50.0f);
             r.range(DrawParticleBlock + 344, 60.0f);
         },
         10,
         [](const Particle& p, const Emitter&) {
             EXPECT_FLOAT_EQ(p.travel[2], 1.0f);
             EXPECT_FLOAT_EQ(p.position[1], 0.0f);
         }},
        {"gravity accumulating takes the direction unnormalised",
         [](DrawRecord& r) {
             r.fields({Gravity});
             r.bytes()[7461] = 1;
             r.setF(7468, -2.0f);
             r.range(7476, 60.0f);
         },
         3,
         [](const Particle& p, const Emitter&) {
             // The particle's first update only starts it; then strength 1 a frame accumulated to 1 then 2: moves of 2
             // and 4 along -y (2 x 1 x 2).
             EXPECT_NEAR(p.position[1], -6.0f, 1e-4f);
         }},
        {"wind of global mode 2 without a global wind is plain wind",
         [](DrawRecord& r) {
             r.fields({Wind});
             r.setF(7504, 1.0f);
             r.setF(7516, 60.0f);
             r.set32(7520, 2);
         },
         4, [](const Particle& p, const Emitter&) { EXPECT_NEAR(p.position[0], 3.0f, 1e-4f); }},
        {"homing with no turn range sets the direction to the move's",
         [](DrawRecord& r) {
             r.fields({Homing});
             r.range(Speed, 60.0f);
             r.setF(7640, 60.0f);
             r.setF(7656, 10.0f); // target 10 along x
         },
         2,
         [](const Particle& p, const Emitter&) {
             EXPECT_GT(p.travel[0], 0.0f);
             EXPECT_NEAR(std::sqrt(p.travel[0] * p.travel[0] + p.travel[2] * p.travel[2]), 1.0f, 1e-4f);
         }},
        {"homing arrival at 200 degrees ends the particle",
         [](DrawRecord& r) {
             r.fields({Homing});
             r.range(Speed, 60.0f);
             r.setF(7648, 5.0f);
             r.setF(7652, 200.0f);
         },
         2, [](const Particle& p, const Emitter&) { EXPECT_NE(p.getState(), StateRunning); }},
        {"homing arrival at 0 degrees ends it too",
         [](DrawRecord& r) {
             r.fields({Homing});
             r.range(Speed, 60.0f);
             r.setF(7648, 5.0f);
         },
         2, [](const Particle& p, const Emitter&) { EXPECT_NE(p.getState(), StateRunning); }},
        {"quake with interval 0 does nothing",
         [](DrawRecord& r) {
             r.fields({Quake});
             r.setF(7680, 5.0f);
             r.range(7696, 600.0f);
         },
         5, [](const Particle& p, const Emitter&) { EXPECT_FLOAT_EQ(p.position[0], 0.0f); }},
        {"quake without smoothing jumps and does not return",
         [](DrawRecord& r) {
             r.fields({Quake});
             r.setF(7680, 5.0f);
             r.setF(7692, 1.0f);
             r.range(7696, 600.0f);
         },
         6,
         [](const Particle& p, const Emitter&) {
             EXPECT_NE(p.position[0], 0.0f);
             EXPECT_EQ(p.motion.quake.shakes, 0u);
         }},
        {"random starts from the origin",
         [](DrawRecord& r) {
             r.fields({RandomField});
             r.setF(7724, 5.0f);
             r.setF(7736, 1000.0f);
             r.range(7740, 60.0f);
         },
         2,
         [](const Particle& p, const Emitter&) {
             EXPECT_FLOAT_EQ(p.motion.random.points[1][0], 0.0f);
             EXPECT_LT(std::fabs(p.position[0]), 0.05f) << "a smooth start, not a jump";
         }},
        {"the area fade keeps a particle clear until circulation processed it",
         [](DrawRecord& r) {
             r.fields({Circulation});
             r.bytes()[FieldRecord::AreaEnable] = 1;
             r.setF(FieldRecord::AreaFade, 1.0f);
             r.set32(FieldRecord::PhasePeriod, 1000);
         },
         1, [](const Particle& p, const Emitter&) { EXPECT_FLOAT_EQ(p.drawingAlpha(), 0.0f); }},
    };
    for (const Case& c : cases) {
        DrawRecord r;
        c.set(r);
        begin(r);
        for (u32 i = 0; i < c.frames; ++i) {
            emitter.update(update);
            // One particle: the emitter stops after its first.
            if (i == 0) emitter.stopEmitting();
        }
        const Particle* p = first();
        ASSERT_NE(p, nullptr) << c.what;
        SCOPED_TRACE(c.what);
        c.check(*p, emitter);
        emitter.kill();
    }
}

TEST_F(EffectDrawTest, CirculationProcessesAQuarterAFrameAndWrapsOneBoxAFrame) {
    DrawRecord r;
    r.fields({8});
    r.set32(7768, 1u << 8);
    r.set32(FieldRecord::PhasePeriod, 4);
    r.bytes()[FieldRecord::AreaEnable] = 1;
    for (u32 i = 0; i < 3; ++i)
        r.setF(FieldRecord::AreaSize + 4 * i, 1.0f); // the box [-0.5, 0.5]
    r.range(656, 8);                                 // eight particles in the first frame
    begin(r);
    emitter.update(update);
    emitter.stopEmitting();
    std::vector<Particle*> ps;
    for (Base& c : emitter.getChildren())
        ps.push_back(static_cast<Particle*>(&c));
    ASSERT_EQ(ps.size(), 8u);
    for (Particle* p : ps)
        p->position[0] = 2.6f; // 2.1 past the box of [-0.5, 0.5]
    emitter.update(update);
    u32 processed = 0;
    for (Particle* p : ps)
        processed += p->position[0] < 2.0f ? 1 : 0;
    EXPECT_EQ(processed, 2u) << "period 4: a quarter of them";
    for (Particle* p : ps) {
        if (p->position[0] < 2.0f) {
            EXPECT_NEAR(p->position[0], 1.6f, 1e-5f) << "one box size back";
        }
    }
}

TEST_F(EffectDrawTest, ReflectionByRayTestNeverBouncesWithTheDefaultHook) {
    DrawRecord r;
    r.fields({4});
    r.set32(7624, 1);
    r.setF(792 + 8, -1.0f); // straight down
    r.range(DrawParticleBlock + 344, 60.0f);
    begin(r);
    run(5);
    const Particle* p = first();
    ASSERT_NE(p, nullptr);
    EXPECT_LT(p->position[2], -3.0f);
    EXPECT_FLOAT_EQ(p->motion.reflection.energy, 1.0f);
}

TEST_F(EffectDrawTest, FadesTimeLinkAndWarmUp) {
    {
        DrawRecord r;
        r.set32(724, 2);
        r.setF(728, 4.0f);
        begin(r);
        std::vector<f32> alpha;
        for (int i = 0; i < 6; ++i) {
            emitter.update(update);
            alpha.push_back(emitter.fade.out.alpha);
        }
        EXPECT_EQ(alpha, (std::vector<f32>{0, 0, 0, 1, 1, 1})) << "mode 2 holds 0, then 1";
        emitter.kill();
    }
    {
        DrawRecord r;
        r.set32(724, 1);
        r.setF(728, 10.0f);
        r.set32(732, 1);
        r.setF(736, 10.0f);
        begin(r);
        run(5); // alpha 0.4 at the fifth tick (elapsed 4 of 10)
        const f32 a = emitter.fade.out.alpha;
        emitter.finish(0, 0);
        EXPECT_FLOAT_EQ(emitter.fade.elapsed, (1.0f - a) * 10.0f);
        emitter.update(update);
        EXPECT_LT(emitter.fade.out.alpha, a);
        EXPECT_GT(emitter.fade.out.alpha, a - 0.2f) << "it continues from the current alpha";
        emitter.kill();
    }
    {
        DrawRecord r;
        r.set32(10592, 1);
        begin(r);
        emitter.timeLink.rate = 0.5f;
        f32 step = 0.0f;
        std::vector<f32> steps;
        for (int i = 0; i < 5; ++i) {
            emitter.throttle(1.0f, step);
            steps.push_back(step);
        }
        EXPECT_EQ(steps, (std::vector<f32>{1, 0, 0, 3, 0}));
        emitter.timeLink.mode = 1;
        EXPECT_FALSE(emitter.throttle(1.0f, step)) << "held";
        emitter.kill();
    }
    {
        DrawRecord r;
        r.range(584, 1000);
        r.setF(704, 120.0f);
        r.setF(708, 4.0f);
        begin(r);
        ASSERT_EQ(emitter.warmUpEntry.registered, 1);
        UpdateContext warm = update;
        warm.warmUp = 1;
        std::vector<i32> frames;
        for (int display = 0; display < 5 && emitter.warmUpEntry.registered != 0; ++display) {
            const i32 before = emitter.framesEmitting;
            emitter.warmUp(warm);
            frames.push_back(emitter.framesEmitting - before);
        }
        EXPECT_EQ(frames, (std::vector<i32>{30, 30, 30, 30}));
        EXPECT_EQ(emitter.warmUpEntry.registered, 0);
        emitter.kill();
    }
    {
        DrawRecord r;
        r.setF(704, 120.0f);
        begin(r);
        UpdateContext still = update;
        still.warmUp = 1;
        still.stepFrames = 0.0f;
        emitter.warmUp(still); // returns: a zero step never reaches the end
        EXPECT_EQ(emitter.framesEmitting, 0);
        EXPECT_EQ(emitter.warmUpEntry.registered, 1);
    }
}

TEST_F(EffectDrawTest, QuadsOfTheParticleRenderer) {
    const f32 view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -50, 1};
    camera.setViewMatrix(view);
    std::memcpy(camera.inverseView, view, 64);
    camera.inverseView[14] = 50.0f;
    camera.eye[2] = 50.0f;
    struct Case {
        const char* what;
        i32 type;
        f32 rotation;
        f32 alpha;
        u32 wantQuads;
    } cases[] = {
        {"view-plane", 3, 0.0f, 1.0f, 2},
        {"view-plane with a rotation of 0.00001", 3, 0.00001f, 1.0f, 2},
        {"alpha 0 gives no quad", 3, 0.0f, 0.0f, 0},
        {"world-oriented", 2, 0.0f, 1.0f, 2},
        {"velocity-stretched standing still", 4, 0.0f, 1.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawRecord r;
        r.set32(1624, static_cast<u32>(c.type));
        r.range(656, 2);
        r.setF(1748, c.alpha);
        r.setF(8384, 0.25f); // minimum stretch
        r.set32(1628, 2);    // quad plane xy
        begin(r);
        emitter.update(update);
        emitter.stopEmitting();
        emitter.update(update);
        for (Base& b : emitter.getChildren())
            static_cast<Particle&>(b).rotation[2] = c.rotation;
        DrawContext dc;
        dc.camera = &camera;
        ParticleRenderer renderer(dc, root, emitter);
        std::vector<ParticleVertex> v(8);
        std::vector<u16> ix(12);
        const u32 quads = renderer.buildQuads(v.data(), ix.data(), 2);
        EXPECT_EQ(quads, c.wantQuads);
        if (quads == 2) {
            EXPECT_EQ(ix, (std::vector<u16>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
            // A unit quad centred on the particle at the origin.
            if (c.type == 4) {
                // Standing still: no direction, so the quad has no length on the screen.
                EXPECT_FLOAT_EQ(v[0].position[1], v[2].position[1]);
            } else {
                EXPECT_NEAR(v[1].position[1] - v[2].position[1], 1.0f, 1e-5f);
            }
            if (c.type == 3) {
                EXPECT_FLOAT_EQ(v[0].position[0], -0.5f);
                EXPECT_FLOAT_EQ(v[0].position[1], 0.5f) << "unrotated";
            }
            EXPECT_EQ(v[0].colorWord[3], 255);
            EXPECT_FLOAT_EQ(
                renderer.nearFadeDirection[0] + renderer.nearFadeDirection[1] + renderer.nearFadeDirection[2], 0.0f)
                << "no near fade: the kept direction is zero";
        }
        emitter.kill();
    }
}

TEST_F(EffectDrawTest, PointRecordsOfTheGeometryShaderPath) {
    struct Case {
        const char* what;
        i32 type;
        i32 drawOrder;
        f32 alpha;
        u32 capacity;
        u32 wantRecords;
    } cases[] = {
        {"view-plane, from the head", 3, 0, 1.0f, 2, 2},
        {"view-plane, draw order 1 from the tail", 3, 1, 1.0f, 2, 2},
        {"alpha 0 writes no record", 3, 0, 0.0f, 2, 0},
        {"a full stream stops the walk", 3, 0, 1.0f, 1, 1},
        {"velocity-stretched standing still", 4, 0, 1.0f, 2, 2},
        {"world-oriented carries its matrix", 2, 0, 1.0f, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawRecord r;
        r.set32(1624, static_cast<u32>(c.type));
        r.set32(1912, static_cast<u32>(c.drawOrder));
        r.range(656, 2);
        r.setF(1748, c.alpha);
        begin(r);
        emitter.update(update);
        emitter.stopEmitting();
        emitter.update(update);
        std::vector<Particle*> particles;
        for (Base& b : emitter.getChildren())
            particles.push_back(&static_cast<Particle&>(b));
        ASSERT_EQ(particles.size(), 2u);
        for (u32 i = 0; i < 2; ++i) {
            particles[i]->position[0] = 10.0f * static_cast<f32>(i + 1);
            particles[i]->previousPosition[0] = 5.0f;
        }
        DrawContext dc;
        dc.camera = &camera;
        ParticleRenderer renderer(dc, root, emitter);
        std::vector<ParticleVertexGs> v(3 * c.capacity);
        ParticleVertexGsStream stream;
        stream.data = v.data();
        stream.capacity = c.capacity;
        EXPECT_EQ(renderer.buildPoints(stream), c.wantRecords);
        EXPECT_EQ(stream.vertexCount, 3 * c.wantRecords) << "three vertices a particle";
        for (u32 k = 0; k < c.wantRecords; ++k) {
            const f32* rec = reinterpret_cast<const f32*>(v.data() + 3 * k);
            const u32 want = c.drawOrder == 1 ? 1 - k : k;
            EXPECT_FLOAT_EQ(rec[0], particles[want]->position[0]) << "record " << k;
            EXPECT_FLOAT_EQ(rec[48], 5.0f) << "the previous position";
            EXPECT_FLOAT_EQ(rec[20], particles[want]->finalScale[0]);
            EXPECT_FLOAT_EQ(rec[35], 1.0f) << "colour 1's alpha";
            EXPECT_FLOAT_EQ(rec[47], 1.0f) << "alpha byte 255 of the colour word";
            EXPECT_FLOAT_EQ(rec[28], -1.0f) << "no texture unit in slot 0";
            if (c.type == 4) {
                EXPECT_FLOAT_EQ(std::fabs(rec[4]) + std::fabs(rec[5]) + std::fabs(rec[6]), 0.0f)
                    << "standing still: no direction";
            }
            if (c.type == 2) {
                EXPECT_FLOAT_EQ(rec[4 + 12], particles[want]->position[0]) << "the matrix's translation";
            }
        }
        emitter.kill();
    }
    EXPECT_EQ(particleVertexGsLayout().stride, 192u);
    EXPECT_EQ(particleVertexGsLayout().count, 12u);
}

TEST(EffectRenderer, SortDepthTypesAndUtilities) {
    for (u32 order : {0u, 1u, 2u, 3u})
        EXPECT_FLOAT_EQ(RendererBase::sortDepth(10.0f, 0.0f, order), 10.0f);
    EXPECT_FLOAT_EQ(RendererBase::sortDepth(10.0f, 2.0f, 2), 12.0f);
    EXPECT_FLOAT_EQ(RendererBase::sortDepth(10.0f, 2.0f, 1), 8.0f);
    DrawContext dc;
    Root root;
    Emitter emitter;
    for (i32 type : {1, 5, 6, 7, 8, 100, -1})
        EXPECT_EQ(createRenderer(type, dc, root, emitter), nullptr) << type;

    EXPECT_NEAR(fastAtan2(1, 1), 0.7854f, 1e-4f);
    EXPECT_NEAR(fastAtan2(0, -1), 3.1416f, 1e-3f);
    EXPECT_FLOAT_EQ(fastAtan2(-1, 1), -fastAtan2(1, 1));

    u8 header[72] = {'b', 't', 'x', 0};
    const u32 at = 48;
    std::memcpy(header + 44, &at, 4);
    const f32 frame[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(header + at, frame, sizeof frame);
    f32 out[6];
    for (u16 version : {u16{259}, u16{260}}) {
        std::memcpy(header + 4, &version, 2);
        textureFrameFromHeader(header, sizeof header, out);
        EXPECT_FLOAT_EQ(out[0], version < 260 ? 1.0f : -0.5f) << version;
    }
    EXPECT_EQ(fadeCurveTargets(nullptr, 1, 0xFFFFFFFFu), 0xFFF0FFFFu);

    OptionalRecordSlot slot;
    const u8 off[1] = {0}, on[1] = {1}, other[1] = {3};
    bindOptionalRecord(slot, off);
    EXPECT_EQ(slot.record, nullptr);
    bindOptionalRecord(slot, on);
    EXPECT_EQ(slot.record, on);
    bindOptionalRecord(slot, other, true);
    EXPECT_EQ(slot.record, on) << "the second form keeps a bound slot";
}

TEST_F(EffectDrawTest, DecalAnchorAndTheNullRenderersCameraTest) {
    DrawRecord r;
    r.set32(10492, 2); // axis mode 2, orientation mode 0
    begin(r);
    emitter.update(update);
    const Particle* p = first();
    ASSERT_NE(p, nullptr);
    const DecalAnchor a = computeDecalAnchor(*p);
    EXPECT_FLOAT_EQ(a.direction[2], 1.0f);

    // Far fade 0..10 against an eye at 50: culled, and the root's flag follows each test.
    root.visibility.flags = 4;
    root.visibility.farStart = 0.0f;
    root.visibility.farEnd = 10.0f;
    camera.eye[2] = 50.0f;
    NullRenderer null(root, emitter);
    ks::gfx::DrawContext gfx;
    null.update(gfx);
    EXPECT_NE(root.flags & Root::FlagCulled, 0u);
    EXPECT_NE(null.flags & ks::gfx::DrawingBatch::FlagEmpty, 0u);
    camera.eye[2] = 5.0f;
    ++sys.frameCounter;
    null.update(gfx);
    EXPECT_EQ(root.flags & Root::FlagCulled, 0u);
}

// The root's camera test: the frustum against a sphere about the root, the near and far fades
// by the distance to the eye, and one test a frame.
TEST_F(EffectDrawTest, TheRootCameraTestCullsByFrustumAndRangesOnceAFrame) {
    camera.autoAspect = 0;
    camera.updateProjection();
    camera.updateView(); // eye (0, 0, 100) towards the origin
    struct Case {
        const char* what;
        u32 flags;
        f32 z, movedZ; // the root's position along the view axis, and where it goes
        f32 nearStart, nearEnd, farStart, farEnd;
        bool culled;
        u32 result;
        f32 fade;
    } cases[] = {
        {"frustum, sphere behind the camera", 2, 200.0f, 0.0f, 0, 0, 0, 0, true, 1, 1.0f},
        {"frustum, sphere in view", 2, 0.0f, 200.0f, 0, 0, 0, 0, false, 0, 1.0f},
        {"no test flags", 0, 200.0f, 0.0f, 0, 0, 0, 0, false, 0, 1.0f},
        {"near 2-4 at distance 3", 8, 97.0f, 99.5f, 2, 4, 0, 0, false, 0, 0.5f},
        {"far 10-20 at distance 25", 4, 75.0f, 90.0f, 0, 0, 10, 20, true, 4, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Root r;
        r.visibility.flags = c.flags;
        r.visibility.radius = 1.0f;
        r.visibility.nearStart = c.nearStart;
        r.visibility.nearEnd = c.nearEnd;
        r.visibility.farStart = c.farStart;
        r.visibility.farEnd = c.farEnd;
        r.worldMatrix[14] = c.z;
        ++sys.frameCounter;
        EXPECT_EQ(r.testCamera(&camera), c.culled);
        EXPECT_EQ(r.visibility.result, c.result);
        EXPECT_EQ((r.flags & Root::FlagCulled) != 0, c.culled);
        if (c.flags != 0) EXPECT_FLOAT_EQ(r.visibility.fade, c.fade);
        // A second test in the frame keeps the stored result, wherever the root went.
        r.worldMatrix[14] = c.movedZ;
        EXPECT_EQ(r.testCamera(&camera), c.culled);
        EXPECT_EQ(r.visibility.count, c.flags != 0 ? 1u : 0u);
        ++sys.frameCounter;
        if (c.flags != 0) EXPECT_NE(r.testCamera(&camera), c.culled) << "tested again the next frame";
    }

    // Culled, the emitter's renderer draws nothing.
    DrawRecord rec;
    rec.set32(1624, 2);
    emitOnce(rec);
    root.visibility.flags = 2;
    root.visibility.radius = 1.0f;
    root.worldMatrix[14] = 200.0f;
    ++sys.frameCounter;
    DrawContext dc;
    dc.camera = &camera;
    ParticleRenderer renderer(dc, root, emitter);
    ks::gfx::DrawContext gctx;
    renderer.update(gctx);
    EXPECT_NE(renderer.flags & ks::gfx::DrawingBatch::FlagEmpty, 0u);
    EXPECT_EQ(renderer.nodeCount, 0u);
    EXPECT_NE(root.flags & Root::FlagCulled, 0u);
}

// Every effect renderer draws under one batch type; the model batch's kind is its own and stays.
TEST_F(EffectDrawTest, EffectRenderersShareOneBatchTypeAndTheModelBatchKeepsItsKind) {
    DrawRecord r;
    r.set32(1624, 1);
    emitOnce(r);
    DrawContext dc;
    dc.camera = &camera;
    RingRenderer ring(dc, root, emitter);
    TrailRenderer trail(dc, root, emitter);
    ParticleRenderer quads(dc, root, emitter);
    EXPECT_EQ(ring.getTypeId(), trail.getTypeId());
    EXPECT_EQ(static_cast<u32>(quads.getTypeId()), RendererBase::getBatchTypeId());
    const u32 kind = ModelRenderer::getBatchKind();
    EXPECT_EQ(ModelRenderer::getBatchKind(), kind);
    EXPECT_NE(kind, RendererBase::getBatchTypeId());
    NullRenderer null(root, emitter);
    EXPECT_NE(static_cast<u32>(null.getTypeId()), RendererBase::getBatchTypeId()) << "the null batch is no renderer";
}

// A model particle's model shows while its draw gate holds (not while its root is culled), and
// the model batch collects the models of the running, visible, not transparent particles.
TEST_F(EffectDrawTest, ModelParticlesShowWhileTheirGateHoldsAndTheBatchCollectsThem) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    kivo::tools::ModelSpec spec;
    std::string error;
    const auto noTextures = [](kivo::tools::ModelTextureSpec&, std::string&) { return false; };
    ASSERT_TRUE(kivo::tools::parseModelText("model c\nnode root -\nmaterial m\nmesh box box 1 1 1\ndraw root box m\n",
                                            "c.txt", noTextures, spec, error))
        << error;
    const kivo::tools::Bytes bytes = kivo::tools::modelArchive(spec);
    DrawRecord r;
    r.set32(1624, 5);
    begin(r);
    emitter.update(update);
    Particle* p = first();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->modelUnit.unit.model, nullptr) << "a record without a model reference makes none";
    ks::gfx::ModelCreateDesc desc;
    desc.resource = bytes.data();
    desc.resourceSize = bytes.size();
    desc.name = "c";
    desc.pool = core->getPool();
    p->modelUnit.unit.model = ks::gfx::Model::createAndSetup(desc, -1);
    ASSERT_NE(p->modelUnit.unit.model, nullptr);
    p->position[0] = 3.0f;
    p->modelUnit.advance(*p, 1.0f);
    EXPECT_FLOAT_EQ(p->modelUnit.world[12], 3.0f) << "placed at the particle";
    const auto hidden = [&] { return (p->modelUnit.unit.model->flags & ks::gfx::ModelHidden) != 0; };
    p->refreshModelGate();
    EXPECT_FALSE(hidden());
    root.flags |= Root::FlagCulled;
    p->refreshModelGate();
    EXPECT_TRUE(hidden());
    root.flags &= ~Root::FlagCulled;
    p->refreshModelGate();
    EXPECT_FALSE(hidden());

    ks::gfx::DrawContext gctx;
    for (const f32 alpha : {1.0f, 0.0f}) {
        SCOPED_TRACE(alpha);
        p->color.output1[3] = alpha;
        ModelRenderer batch(root, emitter);
        batch.update(gctx);
        EXPECT_EQ(batch.modelCount, alpha > 0.0f ? 1u : 0u);
        EXPECT_EQ((batch.flags & ks::gfx::DrawingBatch::FlagEmpty) != 0, alpha == 0.0f);
        if (alpha > 0.0f) {
            EXPECT_EQ(batch.models[0], p->modelUnit.unit.model);
        }
        EXPECT_FALSE(batch.perModelState()) << "one material: the state is set once";
    }
    // The batch keeps the models' previous-frame matrices: after a move the previous node matrix
    // is where the model was.
    {
        ks::gfx::Model& model = *p->modelUnit.unit.model;
        EXPECT_NE(model.flags & ks::gfx::ModelKeepsPrevious, 0u);
        const f32 was = model.getNodeWorldMatrix(0)[12];
        p->color.output1[3] = 1.0f;
        p->position[0] += 2.0f;
        p->modelUnit.advance(*p, 1.0f);
        ModelRenderer batch(root, emitter);
        batch.update(gctx);
        EXPECT_FLOAT_EQ(model.getPreviousNodeWorldMatrix(0)[12], was);
        EXPECT_FLOAT_EQ(model.getNodeWorldMatrix(0)[12], was + 2.0f);
    }
    // On a screen-space layer the batch sorts at its fixed depth, not by distance, and draws every
    // list of its models whatever the pass; elsewhere it keeps the pass's own lists.
    p->color.output1[3] = 1.0f;
    root.worldMatrix[14] = 50.0f;
    for (const bool screenSpace : {false, true}) {
        SCOPED_TRACE(screenSpace);
        ModelRenderer batch(root, emitter);
        if (screenSpace) batch.flags |= ks::gfx::DrawingBatch::Flag2D;
        batch.update(gctx);
        EXPECT_EQ((batch.rendererFlags & ks::gfx::ModelRenderer::RendererFixedMode) != 0, screenSpace);
        if (screenSpace) {
            EXPECT_EQ(batch.storedMode, 0xFFFFFFFFu);
            EXPECT_FLOAT_EQ(batch.getDepth(gctx), 0.0f);
        } else {
            EXPECT_GT(batch.getDepth(gctx), 1.0f) << "the distance from the eye";
        }
    }
    root.worldMatrix[14] = 0.0f;
    emitter.kill();
    core->flushDelayDisposables(true);
}

// A model target from outside the runtime follows its particle only while a provider is
// registered: the particle's matrix, its colour bytes times its scales, and the emitter's step at
// the unit's speed; the release hands the target back to the provider.
TEST_F(EffectDrawTest, AnExternalModelTargetFollowsItsParticleOnlyWithAProvider) {
    struct Target : ModelTarget {
        u32 calls = 0;
        f32 step = 0, speed = 0, matrix[16] = {}, rgba[4] = {};
        void advance(f32 s, f32 v) override {
            ++calls;
            step = s;
            speed = v;
        }
        void setMatrix(const f32 m[16]) override { std::memcpy(matrix, m, sizeof matrix); }
        void setColor(const f32 c[4], i32) override { std::memcpy(rgba, c, sizeof rgba); }
    };
    struct Provider : ModelTargetProvider {
        ModelTarget* released = nullptr;
        ModelTarget* createTarget(const Particle&, const u8*) override { return nullptr; }
        void releaseTarget(ModelTarget* t) override { released = t; }
    };
    DrawRecord r;
    Particle* p = firstAfterOneUpdate(r);
    ASSERT_NE(p, nullptr);
    Target target;
    p->modelUnit.target = &target;
    p->modelUnit.unit.speed = 1.5f;
    p->position[0] = 4.0f;
    p->modelUnit.updateTarget(*p, 2.0f);
    EXPECT_EQ(target.calls, 0u) << "no provider: nothing is called";

    Provider provider;
    sys.targetProvider = &provider;
    emitter.color = 0xFF204080u;
    p->color.scale[0] = 0.5f;
    p->color.alphaScale = 0.5f;
    p->modelUnit.updateTarget(*p, 2.0f);
    EXPECT_EQ(target.calls, 1u);
    EXPECT_FLOAT_EQ(target.step, 3.0f) << "the emitter's step at the unit's speed";
    EXPECT_FLOAT_EQ(target.speed, 1.5f);
    f32 m[16];
    ParticleModelUnit::computeMatrix(*p, m);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(target.matrix[i], m[i]) << i;
    EXPECT_FLOAT_EQ(target.rgba[0], 128.0f / 255.0f * 0.5f) << "red byte times the red scale";
    EXPECT_FLOAT_EQ(target.rgba[1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(target.rgba[2], 32.0f / 255.0f);
    EXPECT_FLOAT_EQ(target.rgba[3], static_cast<f32>(p->drawingColorWord() >> 24) / 255.0f * 0.5f);
    p->modelUnit.release();
    EXPECT_EQ(provider.released, &target);
    EXPECT_EQ(p->modelUnit.target, nullptr);
    sys.targetProvider = nullptr;
}

// A model particle's matrix: mode 0 is the particle's own (its scale in it); other modes scale
// the rows only when the scale is not exactly one, and mode 7 turns the third row along the move.
TEST_F(EffectDrawTest, ModelParticleMatricesByOrientationMode) {
    struct Case {
        const char* what;
        i32 mode;
        f32 scale[3];
        f32 row2[3];
    };
    for (const Case& c : {Case{"mode 0 takes the particle's matrix", 0, {2, 2, 2}, {0, 0, 2}},
                          Case{"mode 7 with a unit scale", 7, {1, 1, 1}, {1, 0, 0}},
                          Case{"mode 7 scales row 2 by its z", 7, {1, 1, 1.0001f}, {1.0001f, 0, 0}}}) {
        SCOPED_TRACE(c.what);
        DrawRecord r;
        r.set32(ParticleModelRecord::Orientation, c.mode);
        Particle* p = firstAfterOneUpdate(r);
        ASSERT_NE(p, nullptr);
        std::memcpy(p->finalScale, c.scale, sizeof c.scale);
        p->move[0] = 0.5f;
        p->move[1] = p->move[2] = 0.0f;
        f32 m[16];
        ParticleModelUnit::computeMatrix(*p, m);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(m[8 + i], c.row2[i], 1e-6f) << i;
        EXPECT_FLOAT_EQ(m[15], 1.0f);
        emitter.kill();
    }
    // Billboard types take the camera's billboard of that type: type 1 keeps the model upright
    // and turned to a camera looking down at it; type 3 takes the full camera rotation.
    const f32 eye[3] = {0, 5, 5}, target[3] = {0, 0, 0};
    camera.setLookAt(eye, target);
    camera.updateView();
    for (i32 mode : {1, 3}) {
        SCOPED_TRACE(mode);
        DrawRecord r;
        r.set32(ParticleModelRecord::Orientation, mode);
        Particle* p = firstAfterOneUpdate(r);
        ASSERT_NE(p, nullptr);
        const f32 one[3] = {1, 1, 1};
        std::memcpy(p->finalScale, one, sizeof one);
        f32 m[16];
        ParticleModelUnit::computeMatrix(*p, m);
        const f32* b = mode == 1 ? camera.billboardUpright : camera.rotationInverseView;
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(m[i], b[i], 1e-5f) << i;
        EXPECT_NEAR(m[5], mode == 1 ? 1.0f : std::sqrt(0.5f), 1e-5f) << "upright, or tilted with the view";
        emitter.kill();
    }
    u8 bytes[4];
    const f32 colour[4] = {1.5f, -0.2f, 0.5f, 1.0f};
    packColor(colour, bytes);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 127);
    EXPECT_EQ(bytes[3], 255);
    EXPECT_EQ(lightingModelTable[1].layerCount, 12u);
    EXPECT_EQ(lightingModelTable[1].layers[9], 13) << "the standard model binds layer 13 before 9";
}

// A particle's light: made by its chance in the screen's scene, placed at the particle, its cone
// clamped below a right angle, its colour taken from the particle only in colour mode 1; the
// light the record enables at birth shines while the particle's draw gate holds and is given back
// when the particle dies.
TEST_F(EffectDrawTest, ParticleLightsFollowTheirParticleInTheScreensScene) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    DrawRecord r;
    Particle* p = firstAfterOneUpdate(r);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->light.lightId, ks::gfx::kInvalidLightId) << "the record enables no light";
    p->position[0] = 2.0f;
    p->color.output1[0] = 0.5f;
    using namespace ParticleLightRecord;
    struct Case {
        const char* what;
        i32 type;
        f32 probability, cone;
        i32 colourMode;
        bool made;
        f32 halfAngleDegrees, red;
        f32 innerRatio = 0.0f;
        u8 shadows = 0;
    };
    sys.shadowScale = 3.0f;
    sys.shadowMapId = 7;
    for (const Case& c : {Case{"a spot light's cone is clamped", 2, 1.0f, 120.0f, 0, true, 89.5f, 0.8f},
                          Case{"a spot light of 60 degrees, inner ratio 0.5, with shadows", 2, 1.0f, 60.0f, 0, true,
                               60.0f, 0.8f, 0.5f, 1},
                          Case{"colour mode 1 takes the particle's colour", 2, 1.0f, 30.0f, 1, true, 30.0f, 0.4f},
                          Case{"a point light keeps its cone", 1, 1.0f, 30.0f, 0, true, 0.0f, 0.8f},
                          Case{"probability 0 makes none", 1, 0.0f, 0.0f, 0, false, 0.0f, 0.0f},
                          Case{"type 0 makes none", 0, 1.0f, 0.0f, 0, false, 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.what);
        std::vector<u8> block(128, 0);
        const auto put = [&](u32 at, auto v) { std::memcpy(block.data() + at, &v, 4); };
        put(Type, c.type);
        put(Intensity, 2.0f);
        put(Range, 3.0f);
        put(Cone, c.cone);
        put(Falloff, 1.0f);
        put(Probability, c.probability);
        put(Colour, 0.8f);
        put(ColourMode, c.colourMode);
        put(InnerRatio, c.innerRatio);
        block[Shadows] = c.shadows;
        put(ShadowA, 4.0f);
        put(ShadowB, 5.0f);
        u32 seed = 12345;
        ParticleLight light;
        const u32 before = particleLightCount();
        ASSERT_EQ(light.create(seed, block.data(), *p), c.made);
        if (!c.made) {
            EXPECT_EQ(light.lightId, ks::gfx::kInvalidLightId);
            EXPECT_EQ(particleLightCount(), before);
            light.release();
            EXPECT_EQ(particleLightCount(), before) << "nothing to give back";
            continue;
        }
        EXPECT_EQ(particleLightCount(), before + 1);
        light.update();
        const ks::gfx::Light* l = ks::gfx::getLight(light.lightId);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->kind, c.type == 1 ? ks::gfx::Light::Point : ks::gfx::Light::Spot);
        EXPECT_EQ(light.visible, 1);
        EXPECT_FLOAT_EQ(l->position[0], 2.0f);
        EXPECT_FLOAT_EQ(l->range, 3.0f);
        EXPECT_FLOAT_EQ(l->intensity, 2.0f);
        EXPECT_FLOAT_EQ(l->colour[0], c.red);
        if (c.type == 2) {
            EXPECT_NEAR(l->halfAngle, c.halfAngleDegrees * 0.017453294f, 1e-5f);
            EXPECT_NEAR(l->innerAngle, c.halfAngleDegrees * c.innerRatio * 0.017453294f, 1e-5f);
            ASSERT_NE(l->shadow.get(), nullptr) << "a spot light has its shadow object";
            EXPECT_EQ(l->shadow->updated, 0);
            EXPECT_EQ(l->shadow->enabled, c.shadows);
            if (c.shadows != 0) {
                EXPECT_FLOAT_EQ(l->shadow->bias, 0.3f);
                EXPECT_EQ(l->shadow->mapId, 7);
                const f32 want[7] = {c.red, 0.0f, 0.0f, 1.0f, 3.0f, 4.0f, 5.0f};
                for (int k = 0; k < 7; ++k)
                    EXPECT_FLOAT_EQ(l->shadow->parameters[k], want[k]) << k;
            }
        } else {
            EXPECT_EQ(l->shadow.get(), nullptr);
            EXPECT_EQ(l->innerAngle, 0.0f);
        }
        const u32 id = light.lightId;
        light.release();
        EXPECT_EQ(ks::gfx::getLight(id), nullptr);
        EXPECT_EQ(particleLightCount(), before);
    }

    // A record that enables the light gives every particle one, until it dies.
    emitter.kill();
    DrawRecord lit;
    lit.set32(ParticleLightRecord::Block + Type, 1);
    lit.setF(ParticleLightRecord::Block + Range, 2.0f);
    lit.setF(ParticleLightRecord::Block + Probability, 1.0f);
    lit.set32(ParticleLightRecord::FlagWord, ParticleLightRecord::Enabled);
    Particle* q = firstAfterOneUpdate(lit);
    ASSERT_NE(q, nullptr);
    ks::gfx::Light* lamp = ks::gfx::getLight(q->light.lightId);
    ASSERT_NE(lamp, nullptr);
    // It shines only while the particle's draw gate holds.
    q->refreshModelGate();
    EXPECT_EQ(lamp->flags & 1u, 1u);
    root.flags |= Root::FlagCulled;
    q->refreshModelGate();
    EXPECT_EQ(lamp->flags & 1u, 0u);
    root.flags &= ~Root::FlagCulled;
    q->refreshModelGate();
    EXPECT_EQ(lamp->flags & 1u, 1u);
    const u32 id = q->light.lightId;
    emitter.kill();
    EXPECT_EQ(ks::gfx::getLight(id), nullptr);
    EXPECT_EQ(particleLightCount(), 0u);
    core->flushDelayDisposables(true);
}

// An emitter whose colour alpha byte is 0 hands the screen no batch but still draws through;
// particles all at alpha 0 give no geometry and an empty batch; with neither its own texture
// nor the fallback, a textured emitter binds none.
TEST_F(EffectDrawTest, TransparentEmittersSubmitNothingAndMissingTexturesBindNone) {
    kivo::test::GfxCore core;
    DrawRecord r;
    r.set32(1624, 3);
    r.set32(2308, 0);
    r.set32(2312, 1);
    begin(r);
    emitter.update(update);
    ASSERT_NE(first(), nullptr);
    emitter.fade.out.alpha = 0.5f;
    for (u32 color : {0xFFFFFFFFu, 0x00FFFFFFu}) {
        SCOPED_TRACE(color >> 24);
        emitter.color = color;
        DrawContext dc;
        emitter.draw(dc);
        EXPECT_EQ(dc.submitted, color >> 24 != 0 ? 1u : 0u);
        EXPECT_EQ(dc.batches, 1u) << "the draw went on past the batch";
        EXPECT_FLOAT_EQ(emitter.alpha.own, 0.5f);
    }

    ASSERT_EQ(emitter.textureId, -1);
    ASSERT_EQ(sys.fallbackTextureId, -1);
    DrawContext dc;
    dc.camera = &camera;
    ParticleRenderer renderer(dc, root, emitter);
    EXPECT_EQ(renderer.setUpTexture(), -1);

    for (Base& b : emitter.getChildren())
        static_cast<Particle&>(b).color.output1[3] = 0.0f;
    ks::gfx::DrawContext gfx;
    renderer.update(gfx);
    EXPECT_EQ(renderer.nodeCount, 0u);
    EXPECT_NE(renderer.flags & ks::gfx::DrawingBatch::FlagEmpty, 0u);
}

ks::gfx::Shader* makeStage(ks::fw::test::TestPool& pool, const char* source, u8 stage,
                           std::vector<kivo::tools::Bytes>& keep, std::vector<ks::gfx::ShaderProgramFile>& files) {
    keep.push_back(kivo::tools::shpProgram(kivo::tools::compileShaderSource(source, stage, "binding.glsl", true)));
    files.emplace_back();
    std::string error;
    if (!files.back().parse(keep.back().data(), keep.back().size(), &error)) return nullptr;
    auto* s = new ks::gfx::Shader();
    if (!s->create(files.back(), pool.get())) {
        delete s;
        return nullptr;
    }
    return s;
}

TEST(EffectBinding, SymbolsFallBackFromStageOneToZeroButNotFromTwo) {
    ks::fw::test::TestPool pool{4u << 20, "efx-binding"};
    std::vector<kivo::tools::Bytes> keep;
    std::vector<ks::gfx::ShaderProgramFile> files;
    keep.reserve(2);
    files.reserve(2);
    const char* vs = "#version 450\n"
                     "layout(std140, binding = 1) uniform gsSetupExt { vec4 v; };\n"
                     "out gl_PerVertex { vec4 gl_Position; };\n"
                     "void main() { gl_Position = v; }\n";
    const char* fs = "#version 450\n"
                     "layout(binding = 0) uniform sampler2D tex0;\n"
                     "layout(location = 0) out vec4 o;\n"
                     "void main() { o = texture(tex0, vec2(0.5)); }\n";
    StagePrograms p;
    p.stage[0] = makeStage(pool, vs, 0, keep, files);
    p.stage[2] = makeStage(pool, fs, 2, keep, files);
    ASSERT_NE(p.stage[0], nullptr);
    ASSERT_NE(p.stage[2], nullptr);
    SymbolLocation at;
    findSymbol(at, p, "gsSetupExt", 1);
    EXPECT_TRUE(at.valid());
    EXPECT_EQ(at.stage, 0) << "asked in stage 1, found in stage 0";
    findSymbol(at, p, "gsSetupExt", 2);
    EXPECT_FALSE(at.valid()) << "stage 2 has no second try";
    findSymbol(at, p, "tex0", 2);
    EXPECT_TRUE(at.valid());
    findSymbol(at, p, "missing", 0);
    EXPECT_EQ(at.index, -1);
    const f32 data[4] = {1, 2, 3, 4};
    setUniformBlock(at, p, data, sizeof data); // ignored
    findSymbol(at, p, "gsSetupExt", 0);
    setUniformBlock(at, p, data, sizeof data);
    f32 back[4];
    std::memcpy(back, p.stage[0]->getUniformBlock(1)->data, sizeof back);
    EXPECT_FLOAT_EQ(back[3], 4.0f);
    delete p.stage[0];
    delete p.stage[2];
}

// The volume-light blocks of a geometry program: both need a lighting mode above 1, and the
// shadow block also a shadow strength in the record.
TEST_F(EffectDrawTest, VolumeShadowBlockBindsOnlyWithAShadowStrength) {
    std::vector<kivo::tools::Bytes> keep;
    std::vector<ks::gfx::ShaderProgramFile> files;
    keep.reserve(1);
    files.reserve(1);
    StagePrograms p;
    p.stage[1] = makeStage(pool,
                           "#version 450\n"
                           "layout(points) in;\n"
                           "layout(points, max_vertices = 1) out;\n"
                           "layout(std140, binding = 2) uniform gsVolLit { vec4 vVolLight; };\n"
                           "layout(std140, binding = 3) uniform gsVolSdw { mat4 mLight; vec4 vShadow; };\n"
                           "out gl_PerVertex { vec4 gl_Position; };\n"
                           "void main() { gl_Position = mLight[3] * vShadow + vVolLight; EmitVertex(); }\n",
                           1, keep, files);
    ASSERT_NE(p.stage[1], nullptr);
    struct Case {
        i32 lightingMode;
        f32 shadow;
        bool light, shadowBound;
    };
    for (const Case& c : {Case{1, 0.5f, false, false}, Case{2, 0.0f, true, false}, Case{2, 0.5f, true, true},
                          Case{3, -1.0f, true, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.lightingMode << ", shadow " << c.shadow);
        DrawRecord r;
        r.set32(2248, static_cast<u32>(c.lightingMode));
        r.setF(2252, 0.25f);
        r.setF(2280, c.shadow);
        begin(r);
        ShaderBindingContext binding;
        binding.bindSymbols(emitter, p);
        EXPECT_EQ(binding.gsVolLit.valid(), c.light);
        EXPECT_EQ(binding.gsVolSdw.valid(), c.shadowBound);
        emitter.kill();
    }
    delete p.stage[1];
}

// The particle's material set-up: the blend mode with its flags and dirty bit; the
// vertex-animation textures bound by reference into the vertex stage (a reference with no entry
// binds built-in texture 1), the mask bit following the id.
TEST_F(EffectDrawTest, MaterialBlendModesAndAnimationTexturesByReference) {
    struct Blend {
        u8 mode;
        u8 is3, is2Or4;
    };
    ks::gfx::mdl::Material plain;
    for (const Blend& b : {Blend{2, 0, 1}, Blend{3, 1, 0}, Blend{4, 0, 1}, Blend{1, 0, 0}}) {
        plain.stateDirty = 0;
        setMaterialBlendMode(plain, b.mode);
        EXPECT_EQ(plain.blendMode, b.mode);
        EXPECT_EQ(plain.blendModeIs3, b.is3) << int(b.mode);
        EXPECT_EQ(plain.blendModeIs2Or4, b.is2Or4) << int(b.mode);
        EXPECT_EQ(plain.stateDirty, 0x80) << int(b.mode);
        plain.stateDirty = 0;
        setMaterialBlendMode(plain, b.mode);
        EXPECT_EQ(plain.stateDirty, 0) << "an unchanged mode leaves the state alone";
    }
    struct RecordBlend {
        u32 mode;
        bool flagBit5;
        u8 expected;
    };
    for (const RecordBlend& c :
         {RecordBlend{2, false, 2}, RecordBlend{2, true, 3}, RecordBlend{4, true, 4}, RecordBlend{0x102, false, 2}}) {
        DrawRecord r;
        r.set32(1636, c.mode);
        r.set32(10276, c.flagBit5 ? 0x20u : 0u);
        EXPECT_EQ(recordMaterialBlendMode(r.bytes()), c.expected) << c.mode << " " << c.flagBit5;
    }
    // No shader holder: nothing, not even the mask.
    EXPECT_EQ(bindMaterialTexture(plain, 0, "tMph", 3, 0), -1);
    EXPECT_EQ(plain.textureBoundMask, 0u);

    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    kivo::tools::ShaderArchiveSpec spec;
    spec.groupName = "vat_vs";
    spec.programs.push_back(
        {"vat_vs",
         kivo::tools::compileShaderSource(
             "#version 450\n"
             "layout(binding = 40) uniform sampler2D tMph;\n"
             "layout(binding = 41) uniform sampler2D tVatP;\n"
             "layout(binding = 42) uniform sampler2D tVatN;\n"
             "out gl_PerVertex { vec4 gl_Position; };\n"
             "void main() { gl_Position = textureLod(tMph, vec2(0.5), 0.0) + textureLod(tVatP, vec2(0.5), 0.0)"
             " + textureLod(tVatN, vec2(0.5), 0.0); }\n",
             0, "vat.vert")});
    const std::vector<kivo::tools::Bytes> archives = kivo::test::StageArchives(spec);
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), archives));
    kivo::tools::ModelSpec model;
    std::string error;
    const auto noTextures = [](kivo::tools::ModelTextureSpec&, std::string&) { return false; };
    ASSERT_TRUE(kivo::tools::parseModelText("model c\nmaterial m\nnode root -\nmesh box box 1 2 1\ndraw root box m\n",
                                            "c.txt", noTextures, model, error))
        << error;
    const kivo::tools::Bytes bytes = kivo::tools::modelArchive(model);
    ks::gfx::ModelCreateDesc desc;
    desc.resource = bytes.data();
    desc.resourceSize = bytes.size();
    desc.name = "c";
    desc.pool = core->getPool();
    ks::gfx::Model* m = ks::gfx::Model::createAndSetup(desc, -1);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->getMaterialCount(), 1u);
    ks::gfx::mdl::Material& mat = *m->getMaterial(0);
    mat.setCustomShader(8, "vat_vs", nullptr);
    ASSERT_NE(mat.getShader(), nullptr);
    auto entry = [&](const char* name) -> const ks::gfx::ShaderSymbolManager::Sampler* {
        const ks::gfx::ShaderSymbolManager* sm =
            mat.getShader()->getInstance().getSymbolManager(ks::gfx::ShaderInstance::StageVertex);
        for (u32 i = 0; sm != nullptr && i < sm->getSamplerCount(); ++i)
            if (std::strcmp(sm->getSampler(i)->name, name) == 0) return sm->getSampler(i);
        return nullptr;
    };
    auto sampler = [&](const char* name) { return entry(name) != nullptr ? entry(name)->texture : 0xFFFFFFFFu; };
    const u32 black = static_cast<u32>(ks::gfx::getBuiltinTextureId(1));
    const u32 white = static_cast<u32>(ks::gfx::getBuiltinTextureId(0));
    struct Case {
        i32 mode;
        u32 bound, samplers;
        const char* set[2];
    };
    for (const Case& c : {Case{0, 1, 1, {"tMph", nullptr}}, Case{1, 3, 2, {"tVatP", "tVatN"}}}) {
        SCOPED_TRACE(c.mode);
        DrawRecord r;
        r.set32(10164, static_cast<u32>(c.mode));
        // The references' filter and wrap values: the sampler state the textures are sampled with.
        const u32 values[4] = {2, 3, 4, 5};
        for (u32 at : {8916u, 9228u, 9540u, 9852u}) {
            r.set32(at, 0);
            r.set32(at + 4, 5); // no such entry: the root has no effect
            r.set32(at + 8, 1);
            for (u32 k = 0; k < 4; ++k)
                r.set32(at + 12 + 4 * k, values[k]);
        }
        const SamplerState want = samplerFromReference(values);
        u32 wantWords[2];
        std::memcpy(wantWords, want.bytes, sizeof wantWords);
        mat.textureBoundMask = 0;
        u32 samplers = 0;
        EXPECT_EQ(bindAnimationTextures(*m, r.bytes(), root, &samplers), c.bound);
        EXPECT_EQ(samplers, c.samplers);
        EXPECT_EQ(mat.textureBoundMask, 1u);
        for (const char* name : c.set)
            if (name != nullptr) {
                EXPECT_EQ(sampler(name), black) << name;
                ASSERT_NE(entry(name), nullptr);
                EXPECT_EQ(entry(name)->samplerOverride, 1) << name;
                EXPECT_EQ(entry(name)->samplerWords[0], wantWords[0]) << name;
                EXPECT_EQ(entry(name)->samplerWords[1], wantWords[1]) << name;
            }
    }
    // An id of -1 clears the mask bit and leaves the sampler's texture; another id replaces it.
    EXPECT_EQ(bindMaterialTexture(mat, 0, "tMph", -1, 0), -1);
    EXPECT_EQ(mat.textureBoundMask, 0u);
    EXPECT_EQ(sampler("tMph"), black);
    EXPECT_GE(bindMaterialTexture(mat, 0, "tMph", static_cast<i32>(white), 3), 0);
    EXPECT_EQ(mat.textureBoundMask, 8u);
    EXPECT_EQ(sampler("tMph"), white);
    EXPECT_EQ(bindMaterialTexture(mat, 0, "tNone", static_cast<i32>(white), 1), -1);
    EXPECT_EQ(mat.textureBoundMask, 10u) << "a sampler the program lacks still sets the mask bit";

    // The lighting model's layers that have a unit: the base slot (no texture: its bit clears)
    // and the fresnel slot (built-in black: its bit sets); "builtin" lists no fresnel layer, and a
    // mode past the table binds nothing.
    test::EffectArchive archive = test::buildArchive("effect e\n node emitter m\n"
                                                     "  texture-slot base value 1\n  texture-slot fresnel color\n"
                                                     " end\nend\n");
    std::vector<u8> copy = efxPayload(archive);
    const LoadResult loaded = loadEffectPayload(copy.data(), copy.size(), nullptr);
    ASSERT_EQ(loaded.error, nullptr) << loaded.error;
    emitter.attach(context, loaded.effect->firstChild(), nullptr);
    emitter.start(context, 1);
    struct Layers {
        u32 mode, bound, mask;
    };
    for (const Layers& c : {Layers{0, 1, 0x8}, Layers{2, 2, 0x88}, Layers{6, 0, 0x9}}) {
        SCOPED_TRACE(c.mode);
        DrawRecord r;
        r.set32(1936, c.mode);
        mat.textureBoundMask = 0x9;
        EXPECT_EQ(bindLightingLayers(*m, r.bytes(), emitter.textureSet, -1), c.bound);
        EXPECT_EQ(mat.textureBoundMask, c.mask);
    }
    m->releaseReference();
}

// The GPU form of a mesh source: copies of a box's vertices and indices in storage buffers, shared
// by a copy; without index data there is no index buffer and binding clears "gsPclIdx".
TEST_F(EffectDrawTest, GpuMeshSourcesShareTheirBuffersAndBindThem) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    kivo::tools::ModelSpec spec;
    std::string error;
    const auto noTextures = [](kivo::tools::ModelTextureSpec&, std::string&) { return false; };
    ASSERT_TRUE(kivo::tools::parseModelText("model c\nmaterial m\nnode root -\nmesh box box 1 2 1\ndraw root box m\n",
                                            "c.txt", noTextures, spec, error))
        << error;
    const kivo::tools::Bytes bytes = kivo::tools::modelArchive(spec);
    ks::gfx::ModelCreateDesc desc;
    desc.resource = bytes.data();
    desc.resourceSize = bytes.size();
    desc.name = "c";
    desc.pool = core->getPool();
    ks::gfx::Model* model = ks::gfx::Model::createAndSetup(desc, -1);
    ASSERT_NE(model, nullptr);
    std::vector<kivo::tools::Bytes> keep;
    std::vector<ks::gfx::ShaderProgramFile> files;
    keep.reserve(1);
    files.reserve(1);
    StagePrograms p;
    p.stage[0] = makeStage(pool,
                           "#version 450\n"
                           "layout(std430, binding = 2) readonly buffer gsPcl { float points[]; };\n"
                           "layout(std430, binding = 3) readonly buffer gsPclIdx { uint indices[]; };\n"
                           "layout(std140, binding = 7) uniform gsPclInf { uvec4 counts; uvec4 offsets; uvec4 z; };\n"
                           "out gl_PerVertex { vec4 gl_Position; };\n"
                           "void main() { gl_Position = vec4(points[counts.x] + float(indices[offsets.y])); }\n",
                           0, keep, files);
    ASSERT_NE(p.stage[0], nullptr);
    ShaderBindingContext binding;
    findSymbol(binding.gsPcl, p, "gsPcl", 0);
    findSymbol(binding.gsPclIdx, p, "gsPclIdx", 0);
    findSymbol(binding.gsPclInf, p, "gsPclInf", 0);
    ASSERT_TRUE(binding.gsPcl.valid() && binding.gsPclIdx.valid() && binding.gsPclInf.valid());
    const ks::gfx::ShaderSymbol* pcl = p.stage[0]->findSymbol("gsPcl");
    const ks::gfx::ShaderSymbol* idx = p.stage[0]->findSymbol("gsPclIdx");
    ASSERT_NE(pcl, nullptr);
    ASSERT_NE(idx, nullptr);
    {
        MeshSource gpu;
        ASSERT_TRUE(fillMeshSource(gpu, *model, 0.5f, core->getPool()));
        ASSERT_NE(gpu.vertexBuffer, nullptr);
        ASSERT_NE(gpu.indexBuffer, nullptr);
        EXPECT_EQ(gpu.vertexBuffer->size, gpu.info.vertexCount * gpu.info.stride);
        EXPECT_EQ(gpu.indexBuffer->size, 72u);
        const int vertexRefs = gpu.vertexBuffer->getReferenceCount();
        const int indexRefs = gpu.indexBuffer->getReferenceCount();
        MeshSource copy;
        copy.copyFrom(gpu);
        EXPECT_EQ(copy.vertexBuffer, gpu.vertexBuffer);
        EXPECT_EQ(gpu.vertexBuffer->getReferenceCount(), vertexRefs + 1);
        EXPECT_EQ(gpu.indexBuffer->getReferenceCount(), indexRefs + 1);
        gpu.bind(binding, p);
        EXPECT_EQ(pcl->storageAddress, gpu.vertexBuffer->address);
        EXPECT_EQ(idx->storageAddress, gpu.indexBuffer->address);
        EXPECT_NE(idx->storageAddress, 0u);

        MeshSource plain;
        plain.setWithBuffers(gpu.info, gpu.vertexData, nullptr, core->getPool());
        EXPECT_NE(plain.vertexBuffer, nullptr);
        EXPECT_EQ(plain.indexBuffer, nullptr) << "no index data, no index buffer";
        plain.bind(binding, p);
        EXPECT_EQ(idx->storageAddress, 0u) << "gsPclIdx cleared";
        copy.clear();
        EXPECT_EQ(copy.vertexBuffer, nullptr);
        EXPECT_EQ(gpu.indexBuffer->getReferenceCount(), indexRefs) << "the copy let its reference go";
    }
    delete p.stage[0];
    model->releaseReference();
    core->flushDelayDisposables(true);
}

// The record's four texture settings land in sampler bytes 0, 1, 4 and 5 (filters, wrap U and V)
// only when the emitter's own texture is bound, and the draw writes the six bytes into the bound
// texture's sampler settings, changing it once.
TEST_F(EffectDrawTest, RecordSamplerBytesReachTheBoundTexture) {
    kivo::test::GfxCore core;
    ASSERT_NE(core->getBuiltinTextureManager(), nullptr);
    const i32 white = core->getBuiltinTextureManager()->getTextureId(0);
    ASSERT_GE(white, 0);
    ks::gfx::Texture* texture = ks::gfx::resolveTextureInstance(static_cast<u32>(white));
    ASSERT_NE(texture, nullptr);
    const ks::gfx::SamplerDesc saved = texture->getSamplerDescription();
    DrawRecord r;
    r.set32(1624, 3);
    r.set32(2308, 0);
    r.set32(2312, 1);
    r.set32(2316, 2);
    r.set32(2320, 0);
    r.set32(2324, 7);
    r.set32(2328, 3);
    r.set32(2332, 2);
    begin(r);
    struct Case {
        const char* what;
        i32 own, fallback;
        u8 bytes[6];
    };
    const Case cases[] = {
        {"own texture", white, -1, {2, 0, 0, 0, 3, 2}},
        {"fallback only", -1, white, {5, 1, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        texture->setSamplerDescription(saved);
        emitter.textureId = c.own;
        sys.fallbackTextureId = c.fallback;
        DrawContext dc;
        dc.camera = &camera;
        ParticleRenderer renderer(dc, root, emitter);
        ASSERT_EQ(renderer.setUpTexture(), white);
        EXPECT_EQ(std::memcmp(renderer.sampler, c.bytes, 6), 0)
            << unsigned(renderer.sampler[0]) << " " << unsigned(renderer.sampler[1]) << " "
            << unsigned(renderer.sampler[2]) << " " << unsigned(renderer.sampler[4]) << " "
            << unsigned(renderer.sampler[5]);
        const u8 before[6] = {saved.minFilter, saved.magFilter, saved.maxAnisotropy,
                              saved.reserved0, saved.wrap[0],   saved.wrap[1]};
        const bool differs = std::memcmp(before, c.bytes, 6) != 0;
        EXPECT_EQ(renderer.writeTextureSamplers(), differs ? 1u : 0u);
        const ks::gfx::SamplerDesc& d = texture->getSamplerDescription();
        EXPECT_EQ(d.minFilter, c.bytes[0]);
        EXPECT_EQ(d.magFilter, c.bytes[1]);
        EXPECT_EQ(d.wrap[0], c.bytes[4]);
        EXPECT_EQ(d.wrap[1], c.bytes[5]);
        EXPECT_EQ(d.wrap[2], saved.wrap[2]) << "the bytes past the six stay the texture's";
        EXPECT_EQ(renderer.writeTextureSamplers(), 0u) << "the same bytes again change nothing";
    }
    texture->setSamplerDescription(saved);
    sys.fallbackTextureId = -1;
    emitter.textureId = -1;
}

// The base slot binds the emitter's texture under "tex0"; the model renderer binds no slot.
TEST_F(EffectDrawTest, SlotTexturesBindForParticlesButNotForModels) {
    kivo::test::GfxCore core;
    ASSERT_NE(core->getBuiltinTextureManager(), nullptr);
    const i32 white = core->getBuiltinTextureManager()->getTextureId(0);
    ASSERT_GE(white, 0);
    std::vector<kivo::tools::Bytes> keep;
    std::vector<ks::gfx::ShaderProgramFile> files;
    keep.reserve(1);
    files.reserve(1);
    StagePrograms p;
    p.stage[2] = makeStage(pool,
                           "#version 450\n"
                           "layout(binding = 0) uniform sampler2D tex0;\n"
                           "layout(location = 0) out vec4 o;\n"
                           "void main() { o = texture(tex0, vec2(0.5)); }\n",
                           2, keep, files);
    ASSERT_NE(p.stage[2], nullptr);
    for (u32 type : {3u, 5u}) {
        SCOPED_TRACE(type);
        DrawRecord r;
        r.set32(1624, type);
        begin(r);
        ShaderBindingContext binding;
        EXPECT_EQ(binding.bindSlotTextures(emitter, p, white), type == 5 ? 0u : 1u);
        EXPECT_EQ(binding.bindSlotTextures(emitter, p, -1), 0u) << "the base slot has no default";
        emitter.kill();
    }
    // A decal whose base slot sets sampler byte 4 to 1 takes the decal sampler: bytes 4 and 5 as 6.
    for (u32 type : {3u, 7u}) {
        SCOPED_TRACE(type);
        DrawRecord r;
        r.set32(1624, type);
        r.set32(2328, 1);
        r.set32(2332, 1);
        begin(r);
        ShaderBindingContext binding;
        ASSERT_EQ(binding.bindSlotTextures(emitter, p, white), 1u);
        const ks::gfx::ShaderSymbol* t = p.stage[2]->findSymbol("tex0");
        ASSERT_NE(t, nullptr);
        u8 bytes[8];
        std::memcpy(bytes, &t->samplerWords[0], 4);
        std::memcpy(bytes + 4, &t->samplerWords[1], 4);
        EXPECT_EQ(bytes[4], type == 7 ? 6 : 1);
        EXPECT_EQ(bytes[5], type == 7 ? 6 : 1);
        emitter.kill();
    }
    delete p.stage[2];
}

// Batch flag 0x20000 (receive shadows) reaches the device's shadow-receive byte.
TEST_F(EffectDrawTest, TheReceiveShadowsFlagReachesTheDevice) {
    if (!kivo::test::GfxCore::deviceReady()) GTEST_SKIP() << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    const std::vector<kivo::tools::Bytes> archives =
        kivo::test::ContentShaderArchives({RendererBase::DefaultShaderGroup});
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), archives));
    ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
    for (const bool receive : {true, false}) {
        SCOPED_TRACE(receive);
        DrawRecord r;
        r.set32(1624, 3);
        emitOnce(r);
        DrawContext dc;
        dc.camera = &camera;
        ParticleRenderer renderer(dc, root, emitter);
        if (receive) renderer.flags |= ks::gfx::GeometryRenderer::FlagReceiveShadows;
        dev.setShadowReceive(!receive);
        ASSERT_NO_FATAL_FAILURE(drawOnce(renderer, dev, core.gfx));
        EXPECT_EQ(dev.getShadowReceive(), receive);
        emitter.kill();
    }
}

// The renderer at the device, with the content's particle programs: the batch's instance count
// reaches the draw (0 once, 3 three instances), and the geometry-shader path draws its records
// without indices and leaves no geometry stage bound behind it.
TEST_F(EffectDrawTest, InstancedDrawsAndTheGeometryStageAtTheDevice) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    const std::vector<kivo::tools::Bytes> archives =
        kivo::test::ContentShaderArchives({RendererBase::DefaultShaderGroup, "efx_particle_gs"});
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), archives));
    ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
    struct Case {
        const char* what;
        u32 features;
        u32 instances;
        nvn::CommandOp wantDraw;
        i32 wantCount;
    } cases[] = {
        {"CPU quads, instance count 0", 0, 0, nvn::CommandOp::DrawElements, 12},
        {"CPU quads, instance count 3", 0, 3, nvn::CommandOp::DrawElements, 12},
        {"geometry-shader records", 1u << 7, 0, nvn::CommandOp::DrawArrays, 6},
        {"geometry-shader records, instance count 3", 1u << 7, 3, nvn::CommandOp::DrawArrays, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawRecord r;
        r.set32(1624, 3);
        r.range(656, 2);
        r.set32(10648, c.features);
        emitOnce(r);
        DrawContext dc;
        dc.camera = &camera;
        ParticleRenderer renderer(dc, root, emitter);
        if (c.features != 0) {
            renderer.shaderGroup = "efx_particle_gs";
            renderer.vertexProgramName = "efx_particle_gs_vs";
        }
        renderer.instanceCount = c.instances;
        ASSERT_NO_FATAL_FAILURE(drawOnce(renderer, dev, core.gfx));
        u32 draws = 0, geometryBinds = 0, lastGeometry = 0;
        nvn::CommandBuffer::forEachCommand(dev.getClosedCommands(), [&](nvn::CommandOp op, const void* p, u32) {
            if (op == c.wantDraw) {
                const auto* d = static_cast<const nvn::cmd::Draw*>(p);
                EXPECT_EQ(d->count, c.wantCount);
                EXPECT_EQ(d->instances, static_cast<i32>(c.instances));
                ++draws;
            }
            if (op == nvn::CommandOp::BindProgram) {
                const auto* b = static_cast<const nvn::cmd::Program*>(p);
                if ((b->stageBits & nvn::stageBit(nvn::ShaderStage::Geometry)) != 0) {
                    ++geometryBinds;
                    lastGeometry = b->glName;
                }
            }
        });
        dev.present();
        dev.measureGpuTime();
        EXPECT_EQ(draws, 1u);
        EXPECT_EQ(geometryBinds, c.features != 0 ? 2u : 0u);
        EXPECT_EQ(lastGeometry, 0u) << "no geometry stage left bound";
        emitter.kill();
    }
}

// The built-in groups draw through the system's instances: the draw-state key's texture bit takes
// the textured fragment row, a particle with no texture to sample the solid one; the points'
// group gives its geometry stage; a record's own group draws the programs it names.
TEST_F(EffectDrawTest, BuiltInGroupsDrawThroughTheSystemsInstancesByTheDrawStateKey) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    const std::vector<kivo::tools::Bytes> archives =
        kivo::test::ContentShaderArchives({RendererBase::DefaultShaderGroup, "efx_particle_gs"});
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), archives));
    sys.setUpShaders();
    ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
    ks::gfx::ShaderDb* db = core->getShaderDb();
    struct Case {
        const char* what;
        const char* group;
        u32 features;
        bool textured;
        const char* wantFragment;
        u32 wantRow;
    } cases[] = {
        {"quads, white texture", "efx_particle", 0, true, "efx_particle_fs", 1},
        {"quads, no texture to sample", "efx_particle", 0, false, "efx_particle_solid_fs", 0},
        {"points, white texture", "efx_particle_gs", 1u << 7, true, "efx_particle_fs", 1},
        {"points, no texture to sample", "efx_particle_gs", 1u << 7, false, "efx_particle_solid_fs", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawRecord r;
        r.set32(1624, 3);
        r.range(656, 2);
        r.set32(10648, c.features);
        if (!c.textured) { // the emitter's texture slot, which holds nothing
            r.set32(2308, 0);
            r.set32(2312, 1);
        }
        emitOnce(r);
        DrawContext dc;
        dc.camera = &camera;
        ParticleRenderer renderer(dc, root, emitter);
        renderer.shaderGroup = c.group;
        ASSERT_NO_FATAL_FAILURE(drawOnce(renderer, dev, core.gfx));
        ks::gfx::ShaderInstance* in = sys.getShaderInstance(c.group);
        ASSERT_NE(in, nullptr);
        const ks::gfx::ShaderGroup* fragments = ks::gfx::findShaderGroup(db, 8, c.group, 2);
        ASSERT_NE(fragments, nullptr);
        EXPECT_EQ(in->getRow(ks::gfx::ShaderInstance::StageFragment), c.wantRow);
        EXPECT_EQ(in->getSelectedShader(ks::gfx::ShaderInstance::StageFragment), fragments->findShader(c.wantFragment));
        EXPECT_EQ(dev.getBoundShader(1), fragments->findShader(c.wantFragment));
        if (c.features != 0) {
            const ks::gfx::ShaderGroup* points = ks::gfx::findShaderGroup(db, 8, c.group, 1);
            ASSERT_NE(points, nullptr);
            EXPECT_EQ(dev.getBoundShader(2), points->findShader("efx_particle_gs"));
        }
        dev.present();
        dev.measureGpuTime();
        emitter.kill();
    }
    EXPECT_EQ(sys.getShaderInstance("my_own_group"), nullptr);
    // The instances hold their groups: given back before the graphics system goes.
    sys.releaseShaders();
    EXPECT_EQ(sys.getShaderInstance("efx_particle"), nullptr);
}

// Spin and rotation by curves: a spin-speed curve turns a particle that has no spin of its own;
// a rotation curve sets the angle over the particle's life.
TEST_F(EffectDrawTest, SpinAndRotationCurves) {
    struct Case {
        const char* curve;
        u32 axis;
        f32 wantDegrees;
    } cases[] = {
        {"curve 266 0:180 1:180", 2, 3.0f * 10},     // 180 a second: 3 a frame over 10 frames
        {"curve 277 0:0 1:90", 0, 90.0f * 10 / 100}, // a tenth of the way through a life of 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        test::EffectArchive archive = test::buildArchive(
            std::string("effect e\n node emitter m\n  life 100\n  count 1\n  particle-life 100\n  ") + c.curve +
            "\n end\nend\n");
        std::vector<u8> copy = efxPayload(archive);
        const LoadResult loaded = loadEffectPayload(copy.data(), copy.size(), nullptr);
        ASSERT_EQ(loaded.error, nullptr) << loaded.error;
        emitter.attach(context, loaded.effect->firstChild(), nullptr);
        emitter.start(context, 1);
        emitter.update(update); // born and started
        emitter.stopEmitting();
        run(10);
        const Particle* p = first();
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->rotation[c.axis] * 180.0f / 3.14159265f, c.wantDegrees, 0.5f);
        emitter.kill();
    }
}

// Curves 1792-1794 set the particle light's intensity, range and cone slots; 1795-1799 the
// vertex-animation layer's values 4, 1, 2, 3 and 5.
TEST_F(EffectDrawTest, LightSlotAndVertexAnimationCurves) {
    const struct {
        u32 target;
        int light; // 0-2 the light slot, -1 none
        int layer; // the layer value's index, -1 none
    } cases[] = {{1792, 0, -1}, {1793, 1, -1}, {1794, 2, -1}, {1795, -1, 3},
                 {1796, -1, 0}, {1798, -1, 2}, {1799, -1, 4}, {1800, -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        test::EffectArchive archive =
            test::buildArchive("effect e\n node emitter m\n  life 100\n  count 1\n  particle-life 100\n  curve " +
                               std::to_string(c.target) + " 0:7 1:7\n end\nend\n");
        std::vector<u8> copy = efxPayload(archive);
        const LoadResult loaded = loadEffectPayload(copy.data(), copy.size(), nullptr);
        ASSERT_EQ(loaded.error, nullptr) << loaded.error;
        emitter.attach(context, loaded.effect->firstChild(), nullptr);
        emitter.start(context, 1);
        emitter.update(update);
        emitter.stopEmitting();
        run(2);
        const Particle* p = first();
        ASSERT_NE(p, nullptr);
        const f32 slots[3] = {p->light.intensity.value, p->light.range.value, p->light.cone.value};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(slots[k], k == c.light ? 7.0f : 0.0f) << "light slot " << k;
        }
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(p->modelUnit.layer.values[k], k == c.layer ? 7.0f : 0.0f) << "layer value " << k;
        }
        emitter.kill();
    }
}

// The vertex-animation layer's texture unit (modes 0 and 1): from the pool, set up from the slot
// record in the layer record, advanced with the particle, driven by curve targets from 1800 on
// (parameter id = target - 1288) and re-read by reload; the "vMph" UV words come from it.
TEST_F(EffectDrawTest, TheVertexAnimationLayersTextureUnit) {
    const struct {
        const char* what;
        int mode;
        bool unit;
    } cases[] = {{"mode 1", 1, true}, {"mode 0", 0, true}, {"mode 2", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::EffectArchive archive = test::buildArchive(
            "effect e\n node emitter m\n  life 100\n  count 1\n  particle-life 100\n  renderer 5\n"
            "  vertex-animation " +
            std::to_string(c.mode) +
            " 1 2 3 4\n  texture-slot vertex-animation scale 2\n  texture-slot vertex-animation rotate 90\n"
            "  curve 1800 0:60 1:60\n end\nend\n");
        std::vector<u8> copy = efxPayload(archive);
        const LoadResult loaded = loadEffectPayload(copy.data(), copy.size(), nullptr);
        ASSERT_EQ(loaded.error, nullptr) << loaded.error;
        const u32 before = textureUnitUsedCount();
        emitter.attach(context, loaded.effect->firstChild(), nullptr);
        emitter.start(context, 1);
        emitter.update(update);
        emitter.stopEmitting();
        run(2);
        Particle* p = first();
        ASSERT_NE(p, nullptr);
        const VertexAnimationLayer& l = p->modelUnit.layer;
        EXPECT_EQ(l.present, 1);
        EXPECT_EQ(l.values[3], 4.0f);
        ASSERT_EQ(l.unit != nullptr, c.unit);
        f32 uv[7];
        textureTransformOf(l.unit, uv);
        if (c.unit) {
            EXPECT_EQ(textureUnitUsedCount(), before + 1);
            EXPECT_FLOAT_EQ(l.unit->scrollSpeed[0], 1.0f) << "target 1800 is parameter 512, the U scroll";
            EXPECT_GT(l.unit->rotation, 0.0f) << "advanced with the particle";
            EXPECT_FLOAT_EQ(uv[2], 2.0f);
            EXPECT_NEAR(uv[4], l.unit->rotation * 0.017453294f, 1e-6f);
            p->modelUnit.layer.values[0] = 9.0f;
            l.unit->scale[0] = 5.0f;
            p->reload(context);
            EXPECT_EQ(l.values[0], 1.0f) << "the record's value again";
            EXPECT_FLOAT_EQ(l.unit->scale[0], 2.0f) << "the unit re-read";
        } else {
            EXPECT_FLOAT_EQ(uv[2], 1.0f) << "no unit: the neutral transform";
        }
        emitter.kill();
        EXPECT_EQ(textureUnitUsedCount(), before) << "the unit goes back with the particle";
    }
}

// A particle that spins by quaternion turns as far as the Euler angles do, and its world matrix
// takes the quaternion's rotation; the writer's words are the ones the particle reads.
TEST_F(EffectDrawTest, SpinByQuaternion) {
    const struct {
        const char* spin;
        bool quaternion;
    } cases[] = {{"particle-spin 0 0 180 quaternion", true}, {"particle-spin 0 0 180", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spin);
        test::EffectArchive archive = test::buildArchive(
            std::string("effect e\n node emitter m\n  life 100\n  count 1\n  particle-life 100\n  ") + c.spin +
            "\n end\nend\n");
        std::vector<u8> copy = efxPayload(archive);
        const LoadResult loaded = loadEffectPayload(copy.data(), copy.size(), nullptr);
        ASSERT_EQ(loaded.error, nullptr) << loaded.error;
        emitter.attach(context, loaded.effect->firstChild(), nullptr);
        emitter.start(context, 1);
        emitter.update(update);
        emitter.stopEmitting();
        run(10); // 3 degrees a frame
        const Particle* p = first();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((p->transformFlags & Particle::TransformQuaternion) != 0, c.quaternion);
        EXPECT_EQ((p->transformFlags & Particle::TransformRebuildSpin) != 0, !c.quaternion)
            << "only the quaternion path builds the increment, once";
        const f32 half = 15.0f * 3.14159265f / 180.0f;
        if (c.quaternion) {
            EXPECT_NEAR(p->spinQuaternion[2], std::sin(half), 1e-3f);
            EXPECT_NEAR(p->spinQuaternion[3], std::cos(half), 1e-3f);
        } else {
            EXPECT_FLOAT_EQ(p->spinQuaternion[3], 1.0f) << "only the quaternion path turns it";
        }
        f32 m[16];
        identity(m);
        p->computeWorldMatrix(m, Particle::MatrixRotation);
        EXPECT_NEAR(m[0], std::cos(2 * half), 1e-3f);
        EXPECT_NEAR(m[1], std::sin(2 * half), 1e-3f);
        identity(m);
        p->computeWorldMatrix(m, Particle::MatrixRotation | Particle::MatrixNoFacing);
        EXPECT_NEAR(m[0], c.quaternion ? 1.0f : std::cos(2 * half), 1e-3f);
        emitter.kill();
    }
}

// The area box comes from the record's size and face offsets only while the area is on; the area
// phase counts the emitter's frames, modulo the period when there is one.
TEST_F(EffectDrawTest, TheEmittersAreaBox) {
    const struct {
        const char* what;
        bool enabled;
        u32 period;
        f32 box[6];
        u32 phase;
    } cases[] = {
        {"on, no period", true, 0, {-1.0f, -1.5f, -1.0f, 2.0f, 1.0f, 1.0f}, 3},
        {"on, period 2", true, 2, {-1.0f, -1.5f, -1.0f, 2.0f, 1.0f, 1.0f}, 1},
        {"off", false, 2, {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DrawRecord r;
        r.bytes()[FieldRecord::AreaEnable] = c.enabled ? 1 : 0;
        r.set32(FieldRecord::PhasePeriod, c.period);
        for (u32 i = 0; i < 3; ++i)
            r.setF(FieldRecord::AreaSize + 4 * i, 2.0f);
        r.setF(FieldRecord::AreaOffsets, 1.0f);      // +x
        r.setF(FieldRecord::AreaOffsets + 16, 0.5f); // -y
        r.setF(1064 + 0, 4.0f);                      // the emitter stands at x = 4
        begin(r);
        run(3);
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(emitter.areaBox[i], c.box[i]) << i;
        EXPECT_EQ(emitter.areaPhase, c.phase);
        EXPECT_EQ((emitter.transform.flags & Transform::FlagArea) != 0, c.enabled);
        EXPECT_FLOAT_EQ(emitter.transform.areaMatrix[12], c.enabled ? -emitter.transform.worldMatrix[12] : 0.0f)
            << "the inverse of the world matrix, kept only with the area on";
        emitter.kill();
    }
    // The writer keeps the field flags and the area's enable bit in one word, in either order.
    for (const char* order : {"  fields circulation\n  area 6 4 6\n", "  area 6 4 6\n  fields circulation\n"}) {
        test::EffectArchive archive = test::buildArchive(std::string("effect e\n node emitter m\n") + order +
                                                         "  circulation xz 3 0.5\n end\nend\n");
        std::vector<u8> copy = efxPayload(archive);
        const LoadResult loaded = loadEffectPayload(copy.data(), copy.size(), nullptr);
        ASSERT_EQ(loaded.error, nullptr) << loaded.error;
        const u8* b = loaded.effect->firstChild()->bytes();
        EXPECT_EQ(u32At(b, FieldRecord::Flags), 0x101u) << order;
        EXPECT_FLOAT_EQ(f32At(b, FieldRecord::AreaSize + 4), 4.0f);
        EXPECT_EQ(u32At(b, 7768), (1u << 8) | (1u << 10));
        EXPECT_EQ(u32At(b, FieldRecord::PhasePeriod), 3u);
        EXPECT_FLOAT_EQ(f32At(b, FieldRecord::AreaFade), 0.5f);
    }
}

// Reflection with the align bit lays the particle's +Z along the plane's normal and switches it to
// quaternion orientation; without the bit the orientation stays Euler.
TEST_F(EffectDrawTest, ReflectionAlignsToTheSurface) {
    const struct {
        const char* what;
        u32 flags;
        f32 angleZ, direction[3], plane[3];
        f32 wantZ[3];
        bool quaternion;
    } cases[] = {
        {"ground", (1u << 13) | (1u << 14), 0.0f, {0, -1, 0}, {0, -2, 0}, {0, 1, 0}, true},
        {"wall turned a quarter about z", (1u << 13) | (1u << 14), 90.0f, {1, 0, 0}, {2, 0, 0}, {-1, 0, 0}, true},
        {"bouncing off the ground", 1u << 13, 0.0f, {0, -1, 0}, {0, -2, 0}, {0, 1, 0}, true},
        {"no align bit", 1u << 14, 0.0f, {0, -1, 0}, {0, -2, 0}, {0, 0, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DrawRecord r;
        r.fields({4});
        r.set32(7588, c.flags);
        for (u32 i = 0; i < 3; ++i) {
            r.setF(792 + 4 * i, c.direction[i]);
            r.setF(7592 + 4 * i, c.plane[i]);
        }
        r.setF(7612, c.angleZ);
        r.setF(7616, 0.5f);
        r.setF(7620, 0.5f);
        r.range(DrawParticleBlock + 344, 60.0f); // one unit a frame
        begin(r);
        run(4);
        const Particle* p = first();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((p->transformFlags & Particle::TransformQuaternion) != 0, c.quaternion);
        f32 m[16];
        identity(m);
        p->computeWorldMatrix(m, Particle::MatrixRotation);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(m[8 + i], c.wantZ[i], 1e-4f) << "axis " << i;
        emitter.kill();
    }
}

// The writer's drawing settings land where the emitter and its renderers read them.
// Rings: (2S + 2) x R strip vertices a particle, a full sweep closes, equal heights are flat, the
// edge colours by band; zero segments count as one.
TEST_F(EffectDrawTest, RingStrips) {
    struct Case {
        const char* what;
        i32 segments, bands;
        f32 sweep, innerHeight, outerHeight;
        u32 wantVertices;
    } cases[] = {
        {"one band, full sweep, flat", 8, 1, 360.0f, 0.5f, 0.5f, 18},
        {"two bands, a cone section", 6, 2, 360.0f, 0.0f, 1.0f, 28},
        {"a half sweep", 4, 1, 180.0f, 0.0f, 0.0f, 10},
        {"zero segments count as one", 0, 1, 90.0f, 0.0f, 0.0f, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawRecord r;
        r.set32(1624, 1);
        r.set32(8536, static_cast<u32>(c.segments));
        r.set32(8540, static_cast<u32>(c.bands));
        r.setF(8544, c.sweep);
        const f32 values[4] = {1.0f, 2.0f, c.innerHeight, c.outerHeight};
        const u32 at[4] = {8552, 8556, 8568, 8572};
        for (u32 i = 0; i < 4; ++i)
            r.setF(at[i], values[i]);
        const f32 colors[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
        std::memcpy(r.bytes() + 8584, colors, sizeof colors);
        Particle* p = firstAfterOneUpdate(r);
        ASSERT_NE(p, nullptr);
        DrawContext dc;
        dc.camera = &camera;
        RingRenderer ring(dc, root, emitter);
        const u32 V = (2 * ring.segments() + 2) * ring.bands();
        EXPECT_EQ(V, c.wantVertices);
        std::vector<ParticleVertex> v(V + 1);
        std::memset(&v[V], 0x5A, sizeof v[V]);
        ring.writeRing(*p, 1.0f, v.data());
        EXPECT_EQ(v[V].colorWord[0], 0x5A) << "nothing written past the strip";
        const u32 S = ring.segments();
        if (c.sweep == 360.0f) {
            for (u32 k = 0; k < 2; ++k)
                for (u32 i = 0; i < 3; ++i)
                    EXPECT_NEAR(v[k].position[i], v[2 * S + k].position[i], 1e-4f) << "closed";
        }
        EXPECT_NEAR(v[0].position[1], 1.0f, 1e-5f) << "the inner radius at angle 0";
        EXPECT_NEAR(v[1].position[1], c.bands == 1 ? 2.0f : 1.5f, 1e-5f);
        const bool flat = c.innerHeight == c.outerHeight;
        EXPECT_EQ(v[0].position[2] == v[1].position[2], flat);
        // Inner edge colour 1 (red); with two bands the edge between them colour 3 (blue) and the
        // outer edge colour 2 (green).
        EXPECT_EQ(v[0].colorWord[0], 255);
        if (c.bands == 2) {
            const ParticleVertex& between = v[2 * S + 2 + 0];
            EXPECT_EQ(between.colorWord[2], 255);
            EXPECT_EQ(v[V - 1].colorWord[1], 255);
        } else {
            EXPECT_EQ(v[1].colorWord[1], 255);
        }
        emitter.kill();
    }
}

// Trails: coinciding particles give one sample, a trail along the emitter has no length, the
// full-circle cross-section of two ribbons is four half-ribbons 90 degrees apart, the length rule
// doubles the repeats with the length, and a stopped emitter keeps its last end point.
TEST_F(EffectDrawTest, TrailSamples) {
    auto place = [&](std::initializer_list<std::array<f32, 3>> at) {
        auto it = at.begin();
        for (Base& b : emitter.getChildren()) {
            if (it == at.end()) break;
            std::memcpy(static_cast<Particle&>(b).position, it->data(), 12);
            ++it;
        }
    };
    DrawRecord r;
    r.set32(1624, 6);
    r.range(584, 0); // an infinite life: the end point stays after the emission stops
    r.range(656, 3);
    r.set32(8652, 2); // two ribbons
    r.setF(8648, 2.0f);
    r.setF(8656, 1.0f);
    for (u32 i = 0; i < 4; ++i) {
        r.setF(8660 + 4 * i, 1.0f);
        r.setF(8676 + 4 * i, 1.0f);
    }
    begin(r);
    emitter.update(update);
    // A copy of the record whose node header carries `flags` as its draw flags.
    auto withDrawFlags = [&r](u32 flags) {
        DrawRecord copy = r;
        const u64 header = reinterpret_cast<uintptr_t>(copy.bytes() + copy.size);
        std::memcpy(copy.bytes() + NodeRecord::OffHeader, &header, 8);
        std::memcpy(copy.bytes() + copy.size + 28, &flags, 4);
        return copy;
    };
    DrawContext dc;
    dc.camera = &camera;
    {
        SCOPED_TRACE("two particles at one position");
        place({{{1, 0, 0}}, {{1, 0, 0}}, {{3, 0, 0}}});
        TrailRenderer t(dc, root, emitter);
        std::vector<TrailRenderer::Sample> s(8);
        const u32 n = t.buildSamples(s.data(), 8);
        EXPECT_EQ(n, 3u) << "1, 3 and the emitter's end point at the origin";
        EXPECT_FLOAT_EQ(t.length, 2.0f + 3.0f);
    }
    {
        SCOPED_TRACE("all at the emitter");
        place({{{0, 0, 0}}, {{0, 0, 0}}, {{0, 0, 0}}});
        TrailRenderer t(dc, root, emitter);
        std::vector<TrailRenderer::Sample> s(8);
        t.buildSamples(s.data(), 8);
        EXPECT_LT(t.length, 0.00001f);
    }
    {
        SCOPED_TRACE("the full circle of two ribbons");
        DrawRecord circle = withDrawFlags(1u << 16);
        emitter.record = circle.record();
        place({{{1, 0, 0}}, {{2, 0, 0}}, {{4, 0, 0}}});
        TrailRenderer t(dc, root, emitter);
        EXPECT_EQ(t.crossSections(), 4u);
        std::vector<TrailRenderer::Sample> s(8);
        const u32 n = t.buildSamples(s.data(), 8);
        t.finishSamples(s.data(), n);
        const f32* a = s[0].points[0];
        const f32* b = s[0].points[1];
        EXPECT_NEAR(dot3(a, b), 0.0f, 1e-4f) << "90 degrees apart";
        EXPECT_NEAR(length3(a), length3(b), 1e-4f);
        emitter.record = r.record();
    }
    {
        SCOPED_TRACE("the length rule");
        DrawRecord ruled = withDrawFlags(1u << 15);
        emitter.record = ruled.record();
        f32 repeats[2];
        for (u32 k = 0; k < 2; ++k) {
            const f32 x = k == 0 ? 1.0f : 2.0f;
            place({{{-2 * x, 0, 0}}, {{-x, 0, 0}}, {{-0.5f * x, 0, 0}}});
            emitter.transform.worldMatrix[12] = 0.0f;
            TrailRenderer t(dc, root, emitter);
            std::vector<TrailRenderer::Sample> s(8);
            const u32 n = t.buildSamples(s.data(), 8);
            t.finishSamples(s.data(), n);
            repeats[k] = s[0].texture;
        }
        EXPECT_NEAR(repeats[1], 2.0f * repeats[0], 1e-4f);
        emitter.record = r.record();
    }
    {
        SCOPED_TRACE("a stopped emitter keeps its end point");
        place({{{1, 0, 0}}, {{2, 0, 0}}, {{3, 0, 0}}});
        emitter.transform.worldMatrix[12] = 5.0f;
        TrailRenderer first(dc, root, emitter);
        std::vector<TrailRenderer::Sample> s(8);
        u32 n = first.buildSamples(s.data(), 8);
        EXPECT_FLOAT_EQ(s[n - 1].position[0], 5.0f);
        emitter.stopEmitting();
        emitter.transform.worldMatrix[12] = 9.0f;
        TrailRenderer later(dc, root, emitter);
        n = later.buildSamples(s.data(), 8);
        EXPECT_FLOAT_EQ(s[n - 1].position[0], 5.0f) << "the stored end point, not the moved emitter";
    }
}

// The update passes from the count per cycle and the counter's wrap; an ending emitter without
// emission takes the draining program and sends no manager block.
TEST(EffectGpuParticles, PassesCounterAndDraining) {
    using GpuParticleRenderer::UpdateRenderer;
    struct Case {
        f32 count, rate;
        bool first;
        u32 want;
    } cases[] = {
        {100, 1, true, 3}, {100, 1, false, 1}, {482, 1, false, 3}, {1e6f, 1, false, 20}, {100, 0, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateRenderer::passesFor(c.count, c.rate, c.first), c.want) << c.count << " " << c.rate;
    GpuParticleLink link;
    link.frameCounter = GpuFrameCounterWrap;
    link.advanceFrameCounter();
    EXPECT_EQ(link.frameCounter, 1u);
    f32 control[GpuParticleRecordFloats];
    writeGpuControlRecord(control, 0.25f, 4096);
    EXPECT_FLOAT_EQ(control[6], 123.0f);
    EXPECT_FLOAT_EQ(control[11], 0.25f);
    EXPECT_FLOAT_EQ(control[14], 4096.0f);
    EXPECT_FLOAT_EQ(control[18], 0.500001f);
    EXPECT_EQ(gpuParticleVertexLayout().stride, GpuParticleRecordBytes);
}

// On the device with the effect programs: an emitting update fills the manager block and sends a
// zero emission direction as zeros; an ending emitter without emission takes the draining program
// and leaves the manager block unsent; the draw pass instances the quad once per slot.
TEST_F(EffectDrawTest, GpuParticleBatchesOnTheDevice) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    const std::vector<kivo::tools::Bytes> archives = kivo::test::ContentShaderArchives({"efx_gpu_update", "efx_gpu"});
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), archives));
    DrawRecord r;
    r.set32(1632, 1);
    r.set32(10292, 64);
    r.range(656, 300);
    r.setF(792 + 8, 0.0f); // no emission direction
    r.fields({3, 2});      // spin and wind
    r.setF(7564, 2.0f);    // its angular speed
    r.setF(7504, 0.0f);    // the wind along z at 3
    r.setF(7512, 1.0f);
    r.setF(7516, 3.0f);
    r.set32(10328, 1); // a vector field: list 1, entry 0 (not in the effect's lists), enabled
    r.set32(10336, 1);
    r.setF(10356, 2.0f); // its strength and mode
    r.set32(10360, 1);
    r.setF(10424, 7.0f); // its final value
    begin(r);
    root.accumulatedFrames = 1.0f;
    emitter.update(update);
    ASSERT_TRUE(emitter.gpu.isActive());
    ASSERT_NE(emitter.gpu.pair, nullptr);
    EXPECT_EQ(emitter.getChildCount(), 0) << "no particle nodes";
    EXPECT_EQ(emitter.gpu.updateRequested, 1);
    ks::gfx::DrawContext gctx;
    gctx.device = &ks::gfx::RenderDev::getInstance();
    gctx.gfx = core.gfx;
    auto managerBlock = [&](GpuParticleRenderer::UpdateRenderer& u) -> ks::gfx::UniformBlock* {
        StagePrograms p;
        p.stage[0] = u.passProgram;
        p.stage[1] = u.updateProgram;
        if (!emitter.binding.gsMngExt2.valid()) return nullptr;
        ks::gfx::Shader* s = p.stage[emitter.binding.gsMngExt2.stage];
        return s->getUniformBlock(static_cast<u32>(emitter.binding.gsMngExt2.index));
    };
    ks::gfx::Shader* emittingProgram = nullptr;
    {
        SCOPED_TRACE("emitting");
        GpuParticleRenderer::UpdateRenderer u(root, emitter);
        emittingProgram = u.updateProgram;
        EXPECT_EQ(u.emitting, 1);
        EXPECT_EQ(u.passes, 4u) << "300 a cycle, the first update";
        ASSERT_NE(u.updateProgram, nullptr);
        ASSERT_NE(u.passProgram, nullptr);
        u.draw(gctx);
        ks::gfx::UniformBlock* m = managerBlock(u);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->dirty, 1);
        f32 words[12];
        std::memcpy(words, m->data, sizeof words);
        EXPECT_FLOAT_EQ(words[8], 4.0f) << "the passes";
        ASSERT_TRUE(emitter.binding.gsExt.valid());
        StagePrograms p;
        p.stage[0] = u.passProgram;
        p.stage[1] = u.updateProgram;
        const ks::gfx::UniformBlock* ext =
            p.stage[emitter.binding.gsExt.stage]->getUniformBlock(static_cast<u32>(emitter.binding.gsExt.index));
        f32 base[12];
        std::memcpy(base, ext->data, sizeof base);
        EXPECT_EQ(base[8], 0.0f);
        EXPECT_EQ(base[9], 0.0f);
        EXPECT_EQ(base[10], 0.0f) << "a direction of no length is sent as zeros";
        // The field blocks of the vertex stage: spin on with its speed and the pass's step; the
        // programs are shared, so a field the record does not list is sent switched off.
        auto field = [&](const SymbolLocation& at) -> const f32* {
            if (!at.valid()) return nullptr;
            return reinterpret_cast<const f32*>(p.stage[at.stage]->getUniformBlock(static_cast<u32>(at.index))->data);
        };
        ASSERT_NE(field(emitter.binding.gsSpn), nullptr);
        EXPECT_EQ(emitter.binding.gsSpn.stage, 0) << "the vertex stage";
        EXPECT_EQ(field(emitter.binding.gsSpn)[0], 1.0f);
        EXPECT_EQ(field(emitter.binding.gsSpn)[3], 2.0f);
        EXPECT_EQ(field(emitter.binding.gsSpn)[12], u.step);
        ASSERT_NE(field(emitter.binding.gsHmg), nullptr);
        EXPECT_EQ(field(emitter.binding.gsHmg)[0], 0.0f) << "homing is not listed";
        // Gravity and wind live in the geometry stage, by the same rule.
        ASSERT_NE(field(emitter.binding.gsWnd), nullptr);
        EXPECT_EQ(emitter.binding.gsWnd.stage, 1) << "the geometry stage";
        const f32* wind = field(emitter.binding.gsWnd);
        EXPECT_EQ(wind[0], 1.0f);
        EXPECT_FLOAT_EQ(wind[1], 3.0001f) << "the strength and a little more";
        EXPECT_EQ(wind[4], 1.0f) << "the direction's z";
        ASSERT_NE(field(emitter.binding.gsGrv), nullptr) << "found though not listed";
        EXPECT_EQ(field(emitter.binding.gsGrv)[0], 0.0f) << "gravity is not listed: switched off";
        // The vector field's block: enabled, its box (three pairs), strength, mode and values; an
        // entry not found gives the default box.
        ASSERT_NE(field(emitter.binding.gsVf), nullptr);
        const f32 wantField[20] = {1, -0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ(field(emitter.binding.gsVf)[k], wantField[k]) << "gsVf word " << k;
        // Without a curve block the update is told not to read one.
        ASSERT_NE(field(emitter.binding.gsAnim), nullptr);
        EXPECT_EQ(field(emitter.binding.gsAnim)[0], 0.0f);
        EXPECT_EQ(field(emitter.binding.gsAnim)[1], 0.0f);
        r.set32(10336, 0);
        r.fields({});
        u.draw(gctx);
        EXPECT_EQ(field(emitter.binding.gsVf)[0], 0.0f) << "the reference switched off: the field too";
        EXPECT_EQ(field(emitter.binding.gsVf)[7], 0.0f);
        EXPECT_EQ(field(emitter.binding.gsSpn)[0], 0.0f) << "spin no longer listed: switched off";
        EXPECT_EQ(field(emitter.binding.gsWnd)[0], 0.0f) << "wind no longer listed: switched off";
        EXPECT_EQ(field(emitter.binding.gsWnd)[1], 0.0f);
    }
    {
        SCOPED_TRACE("ending without emission");
        emitter.state = StateEnding;
        emitter.rateFactor = 0.0f;
        GpuParticleRenderer::UpdateRenderer u(root, emitter);
        EXPECT_EQ(u.emitting, 0);
        EXPECT_EQ(u.passes, 1u);
        ASSERT_NE(u.updateProgram, nullptr);
        EXPECT_NE(u.updateProgram, emittingProgram) << "the draining program";
        u.draw(gctx);
        if (ks::gfx::UniformBlock* m = managerBlock(u)) {
            EXPECT_EQ(m->dirty, 0) << "no manager block";
        }
        emitter.state = StateRunning;
    }
    {
        SCOPED_TRACE("the draw pass");
        DrawContext dc;
        dc.camera = &camera;
        GpuParticleRenderer::DrawRenderer d(dc, root, emitter);
        EXPECT_EQ(d.instanceCount, 64u);
        EXPECT_EQ(d.nodeCount, 1u);
        EXPECT_EQ(d.pair, emitter.gpu.pair);
    }
    emitter.kill();
    EXPECT_FALSE(emitter.gpu.isActive());
    core->flushDelayDisposables(true);
}

// The GPU warm-up: at the root's last step, each run an update pass of its own with the frame
// counter moving on, the particles left to the emitter's own draw; a zero step does nothing.
TEST_F(EffectDrawTest, GpuParticlesWarmUpByUpdatePasses) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    DrawRecord r;
    r.set32(1632, 1);
    r.set32(10292, 64);
    r.setF(704, 8.0f);
    r.setF(708, 2.0f); // four runs a display frame
    r.set32(724, 1);
    r.setF(728, 10.0f); // a fade-in, which waits for the warm-up
    begin(r);
    ASSERT_TRUE(emitter.gpu.isActive());
    ASSERT_EQ(emitter.warmUpEntry.registered, 1) << "GPU emitters register too";
    root.accumulatedFrames = 1.0f;
    UpdateContext warm = update;
    DrawContext dc;
    dc.camera = &camera;
    root.lastStepFrames = 0.0f;
    emitter.warmUpGpu(warm, dc);
    EXPECT_EQ(dc.submitted, 0u) << "no step, no warm-up";
    root.lastStepFrames = 1.0f;
    struct Want {
        u32 submitted, frameCounter;
        u8 registered, fadeState;
    } wants[] = {{4, 4, 1, 0}, {8, 8, 0, 1}};
    for (const Want& w : wants) {
        emitter.warmUpGpu(warm, dc);
        EXPECT_EQ(dc.submitted, w.submitted) << "update passes only";
        EXPECT_EQ(emitter.gpu.frameCounter, w.frameCounter);
        EXPECT_EQ(emitter.warmUpEntry.registered, w.registered);
        EXPECT_EQ(emitter.fade.state, w.fadeState);
    }
    EXPECT_EQ(emitter.gpu.updateRequested, 1) << "the update after the warm-up is the frame's own";
    emitter.warmUpGpu(warm, dc);
    EXPECT_EQ(dc.submitted, 8u) << "done: nothing more";
    emitter.kill();
    core->flushDelayDisposables(true);
}

// Decal particles cast the record's ray through the ray-test hook: a hit places the decal off the
// surface by the block's distance along its normal, a miss keeps the particle unplaced and, when
// the block says so, stops it; the default hook always misses.
TEST_F(EffectDrawTest, DecalParticlesProjectThroughTheRayTestHook) {
    struct Case {
        const char* what;
        bool hits;
        u32 stopOnMiss;
        bool wantPlaced, wantStopped;
    } cases[] = {
        {"a hit", true, 0, true, false},
        {"a miss that keeps going", false, 0, false, false},
        {"a miss that stops", false, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RayTestInfo seen;
        GlobalCallback::setRayTest([&](RayTestInfo& info) {
            seen = info;
            if (!c.hits) return false;
            info.hitPosition[0] = info.from[0];
            info.hitPosition[1] = 2.0f;
            info.hitPosition[2] = info.from[2];
            info.hitNormal[0] = info.hitNormal[2] = 0.0f;
            info.hitNormal[1] = 1.0f;
            return true;
        });
        DrawRecord r;
        r.set32(1624, 7);
        r.setF(10492 + 8 + 4, -20.0f); // straight down
        r.setF(10492 + 28 + 4, 5.0f);  // from 5 above the emitter
        r.setF(10492 + 44, 0.25f);
        r.set32(10492 + 48, c.stopOnMiss);
        begin(r);
        emitter.update(update);
        emitter.update(update);
        Particle* p = first();
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(seen.from[1], 5.0f);
        EXPECT_FLOAT_EQ(seen.ray[1], -20.0f);
        EXPECT_EQ(p->decal.placed != 0, c.wantPlaced);
        if (c.wantPlaced) {
            EXPECT_FLOAT_EQ(p->position[1] + p->decal.offset[1], 2.25f) << "0.25 off the surface";
        }
        EXPECT_EQ(p->getState() == StateEnding, c.wantStopped);
        emitter.kill();
    }
    GlobalCallback::setRayTest(nullptr);
    RayTestInfo info;
    info.ray[1] = -1.0f;
    EXPECT_FALSE(GlobalCallback::rayTest(info)) << "the default misses";
}

// Decal boxes: an orientation word of 0 projects along z and any other along y; the projection
// maps the box's cross-section onto the whole texture; with the camera inside no volume pass is
// drawn and, unless a stencil preset is set, the decal has no stencil test.
TEST_F(EffectDrawTest, DecalBoxesAndTheirStencilPasses) {
    auto transform = [](const f32 m[16], const f32 p[3], f32 out[3]) {
        for (int i = 0; i < 3; ++i)
            out[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i];
    };
    struct Case {
        const char* what;
        u32 orientationWord;
        i32 preset;
        f32 eye[3];
        bool wantInside;
        u32 wantPasses;
        u8 wantDecalStencil;
    } cases[] = {
        {"word 0, camera far outside", 0, -1, {0, 0, 50}, false, 3, 1},
        {"word 1, camera far outside", 1, -1, {0, 50, 0}, false, 3, 1},
        {"camera inside the box", 0, -1, {0, 0, -0.5f}, true, 1, 0},
        {"camera inside with a preset", 0, 2, {0, 0, -0.5f}, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawRecord r;
        r.set32(1624, 7);
        r.set32(10492, 3); // axis mode 3: along z
        r.set32(8328, c.orientationWord);
        r.set32(10560, static_cast<u32>(c.preset));
        r.range(DrawParticleBlock + 292, 2.0f); // size 2: a 2 x 2 x 2 box
        Particle* p = firstAfterOneUpdate(r);
        ASSERT_NE(p, nullptr);
        DrawContext dc;
        dc.camera = &camera;
        DecalRenderer decal(dc, root, emitter);
        DecalRenderer::Box box;
        decal.computeBox(*p, c.eye, 0.1f, box);
        EXPECT_EQ(box.baseAxis, c.orientationWord == 0 ? 2u : 1u);
        EXPECT_EQ(box.cameraInside, c.wantInside);
        // The base axis turned onto the box's axis (0, 0, 1).
        const f32 base[3] = {0, c.orientationWord == 0 ? 0.0f : 1.0f, c.orientationWord == 0 ? 1.0f : 0.0f};
        f32 axis[3];
        for (int i = 0; i < 3; ++i)
            axis[i] = base[0] * box.world[i] + base[1] * box.world[4 + i] + base[2] * box.world[8 + i];
        EXPECT_NEAR(axis[2], 1.0f, 1e-5f);
        // The cross-section's corners go to the texture's corners.
        const f32 corner[3] = {box.position[0] - box.world[0] * box.size[0] * 0.5f,
                               box.position[1] - box.world[1] * box.size[0] * 0.5f,
                               box.position[2] - box.world[2] * box.size[0] * 0.5f};
        f32 uv[3];
        transform(box.textureProjection, box.position, uv);
        EXPECT_NEAR(uv[0], 0.5f, 1e-5f);
        EXPECT_NEAR(uv[1], 0.5f, 1e-5f);
        transform(box.textureProjection, corner, uv);
        EXPECT_NEAR(uv[0], 0.0f, 1e-5f);
        DecalRenderer::StencilRecord passes[3];
        const u32 n = decal.stencilPasses(box, passes);
        EXPECT_EQ(n, c.wantPasses);
        const DecalRenderer::StencilRecord& own = passes[n == 3 ? 1 : 0];
        EXPECT_EQ(own.enable, c.wantDecalStencil);
        if (n == 3) {
            EXPECT_EQ(passes[0].reference, sys.decalStencilBit);
            EXPECT_EQ(passes[2].reference, 0) << "the clearing pass";
            EXPECT_EQ(passes[2].mask, sys.decalStencilBit);
        }
        emitter.kill();
    }
}

// The GPU curve block: only active curves with baked samples, in the GPU list's order, each with
// its seven-word descriptor; the groups counted apart.
TEST_F(EffectDrawTest, GpuCurveBlock) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    test::EffectArchive archive = test::buildArchive(
        "effect e\n node emitter m\n  life 100\n  count 1\n  particle-life 100\n"
        "  curve 768 baked=4 0:1 1:0\n  curve 256 baked=2 0:1 1:3\n  curve 773 0:1 1:0\n end\nend\n");
    std::vector<u8> copy = efxPayload(archive);
    const LoadResult loaded = loadEffectPayload(copy.data(), copy.size(), nullptr);
    ASSERT_EQ(loaded.error, nullptr) << loaded.error;
    emitter.attach(context, loaded.effect->firstChild(), nullptr);
    emitter.start(context, 1);
    GpuCurveState state;
    // 773 has no samples: 256 (size, first group) and 768 (alpha, second group).
    ASSERT_TRUE(buildGpuCurves(state, emitter));
    ASSERT_NE(state.buffer, nullptr);
    EXPECT_EQ(state.firstCount, 1u);
    EXPECT_EQ(state.secondCount, 1u);
    EXPECT_EQ(state.secondOffset, 3 * 4 + 28u);
    EXPECT_EQ(state.buffer->size, (4 + 7 + 3 + 7 + 5) * 4u);
    const u32* w = static_cast<const u32*>(state.buffer->buffer.map());
    const u32 header[4] = {4, 2, 16, 28};
    EXPECT_EQ(std::memcmp(w, header, 16), 0);
    EXPECT_EQ(w[4], 3u) << "N + 1 samples";
    EXPECT_EQ(w[5], 256u) << "the list's order: 256 before 768";
    EXPECT_EQ(w[9], 28u) << "the samples' byte offset";
    EXPECT_EQ(w[14], 5u);
    EXPECT_EQ(w[15], 768u);
    EXPECT_EQ(w[19], 28u + 3 * 4 + 28);
    f32 mid;
    std::memcpy(&mid, w + 14 + 7 + 2, 4);
    EXPECT_FLOAT_EQ(mid, 0.5f);
    state.release();
    EXPECT_EQ(state.buffer, nullptr);
    emitter.kill();
    core->flushDelayDisposables(true);
}

// The render state's sort key: the sort priority word, the draw-order group in bits 40-47 (decals
// always group 2), depth clamp off; the Fresnel block's colour by the fresnel slot's flags.
TEST_F(EffectDrawTest, RenderStateSortKeyAndTheFresnelBlockFollowTheRecord) {
    struct Group {
        i32 index;
        u64 group;
    };
    for (const Group& g :
         {Group{-1, 0}, Group{0, 0}, Group{1, 0}, Group{2, 1}, Group{3, 2}, Group{4, 2}, Group{5, 0}}) {
        DrawRecord r;
        r.set32(8332, static_cast<u32>(g.index));
        r.setF(1656, 2.5f);
        EXPECT_EQ(emitterSortKey(r.bytes()), (g.group << 40) | 0x40200000u) << g.index;
    }
    EXPECT_EQ(emitterSortKey(nullptr), 0u);

    test::EffectArchive archive = test::buildArchive("effect e\n"
                                                     " node emitter tinted\n  color 0.5 0.25 1\n"
                                                     "  sort-priority 1\n  draw-order 3\n"
                                                     "  texture-slot fresnel emitter-color\n end\n"
                                                     " node emitter own\n  color 0.5 0.25 1\n"
                                                     "  texture-slot fresnel color\n end\n"
                                                     " node emitter plain\n  color 0.5 0.25 1\n"
                                                     "  texture-slot fresnel value 2\n end\nend\n");
    std::vector<u8> copy = efxPayload(archive);
    const LoadResult loaded = loadEffectPayload(copy.data(), copy.size(), nullptr);
    ASSERT_EQ(loaded.error, nullptr) << loaded.error;
    struct Case {
        const char* name;
        f32 color[4];
        u64 sortKey;
    };
    const Case cases[] = {{"tinted", {0.5f, 0.25f, 1, 1}, (u64{2} << 40) | 0x3F800000u},
                          {"own", {1, 1, 1, 1}, 0},
                          {"plain", {1, 1, 1, 1}, 0}};
    const NodeRecord* n = loaded.effect->firstChild();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(n, nullptr);
        emitter.attach(context, n, nullptr);
        emitter.start(context, 1);
        ASSERT_NE(emitter.textureSet.unitOf(7), nullptr);
        const FresnelBlock b = fresnelBlock(emitter);
        for (u32 k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(b.color[k], c.color[k]) << k;
        EXPECT_FLOAT_EQ(b.exponent, 5.0f);
        EXPECT_FLOAT_EQ(b.scale, 1.0f);
        EXPECT_FLOAT_EQ(b.zero, 0.0f);
        DrawContext dc;
        dc.camera = &camera;
        ParticleRenderer particles(dc, root, emitter);
        EXPECT_EQ(particles.renderState.sortKey, c.sortKey);
        EXPECT_EQ(particles.renderState.depthClamp, 0);
        EXPECT_EQ(particles.getStateSortKey(), c.sortKey);
        DecalRenderer decal(dc, root, emitter);
        EXPECT_EQ(decal.renderState.sortKey, (u64{2} << 40) | (c.sortKey & 0xFFFFFFFFu));
        emitter.kill();
        n = n->next();
    }
}

// A texture's frame: the block its image header points at (u32 at byte 44) below version 260,
// the defaults otherwise; an emitter's vector field takes its box from its texture.
TEST(EffectTextureFrame, TheHolderTakesTheFrameOfItsTextureOrTheDefaults) {
    if (!kivo::test::GfxCore::deviceReady()) GTEST_SKIP() << "no OpenGL 4.5 context";
    // The pool outlives the graphics core, which disposes of the effect system's buffers last.
    ks::fw::test::TestPool pool;
    kivo::test::GfxCore core;
    kivo::tools::EfxArchiveDesc desc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parseEfxArchive("effect e\n resources 1 0 framed.tex plain.tex\n"
                                             " node emitter m\n  vector-field 1 0 1 0\n end\nend\n"
                                             "texture framed.tex 1 1 FFFFFFFF frame=-2,0,-2,2,1.5,2\n"
                                             "texture plain.tex 1 1 FFFFFFFF\n",
                                             &desc, &error))
        << error;
    test::EffectArchive archive{kivo::tools::efxArchive(desc)};
    ResourceManager resources(pool.get());
    ASSERT_EQ(resources.addAssetCaches(archive.buffer()), 2u);
    ASSERT_EQ(resources.addInstanceResources(archive.buffer()), 1u);
    const EffectRecord* effect = resources.findEffect(resources.findPayloadByName("e"))->effect;
    const f32 block[6] = {-2.0f, 0.0f, -2.0f, 2.0f, 1.5f, 2.0f}, defaults[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    struct Case {
        const char* what;
        ResourceReference ref;
        const f32* want;
    } cases[] = {
        {"version 259 with a block", {1, 0, 1}, block},
        {"no block", {1, 1, 1}, defaults},
        {"a reference without its valid bit", {1, 0, 0}, defaults},
        {"no such entry", {1, 5, 1}, defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureFrameHolder holder;
        holder.texture = c.ref;
        holder.frame[0] = 99.0f; // read afresh every time
        readTextureFrame(holder, effect->resourceLists(), EffectRecord::ResourceListCount);
        for (int k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ(holder.frame[k], c.want[k]) << k;
    }

    // A header of version 260 (a later layout) keeps the defaults, its block unread.
    const ks::gfx::TextureInstance framed = ks::gfx::getTextureInstance(resources.textureIdOf("framed.tex"));
    ASSERT_TRUE(framed.found);
    const ks::gfx::ResTex& image = framed.texture->getResource();
    std::vector<u8> header(static_cast<const u8*>(image.getData()),
                           static_cast<const u8*>(image.getData()) + image.getDataSize());
    f32 frame[6];
    textureFrameFromHeader(header.data(), header.size(), frame);
    EXPECT_FLOAT_EQ(frame[4], 1.5f);
    const u16 later = 260;
    std::memcpy(header.data() + 4, &later, 2);
    textureFrameFromHeader(header.data(), header.size(), frame);
    EXPECT_FLOAT_EQ(frame[4], 0.5f);

    // The emitter's vector field is that holder, and its box feeds the field's bounds.
    Sys sys;
    sys.initialize(SysInitParam{8, 64, 256}, pool.get());
    Root root;
    root.effect = effect;
    u32 seed = 1;
    NodeContext context;
    context.root = &root;
    context.seed = &seed;
    Emitter emitter;
    emitter.attach(context, effect->firstChild(), nullptr);
    const Bounds3 box = vectorFieldBounds(emitter.vectorField);
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(box.pairs[k / 2][k % 2], block[k]) << "bound " << k;
    emitter.kill();
    sys.finalize();
}

TEST(EffectWriterDrawing, SettingsLandInTheRecordAndBadOnesAreRefused) {
    test::EffectArchive archive = test::buildArchive("effect e\n resources 0 1 a.tex\n"
                                                     " resources 1 0 a.tex\n node emitter m\n"
                                                     "  color 0.5 0.25 1\n  color2 1 0 0\n  hue-shift 1s 90 10\n"
                                                     "  texture-entry 0\n  blend 1\n  depth 1 0\n  velocity-stretch\n"
                                                     "  camera-fade 1 2 0 0\n  fade-in 1 12\n  fade-out 2 30\n"
                                                     "  warm-up 120 4\n  time-link 0 1 5 6 1\n"
                                                     "  fields wind homing gravity\n  gravity 0 -1 0 7 accumulate\n"
                                                     "  wind 1 0 0 2 global=2 velocity\n"
                                                     "  reflection 0.5 0.8 -1 relative align stick\n"
                                                     "  shader efx_particle efx_particle_vs efx_particle_fs\n"
                                                     "  morph-texture 0 2 1\n  vat-rotation-texture 1 4 1\n"
                                                     "  vector-field 1 0 2.5 1 2\n"
                                                     "  vector-field-values 1 2 3 4 5 6 7 8 9 10 11\n"
                                                     " end\nend\ntexture a.tex 1 1 FFFFFFFF\n");
    std::vector<u8> copy = efxPayload(archive);
    ASSERT_FALSE(copy.empty());
    const LoadResult loaded = loadEffectPayload(copy.data(), copy.size(), nullptr);
    ASSERT_EQ(loaded.error, nullptr) << loaded.error;
    const NodeRecord* m = loaded.effect->firstChild();
    const u8* r = m->bytes();
    EXPECT_FLOAT_EQ(f32At(r, 1724 + 4), 0.25f);
    EXPECT_EQ(u32At(r, 1724 + ColorRecord::Color2Enable), 1u);
    EXPECT_EQ(u32At(r, 1724 + ColorRecord::HueChannels), 5u);
    EXPECT_FLOAT_EQ(f32At(r, 1724 + ColorRecord::HueOffset + 4), 10.0f);
    EXPECT_EQ(i32At(r, 2308), 0);
    EXPECT_EQ(r[2312], 1);
    EXPECT_EQ(i32At(r, 1636), 1);
    EXPECT_EQ(detail::loadAt<u32>(m->header(), 28), (1u << 24) | (1u << 12)) << "depth test, no write, stretch";
    EXPECT_EQ(u32At(r, CameraFadeBlock), 9u) << "enabled, near fade";
    EXPECT_EQ(i32At(r, 724), 1);
    EXPECT_FLOAT_EQ(f32At(r, 736), 30.0f);
    EXPECT_FLOAT_EQ(f32At(r, 708), 4.0f);
    EXPECT_EQ(r[10592], 1);
    EXPECT_EQ(i32At(r, 10604), 1);
    EXPECT_EQ(u32At(r, FieldRecord::Count), 3u);
    EXPECT_EQ(u32At(r, FieldRecord::List), 2u);
    EXPECT_EQ(u32At(r, FieldRecord::List + 8), 1u);
    EXPECT_EQ(r[7461], 1) << "accumulate";
    EXPECT_EQ(i32At(r, 7520), 2);
    EXPECT_EQ(r[7501], 1) << "into the velocity";
    EXPECT_EQ(u32At(r, 7588), (1u << 10) | (1u << 13) | (1u << 14)) << "relative, align, stick";
    EXPECT_FLOAT_EQ(f32At(r, 7596), -1.0f);
    EXPECT_FLOAT_EQ(f32At(r, 7620), 0.8f);
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 11592), "efx_particle");
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 11616), "efx_particle_vs");
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 11636), "efx_particle_fs");
    EXPECT_EQ(i32At(r, 8916 + 4), 2);
    EXPECT_EQ(u32At(r, 8916 + 8), 1u);
    EXPECT_EQ(i32At(r, 9852), 1);
    EXPECT_EQ(i32At(r, 9852 + 4), 4);
    // The vector field: its reference, strength, mode and space; its entry's box.
    EXPECT_EQ(i32At(r, 10328), 1);
    EXPECT_EQ(i32At(r, 10332), 0);
    EXPECT_EQ(u32At(r, 10336), 1u);
    EXPECT_FLOAT_EQ(f32At(r, 10356), 2.5f);
    EXPECT_EQ(i32At(r, 10360), 1);
    EXPECT_EQ(i32At(r, 10380), 2);
    EXPECT_FLOAT_EQ(f32At(r, 10384), 1.0f);
    EXPECT_FLOAT_EQ(f32At(r, 10424), 11.0f) << "the final value";
    // Defaults: white, opaque, no texture slot.
    test::EffectArchive plain = test::buildArchive("effect e\n node emitter m\n end\nend\n");
    copy = efxPayload(plain);
    const LoadResult plainLoaded = loadEffectPayload(copy.data(), copy.size(), nullptr);
    ASSERT_EQ(plainLoaded.error, nullptr);
    const u8* d = plainLoaded.effect->firstChild()->bytes();
    EXPECT_FLOAT_EQ(f32At(d, 1748), 1.0f);
    EXPECT_FLOAT_EQ(f32At(d, 1772), 1.0f);
    EXPECT_EQ(i32At(d, 2308), -1);

    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"effect e\n node emitter m\n  fields gravity lava\n end\nend\n", "\"lava\" is no field"},
        {"effect e\n node emitter m\n  hue-shift 3 90\n end\nend\n", "hue channels are a subset of 12s"},
        {"effect e\n node emitter m\n  shader a_group_name_longer_than_24 v f\n end\nend\n", "too long a shader name"},
        {"effect e\n node emitter m\n  reflection 1 1 0 2\n end\nend\n", "reflection BOUNCE SLIDE"},
        {"effect e\n node emitter m\n  circulation xw\n end\nend\n", "circulation axes are a subset of xyz"},
        {"effect e\n node emitter m\n  area 1 2\n end\nend\n", "area SX SY SZ"},
        {"effect e\n node emitter m\n  particle-spin 0 0 90 fast\n end\nend\n", "particle-spin X Y Z"},
        {"texture t.tex png=../outside.png\n", "below the description's folder"},
        {"texture t.tex png=/etc/picture.png\n", "below the description's folder"},
        {"texture t.tex 1 1 FFFFFFFF frame=1,2,3\n", "frame= takes six numbers"},
        {"texture t.tex png=t.png frame=1,2,3,4,5,6,7\n", "frame= takes six numbers"},
        {"effect e\n camera-test far=10\nend\n", "camera-test [frustum]"},
        {"effect e\n camera-test sideways\nend\n", "camera-test [frustum]"},
    };
    for (const auto& b : bad) {
        kivo::tools::EfxArchiveDesc desc;
        std::string error;
        EXPECT_FALSE(kivo::tools::parseEfxArchive(b.text, &desc, &error)) << b.text;
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}

} // namespace
} // namespace ks::efx
