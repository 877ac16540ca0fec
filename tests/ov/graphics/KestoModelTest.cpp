// The back-end's models: scene-object placement, model resources and placed models over the
// engine's model database, and the model draw command.
#include <gtest/gtest.h>

#include <cmath>

#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelDb.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/ModelKesto.h"
#include "writers/ModelWriter.h"

namespace Ov::Graphics::ksGraphics {
namespace {

using kivo::test::GfxCore;

// A root node with a box; one material.
kivo::tools::Bytes boxArchive() {
    kivo::tools::ModelSpec s;
    s.name = "box";
    s.bounds[3] = 1.0f;
    kivo::tools::ModelNodeSpec root;
    root.name = "root";
    s.nodes.push_back(root);
    kivo::tools::ModelMaterialSpec m;
    m.name = "paint";
    s.materials.push_back(m);
    const f32 size[3] = {1, 1, 1}, at[3] = {0, 0, 0};
    s.meshes.push_back(kivo::tools::boxMesh("box", size, at));
    s.draws = {{0, 0, 0}};
    return kivo::tools::modelArchive(s);
}

TEST(SceneObjectTest, UpdateComposesScaleRotationTranslationUnderTheParent) {
    SceneObject parent;
    parent.translation[0] = 10.0f;
    parent.rotation[1] = 1.5707964f; // a quarter turn about y: x goes to -z
    parent.Update();
    SceneObject child;
    child.parent = &parent;
    child.scale[0] = 2.0f;
    child.translation[0] = 1.0f;
    child.Update();
    // The child's origin: one unit along the parent's turned x axis, from the parent's place.
    EXPECT_NEAR(child.world[12], 10.0f, 1e-5f);
    EXPECT_NEAR(child.world[14], -1.0f, 1e-5f);
    // Its x axis: scaled by 2 and turned with the parent.
    EXPECT_NEAR(child.world[0], 0.0f, 1e-5f);
    EXPECT_NEAR(child.world[2], -2.0f, 1e-5f);
    EXPECT_NEAR(child.world[15], 1.0f, 1e-6f);
}

class KestoModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GfxCore::deviceReady()) GTEST_SKIP() << "no render device";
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
    model->Update();
    EXPECT_EQ(kesto->engine->getWorldMatrix()[13], 3.0f);

    // Something that is not a model resource makes no model.
    const unsigned char junk[16] = {};
    EXPECT_EQ(g.CreateModel(g.CreateModelResource(junk, sizeof junk)), nullptr);
    EXPECT_EQ(g.CreateModel(nullptr), nullptr);
}

TEST_F(KestoModelTest, DrawModelQueuesTheModelsRendererOnlyWithATargetAndAnEngineModel) {
    const kivo::tools::Bytes bytes = boxArchive();
    std::shared_ptr<Model> model = g.CreateModel(g.CreateModelResource(bytes.data(), bytes.size()));
    ASSERT_NE(model, nullptr);
    std::size_t before = g.GetRecordingList().size();
    g.DrawModel(model.get());
    ASSERT_EQ(g.GetRecordingList().size(), before + 1);
    auto* maker = dynamic_cast<ModelRendererBatchMaker*>(g.GetRecordingList().back());
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker->model, static_cast<ModelKesto*>(model.get())->engine);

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

} // namespace
} // namespace Ov::Graphics::ksGraphics
