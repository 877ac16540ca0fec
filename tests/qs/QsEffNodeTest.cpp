// Transform nodes, their anchors and the frame's camera set-up, over node definitions written
// by the effect file writer.
#include <cmath>

#include "qs/QsEffNode.h"
#include "qs/QsEffView.h"
#include "qs/QsTestSupport.h"

using namespace qs_test;

namespace {

QsVec4 g_targets[4];

class QsEffNodeTest : public QsTest {
protected:
    void SetUp() override {
        QsTest::SetUp();
        for (QsVec4& t : g_targets)
            t = {0, 0, 0, 1};
        g_qsLibrary.hooks.targetPosition = [](QsVec4* out, i32 index, i32) {
            *out = g_targets[index & 3];
            return true;
        };
    }
    void TearDown() override {
        Drop();
        g_qsCameraSource = nullptr;
        QsTest::TearDown();
    }
    // An instance of a file of `text`, current, with `targets` targets.
    QsEffInstance* Instance(const std::string& text, u8 targets = 0) {
        QsEffFile* f = LoadText(text);
        instance = QsEffNewInstance(f, 2, 0);
        instance->position = {0, 0, 0, 1};
        instance->targetCount = targets;
        QsEffMakeCurrent(instance);
        return instance;
    }
    void Drop() {
        if (instance == nullptr) return;
        QsEffUnlinkInstance(instance);
        QsEffDestroyInstance(instance, true);
        instance = nullptr;
    }
    static QsVec4 At(const QsEffNode* n) { return {n->world.at(3, 0), n->world.at(3, 1), n->world.at(3, 2), 1}; }
    QsEffInstance* instance = nullptr;
};

TEST_F(QsEffNodeTest, FrameRangesHoldTheNodeOutsideThem) {
    struct Case {
        const char* fields;
        f32 at[20]; // position x after updates 1..20
    };
    // Position x follows the frame: x = frame.
    const Case cases[] = {
        {"u16 end 10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
        {"u16 start 5\nu16 end 10", {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10, 10, 10}},
        {"u16 end 0", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        Instance(std::string("node 1 0\n") + c.fields + "\ntrack position base=-10:-10,100:100\n");
        QsEffNode* n = QsEffNodeCreate(1, 1, -1);
        ASSERT_NE(n, nullptr);
        for (int k = 0; k < 20; ++k) {
            QsEffUpdateNodes(1.0f);
            EXPECT_FLOAT_EQ(At(n).x, c.at[k]) << "update " << k + 1;
        }
        Drop();
    }
}

TEST_F(QsEffNodeTest, CreateRefusesMissingDefinitionsAndUnknownKinds) {
    Instance("node 1 0\nnode 2 7\n");
    EXPECT_EQ(QsEffNodeCreate(3, 1, -1), nullptr) << "no definition";
    EXPECT_EQ(QsEffNodeCreate(2, 1, -1), nullptr) << "kind 7";
    EXPECT_EQ(QsEffNodeCreate(300, 1, -1), nullptr) << "index past the table";
    EXPECT_EQ(QsEffNodeCreate(-1, 1, -1), nullptr);
    EXPECT_EQ(instance->nodeList.first, nullptr);
    QsEffNode* n = QsEffNodeCreate(1, 4, 2);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(QsEffFindNode(4, 1), n);
    EXPECT_EQ(QsEffFindNode(5, 1), nullptr);
}

TEST_F(QsEffNodeTest, ABlendNodeSitsBetweenItsAnchorsPlusItsPosition) {
    Instance("node 1 1\ntrack blend base=0:0.5\nu8 anchorA.kind 15\nu8 anchorB.kind 16\n"
             "track position base=0:1\ntrack 0x20 base=0:2\n");
    instance->origin = {0, 0, 0, 1};
    instance->aimPoint = {10, 4, -6, 1};
    QsEffNode* n = QsEffNodeCreate(1, 1, -1);
    ASSERT_NE(n, nullptr);
    QsEffUpdateNodes(1.0f);
    EXPECT_FLOAT_EQ(At(n).x, 6.0f);
    EXPECT_FLOAT_EQ(At(n).y, 4.0f);
    EXPECT_FLOAT_EQ(At(n).z, -3.0f);
}

TEST_F(QsEffNodeTest, ARoundedPathSplitsItsParameterByLegLength) {
    // The control point sits on anchor A (along 0, radius 0): the path starts at A, curves and
    // ends on the last leg at B.
    Instance("node 1 2\nu8 anchorA.kind 15\nu8 anchorB.kind 16\ntrack path base=0:0,4:1\n");
    instance->origin = {0, 0, 0, 1};
    instance->aimPoint = {8, 0, 0, 1};
    QsEffNode* n = QsEffNodeCreate(1, 1, -1);
    ASSERT_NE(n, nullptr);
    EXPECT_FLOAT_EQ(At(n).x, 0.0f) << "t 0 at A";
    const f32 expected[4] = {1.0f, 4.0f, 6.0f, 8.0f}; // t 0.25 curved, then the last leg
    for (f32 x : expected) {
        QsEffUpdateNodes(1.0f);
        EXPECT_FLOAT_EQ(At(n).x, x);
    }
}

TEST_F(QsEffNodeTest, ARoundedPathOfOnePointKeepsItsMatrices) {
    Instance("node 1 2\nu8 anchorA.kind 15\nu8 anchorB.kind 15\ntrack path base=0:0.5\ntrack position base=0:5\n");
    instance->origin = {3, 3, 3, 1};
    QsEffNode* n = QsEffNodeCreate(1, 1, -1);
    ASSERT_NE(n, nullptr);
    QsEffUpdateNodes(1.0f);
    const Mat4 identity = Mat4::Identity();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(n->world.m[k], identity.m[k]) << k;
}

TEST_F(QsEffNodeTest, OrientationModeOneFacesThePreviousPosition) {
    Instance("node 1 0\nu8 orientation 1\ntrack position base=0:0,10:10\nnode 2 0\nu8 orientation 1\n");
    QsEffNode* moving = QsEffNodeCreate(1, 1, -1);
    QsEffNode* still = QsEffNodeCreate(2, 1, -1);
    ASSERT_NE(moving, nullptr);
    ASSERT_NE(still, nullptr);
    QsEffUpdateNodes(1.0f);
    QsEffUpdateNodes(1.0f);
    // Order 0 faces along z: from the placed position back to the previous one.
    EXPECT_NEAR(moving->unscaled.at(2, 0), -1.0f, 1e-6f);
    EXPECT_NEAR(moving->unscaled.at(2, 1), 0.0f, 1e-6f);
    EXPECT_NEAR(moving->unscaled.at(2, 2), 0.0f, 1e-6f);
    const Mat4 identity = Mat4::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(still->unscaled.at(r, c), identity.at(r, c)) << r << "," << c;
}

TEST_F(QsEffNodeTest, ALatchedTargetAnchorKeepsItsFrameZeroPosition) {
    Instance("node 1 0\nu8 anchorA.kind 2\nu8 anchorA.latch 1\nnode 2 0\nu8 anchorA.kind 2\n");
    g_targets[1] = {1, 2, 3, 1};
    QsEffNode* latched = QsEffNodeCreate(1, 1, 1);
    QsEffNode* live = QsEffNodeCreate(2, 1, 1);
    g_targets[1] = {9, 9, 9, 1};
    QsEffUpdateNodes(1.0f);
    EXPECT_FLOAT_EQ(At(latched).x, 1.0f);
    EXPECT_FLOAT_EQ(At(latched).z, 3.0f);
    EXPECT_FLOAT_EQ(At(live).x, 9.0f);
}

TEST_F(QsEffNodeTest, TheTargetCentreAnchorAveragesTheTargets) {
    Instance("node 1 0\nu8 anchorA.kind 8\ntrack anchorA.offset base=0:0.5\n", 3);
    g_targets[0] = {0, 0, 0, 1};
    g_targets[1] = {3, 0, 0, 1};
    g_targets[2] = {0, 3, 0, 1};
    instance->position = {0, 0, 10, 1};
    QsEffNode* n = QsEffNodeCreate(1, 1, -1);
    for (int k = 0; k < 3; ++k) {
        QsEffUpdateNodes(1.0f);
        EXPECT_FLOAT_EQ(At(n).x, 1.5f);
        EXPECT_FLOAT_EQ(At(n).y, 1.0f);
        EXPECT_FLOAT_EQ(At(n).z, 10.0f);
    }
}

TEST_F(QsEffNodeTest, ANodeAnchorWithoutItsNodeFailsTheStartAndKeepsTheOffset) {
    Instance("node 1 0\nu8 anchorA.kind 9\nu8 anchorA.node 7\ntrack anchorA.offset base=0:2\n");
    instance->position = {0, 0, 1, 1};
    QsEffNode* n = QsEffNodeCreate(1, 1, -1);
    ASSERT_NE(n, nullptr);
    n->time = 0;
    EXPECT_FALSE(QsEffNodeStart(n));
    QsEffUpdateNodes(1.0f);
    EXPECT_FLOAT_EQ(At(n).x, 2.0f);
    EXPECT_FLOAT_EQ(At(n).z, 1.0f);
}

TEST_F(QsEffNodeTest, ANodeAnchorUpdatesItsLaterTargetEarlyAndOnce) {
    Instance("node 1 0\nu8 anchorA.kind 9\nu8 anchorA.node 2\ntrack anchorA.offset base=0:1\n"
             "node 2 0\ntrack position base=0:0,100:100\n");
    QsEffNode* follower = QsEffNodeCreate(1, 0x105, -1);
    QsEffNode* target = QsEffNodeCreate(2, 5, -1); // the follower's owner id, low 8 bits
    ASSERT_NE(follower, nullptr);
    ASSERT_NE(target, nullptr);
    QsEffUpdateNodes(1.0f);
    EXPECT_FLOAT_EQ(target->time, 2.0f) << "stepped once, early, by 2.0";
    EXPECT_FLOAT_EQ(At(follower).x, 3.0f) << "the target at 2 plus the offset";
}

int g_cameraCalls = 0;

TEST_F(QsEffNodeTest, TheViewIsComputedOncePerFrameAndFeedsTheCameraAnchor) {
    g_cameraCalls = 0;
    g_qsCameraSource = [](QsEffCameraFrame* out) {
        ++g_cameraCalls;
        out->view = Mat4::Identity();
        out->view.at(3, 0) = 100.0f;
        out->projection = Mat4::Identity();
        out->eye = {0, 0, 0, 1};
        out->target = {0, 0, 4, 1};
        out->screenScale = 1.0f;
        return true;
    };
    QsEffInvalidateView();
    for (int k = 0; k < 3; ++k)
        QsEffPrepareView();
    EXPECT_EQ(g_cameraCalls, 1);
    EXPECT_FLOAT_EQ(g_qsDrawState.cameraDelta.z, 4.0f);
    // A camera anchor: the offset through the view, pushed 5 along the viewing direction.
    Instance("node 1 0\nu8 anchorA.kind 14\ntrack anchorA.offset base=0:1\n");
    QsEffNode* n = QsEffNodeCreate(1, 1, -1);
    EXPECT_FLOAT_EQ(At(n).x, 101.0f);
    EXPECT_FLOAT_EQ(At(n).z, 5.0f);
    QsEffInvalidateView();
    QsEffPrepareView();
    EXPECT_EQ(g_cameraCalls, 2) << "a new frame computes again";
}

} // namespace
