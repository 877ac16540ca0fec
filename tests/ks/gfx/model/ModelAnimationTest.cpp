#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelFormat.h"
#include "ks/util/LittleEndian.h"
#include "writers/ModelWriter.h"

namespace {

using namespace ks::gfx;
using kivo::tools::Bytes;
using kivo::tools::ModelAnimChannelSpec;
using kivo::tools::ModelAnimKeySpec;
using kivo::tools::ModelAnimSpec;

// root -> arm -> hand, root -> leg -> foot; a material; a box with one morph target.
Bytes modelBlock() {
    kivo::tools::ModelSpec s;
    s.name = "anim";
    const struct {
        const char* name;
        i32 parent;
    } nodes[] = {{"root", -1}, {"arm", 0}, {"hand", 1}, {"leg", 0}, {"foot", 3}};
    for (const auto& n : nodes) {
        kivo::tools::ModelNodeSpec node;
        node.name = n.name;
        node.parent = n.parent;
        node.translation[1] = 2.0f;
        s.nodes.push_back(node);
    }
    kivo::tools::ModelMaterialSpec m;
    m.name = "skin";
    s.materials.push_back(m);
    const f32 size[3] = {1, 1, 1}, at[3] = {0, 0, 0};
    s.meshes.push_back(kivo::tools::boxMesh("box", size, at));
    s.meshes[0].morphTargets.push_back(std::vector<f32>(3 * s.meshes[0].vertexCount, 0.1f));
    return kivo::tools::modelBlock(s);
}

ModelAnimKeySpec key(f32 t, std::vector<f32> v, u8 interpolation = 0) {
    ModelAnimKeySpec k;
    k.time = t;
    k.value = std::move(v);
    k.interpolation = interpolation;
    return k;
}

ModelAnimChannelSpec channel(u8 code, std::vector<ModelAnimKeySpec> keys) {
    ModelAnimChannelSpec c;
    c.code = code;
    c.keys = std::move(keys);
    return c;
}

class ModelAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModelCreateDesc d;
        d.resource = block.data();
        d.resourceSize = block.size();
        d.name = "anim";
        d.pool = pool.get();
        model = Model::createAndSetup(d, -1);
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override { releaseModel(model, 0); }
    // The animation the description makes, bound to the model at priority 0.
    ModelAnim* bind(const ModelAnimSpec& spec, const ModelAnimLoadOptions& options = {}) {
        anims.push_back(kivo::tools::modelAnimationBlock(spec));
        ModelAnim* a = loadModelAnim(*model, anims.back().data(), anims.back().size(), pool.get(), options);
        if (a != nullptr) model->getAnimators().attach(*model, a, 0);
        return a;
    }
    // One frame: the animation at `frame`, applied and resolved by the node pass.
    void frameAt(ModelAnim* a, f32 frame) {
        a->position = frame;
        model->applyAnimators();
        const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        model->setWorldMatrix(identity, {true, true});
    }
    f32 localY(u32 node) const { return model->getLocalMatrix(node)[13]; }

    kivo::test::RegisteredPool pool{8u << 20, "model-anim"};
    Bytes block = modelBlock();
    std::vector<Bytes> anims;
    Model* model = nullptr;
};

TEST_F(ModelAnimationTest, ACurveWithOneKeyIsWrittenOnceAfterBindingUnlessTheApplyFlagsKeepIt) {
    for (u8 applyFlags : {u8{0}, u8{1}}) {
        SCOPED_TRACE(static_cast<int>(applyFlags));
        ModelAnimSpec s;
        s.length = 10;
        s.kinds[0] = {{"arm", 0, {channel(0, {key(0, {0, 5, 0})})}}};
        ModelAnimLoadOptions o;
        o.applyFlags = applyFlags;
        ModelAnim* a = bind(s, o);
        ASSERT_NE(a, nullptr);
        frameAt(a, 1);
        EXPECT_FLOAT_EQ(localY(1), 5.0f);
        model->getNode(1)->transform.reset();
        frameAt(a, 2);
        EXPECT_FLOAT_EQ(localY(1), applyFlags != 0 ? 5.0f : 2.0f) << "the rest pose, or the constant again";
        model->getAnimators().detachAll(*model);
    }
}

