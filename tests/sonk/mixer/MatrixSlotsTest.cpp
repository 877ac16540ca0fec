#include <gtest/gtest.h>

#include "sonk/SonkTestSupport.h"
#include "sonk/mixer/MatrixSlots.h"

namespace {

class MatrixSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        before = sonk_test::TrackingHeap::Get().LiveCount();
        ASSERT_TRUE(sonk::CreateMatrixTable(table, 2, 8, 3));
        EXPECT_EQ(sonk_test::TrackingHeap::Get().LiveCount(), before + 2);
    }
    void TearDown() override {
        sonk::DestroyMatrixTable(table);
        EXPECT_EQ(sonk_test::TrackingHeap::Get().LiveCount(), before); // both blocks came back
    }
    sonk_test::ScopedEngineHeap heap;
    sonk::MatrixTable table;
    std::size_t before = 0;
};

TEST_F(MatrixSlotsTest, AFullTableRefusesUntilAnOwnerIsCleared) {
    sonk::MatrixSlot* s[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(sonk::RegisterMatrixSlot(&table, 100 + i, &s[i]), 0);
        EXPECT_EQ(s[i]->index, i); // lowest free index first
        EXPECT_EQ(s[i]->owner, u64(100 + i));
        EXPECT_EQ(s[i]->blockLength, 128);
        EXPECT_EQ(s[i]->table, &table);
    }
    sonk::MatrixSlot* none = reinterpret_cast<sonk::MatrixSlot*>(1);
    EXPECT_EQ(sonk::RegisterMatrixSlot(&table, 200, &none), 7);
    EXPECT_EQ(none, nullptr);
    sonk::ReleaseMatrixSlot(s[1]);
    sonk::MatrixSlot* again = nullptr;
    ASSERT_EQ(sonk::RegisterMatrixSlot(&table, 200, &again), 0);
    EXPECT_EQ(again, s[1]);
    EXPECT_EQ(sonk::RegisterMatrixSlot(&table, 201, &none), 7);
}

TEST_F(MatrixSlotsTest, NullTableAndOwnerZeroGiveOne) {
    sonk::MatrixSlot* s = nullptr;
    EXPECT_EQ(sonk::RegisterMatrixSlot(nullptr, 5, &s), 1);
    EXPECT_EQ(sonk::RegisterMatrixSlot(&table, 0, &s), 1);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(sonk::SetMatrixSlotGain(nullptr, 0.5f), 1);
    EXPECT_EQ(sonk::SetMatrixSlotLevel(nullptr, 0, 0, 0.5f), 1);
}

TEST_F(MatrixSlotsTest, LevelsOutsideTheTableChangeNothing) {
    sonk::MatrixSlot* s = nullptr;
    ASSERT_EQ(sonk::RegisterMatrixSlot(&table, 7, &s), 0);
    EXPECT_EQ(sonk::SetMatrixSlotLevel(s, 1, 3, 0.25f), 0);
    EXPECT_EQ(s->matrix[3 + 1 * 8], 0.25f);
    EXPECT_EQ(sonk::SetMatrixSlotLevel(s, 0, 8, 0.5f), 2); // column = column count
    EXPECT_EQ(sonk::SetMatrixSlotLevel(s, 2, 0, 0.5f), 2); // row = row count
    EXPECT_EQ(sonk::SetMatrixSlotLevel(s, -1, 0, 0.5f), 2);
    EXPECT_EQ(sonk::SetMatrixSlotLevel(s, 0, -1, 0.5f), 2);
    for (int e = 0; e < 16; ++e)
        EXPECT_EQ(s->matrix[e], e == 11 ? 0.25f : 0.0f) << e;
    // Every slot's matrix is its own: slot 1's levels are untouched.
    sonk::MatrixSlot* t = nullptr;
    ASSERT_EQ(sonk::RegisterMatrixSlot(&table, 8, &t), 0);
    for (int e = 0; e < 16; ++e)
        EXPECT_EQ(t->matrix[e], 0.0f);
}

TEST_F(MatrixSlotsTest, ANewRegistrationStartsClearedAtGainOne) {
    sonk::MatrixSlot* s = nullptr;
    ASSERT_EQ(sonk::RegisterMatrixSlot(&table, 9, &s), 0);
    EXPECT_EQ(s->gain, 1.0f);
    EXPECT_EQ(sonk::SetMatrixSlotGain(s, 0.3f), 0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(sonk::SetMatrixSlotLevel(s, r, c, 0.75f), 0);
    s->blockLength = 64;
    sonk::ReleaseMatrixSlot(s);
    sonk::MatrixSlot* again = nullptr;
    ASSERT_EQ(sonk::RegisterMatrixSlot(&table, 10, &again), 0);
    ASSERT_EQ(again, s);
    EXPECT_EQ(again->gain, 1.0f);
    EXPECT_EQ(again->blockLength, 128);
    for (int e = 0; e < 16; ++e)
        EXPECT_EQ(again->matrix[e], 0.0f) << e;
}

} // namespace
