// Model particles: the "mdl" entries of effect archives, the particle model reference the
// writer puts in the emitter record, and the model renderer's camera offset and weighted
// textures.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EfxTestSupport.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/EffectLoader.h"
#include "ks/efx/EmissionShape.h"
#include "ks/efx/MeshSource.h"
#include "ks/efx/ModelRenderer.h"
#include "ks/efx/ModelUnit.h"
#include "ks/efx/ParticleLight.h"
#include "ks/efx/ParticleModel.h"
#include "ks/efx/ResourceManager.h"
#include "ks/efx/Root.h"
#include "ks/efx/Trace.h"
#include "ks/efx/TraceManager.h"
#include "ks/efx/Transform.h"
#include "ks/fw/FwTestSupport.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelDb.h"
#include "ks/gfx/VertexLayout.h"
#include "writers/ModelWriter.h"
#include "support/RenderDevice.h"

namespace ks::efx {
namespace {

constexpr const char* kCrystal = "model c\nmaterial m colour 10 20 30 255\nnode root -\nmesh box box 1 2 1\n"
                                 "morph box 0 1 0\ndraw root box m\n";

kivo::tools::Bytes crystalBytes() {
    kivo::tools::ModelSpec spec;
    std::string error;
    const auto noTextures = [](kivo::tools::ModelTextureSpec&, std::string&) { return false; };
    EXPECT_TRUE(kivo::tools::parseModelText(kCrystal, "c.txt", noTextures, spec, error)) << error;
    return kivo::tools::modelArchive(spec);
}

// The archive's "mdl" entry, the emitter's model reference and its volume light; sources outside
// the model folder are refused.
TEST(EffectModelWriter, ModelEntriesAndTheParticleModelReference) {
    kivo::tools::EfxArchiveDesc desc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parseEfxArchive("effect e\n resources 1 1 c.mdl\n node emitter m\n  renderer 5\n"
                                             "  model-entry 1 0 0.5\n end\nend\nmodel c.mdl crystal.txt\n",
                                             &desc, &error))
        << error;
    ASSERT_EQ(desc.models.size(), 1u);
    EXPECT_EQ(desc.models[0].source, "crystal.txt");
    desc.models[0].bytes = crystalBytes();
    test::EffectArchive archive{kivo::tools::efxArchive(desc)};
    struct Found {
        std::vector<u8> efx;
        std::string model;
        u32 modelSize = 0;
    } found;
    walkArchiveEntries(
        archive.buffer(),
        [](void* user, u32 tag, const char* name, const u8*, u8* payload, u32 size) {
            auto& f = *static_cast<Found*>(user);
            if (tag == ResourceManager::TagEfx) f.efx.assign(payload, payload + size);
            if (tag == ResourceManager::TagMdl) f.model = name, f.modelSize = size;
        },
        &found);
    EXPECT_EQ(found.model, "c.mdl");
    EXPECT_EQ(found.modelSize, desc.models[0].bytes.size());
    const LoadResult loaded = loadEffectPayload(found.efx.data(), found.efx.size(), nullptr);
    ASSERT_EQ(loaded.error, nullptr);
    const u8* r = loaded.effect->firstChild()->bytes();
    EXPECT_EQ(i32At(r, 1624), 5);
    EXPECT_EQ(i32At(r, ParticleModelRecord::List), 1);
    EXPECT_EQ(i32At(r, ParticleModelRecord::Entry), 0);
    EXPECT_EQ(r[ParticleModelRecord::Flags] & ParticleModelRecord::Valid, ParticleModelRecord::Valid);
    EXPECT_FLOAT_EQ(f32At(r, ParticleModelRecord::BaseRate), 0.5f);

    // The volume light's lighting mode, strength and shadow values.
    kivo::tools::EfxArchiveDesc lit;
    ASSERT_TRUE(kivo::tools::parseEfxArchive("effect e\n node emitter m\n  volume-light 2 0.25 1 2 3\n end\nend\n",
                                             &lit, &error))
        << error;
    test::EffectArchive litArchive{kivo::tools::efxArchive(lit)};
    std::vector<u8> litPayload;
    walkArchiveEntries(
        litArchive.buffer(),
        [](void* user, u32 tag, const char*, const u8*, u8* payload, u32 size) {
            if (tag == ResourceManager::TagEfx) static_cast<std::vector<u8>*>(user)->assign(payload, payload + size);
        },
        &litPayload);
    const LoadResult litLoaded = loadEffectPayload(litPayload.data(), litPayload.size(), nullptr);
    ASSERT_EQ(litLoaded.error, nullptr);
    const u8* l = litLoaded.effect->firstChild()->bytes();
    EXPECT_EQ(i32At(l, 2248), 2);
    EXPECT_FLOAT_EQ(f32At(l, 2252), 0.25f);
    EXPECT_FLOAT_EQ(f32At(l, 2280), 1.0f);
    EXPECT_FLOAT_EQ(f32At(l, 2288), 2.0f);
    EXPECT_FLOAT_EQ(f32At(l, 2276), 3.0f);