TEST_F(ModelAnimationTest, CurvesHoldTheirEndsAndSeekBackByBisection) {
    ModelAnimSpec s;
    s.length = 100;
    std::vector<ModelAnimKeySpec> keys;
    for (int i = 0; i < 9; ++i)
        keys.push_back(key(10.0f + 10.0f * static_cast<f32>(i), {static_cast<f32>(i)}));
    s.kinds[1] = {{"skin", 0, {channel(4, keys)}}};
    ModelAnim* a = bind(s);
    ASSERT_NE(a, nullptr);
    const mdl::Material& m = *model->getMaterial(0);
    struct Step {
        f32 frame, offset;
    } const steps[] = {{0, 0}, {15, 0.5f}, {55, 4.5f}, {95, 8}, {99, 8}, {12, 0.2f}, {75, 6.5f}, {0, 0}};
    for (const Step& st : steps) {
        frameAt(a, st.frame);
        EXPECT_NEAR(m.textureOffset[0], st.offset, 1e-5f) << st.frame;
    }
}

TEST_F(ModelAnimationTest, ShortCubicSpansOfThreeComponentsAreLinearButScalarsStayCubic) {
    ModelAnimSpec s;
    s.length = 10;
    auto cubic = [](f32 t, std::vector<f32> v, std::vector<f32> out) {
        ModelAnimKeySpec k = key(t, std::move(v), 1);
        k.out = std::move(out);
        return k;
    };
    // Outgoing control points far above the line: a Bézier bulges, a linear blend does not.
    s.kinds[0] = {{"arm", 0, {channel(0, {cubic(0, {0, 0, 0}, {0, 8, 0}), cubic(1, {0, 4, 0}, {0, 4, 0})})}},
                  {"leg", 0, {channel(0, {cubic(0, {0, 0, 0}, {0, 8, 0}), cubic(4, {0, 4, 0}, {0, 4, 0})})}}};
    s.kinds[1] = {{"skin", 0, {channel(13, {cubic(0, {0}, {8}), cubic(1, {4}, {4})})}}};
    ModelAnim* a = bind(s);
    ASSERT_NE(a, nullptr);
    frameAt(a, 0.5f);
    EXPECT_NEAR(localY(1), 2.0f, 1e-5f) << "linear over one frame";
    EXPECT_GT(model->getMaterial(0)->textures[0].sampler.scale[0], 2.5f) << "the scalar is cubic";
    frameAt(a, 2.0f);
    EXPECT_GT(localY(3), 2.5f) << "cubic over four frames";
}

TEST_F(ModelAnimationTest, AtWeightZeroOnlyMorphWeightsAreWrittenAndTheyGoToRest) {
    ModelAnimSpec s;
    s.length = 10;
    s.kinds[0] = {{"arm", 0, {channel(0, {key(0, {0, 9, 0}), key(10, {0, 9, 0})})}}};
    s.kinds[3] = {{"box", 0, {channel(12, {key(0, {0.8f}), key(10, {0.8f})})}}};
    ModelAnim* a = bind(s);
    ASSERT_NE(a, nullptr);
    frameAt(a, 5);
    EXPECT_FLOAT_EQ(model->getMesh(0)->morphWeights[0], 0.8f);
    EXPECT_FLOAT_EQ(localY(1), 9.0f);
    model->getNode(1)->transform.reset();
    a->weight = 0.0f;
    frameAt(a, 6);
    EXPECT_FLOAT_EQ(model->getMesh(0)->morphWeights[0], 0.0f);
    EXPECT_FLOAT_EQ(localY(1), 2.0f) << "the skeleton is left alone";
}

