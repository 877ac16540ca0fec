#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelInstance.h"
#include "support/RegisteredPool.h"
#include "writers/ModelWriter.h"

namespace {

using namespace ks::gfx;

struct Probe {
    explicit Probe(int* live) : live(live) { ++*live; }
    ~Probe() { --*live; }
    int* live;
};

TEST(ModelInstanceTest, SlotArraysKeepAnOccupancyBitPerRecord) {
    EXPECT_EQ(ModelSlotArray<Probe>::occupancyBytes(31), 4u);
    EXPECT_EQ(ModelSlotArray<Probe>::occupancyBytes(32), 8u);
    EXPECT_EQ(ModelSlotArray<Probe>::occupancyBytes(33), 8u);
    kivo::test::RegisteredPool pool(1u << 20, "slots");
    int live = 0;
    {
        ModelSlotArray<Probe> a;
        ASSERT_TRUE(a.construct(pool.get(), 33));
        a.place(0, &live);
        a.place(32, &live);
        a.place(32, &live); // the previous record goes first
        EXPECT_EQ(live, 2);
        EXPECT_EQ(a.getOccupancy()[1], 1u);
        a.destroy(5); // empty: nothing
        a.destroy(0);
        EXPECT_EQ(live, 1);
        EXPECT_EQ(a.get(0), nullptr);
    }
    EXPECT_EQ(live, 0) << "the array destroys what it holds";
}

TEST(ModelInstanceTest, PaletteRingsMoveOnAndWrap) {
    kivo::test::RegisteredPool pool(1u << 20, "palette");
    ModelMatrixPalette p;
    ASSERT_TRUE(p.construct(pool.get(), 2, 3));
    EXPECT_EQ(p.block[0], 1.0f);
    EXPECT_EQ(p.block[16 * 6 - 1], 1.0f) << "every matrix starts as identity";
    p.advance();
    EXPECT_EQ(p.current, p.block) << "the first use stays";
    p.advance();
    EXPECT_EQ(p.current, p.block + 32);
    EXPECT_EQ(p.previous, p.block);
    p.advanceUnit();
    p.advanceUnit();
    EXPECT_EQ(p.current, p.block) << "past the ring's end it wraps";
    EXPECT_EQ(p.previous, p.block + 64);
}

class FadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        kivo::tools::ModelSpec s;
        s.name = "fade";
        kivo::tools::ModelNodeSpec n;
        n.name = "root";
        s.nodes.push_back(n);
        bytes = kivo::tools::modelBlock(s);
        ModelCreateDesc d;
        d.resource = bytes.data();
        d.resourceSize = bytes.size();
        d.pool = pool.get();
        model = Model::createAndSetup(d, -1);
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override { releaseModel(model, 0); }
    kivo::test::RegisteredPool pool{1u << 20, "fade"};
    kivo::tools::Bytes bytes;
    Model* model = nullptr;
};

TEST_F(FadeTest, TheModelFadesOverTheLastTenthOfItsDistances) {
    ModelFade fade(model);
    fade.setDistances(100.0f, 10.0f);
    EXPECT_NE(model->flags & ModelFadeEnabled, 0u);
    struct Case {
        f32 distance;
        u32 alpha, result;
    } const cases[] = {{90, 255, 0}, {50, 255, 0}, {95, 127, 0}, {100, 0, 2}, {120, 0, 2}, {10.5f, 127, 0}, {5, 0, 4}};
    for (const Case& c : cases) {
        ModelViewContext ctx;
        ctx.eye[2] = c.distance;
        EXPECT_EQ(fade.update(ctx), c.result) << c.distance;
        EXPECT_EQ(model->colour >> 24, c.alpha) << c.distance;
    }
    model->flags |= ModelFadeFarOff;
    ModelViewContext far;
    far.eye[2] = 120;
    EXPECT_EQ(fade.update(far), 0u);
    EXPECT_EQ(model->colour >> 24, 255u);
}

