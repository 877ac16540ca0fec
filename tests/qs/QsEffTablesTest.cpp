// Handles and the two effect tables.
#include "qs/QsTestSupport.h"

using namespace qs_test;

namespace {

class QsEffTablesTest : public QsTest {};

u32 TagOf(const QsEffListNode* n) {
    return static_cast<u32>(reinterpret_cast<const u8*>(n) - reinterpret_cast<const u8*>(g_qsList.nodes));
}

TEST_F(QsEffTablesTest, ListHandlesCarrySerialAndTagAndFreedNodesComeBackInFreeingOrder) {
    const QsEffHandle first = QsEffAllocHandle(7);
    EXPECT_EQ(first, 0x20000000u | (1u << 12) | TagOf(&g_qsList.nodes[0]));
    EXPECT_EQ(QsEffGetListState(first), 2);
    QsEffHandle h[64] = {first};
    for (int i = 1; i < 64; ++i)
        h[i] = QsEffAllocHandle(0);
    EXPECT_EQ(QsEffAllocHandle(0), 0u) << "the 65th handle";

    QsEffListNode* b = QsEffFindListNode(h[5]);
    QsEffListNode* a = QsEffFindListNode(h[2]);
    QsEffReleaseListNode(h[5]);
    QsEffReleaseListNode(h[2]);
    EXPECT_EQ(QsEffFindListNode(h[5]), nullptr);
    EXPECT_EQ(QsEffGetListState(h[5]), 0);
    const QsEffHandle again = QsEffAllocHandle(0);
    EXPECT_EQ(QsEffFindListNode(again), b) << "freed first, reused first";
    EXPECT_NE(again, h[5]) << "a new serial";
    EXPECT_EQ(QsEffFindListNode(QsEffAllocHandle(0)), a);
}

TEST_F(QsEffTablesTest, MagicSlotsAreReusedLastInFirstOutAndStaleOrOutOfRangeHandlesAreNotFound) {
    QsEffMagicSlot* s0 = QsEffTakeSlot();
    ASSERT_NE(s0, nullptr);
    EXPECT_EQ(s0->handle, 0x10000040u);
    QsEffMagicSlot* s1 = QsEffTakeSlot();
    QsEffMagicSlot* s2 = QsEffTakeSlot();
    const QsEffHandle h1 = s1->handle, h2 = s2->handle;
    for (QsEffMagicSlot* s : {s1, s2})
        s->state.store(QsSlotReady);
    EXPECT_TRUE(QsEffReleaseSlot(h1));
    EXPECT_TRUE(QsEffReleaseSlot(h2));
    EXPECT_FALSE(QsEffReleaseSlot(h2)) << "stale";
    EXPECT_EQ(QsEffTakeSlot(), s2) << "freed last, taken first";
    EXPECT_EQ(QsEffTakeSlot(), s1);
    EXPECT_EQ(QsEffFindSlot(h1), nullptr);
    for (u32 index : {16u, 40u, 63u})
        EXPECT_EQ(QsEffFindSlot(0x10000040u | index), nullptr) << index;
    EXPECT_EQ(QsEffFindSlot(0), nullptr);
    EXPECT_EQ(QsEffFindSlot(0x30000040u), nullptr);
}

TEST_F(QsEffTablesTest, ReleaseDuringTheReadIsDeferredUntilTheLoadFinish) {
    const QsEffHandle h = QsEffTakeSlot()->handle;
    QsEffMagicSlot* s = QsEffFindSlot(h);
    s->state.store(QsSlotReading);
    s->inUse = 1;
    s->buffer = static_cast<u8*>(QsMalloc(64, QsAreaEffMgc));
    g_qsMagic.loadBusy = 1;
    EXPECT_FALSE(QsEffReleaseSlot(h));
    EXPECT_EQ(QsEffFindSlot(h), s) << "the handle stays valid while the file is read";
    EXPECT_EQ(QsEffGetState(h), 1);
    s->state.store(QsSlotRead); // the read completion
    QsEffUpdateLoads();
    EXPECT_EQ(QsEffGetState(h), 0);
    EXPECT_EQ(QsEffFindSlot(h), nullptr);
    EXPECT_EQ(g_qsMagic.activeCount, 0);
    EXPECT_EQ(g_qsMagic.loadBusy, 0);
    EXPECT_EQ(s->inUse, 0);
}

TEST_F(QsEffTablesTest, StateCodesFollowTheSlotAndItsInstance) {
    QsEffMagicSlot* s = QsEffTakeSlot();
    const QsEffHandle h = s->handle;
    struct Case {
        u8 state;
        bool instance;
        u8 started, phase;
        int code;
    } cases[] = {
        {QsSlotTaken, false, 0, 0, 0},  {QsSlotWaiting, false, 0, 0, 0},  {QsSlotReading, false, 0, 0, 1},
        {QsSlotRead, false, 0, 0, 1},   {QsSlotReady, false, 0, 0, 2},    {QsSlotStarted, true, 0, 1, 1},
        {QsSlotStarted, true, 1, 1, 3}, {QsSlotStarted, true, 1, 2, 3},   {QsSlotStarted, true, 1, 3, 5},
        {QsSlotStarted, true, 1, 4, 4}, {QsSlotStarted, true, 1, 100, 4}, {QsSlotStarted, true, 1, 9, 1},
    };
    QsEffInstance* i = QsEffNewInstance(nullptr, 1, h);
    for (const Case& c : cases) {
        s->state.store(c.state);
        s->instance = c.instance ? i : nullptr;
        i->stateFlags = c.started ? QsStateStarted : 0;
        i->phase = c.phase;
        EXPECT_EQ(QsEffGetState(h), c.code) << int(c.state) << " " << int(c.phase);
    }
    const QsEffHandle l = QsEffAllocHandle(0);
    QsEffListNode* n = QsEffFindListNode(l);
    n->state = 3;
    n->instance = QsEffNewInstance(nullptr, 2, l);
    n->instance->stateFlags = QsStateStarted;
    n->instance->phase = 3;
    EXPECT_EQ(QsEffGetListState(l), 5);
    QsEffRelease(l);
    EXPECT_EQ(g_qsLibrary.groupLists[2], nullptr) << "the node's instance goes with it";
}

TEST_F(QsEffTablesTest, AWalkCursorStepsPastANodeReleasedUnderIt) {
    QsEffHandle h[4];
    for (QsEffHandle& x : h)
        x = QsEffAllocHandle(0);
    g_qsList.cursor = QsEffFindListNode(h[1]);
    QsEffListNode* third = QsEffFindListNode(h[2]);
    QsEffReleaseListNode(h[1]);
    EXPECT_EQ(g_qsList.cursor, third);

    int marker = 0;
    QsEffFindListNode(h[0])->userData = &marker;
    QsEffFindListNode(h[3])->userData = &marker;
    QsEffReleaseListByUserData(&marker);
    EXPECT_EQ(QsEffFindListNode(h[0]), nullptr);
    EXPECT_EQ(QsEffFindListNode(h[3]), nullptr);
    EXPECT_EQ(QsEffFindListNode(h[2]), third);
    EXPECT_EQ(g_qsList.cursor, nullptr);
    EXPECT_EQ(g_qsList.activeCount, 1);
    EXPECT_EQ(g_qsList.freeCount, 63);
}

} // namespace