TEST_F(ModelAnimationTest, TranslationSamplesBlendFromRestOrAreNormalised) {
    struct Case {
        f32 weight;
        u32 animations;
        f32 y;
    } const cases[] = {{0.5f, 1, 6.0f}, {1.0f, 2, 10.0f}, {0.25f, 2, 6.0f}};
    for (const Case& c : cases) {
        ModelAnimSpec s;
        s.length = 10;
        s.kinds[0] = {{"arm", 0, {channel(0, {key(0, {0, 10, 0}), key(10, {0, 10, 0})})}}};
        std::vector<ModelAnim*> bound;
        for (u32 i = 0; i < c.animations; ++i) {
            ModelAnim* a = bind(s);
            ASSERT_NE(a, nullptr);
            a->weight = c.weight;
            a->position = 5;
            bound.push_back(a);
        }
        model->getNode(1)->transform.reset();
        frameAt(bound[0], 5);
        EXPECT_FLOAT_EQ(localY(1), c.y) << c.weight << " x " << c.animations;
        model->getAnimators().detachAll(*model);
    }
}

TEST_F(ModelAnimationTest, MaterialKeysWrapOffsetsAndRestoreTheSource) {
    ModelAnimSpec s;
    s.length = 10;
    s.kinds[1] = {
        {"skin",
         0,
         {channel(5, {key(0, {130}), key(10, {130})}), channel(9, {key(0, {300, 20, 30}), key(10, {300, 20, 30})})}}};
    ModelAnim* a = bind(s);
    ASSERT_NE(a, nullptr);
    frameAt(a, 3);
    const mdl::Material& m = *model->getMaterial(0);
    EXPECT_FLOAT_EQ(m.textureOffset[1], 2.0f);
    EXPECT_EQ(m.packedColour, 0xFF1E142Cu) << "only the low 8 bits of 300, alpha kept";
    model->getAnimators().detachAll(*model);
    EXPECT_EQ(m.packedColour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(m.textureOffset[1], 0.0f);

    // Offsets wrap into (-64, 64] from above and [-64, 64) from below; a value too large for
    // steps of 128 to move, or an infinite one, still ends in range.
    mdl::Material w;
    struct Case {
        f32 in, out;
    } const cases[] = {{10, 10},   {64, 64},    {64.5f, -63.5f}, {192, 64},   {200, 72 - 128}, {-64, -64},
                       {-100, 28}, {-192, -64}, {1e30f, 0},      {-1e30f, 0}, {INFINITY, 0},   {-INFINITY, 0}};
    for (const Case& c : cases) {
        w.setTextureOffset(c.in, 0.0f);
        EXPECT_GE(w.textureOffset[0], -64.0f) << c.in;
        EXPECT_LE(w.textureOffset[0], 64.0f) << c.in;
        if (std::fabs(c.in) < 1e6f || std::isinf(c.in)) {
            EXPECT_FLOAT_EQ(w.textureOffset[0], c.out) << c.in;
        }
    }
}

TEST_F(ModelAnimationTest, NodeFiltersDecideWhichSkeletonChannelsBind) {
    ModelAnimSpec s;
    s.length = 10;
    for (const char* n : {"root", "arm", "hand", "leg", "foot"})
        s.kinds[0].push_back({n, 0, {channel(0, {key(0, {0, 1, 0}), key(10, {0, 1, 0})})}});
    const u16 excluded[2] = {1, 3};
    struct Case {
        mdl::AnimNodeFilter filter;
        u32 records;
    } const cases[] = {
        {{1, excluded, 2, 0xFFFFFFFFu, 1}, 1}, // both subtrees out: only the root
        {{1, excluded, 2, 0xFFFFFFFFu, 0}, 3}, // the two nodes only
        {{0, excluded, 2, 0xFFFFFFFFu, 1}, 4}, // their subtrees only
        {{0, nullptr, 0, 0xFFFFFFFFu, 0}, 0},  // an empty include rejects
        {{1, excluded, 2, 0x4u, 1}, 0},        // the filter does not see translations: reject stays
    };
    for (const Case& c : cases) {
        ModelAnimLoadOptions o;
        o.filters = &c.filter;
        o.filterCount = 1;
        ModelAnim* a = bind(s, o);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->getRecordCount(), c.records) << c.filter.mode << " " << static_cast<int>(c.filter.withDescendants);
        model->getAnimators().detachAll(*model);
    }
}

