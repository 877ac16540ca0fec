// The back-end's models: scene-object placement, model resources and placed models over the
// engine's model database, and the model draw command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelDb.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/ModelKesto.h"
#include "ov/util/Transform.h"
#include "writers/ModelWriter.h"
#include "support/RenderDevice.h"

namespace Ov::Graphics::ksGraphics {
namespace {

using kivo::test::GfxCore;

// A box on node 0 in one material.
void paintedBox(kivo::tools::ModelSpec& s) {
    kivo::tools::ModelMaterialSpec m;
    m.name = "paint";
    s.materials.push_back(m);
    const f32 size[3] = {1, 1, 1}, at[3] = {0, 0, 0};
    s.meshes.push_back(kivo::tools::boxMesh("box", size, at));
    s.draws = {{0, 0, 0}};
}

// A root node with a box; one material.
kivo::tools::Bytes boxArchive() {
    kivo::tools::ModelSpec s;
    s.name = "box";
    s.bounds[3] = 1.0f;
    kivo::tools::ModelNodeSpec root;
    root.name = "root";
    s.nodes.push_back(root);
    paintedBox(s);
    return kivo::tools::modelArchive(s);
}

TEST(SceneObjectTest, UpdateComposesScaleRotationTranslationUnderTheParent) {
    SceneObject parent;
    parent.translation[0] = 10.0f;
    // A quarter turn about y: x goes to -z.
    parent.rotation[1] = 0.70710678f;
    parent.rotation[3] = 0.70710678f;
    parent.Update(0.0f);
    SceneObject child;
    child.parent = &parent;
    child.scale[0] = 2.0f;
    child.translation[0] = 1.0f;
    child.Update(0.0f);
    // The child's origin: one unit along the parent's turned x axis, from the parent's place.
    EXPECT_NEAR(child.world[12], 10.0f, 1e-5f);
    EXPECT_NEAR(child.world[14], -1.0f, 1e-5f);
    // Its x axis: scaled by 2 and turned with the parent.
    EXPECT_NEAR(child.world[0], 0.0f, 1e-5f);
    EXPECT_NEAR(child.world[2], -2.0f, 1e-5f);
    EXPECT_NEAR(child.world[15], 1.0f, 1e-6f);
}

// root (at x = 1) -> arm (track 0) -> hand (no track, 2 up its parent's y). The arm's frame k
// moves it k along x and turns it k x 10 degrees about z.
struct SkeletonFixture {
    std::vector<SkeletonNode> nodes = std::vector<SkeletonNode>(3);
    NodeAnimation animation;
    Model model;