    for (const char* bad :
         {"model c.mdl ../outside.txt\n", "effect e\n node emitter m\n  volume-light 2 0.25 1\n end\nend\n",
          "model c.mdl /etc/model.txt\n", "effect e\n model c.mdl c.txt\nend\n",
          "effect e\n node emitter m\n  model-entry 4 0\n end\nend\n"}) {
        kivo::tools::EfxArchiveDesc d;
        EXPECT_FALSE(kivo::tools::parseEfxArchive(bad, &d, &error)) << bad;
    }
}

// Registering the archive's models makes one model database entry each (found by name);
// removing the archive gives the entry back.
TEST(EffectModelResources, ModelEntriesBecomeModelDatabaseEntriesUntilRemoved) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    ks::gfx::ModelDb& db = *core->getModelDb();
    const u32 before = db.getCount();
    kivo::tools::EfxArchiveDesc desc;
    desc.models.push_back({"c.mdl", "c.txt", crystalBytes()});
    desc.models.push_back({"broken.mdl", "b.txt", kivo::tools::Bytes(64, 0xAB)});
    test::EffectArchive archive{kivo::tools::efxArchive(desc)};
    ks::fw::test::TestPool pool;
    {
        ResourceManager resources(pool.get());
        EXPECT_EQ(resources.addAssetCaches(archive.buffer()), 2u);
        const NamedAsset* c = resources.modelOf("c.mdl");
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c->modelId, -1);
        EXPECT_EQ(c->modelSize, desc.models[0].bytes.size());
        const ks::gfx::ModelDb::Found entry = db.get(c->modelId);
        ASSERT_TRUE(entry.found);
        ASSERT_NE(entry.model->getMesh(0), nullptr);
        EXPECT_EQ(entry.model->getMesh(0)->morphTargetCount, 1u) << "the description's morph line";
        ASSERT_NE(resources.modelOf("broken.mdl"), nullptr);
        EXPECT_EQ(resources.modelOf("broken.mdl")->modelId, -1) << "no model format takes it";
        EXPECT_EQ(resources.modelOf("missing.mdl"), nullptr);
        EXPECT_EQ(db.getCount(), before + 1);
        resources.removeAssetCaches(archive.buffer());
        EXPECT_EQ(resources.modelOf("c.mdl"), nullptr);
        EXPECT_EQ(db.getCount(), before);
    }
    core->flushDelayDisposables(true);
}

kivo::tools::ModelSpec modelText(const char* text) {
    kivo::tools::ModelSpec spec;
    std::string error;
    const auto noTextures = [](kivo::tools::ModelTextureSpec&, std::string&) { return false; };
    EXPECT_TRUE(kivo::tools::parseModelText(text, "m.txt", noTextures, spec, error)) << error;
    return spec;
}

// A model whose own animation is its base, with two slot animations ("anm" entries) from the
// effect's resource list 2, and the writer's start slot.
struct AnimatedModelEffect {
    explicit AnimatedModelEffect(ks::memory::MemoryPool* pool, const std::string& emitterLines) : resources(pool) {
        kivo::tools::EfxArchiveDesc desc;
        std::string error;
        EXPECT_TRUE(
            kivo::tools::parseEfxArchive("effect e\n resources 1 1 c.mdl\n resources 2 2 bob.anm squash.anm junk.anm\n"
                                         " node emitter m\n  renderer 5\n  model-entry 1 0 2\n" +
                                             emitterLines +
                                             " end\nend\nmodel c.mdl c.txt\nanimation bob.anm b.txt\n"
                                             "animation squash.anm s.txt\nanimation junk.anm j.txt\n",
                                         &desc, &error))
            << error;
        EXPECT_EQ(desc.models.size(), 4u);
        desc.models[0].bytes = kivo::tools::modelArchive(
            modelText("model c\nmaterial m\nnode root -\nmesh box box 1 2 1\nmorph box 0 1 0\ndraw root box m\n"
                      "animation 30\nkey mesh box:0 12 0 0:0 30:1\n"));
        desc.models[1].bytes = kivo::tools::modelAnimationBlock(
            modelText("model b\nnode root -\nanimation 20\nkey skeleton root 0 0 0:0,0,0 20:0,1,0\n").anim);
        desc.models[2].bytes = kivo::tools::modelAnimationBlock(
            modelText("model s\nnode root -\nanimation 20\nkey skeleton root 2 0 0:1,1,1 20:2,1,2\n").anim);
        desc.models[3].bytes = kivo::tools::Bytes(64, 0xAB);
        archive = test::EffectArchive{kivo::tools::efxArchive(desc)};
        resources.addAssetCaches(archive.buffer());
        walkArchiveEntries(
            archive.buffer(),
            [](void* user, u32 tag, const char*, const u8*, u8* payload, u32 size) {
                if (tag == ResourceManager::TagEfx)
                    static_cast<std::vector<u8>*>(user)->assign(payload, payload + size);
            },
            &payload);
        const LoadResult loaded = loadEffectPayload(payload.data(), payload.size(), nullptr);
        EXPECT_EQ(loaded.error, nullptr);
        root.effect = loaded.effect;
        record = loaded.effect != nullptr ? loaded.effect->firstChild()->bytes() : nullptr;
    }
    ~AnimatedModelEffect() { resources.removeAssetCaches(archive.buffer()); }