TEST_F(ModelAnimationTest, DamagedResourcesAreRefusedAndBadChannelsLeftOut) {
    ModelAnimSpec s;
    s.length = 10;
    s.kinds[2] = {{"hand", 0, {channel(11, {key(0, {1}), key(4, {0}, 2)}), channel(11, {key(0, {1})})}},
                  {"nobody", 0, {channel(11, {key(0, {0})})}}};
    Bytes good = kivo::tools::modelAnimationBlock(s);
    ModelAnim* a = loadModelAnim(*model, good.data(), good.size(), pool.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getRecordCount(), 2u) << "the unknown node's entry is skipped";
    a->addReference();
    a->releaseReference();

    // Find the visibility body and the first channel through the writer's layout.
    mdl::ChunkReader reader(good.data(), good.size(), 8);
    mdl::Chunk c;
    const u8* body = nullptr;
    while (reader.next(c) == mdl::ChunkReader::Found)
        if (c.tag == mdl::kChunkANVS) body = c.data;
    ASSERT_NE(body, nullptr);
    const u64 bodyAt = static_cast<u64>(body - good.data());
    const u64 entries = ks::util::loadLE64(body);
    const u64 channels = ks::util::loadLE64(good.data() + entries + 8);

    Bytes fewer = good; // a total of 1: the second record does not fit
    ks::util::storeLE16(fewer.data() + bodyAt + 0xA, 1);
    Bytes format = good; // value format 4 on the first channel
    format[channels + 0x15] = 4;
    Bytes outside = good; // the entries past the end
    ks::util::storeLE64(outside.data() + bodyAt, good.size() - 8);
    Bytes pof = good; // a listed word pointing past the end
    ks::util::storeLE64(pof.data() + entries + 8, 0x7FFFFFFFull);
    struct Case {
        const char* what;
        const Bytes* bytes;
        i32 records; // -1: refused
    } const cases[] = {
        {"total", &fewer, 1}, {"format", &format, 1}, {"entries outside", &outside, -1}, {"offset outside", &pof, -1}};
    for (const Case& cs : cases) {
        ModelAnim* b = loadModelAnim(*model, cs.bytes->data(), cs.bytes->size(), pool.get());
        EXPECT_EQ(b == nullptr ? -1 : static_cast<i32>(b->getRecordCount()), cs.records) << cs.what;
        if (b != nullptr) {
            b->addReference();
            b->releaseReference();
        }
    }
}

TEST_F(ModelAnimationTest, VisibilityAndQuaternionKeysDriveTheNodes) {
    ModelAnimSpec s;
    s.length = 20;
    const f32 h = std::sqrt(0.5f);
    s.kinds[0] = {{"arm", 0, {channel(3, {key(0, {0, 0, 0, 1}), key(10, {0, 0, h, h})})}}};
    s.kinds[2] = {{"hand", 0, {channel(11, {key(0, {1}, 2), key(5, {0}, 2), key(8, {1}, 2)})}}};
    ModelAnim* a = bind(s);
    ASSERT_NE(a, nullptr);
    frameAt(a, 6);
    EXPECT_EQ(model->getNode(2)->flags & mdl::NodeVisible, 0u);
    frameAt(a, 10);
    EXPECT_NE(model->getNode(2)->flags & mdl::NodeVisible, 0u);
    // A quarter turn about Z: the arm's X axis points along Y.
    EXPECT_NEAR(model->getLocalMatrix(1)[1], 1.0f, 1e-5f);
    EXPECT_NEAR(model->getLocalMatrix(1)[0], 0.0f, 1e-5f);
    frameAt(a, 5);
    EXPECT_NEAR(model->getLocalMatrix(1)[0], std::cos(0.3926991f * 2), 1e-4f) << "halfway: an eighth turn";
}

} // namespace