    explicit SkeletonFixture(i32 frameCount, u32 trackFrames = 10) {
        nodes[0].bindMatrix[12] = 1.0f;
        nodes[1].parentIndex = 0;
        nodes[2].parentIndex = 1;
        nodes[2].bindMatrix[13] = 2.0f;
        animation.frameCount = frameCount;
        animation.tracks.resize(1);
        for (u32 k = 0; k < trackFrames; ++k) {
            const f32 half = 0.0872664626f * static_cast<f32>(k); // half of k x 10 degrees
            animation.tracks[0].frames.push_back({{1, 1, 1, 0}, {0, 0, std::sin(half), std::cos(half)},
                                                  {static_cast<f32>(k), 0, 0, 0}});
        }
        animation.trackOfNode = {-1, 0, -1};
        model.skeleton = &nodes;
        model.animation = &animation;
    }
};

TEST(FrameworkModelTest, UpdateSamplesTheNodeAnimationAtThirtyFramesASecondAndComposesParentsFirst) {
    const f32 degree = 0.0174532925f;
    const struct Case {
        const char* what;
        i32 frameCount;
        u32 trackFrames;
        f32 frame, seconds;
        f32 wantFrame, armX, armDegrees;
    } cases[] = {
        // The last frame blends towards frame 0.
        {"last frame", 10, 10, 9.5f, 0.0f, 9.5f, 1.0f + 4.5f, 45.0f},
        {"half a second", 10, 10, 0.0f, 0.5f, 5.0f, 1.0f + 5.0f, 50.0f},
        {"wraps", 10, 10, 8.0f, 0.1f, 1.0f, 1.0f + 1.0f, 10.0f},
        {"negative time stands", 10, 10, 3.0f, -1.0f, 3.0f, 1.0f + 3.0f, 30.0f},
        // No frames: the bind matrices, composed.
        {"no frames", 0, 10, 2.0f, 0.5f, 2.0f, 1.0f, 0.0f},
        // A track shorter than the count holds its last frame.
        {"short track", 10, 4, 6.0f, 0.0f, 6.0f, 1.0f + 3.0f, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkeletonFixture f(c.frameCount, c.trackFrames);
        f.model.frame = c.frame;
        f.model.translation[2] = 7.0f; // the world matrix never reaches the bones
        f.model.Update(c.seconds);
        EXPECT_NEAR(f.model.frame, c.wantFrame, 1e-5f);
        EXPECT_EQ(f.model.world[14], 7.0f);
        ASSERT_EQ(f.model.bones.size(), 3u);
        // The root keeps its local bone.
        EXPECT_EQ(f.model.bones[0][12], 1.0f);
        EXPECT_EQ(f.model.bones[0][0], 1.0f);
        const f32* arm = f.model.bones[1];
        const f32 a = c.armDegrees * degree;
        EXPECT_NEAR(arm[12], c.armX, 1e-4f);
        EXPECT_NEAR(arm[0], std::cos(a), 1e-4f);
        EXPECT_NEAR(arm[1], std::sin(a), 1e-4f);
        EXPECT_EQ(arm[14], 0.0f);
        // The untracked hand keeps its bind matrix under the arm's bone.
        const f32* hand = f.model.bones[2];
        EXPECT_NEAR(hand[12], c.armX - 2.0f * std::sin(a), 1e-4f);
        EXPECT_NEAR(hand[13], 2.0f * std::cos(a), 1e-4f);
    }
}

TEST(FrameworkModelTest, WithoutASkeletonOnlyTheWorldMatrixMovesAndBonesKeepTheirStorage) {
    Model plain;
    plain.translation[0] = 3.0f;
    plain.Update(1.0f);
    EXPECT_EQ(plain.world[12], 3.0f);
    EXPECT_EQ(plain.bones.size(), 0u);

    SkeletonFixture f(10);
    f.model.Update(0.0f);
    const f32* storage = f.model.bones[0];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(storage) % 16, 0u);
    f.nodes.pop_back();
    f.model.Update(0.0f);
    EXPECT_EQ(f.model.bones.size(), 2u);
    EXPECT_EQ(f.model.bones[0], storage) << "shrinking keeps the block";
}

TEST(FrameworkModelTest, SlerpTakesTheShorterArcAndBlendsNearlyParallelRotationsLinearly) {
    const f32 identity[4] = {0, 0, 0, 1};
    // A half turn about z, written with w < 0: the same rotation as its negation.
    const f32 far[4] = {0, 0, -std::sin(0.5f), -std::cos(0.5f)};
    f32 q[4];
    Ov::QuaternionSlerp(q, identity, far, 0.5f);
    // Halfway along the shorter arc: a quarter of the 1-radian turn's angle each side.
    EXPECT_NEAR(q[2], std::sin(0.25f), 1e-5f);
    EXPECT_NEAR(q[3], std::cos(0.25f), 1e-5f);
    const f32 near[4] = {0, 0, 1e-4f, 1};
    Ov::QuaternionSlerp(q, identity, near, 0.5f);
    EXPECT_TRUE(std::isfinite(q[2]) && std::isfinite(q[3]));
    EXPECT_NEAR(q[2], 0.5e-4f, 1e-7f);
    Ov::QuaternionSlerp(q, identity, identity, 0.3f);
    EXPECT_EQ(q[3], 1.0f);
}

class KestoModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
        g.Initialize();
        core->beginFrame();
    }
    void TearDown() override {
        if (GfxCore::deviceReady()) {
            g.CloseRecordingList();
            g.HandOverMakerLists();
            core->preDraw();
            core->endFrame();
        }
    }
    GfxCore core;
    KestoGraphicsManager g{1280, 720, 1280, 720, core.pool.get()};
};

TEST_F(KestoModelTest, ModelsAreMadeFromTheResourceBytesAndPlacedByTheirUpdate) {
    const kivo::tools::Bytes bytes = boxArchive();
    EXPECT_EQ(g.CreateModelResource(nullptr, 4), nullptr);
    std::shared_ptr<ModelResource> resource = g.CreateModelResource(bytes.data(), bytes.size());
    ASSERT_NE(resource, nullptr);
    // The copy is the resource's: the caller's bytes may go.
    EXPECT_EQ(static_cast<ModelResKesto*>(resource.get())->bytes.size(), bytes.size());
    std::shared_ptr<Model> model = g.CreateModel(resource);
    ASSERT_NE(model, nullptr);
    auto* kesto = static_cast<ModelKesto*>(model.get());
    ASSERT_NE(kesto->engine, nullptr);
    EXPECT_EQ(kesto->engine->getDrawUnitCount(), 1u);
    EXPECT_EQ(model->resource, resource);
    // A second model of the resource shares its database entry.
    std::shared_ptr<Model> second = g.CreateModel(resource);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<ModelKesto*>(second.get())->engine->id, kesto->engine->id);
    EXPECT_EQ(core->getModelDb()->getUseCount(kesto->engine->id), 2);

    model->translation[1] = 3.0f;
    model->Update(0.0f);
    EXPECT_EQ(kesto->engine->getWorldMatrix()[13], 3.0f);

    // Something that is not a model resource makes no model.
    const unsigned char junk[16] = {};
    EXPECT_EQ(g.CreateModel(g.CreateModelResource(junk, sizeof junk)), nullptr);
    EXPECT_EQ(g.CreateModel(nullptr), nullptr);
}