    test::EffectArchive archive;
    std::vector<u8> payload;
    ResourceManager resources;
    Root root;
    const u8* record = nullptr;
};

constexpr u32 kModelFlags = ks::gfx::ModelCreateAnimation | ks::gfx::ModelCreateNoOcclusion;

// Set-up loads the slots the mask names; play cross-fades between the base and a slot, or
// switches at once, and an empty slot falls back to the base; a missing model holds nothing.
TEST(EffectModelUnit, SlotAnimationsPlayWithCrossFadesOverTheirFaders) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    ks::fw::test::TestPool pool;
    {
        AnimatedModelEffect fx(pool.get(), "  model-animation 0 2 0\n  model-animation 2 2 1\n");
        ASSERT_NE(fx.record, nullptr);
        const ModelReference ref = ParticleModelRecord::read(fx.record);
        EXPECT_EQ(ref.animationCount, 2);
        EXPECT_EQ(ref.animationMask, 0x5u);
        EXPECT_EQ(ref.startAnimation, -1) << "no model-start line";
        EXPECT_EQ(ref.animations[2].list, 2);
        EXPECT_EQ(ref.animations[2].entry, 1);

        struct Case {
            const char* what;
            i32 slot;
            f32 blend, speed;
            u32 frames;
            f32 base, slot2;
            i32 current;
        };
        for (const Case& c : {Case{"half way through a 10-frame cross-fade", 2, 10, 1, 5, 0.5f, 0.5f, 2},
                              Case{"after the whole cross-fade", 2, 10, 1, 12, 0.0f, 1.0f, 2},
                              Case{"at once", 2, 0, 1, 0, 1.0f, 1.0f, 2},
                              Case{"an empty slot falls back to the base", 1, 0, 1, 0, 1.0f, 0.0f, 1}}) {
            SCOPED_TRACE(c.what);
            ModelUnit unit;
            ASSERT_TRUE(unit.setup(ref, fx.root, kModelFlags));
            ASSERT_NE(unit.animationOf(-1), nullptr) << "the model's own animation is the base";
            ASSERT_NE(unit.animationOf(0), nullptr);
            ASSERT_NE(unit.animationOf(2), nullptr);
            EXPECT_EQ(unit.animationOf(1), nullptr) << "not in the mask";
            EXPECT_FLOAT_EQ(unit.weightOf(-1), 1.0f);
            EXPECT_FLOAT_EQ(unit.weightOf(2), 0.0f);
            EXPECT_FLOAT_EQ(unit.animationOf(-1)->speed, 2.0f) << "the base takes the reference's rate";
            EXPECT_TRUE(unit.play(c.slot, c.blend, c.speed));
            for (u32 f = 0; f < c.frames; ++f)
                unit.update(1.0f);
            EXPECT_NEAR(unit.weightOf(-1), c.base, 1e-5f);
            EXPECT_NEAR(unit.weightOf(2), c.slot2, 1e-5f);
            EXPECT_EQ(unit.current, c.current);
        }

        // The base at half speed; a slot played with speed 0 keeps its own rate.
        ModelUnit unit;
        ASSERT_TRUE(unit.setup(ref, fx.root, kModelFlags));
        EXPECT_TRUE(unit.play(-1, 0, 0.5f));
        EXPECT_FLOAT_EQ(unit.animationOf(-1)->speed, 0.5f);
        EXPECT_TRUE(unit.play(0, 0, 0.0f));
        EXPECT_FLOAT_EQ(unit.animationOf(0)->speed, 1.0f);
        // The skeleton slot moves the root node as it plays.
        unit.update(10.0f);
        const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        unit.model->setWorldMatrix(identity, {true, true});
        EXPECT_NEAR(unit.model->getNodeWorldMatrix(0)[13], 0.5f, 1e-4f);
        unit.release();
        EXPECT_EQ(unit.model, nullptr);
        EXPECT_EQ(unit.animationOf(0), nullptr);

        // A constraint places the model at the transform and the transform at the node.
        Transform t;
        EXPECT_EQ(unit.constrain(t, 1.0f, 0, 0), 0u) << "no model";
        ASSERT_TRUE(unit.setup(ref, fx.root, kModelFlags));
        t.localMatrix[12] = 4.0f;
        EXPECT_EQ(unit.constrain(t, 1.0f, 0, 0x21), 1u);
        EXPECT_FLOAT_EQ(unit.model->getWorldMatrix()[12], 4.0f);
        EXPECT_FLOAT_EQ(t.localMatrix[12], 4.0f) << "the root node sits at the model's place";
        EXPECT_EQ(unit.animationOf(-1)->applyFlags, 1) << "flag bit 5 reaches the base animation";
        unit.release();

        ModelReference missing = ref;
        missing.entry = 5;
        EXPECT_FALSE(unit.setup(missing, fx.root, kModelFlags));
        EXPECT_EQ(unit.model, nullptr);
        EXPECT_FALSE(unit.hasReference) << "a failed set-up holds nothing";
    }
    {
        // The start slot plays at once; a blob that is no animation gives one without tracks.
        AnimatedModelEffect fx(pool.get(), "  model-animation 1 2 1\n  model-animation 3 2 2\n  model-start 1\n");
        ASSERT_NE(fx.record, nullptr);
        ModelUnit unit;
        ASSERT_TRUE(unit.setup(ParticleModelRecord::read(fx.record), fx.root, kModelFlags));
        EXPECT_EQ(unit.current, 1);
        EXPECT_FLOAT_EQ(unit.weightOf(1), 1.0f);
        ASSERT_NE(unit.animationOf(3), nullptr);
        EXPECT_EQ(unit.animationOf(3)->listCount, 0u);
        EXPECT_TRUE(unit.play(3, 0, 1));
        unit.update(1.0f);
    }
    core->flushDelayDisposables(true);
}