TEST(ModelInstanceTest, AUnitFadesByTheStepAndReportsOnlyAtZero) {
    UnitFade u;
    u.descFlags = 0x6 | 0x400;
    u.farDistance = 10.0f;
    u.colour = 0x30FFFFFFu;
    ModelViewContext ctx;
    ctx.eye[0] = 20.0f;
    ctx.fadeStep = 0x20;
    EXPECT_EQ(u.update(ctx), 0u);
    EXPECT_EQ(u.colour >> 24, 0x10u);
    EXPECT_EQ(u.update(ctx), 2u) << "it reached 0";
    EXPECT_EQ(u.update(ctx), 2u);
    ctx.eye[0] = 0.0f;
    EXPECT_EQ(u.update(ctx), 0u);
    EXPECT_EQ(u.colour >> 24, 0x20u) << "back in range it fades in by the step";
    u.descFlags = 0x400; // without bits 1 and 2 there is no test
    ctx.eye[0] = 20.0f;
    EXPECT_EQ(u.update(ctx), 0u);
    EXPECT_EQ(u.colour >> 24, 0x20u);
}

TEST(ModelInstanceTest, DrawListOrdersKeepUnitOrderForEqualKeys) {
    const DrawListUnit units[5] = {{128, 1, 5.0f, true, 9}, {128, 1, 1.0f, false, 0}, {100, 0, 3.0f, true, 2},
                                   {128, 1, 3.0f, true, 9}, {128, 1, 5.0f, true, 1}};
    struct Case {
        DrawListOrder order;
        u32 list;
        u16 expected[5];
    } const cases[] = {
        {DrawListOrder::Key, 0, {2, 0, 1, 3, 4}},
        {DrawListOrder::Depth, 0, {2, 1, 3, 0, 4}},
        {DrawListOrder::Depth, 1, {2, 0, 4, 3, 1}},
    };
    for (const Case& c : cases) {
        u16 v[5] = {0, 1, 2, 3, 4};
        sortDrawList(v, 5, units, c.order, c.list);
        EXPECT_EQ(std::memcmp(v, c.expected, sizeof v), 0)
            << static_cast<int>(c.order) << "/" << c.list << ": " << v[0] << v[1] << v[2] << v[3] << v[4];
    }
    // The shader order: equal sort values keep unit order.
    const DrawListUnit shaded[3] = {{0, 0, 0, true, 9}, {0, 0, 0, true, 2}, {0, 0, 0, true, 9}};
    u16 v[3] = {0, 1, 2};
    sortDrawList(v, 3, shaded, DrawListOrder::Shader, 0);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 2);
}

TEST(ModelInstanceTest, LongDrawListsSortLikeAStableSortAcrossRunsAndMerges) {
    // Lengths around the 33-unit runs and their merges; few distinct keys, so ties cross runs.
    std::vector<DrawListUnit> units(1000);
    for (u32 i = 0; i < units.size(); ++i)
        units[i] = {static_cast<u8>(i * 7 % 3), static_cast<u8>(i % 2), static_cast<f32>(i * 37 % 11), false, 0};
    auto key = [&](u16 i) { return static_cast<u32>(units[i].materialSort) << 8 | units[i].drawSort; };
    for (const u32 n : {33u, 34u, 66u, 67u, 300u, 513u, 1000u})
        for (const DrawListOrder order : {DrawListOrder::Key, DrawListOrder::Depth})
            for (const u32 list : {0u, 1u}) {
                std::vector<u16> got(n), want(n);
                for (u32 i = 0; i < n; ++i)
                    got[i] = want[i] = static_cast<u16>(n - 1 - i);
                sortDrawList(got.data(), n, units.data(), order, list);
                std::stable_sort(want.begin(), want.end(), [&](u16 a, u16 b) {
                    if (key(a) != key(b) || order == DrawListOrder::Key) return key(a) < key(b);
                    return list == 0 ? units[a].depth < units[b].depth : units[a].depth > units[b].depth;
                });
                EXPECT_EQ(got, want) << n << " units, order " << static_cast<int>(order) << ", list " << list;
            }
}