TEST_F(KestoModelTest, TheFrameworkSkeletonFollowsTheEngineModelsNodesAtWholeFrames) {
    kivo::tools::ModelSpec s;
    s.name = "arm";
    kivo::tools::ModelNodeSpec root, arm, tip;
    root.name = "root";
    root.translation[1] = 1.0f;
    arm.name = "arm";
    arm.parent = 0;
    arm.translation[0] = 2.0f;
    arm.rotation[1] = 0.38268343f; // 45 degrees about y
    arm.rotation[3] = 0.92387953f;
    arm.scale[2] = 2.0f;
    tip.name = "tip";
    tip.parent = 1;
    tip.translation[2] = 1.5f;
    s.nodes = {root, arm, tip};
    paintedBox(s);
    s.anim.length = 12;
    auto key = [](f32 t, std::vector<f32> v) {
        kivo::tools::ModelAnimKeySpec k;
        k.time = t;
        k.value = std::move(v);
        return k;
    };
    kivo::tools::ModelAnimChannelSpec move, turn;
    move.code = 0;
    move.keys = {key(0, {2, 0, 0}), key(12, {6, 0, 0})};
    turn.code = 3;
    turn.keys = {key(0, {0, 0.38268343f, 0, 0.92387953f}), key(12, {0, 0, 0.70710678f, 0.70710678f})};
    s.anim.kinds[0] = {{"arm", 0, {move, turn}}};
    const kivo::tools::Bytes bytes = kivo::tools::modelArchive(s);
    std::shared_ptr<Model> model = g.CreateModel(g.CreateModelResource(bytes.data(), bytes.size()));
    ASSERT_NE(model, nullptr);
    auto* kesto = static_cast<ModelKesto*>(model.get());
    ks::gfx::ModelAnim* anim = kesto->engine->getAnimation();
    ASSERT_NE(anim, nullptr);
    ASSERT_NE(model->skeleton, nullptr);
    ASSERT_NE(model->animation, nullptr);
    EXPECT_EQ(model->animation->frameCount, 12);
    EXPECT_EQ(model->animation->trackOfNode, (std::vector<i32>{-1, 0, -1}));
    EXPECT_EQ((*model->skeleton)[2].parentIndex, 1);
    for (const f32 frame : {0.0f, 5.0f, 11.0f}) {
        SCOPED_TRACE(frame);
        // The engine steps one frame an update; the framework's animation runs on seconds.
        anim->position = frame - 1.0f;
        model->frame = 0.0f;
        model->Update(frame / 30.0f);
        ASSERT_EQ(model->bones.size(), 3u);
        for (u32 node = 0; node < 3; ++node)
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(model->bones[node][i], kesto->engine->getNodeWorldMatrix(node)[i], 1e-4f)
                    << "node " << node << " element " << i;
    }

    // An animation longer than any of ours is not baked: the skeleton keeps its bind pose.
    s.anim.length = 1e6f;
    const kivo::tools::Bytes longer = kivo::tools::modelArchive(s);
    std::shared_ptr<Model> held = g.CreateModel(g.CreateModelResource(longer.data(), longer.size()));
    ASSERT_NE(held, nullptr);
    ASSERT_NE(static_cast<ModelKesto*>(held.get())->engine->getAnimation(), nullptr);
    EXPECT_EQ(held->animation, nullptr);
    held->Update(0.5f);
    ASSERT_EQ(held->bones.size(), 3u);
    EXPECT_EQ(held->bones[1][12], 2.0f) << "the arm's rest place";
}