// The mesh source of a box model, and mesh emission's elements over it: vertices, triangle
// centres, edge middles, nodes and random points on faces and edges, all on the box's surface;
// without a model every start point is the origin.
TEST(EffectMeshEmission, StartPointsLieOnTheShapeModelsMesh) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    const kivo::tools::Bytes bytes =
        kivo::tools::modelArchive(modelText("model c\nmaterial m\nnode root -\nmesh box box 1 2 1\ndraw root box m\n"));
    ks::gfx::ModelCreateDesc desc;
    desc.resource = bytes.data();
    desc.resourceSize = bytes.size();
    desc.name = "c";
    desc.pool = core->getPool();
    ks::gfx::Model* model = ks::gfx::Model::createAndSetup(desc, -1);
    ASSERT_NE(model, nullptr);
    MeshSource mesh;
    ASSERT_TRUE(fillMeshSource(mesh, *model, 0.0f));
    EXPECT_EQ(mesh.info.vertexCount, 24u);
    EXPECT_EQ(mesh.info.indexCount, 36u);
    EXPECT_EQ(mesh.info.indexSize, 2u);
    EXPECT_NE(mesh.info.normalOffset, 0u) << "the box's vertices carry normals";
    ks::gfx::VertexLayout plain;
    plain.append(0, 3, 12, 0);
    EXPECT_EQ(ks::gfx::findVertexAttribute(plain, 5), 0u) << "no normal attribute";

    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    model->setWorldMatrix(identity, {true, true});
    const auto onSurface = [](const f32 p[3]) {
        const f32 d = std::max({std::fabs(p[0]) / 0.5f, std::fabs(p[1]) / 1.0f, std::fabs(p[2]) / 0.5f});
        return std::fabs(d - 1.0f) < 1e-4f;
    };
    std::vector<u8> record(ShapeRecordLayout::RecordSize, 0);
    const auto put = [&](u32 at, i32 v) { std::memcpy(record.data() + at, &v, 4); };
    put(ShapeRecordLayout::Type, ShapeMesh);
    put(ShapeRecordLayout::MeshNormal, 1);
    for (i32 kind = 0; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        put(ShapeRecordLayout::MeshElement, kind);
        for (u32 n = 0; n < 40; ++n) {
            u32 seed = 77 + n;
            ShapeInputs in;
            in.record = record.data();
            in.seed = &seed;
            in.model = model;
            in.mesh = &mesh;
            in.spawnCounter = n;
            ShapeResult out;
            sampleShape(in, out);
            if (kind == 3) {
                EXPECT_FLOAT_EQ(out.point[1], 0.0f) << "the root node's place";
                EXPECT_EQ(out.useMatrix, 0);
                EXPECT_EQ(out.hasNormal, 0);
                continue;
            }
            EXPECT_TRUE(onSurface(out.point))
                << n << ": " << out.point[0] << " " << out.point[1] << " " << out.point[2];
            EXPECT_EQ(out.useMatrix, 1) << "placed with the mesh node's matrix";
            if (kind == 0) {
                f32 v[3];
                mesh.position(n % 24, v);
                EXPECT_FLOAT_EQ(out.point[0], v[0]);
                EXPECT_FLOAT_EQ(out.point[1], v[1]);
            }
            if (kind == 0 || kind == 1 || kind == 4) {
                ASSERT_EQ(out.hasNormal, 1);
                EXPECT_NEAR(out.normal[0] * out.normal[0] + out.normal[1] * out.normal[1] +
                                out.normal[2] * out.normal[2],
                            1.0f, 1e-4f);
            }
        }
    }
    u32 seed = 1;
    ShapeInputs none;
    none.record = record.data();
    none.seed = &seed;
    ShapeResult out;
    out.point[0] = 9.0f;
    sampleShape(none, out);
    EXPECT_FLOAT_EQ(out.point[0], 0.0f);
    EXPECT_EQ(out.useMatrix, 0);
    model->releaseReference();
    core->flushDelayDisposables(true);
}