TEST_F(FadeTest, AConstraintWithoutASourceLeavesItsTargetAlone) {
    ModelInternalConstraintManager manager(pool.get());
    manager.addReference();
    manager.add(0, 0xFFFF, 0);
    f32* w = model->editNodeWorldMatrix(0);
    w[12] = 7.0f;
    manager.applyAll(*model);
    EXPECT_EQ(model->getNodeWorldMatrix(0)[12], 7.0f);
    ModelInternalConstraintManager* copy = manager.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count, 1u);
    copy->addReference();
    copy->releaseReference();

    // The model's own constraints run after its node pass: node 0 follows the source's world.
    kivo::tools::ModelSpec two;
    two.name = "pair";
    for (const char* name : {"a", "b"}) {
        kivo::tools::ModelNodeSpec n;
        n.name = name;
        two.nodes.push_back(n);
    }
    two.nodes[1].translation[0] = 3.0f;
    const kivo::tools::Bytes pairBytes = kivo::tools::modelBlock(two);
    ModelCreateDesc d;
    d.resource = pairBytes.data();
    d.resourceSize = pairBytes.size();
    d.pool = pool.get();
    Model* pair = Model::createAndSetup(d, -1);
    ASSERT_NE(pair, nullptr);
    ModelConstraint* c = pair->getConstraints(true)->add(0, 1, 0);
    ASSERT_NE(c, nullptr);
    c->offsetTranslation[1] = 1.0f;
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    pair->setWorldMatrix(identity, {true, true});
    EXPECT_FLOAT_EQ(pair->getNodeWorldMatrix(0)[12], 3.0f);
    EXPECT_FLOAT_EQ(pair->getNodeWorldMatrix(0)[13], 1.0f);
    EXPECT_TRUE(pair->findDrawUnit(0).found == false);
    releaseModel(pair, 0);
}

} // namespace

#include "ks/gfx/model/ModelTables.h"

namespace {

TEST(ModelTablesTest, KeyedTablesHashKeysIntoBucketsOverAFixedNodePool) {
    kivo::test::RegisteredPool pool(1u << 20, "tables");
    ks::gfx::ModelKeyTable t;
    ASSERT_TRUE(t.initialize(pool.get(), 4, 3));
    EXPECT_EQ(ks::gfx::ModelKeyTable::hashOf(80), 90u);
    EXPECT_TRUE(t.insert(8, 1));
    EXPECT_FALSE(t.insert(8, 2)) << "only when absent";
    EXPECT_TRUE(t.insert(12, 3)); // 12 + 1 = 13 -> bucket 1, like 8 + 1 = 9
    EXPECT_TRUE(t.insert(100, 4));
    EXPECT_FALSE(t.insert(200, 5)) << "the node pool is full";
    EXPECT_EQ(t.find(12).node->value, 3u);
    EXPECT_EQ(t.find(8).bucket, t.find(12).bucket);
    EXPECT_TRUE(t.erase(8));
    EXPECT_EQ(t.find(8).node, nullptr);
    EXPECT_EQ(t.find(12).node->value, 3u) << "the bucket's rest stays linked";
    EXPECT_TRUE(t.insert(200, 5)) << "the erased node went back to the pool";
    t.clear();
    EXPECT_EQ(t.getCount(), 0u);
    EXPECT_EQ(t.find(12).node, nullptr);

    ks::gfx::ModelNameTable names;
    ASSERT_TRUE(names.initialize(pool.get(), 8));
    int a = 1, b = 2;
    EXPECT_EQ(ks::gfx::ModelNameTable::keyOf("\xE9t\xE9"), 0xE9u * 33 * 33 + 't' * 33 + 0xE9u + ((0xE9u * 33 * 33 + 't' * 33 + 0xE9u) >> 5))
        << "bytes above 127 count as unsigned";
    EXPECT_TRUE(names.insert("arm", &a));
    EXPECT_FALSE(names.insert("arm", &b));
    EXPECT_EQ(names.find("arm"), &a);
    EXPECT_EQ(names.find("leg"), nullptr);
}

} // namespace