// The model draws between two depth clears of the target: the model renderer's far value before
// it, the game's far value (0, handed over mirrored) after it; both keep the clear stencil.
TEST_F(KestoModelTest, DrawModelQueuesTheModelsRendererOnlyWithATargetAndAnEngineModel) {
    const kivo::tools::Bytes bytes = boxArchive();
    std::shared_ptr<Model> model = g.CreateModel(g.CreateModelResource(bytes.data(), bytes.size()));
    ASSERT_NE(model, nullptr);
    g.SetClearStencil(3);
    std::size_t before = g.GetRecordingList().size();
    g.DrawModel(model.get());
    ASSERT_EQ(g.GetRecordingList().size(), before + 3);
    auto* maker = dynamic_cast<ModelRendererBatchMaker*>(g.GetRecordingList()[before + 1]);
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker->model, static_cast<ModelKesto*>(model.get())->engine);
    const f32 depths[2] = {1.0f, EngineClearDepth(0.0f)};
    for (int i = 0; i < 2; ++i) {
        auto* clear = dynamic_cast<ClearSurfaceBatchMaker*>(g.GetRecordingList()[before + 2 * i]);
        ASSERT_NE(clear, nullptr) << i;
        EXPECT_EQ(clear->clearFlags, 2u);
        EXPECT_EQ(clear->depthValue, depths[i]);
        EXPECT_EQ(clear->stencilValue, 3u);
        EXPECT_NE(clear->surface, nullptr);
    }
    EXPECT_EQ(g.GetRenderState().stateApplied, 0);

    before = g.GetRecordingList().size();
    ModelKesto empty; // a wrapper whose engine model is null releases only its bases
    g.DrawModel(&empty);
    g.DrawModel(nullptr);
    EXPECT_EQ(g.GetRecordingList().size(), before);
    g.ChangeRenderTarget(nullptr);
    before = g.GetRecordingList().size();
    g.DrawModel(model.get());
    EXPECT_EQ(g.GetRecordingList().size(), before);
}

TEST_F(KestoModelTest, AModelOnlyTheLiveListHoldsLosesItsEngineInstanceAtTheFifthIdleCheck) {
    const kivo::tools::Bytes bytes = boxArchive();
    std::shared_ptr<Model> model = g.CreateModel(g.CreateModelResource(bytes.data(), bytes.size()));
    ASSERT_NE(model, nullptr);
    core->flushDelayDisposables(true);
    ASSERT_FALSE(core->hasPendingDisposals());
    // Held by the game, it never ages.
    for (u32 i = 0; i < 2 * KestoGraphicsManager::IdleAgeLimit; ++i)
        g.CollectIdleResources();
    EXPECT_FALSE(core->hasPendingDisposals());
    model.reset();
    for (u32 i = 0; i < KestoGraphicsManager::IdleAgeLimit; ++i) {
        g.CollectIdleResources();
        EXPECT_FALSE(core->hasPendingDisposals()) << "check " << i + 1;
    }
    g.CollectIdleResources();
    EXPECT_TRUE(core->hasPendingDisposals()) << "the engine model waits for the GPU";
    core->flushDelayDisposables(true);
}

TEST_F(KestoModelTest, DrawSceneModelDrawsTheModelAndItsChildrenWithTheRecordsCameraThenRestoresIt) {
    const kivo::tools::Bytes bytes = boxArchive();
    std::shared_ptr<ModelResource> resource = g.CreateModelResource(bytes.data(), bytes.size());
    std::shared_ptr<Model> model = g.CreateModel(resource), child = g.CreateModel(resource);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(child, nullptr);
    model->children = {child.get(), nullptr};
    for (int i = 0; i < 16; ++i) {
        g.view[i] = 1.0f;
        g.projection[i] = 2.0f;
    }
    f32 camera[32];
    for (int i = 0; i < 32; ++i)
        camera[i] = i < 16 ? 3.0f : 4.0f;
    SceneDrawRecord record{camera, {7.9f, 0.0f, -2.0f, 65536.5f}, model.get()};
    std::size_t before = g.GetRecordingList().size();
    g.RenderSceneModel(record);
    // Each model between its two depth clears.
    ASSERT_EQ(g.GetRecordingList().size(), before + 6);
    const ks::gfx::Model* order[2] = {static_cast<ModelKesto*>(model.get())->engine,
                                      static_cast<ModelKesto*>(child.get())->engine};
    for (std::size_t i = 0; i < 2; ++i) {
        auto* maker = dynamic_cast<ModelRendererBatchMaker*>(g.GetRecordingList()[before + 3 * i + 1]);
        ASSERT_NE(maker, nullptr);
        EXPECT_EQ(maker->model, order[i]);
        EXPECT_EQ(maker->view[5], 3.0f);
        EXPECT_EQ(maker->projection[5], 4.0f);
    }
    EXPECT_EQ(g.view[5], 1.0f);
    EXPECT_EQ(g.projection[5], 2.0f);
    const u32 words[4] = {7, 0, 0, 65536};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g.GetRenderState().userParams[i], words[i]) << i;

    // Not a model: nothing drawn, the words still replaced, the matrices as they were.
    SceneObject placed;
    record = {camera, {5.0f, 6.0f, 7.0f, 8.0f}, &placed};
    before = g.GetRecordingList().size();
    g.DrawSceneModel(record);
    EXPECT_EQ(g.GetRecordingList().size(), before);
    EXPECT_EQ(g.GetRenderState().userParams[3], 8u);
    EXPECT_EQ(g.view[5], 1.0f);
}

} // namespace
} // namespace Ov::Graphics::ksGraphics