// The writer's lines for lights, mesh shapes, constraints and orientation land where the engine
// reads them.
TEST(EffectModelWriter, LightMeshConstraintAndOrientationLinesFillTheirRecordFields) {
    kivo::tools::EfxArchiveDesc desc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parseEfxArchive(
        "effect e\n node emitter m\n  shape mesh\n  mesh-model 1 2\n  mesh-element 4\n  mesh-normal 1\n"
        "  constraint-model 1 3\n  model-orientation 7\n"
        "  particle-light spot 0.5 2 3 1 0.6 0.2 cone 40 0.5 colour-mode 1\n  vertex-animation 1 0.5 0 0 2\n"
        " end\nend\n",
        &desc, &error))
        << error;
    test::EffectArchive archive{kivo::tools::efxArchive(desc)};
    std::vector<u8> payload;
    walkArchiveEntries(
        archive.buffer(),
        [](void* user, u32 tag, const char*, const u8*, u8* data, u32 size) {
            if (tag == ResourceManager::TagEfx) static_cast<std::vector<u8>*>(user)->assign(data, data + size);
        },
        &payload);
    const LoadResult loaded = loadEffectPayload(payload.data(), payload.size(), nullptr);
    ASSERT_EQ(loaded.error, nullptr);
    const u8* r = loaded.effect->firstChild()->bytes();
    const ModelReference mesh = readModelReference(r + 808 + ShapeRecordLayout::Model);
    EXPECT_TRUE(mesh.valid());
    EXPECT_EQ(mesh.list, 1);
    EXPECT_EQ(mesh.entry, 2);
    EXPECT_EQ(mesh.startAnimation, -1);
    EXPECT_EQ(i32At(r, 808 + ShapeRecordLayout::MeshElement), 4);
    EXPECT_EQ(i32At(r, 808 + ShapeRecordLayout::MeshNormal), 1);
    EXPECT_EQ(i32At(r, 1064 + TransformRecordLayout::ConstraintModel), 1);
    EXPECT_EQ(i32At(r, 1064 + TransformRecordLayout::ConstraintNode), 3);
    EXPECT_EQ(u32At(r, 1064 + TransformRecordLayout::ConstraintFlags), 1u);
    EXPECT_EQ(i32At(r, ParticleModelRecord::Orientation), 7);
    using namespace ParticleLightRecord;
    EXPECT_EQ(u32At(r, FlagWord) & Enabled, Enabled);
    EXPECT_EQ(i32At(r, Block + Type), 2);
    EXPECT_FLOAT_EQ(f32At(r, Block + Probability), 0.5f);
    EXPECT_FLOAT_EQ(f32At(r, Block + Intensity), 2.0f);
    EXPECT_FLOAT_EQ(f32At(r, Block + Range), 3.0f);
    EXPECT_FLOAT_EQ(f32At(r, Block + Colour + 4), 0.6f);
    EXPECT_FLOAT_EQ(f32At(r, Block + Cone), 40.0f);
    EXPECT_FLOAT_EQ(f32At(r, Block + InnerRatio), 0.5f);
    EXPECT_EQ(i32At(r, Block + ColourMode), 1);
    EXPECT_EQ(u32At(r, 10276) & 0x42u, 0x42u) << "the light's and the vertex-animation layer's flag bits";
    EXPECT_EQ(i32At(r, 10164), 1);
    EXPECT_FLOAT_EQ(f32At(r, 10212), 0.5f);
    EXPECT_FLOAT_EQ(f32At(r, 10224), 2.0f);
    for (const char* bad : {"  particle-light lamp 1 2 3 1 1 1\n", "  particle-light point 1 2 3 1 1\n",
                            "  particle-light point 1 2 3 1 1 1 glow 2\n", "  mesh-model 4 0\n",
                            "  vertex-animation 4 0 0 0 0\n", "  vertex-animation 0 1 2\n"}) {
        kivo::tools::EfxArchiveDesc d;
        EXPECT_FALSE(
            kivo::tools::parseEfxArchive(std::string("effect e\n node emitter m\n") + bad + " end\nend\n", &d, &error))
            << bad;
    }
}

// Slot numbers past the eight and lists past the four are refused.
TEST(EffectModelWriter, ModelAnimationLinesNameASlotAndAResource) {
    for (const char* bad :
         {"  model-animation 8 2 0\n", "  model-animation 0 4 0\n", "  model-start 9\n", "  model-animation 0 2\n"}) {
        kivo::tools::EfxArchiveDesc d;
        std::string error;
        EXPECT_FALSE(
            kivo::tools::parseEfxArchive(std::string("effect e\n node emitter m\n") + bad + " end\nend\n", &d, &error))
            << bad;
    }
    kivo::tools::EfxArchiveDesc d;
    std::string error;
    EXPECT_FALSE(kivo::tools::parseEfxArchive("animation a.anm ../a.txt\n", &d, &error));
}

// In front of the camera the model shrinks by k towards it and is offset along the view ray;
// an offset past the model collapses it; behind the camera or with no offset nothing changes.
TEST(EffectModelRenderer, CameraOffsetScalesTheModelTowardsTheCamera) {
    // A camera at the origin looking down -z: the view matrix is the identity.
    const f32 view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct {
        f32 z, offset, k, viewOffsetZ;
    } cases[] = {
        {-10.0f, 4.0f, 0.6f, 4.0f},   // 10 away, 4 nearer
        {-10.0f, 25.0f, 0.0f, 25.0f}, // past the model: collapsed to its position
        {10.0f, 4.0f, 1.0f, 0.0f},    // behind the camera
        {-10.0f, 0.0f, 1.0f, 0.0f},   // no offset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "z " << c.z << " offset " << c.offset);
        f32 m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, c.z, 1};
        f32 offset[3] = {9, 9, 9};
        EXPECT_FLOAT_EQ(ModelRenderer::applyCameraOffset(view, c.offset, m, offset), c.k);
        EXPECT_FLOAT_EQ(m[0], 2.0f * c.k);
        EXPECT_FLOAT_EQ(m[10], 2.0f * c.k);
        EXPECT_FLOAT_EQ(m[14], c.z) << "the translation stays";
        EXPECT_FLOAT_EQ(offset[0], 0.0f);
        EXPECT_FLOAT_EQ(offset[2], c.viewOffsetZ);
    }
}

// A mesh node's billboard: types 4-6 take the node's whole matrix through the camera and move
// it by the camera's position; the others take only the node's rotation at its own translation.
TEST(EffectModelRenderer, BillboardMatricesByType) {
    ks::gfx::Camera camera;
    const f32 eye[3] = {0, 0, 10}, target[3] = {0, 0, 0};
    camera.setLookAt(eye, target);
    camera.updateView();
    // The node is scaled by 2 at (1, 2, 3); its rotation turns x onto y.
    const f32 node[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    const f32 rotation[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 7, 7, 1};
    const struct {
        i32 type;
        f32 row0[3];
        f32 translation[3];
    } cases[] = {
        {0, {0, 1, 0}, {1, 2, 3}}, {3, {0, 1, 0}, {1, 2, 3}}, {4, {2, 0, 0}, {1, 2, 3}}, {6, {2, 0, 0}, {1, 2, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        f32 out[16];
        billboardMatrix(camera, out, c.type, node, rotation);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[i], c.row0[i], 1e-5f) << i;
            EXPECT_NEAR(out[12 + i], c.translation[i], 1e-5f) << i;
        }
        EXPECT_FLOAT_EQ(out[15], 1.0f);
        EXPECT_FLOAT_EQ(out[3], 0.0f);
    }
}

// The slot store reaches every material; a material's bound count follows its two slots.
// The model set-up gives every draw unit of each material the record's sort priority (when not
// 0), its draw-order group (table 0, 0, 1, 2, 2 by the index at 8332) and the emitter's texture.
TEST(EffectModelUnit, TheSetUpGivesTheDrawUnitsPriorityGroupAndTexture) {
    if (!kivo::test::GfxCore::deviceReady()) GTEST_SKIP() << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    ks::fw::test::TestPool pool;
    struct Case {
        const char* lines;
        f32 priority;
        u8 group;
    } cases[] = {
        {"  sort-priority 2\n  draw-order 3\n", 2.0f, 2},
        {"  draw-order 2\n", 0.0f, 1},
        {"  sort-priority -1.5\n  draw-order 7\n", -1.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        AnimatedModelEffect fx(pool.get(), c.lines);
        ASSERT_NE(fx.record, nullptr);
        ParticleModelUnit unit;
        std::vector<u8> record(fx.record, fx.record + EmitterRecordSize);
        record[ParticleModelRecord::Flags] |= ParticleModelRecord::Valid;
        ASSERT_TRUE(unit.setup(record.data(), fx.root, 0, 5));
        ks::gfx::Model& m = *unit.unit.model;
        ASSERT_GT(m.getDrawUnitCount(), 0u);
        for (u32 i = 0; i < m.getDrawUnitCount(); ++i) {
            const ks::gfx::mdl::DrawUnit* u = m.getDrawUnit(i);
            EXPECT_EQ(u->drawPriority, c.priority) << i;
            EXPECT_EQ(u->drawGroup, c.group) << i;
            EXPECT_EQ(u->drawTexture, 5) << i;
        }
        unit.release();
    }
    core->flushDelayDisposables(true);
}

TEST(EffectModelUnit, MaterialTextureSlotsSetEveryMaterialsCount) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    const kivo::tools::Bytes bytes = crystalBytes();
    ks::gfx::ModelCreateDesc desc;
    desc.resource = bytes.data();
    desc.resourceSize = bytes.size();
    desc.name = "c";
    desc.pool = core->getPool();
    ks::gfx::Model* model = ks::gfx::Model::createAndSetup(desc, -1);
    ASSERT_NE(model, nullptr);
    ks::gfx::mdl::Material& m = *model->getMaterial(0);
    m.textures[0].textureId = -1;
    m.textures[1].textureId = -1;
    EXPECT_EQ(m.getTextureSlotCount(), 0u);
    EXPECT_EQ(setMaterialTextureSlot(*model, 1, 7), model->getMaterialCount());
    EXPECT_EQ(m.textures[1].textureId, 7);
    EXPECT_EQ(m.getTextureSlotCount(), 1u);
    setMaterialTextureSlot(*model, 0, 3);
    EXPECT_EQ(m.getTextureSlotCount(), 2u);
    setMaterialTextureSlot(*model, 1, -1);
    EXPECT_EQ(m.getTextureSlotCount(), 1u);
    EXPECT_EQ(setMaterialTextureSlot(*model, 2, 5), 0u) << "a material keeps two slots";
    m.textures[0].textureId = -1;
    model->releaseReference();
    core->flushDelayDisposables(true);
}

// A mesh's positive weights go to the device largest first, at most six; weight 0 never binds;
// a mesh without morph targets turns the feature off.
TEST(EffectModelRenderer, WeightedTexturesBindTheLargestPositiveWeights) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
    const struct {
        std::vector<f32> weights;
        u32 bound;
        f32 first[4]; // the device keeps the first four weights
    } cases[] = {
        {{0.1f, 0.8f, 0.3f, 0.9f, 0.2f, 0.7f, 0.4f, 0.6f}, 6, {0.9f, 0.8f, 0.7f, 0.6f}},
        {{0.0f, 0.5f, 0.25f, 0.75f}, 3, {0.5f, 0.25f, 0.75f, 0.0f}},
        {{0.0f, 0.0f}, 0, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        ks::gfx::mdl::Mesh mesh;
        const u32 n = static_cast<u32>(c.weights.size());
        std::vector<ks::gfx::mdl::MorphRecord> records(n);
        std::vector<u16> order(n);
        mesh.runtime.morphs = records.data();
        mesh.runtime.morphOrder = order.data();
        mesh.runtime.morphCount = static_cast<u16>(n);
        for (u32 i = 0; i < n; ++i)
            mesh.morphWeights[i] = c.weights[i];
        for (u32 i = 0; i < 4; ++i)
            ks::gfx::setMorphWeight(dev, i, 5.0f);
        EXPECT_EQ(ModelRenderer::bindWeightedTextures(mesh, dev), c.bound);
        EXPECT_NE(dev.getDrawStateFlags() & 0x400u, 0u) << "a list switches the feature on";
        for (u32 i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(dev.getStateBlock().v.vMorphWeights[i], c.first[i]) << i;
        for (u32 i = 0; i < n; ++i)
            EXPECT_EQ(order[i], i) << "the mesh's order is given back";
        mesh.runtime.morphs = nullptr;
        mesh.runtime.morphOrder = nullptr;
    }
    ks::gfx::mdl::Mesh plain;
    EXPECT_EQ(ModelRenderer::bindWeightedTextures(plain, dev), 0u);
    EXPECT_EQ(dev.getDrawStateFlags() & 0x400u, 0u);
}

// A trace over a model's nodes: a point offset from the root (scaled), the tip node's position
// and a point with no node, each segment split in two; the model moves along x between samples.
TEST(EffectTrace, ChainPointsFollowTheModelsNodesAndDrawAsStrips) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    const kivo::tools::Bytes bytes = kivo::tools::modelArchive(modelText(
        "model s\nmaterial m\nnode root -\nnode tip root at 0 2 0\nmesh box box 0.1 0.1 0.1\ndraw root box m\n"));
    ks::gfx::ModelCreateDesc desc;
    desc.resource = bytes.data();
    desc.resourceSize = bytes.size();
    desc.name = "s";
    desc.pool = core->getPool();
    ks::gfx::Model* model = ks::gfx::Model::createAndSetup(desc, -1);
    ASSERT_NE(model, nullptr);
    TraceManager traces(core->getPool(), 2, 0, nullptr);
    TraceSettings s;
    s.model = model;
    s.pointCount = 3;
    s.points[0].node = 0;
    s.points[0].offset[0] = 1.0f;
    s.offsetScale = 0.5f;
    s.points[1].node = model->findNode("tip");
    s.subdivisions = 2;
    s.capacity = 4;
    s.interpolationSteps = 2;
    const u8 start[4] = {200, 100, 0, 255}, end[4] = {0, 100, 200, 0};
    std::memcpy(s.startColor, start, 4);
    std::memcpy(s.endColor, end, 4);
    const Handle h = traces.createTrace(s);
    Trace& t = *traces.find(h);
    ASSERT_EQ(t.getRingCount(), 4u);
    for (u32 f = 0; f < 4; ++f) {
        const f32 m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<f32>(f), 0, 0, 1};
        model->setWorldMatrix(m, {true, true});
        t.update(1.0f / 60.0f);
    }
    ASSERT_EQ(t.getIntervalCount(), 3u);
    const u32 newest = 3, older = 2, oldest = 0;
    struct Ring {
        u32 ring;
        f32 a[3], b[3];
        f32 uA, uB;
    };
    // The newest sample (x = 3): P0 = (3.5, 0, 0), P1 = (3, 2, 0), P2 = (0, 0, 0).
    const Ring rings[] = {
        {0, {3.5f, 0, 0}, {3.25f, 1, 0}, 0.0f, 0.25f},
        {1, {3.25f, 1, 0}, {3, 2, 0}, 0.25f, 0.5f},
        {2, {3, 2, 0}, {1.5f, 1, 0}, 0.5f, 0.75f},
        {3, {1.5f, 1, 0}, {0, 0, 0}, 0.75f, 1.0f},
    };
    for (const Ring& r : rings) {
        SCOPED_TRACE(r.ring);
        const TraceSample& n = t.sample(r.ring, newest);
        for (u32 c = 0; c < 3; ++c) {
            EXPECT_NEAR(n.a[c], r.a[c], 1e-5f);
            EXPECT_NEAR(n.b[c], r.b[c], 1e-5f);
        }
        EXPECT_FLOAT_EQ(n.uA, r.uA);
        EXPECT_FLOAT_EQ(n.uB, r.uB);
        EXPECT_FLOAT_EQ(n.v, 0.0f);
        EXPECT_FLOAT_EQ(t.sample(r.ring, oldest).v, 1.0f);
    }
    EXPECT_EQ(std::memcmp(t.sample(0, newest).color, start, 4), 0) << "the newest takes the start colour";
    EXPECT_EQ(std::memcmp(t.sample(0, oldest).color, end, 4), 0) << "the oldest the end colour";
    // The point between two samples with a sample on either side, on a straight, even path, lies
    // half way; the newest span has no newer sample and bends (Catmull-Rom with its end doubled).
    const TraceSample& mid = t.between(0, older, 0);
    EXPECT_NEAR(mid.a[0], 2.0f, 1e-4f);
    EXPECT_NEAR(mid.v, 0.5f, 1e-5f);
    EXPECT_EQ(mid.color[0], 100);
    EXPECT_NEAR(t.between(0, newest, 0).a[0], 3.0625f, 1e-4f);

    // Four strips of 2 + 2 x 3 intervals + 2 x 3 x 1 interpolated vertices.
    EXPECT_EQ(t.stripVertexCount(), 14u);
    // Newest first: the sample's pair, then the pair between it and the next older sample.
    std::vector<ks::gfx::StandardVertex> strip(14);
    ASSERT_EQ(t.writeStrip(0, strip.data(), 14), 14u);
    EXPECT_FLOAT_EQ(strip[0].position[0], 3.5f);
    EXPECT_FLOAT_EQ(strip[1].position[0], 3.25f);
    EXPECT_FLOAT_EQ(strip[1].texCoord[0], 0.25f);
    EXPECT_NEAR(strip[2].position[0], 3.0625f, 1e-4f);
    EXPECT_FLOAT_EQ(strip[4].position[0], 2.5f);
    EXPECT_FLOAT_EQ(strip[13].texCoord[1], 1.0f) << "the oldest sample ends the strip";
    EXPECT_EQ(t.writeStrip(0, strip.data(), 5), 4u) << "whole pairs only";
    TraceRenderer* r = t.buildDraw();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->getNodeCount(), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(r->getNode(i)->getCore().getVertexCount(), 14u);
    EXPECT_EQ(r->renderState.depthWrite, 0);
    t.flags |= Trace::FlagHidden;
    EXPECT_EQ(t.buildDraw(), nullptr) << "hidden";
    traces.clear();
    model->releaseReference();
    core->flushDelayDisposables(true);
}

} // namespace
} // namespace ks::efx
