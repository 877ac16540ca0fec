#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kivo/application/data/GAME_DATE.h"
#include "kivo/application/math/GameMath.h"
#include "kivo/application/math/QuickSort.h"
#include "kivo/application/texture/ColorFilter.h"

using namespace Kivo::Application;

namespace {

TEST(GameMathTest, VectorOperations) {
    Vec4 out;
    Vec3Normalize(&out, {3, 4, 0, 7});
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.y, 0.8f);
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_EQ(out.w, 7.0f);
    Vec3Normalize(&out, {0, 0, 0, 1});
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.w, 1.0f);
    // Shorter than 2^-23: scaled by the length, so it shrinks instead of growing.
    Vec3Normalize(&out, {1e-8f, 0, 0, 0});
    EXPECT_FLOAT_EQ(out.x, 1e-16f);

    Vec3Cross(&out, {1, 0, 0, 5}, {0, 1, 0, 5});
    EXPECT_EQ(out.z, 1.0f);
    EXPECT_EQ(out.w, 0.0f);
    EXPECT_EQ(Vec3Dot({1, 2, 3, 100}, {4, 5, 6, 100}), 32.0f);
    EXPECT_EQ(Vec3Length({2, 3, 6, 9}), 7.0f);
    Vec4Sub(&out, {5, 5, 5, 5}, {1, 2, 3, 4});
    EXPECT_EQ(out.w, 1.0f);
    Vec4Add(&out, out, {1, 1, 1, 1});
    EXPECT_EQ(out.x, 5.0f);
    i32 a[4] = {}, b[4] = {1, -2, 3, -4};
    CopyInt4(a, b);
    EXPECT_TRUE(std::equal(a, a + 4, b));
}

TEST(GameMathTest, MatricesAreColumnMajorAndThePointTransformDividesByRowThree) {
    Mat4 M;
    for (int i = 0; i < 16; ++i)
        M.m[i] = static_cast<f32>(i + 1);
    Vec4 out;
    Mat4MulVec4(&out, M, {1, 0, 0, 0});
    EXPECT_EQ(out.x, 1.0f); // column 0
    EXPECT_EQ(out.w, 4.0f);
    Mat4MulVec4(&out, M, {1, 1, 1, 1});
    EXPECT_EQ(out.x, 1.0f + 5 + 9 + 13);

    // A projection whose row 3 takes w' = 2: every component is halved, w is 1/2; p.w counts.
    Mat4 P;
    P.m[0] = P.m[5] = P.m[10] = 1.0f;
    P.m[15] = 2.0f;
    Mat4TransformPoint(&out, P, {4, 6, 8, 1});
    EXPECT_EQ(out.x, 2.0f);
    EXPECT_EQ(out.y, 3.0f);
    EXPECT_EQ(out.z, 4.0f);
    EXPECT_EQ(out.w, 0.5f);
    Mat4TransformPoint(&out, P, {4, 6, 8, 2});
    EXPECT_EQ(out.x, 1.0f);
}

TEST(GameMathTest, ColourInterpolationAndFilter) {
    EXPECT_EQ(LerpColor(0x00000000u, 0xFFFFFFFFu, 0.5f), 0x7F7F7F7Fu);
    EXPECT_EQ(LerpColor(0x10203040u, 0x80706050u, 0.0f), 0x10203040u);
    // Extrapolation is clamped per channel.
    EXPECT_EQ(LerpColor(0x000000FFu, 0x0000FF00u, 2.0f), 0x0000FF00u);
    EXPECT_EQ(LerpColor(0x000000FFu, 0x0000FF00u, -1.0f), 0x000000FFu);
    // In 0-1 units: 60 * 0.65 lands just under 39.
    EXPECT_EQ(LerpColor(0, 60, 0.65f), 38u);
    EXPECT_EQ(ApplyColorFilter(0xFFFFFFFFu), 0xFFD6FCFFu);
    EXPECT_EQ(ApplyColorFilter(0x80000000u), 0x80000014u); // black: red 20, others clamped at 0
}

struct Keyed {
    i32 key;
    i32 order;
};

int CompareKeys(const void* a, const void* b) {
    const i32 x = static_cast<const Keyed*>(a)->key, y = static_cast<const Keyed*>(b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

int g_compares = 0;
int CountingCompare(const void* a, const void* b) {
    ++g_compares;
    return CompareKeys(a, b);
}

void Sort(std::vector<Keyed>& v) {
    Keyed temp{};
    QuickSortWork work{};
    work.temporary = reinterpret_cast<u8*>(&temp);
    QuickSort(work, v.data(), sizeof(Keyed), static_cast<u32>(v.size()), CompareKeys);
}

TEST(QuickSortTest, MatchesStdSortOnRandomAndAdversarialInputs) {
    std::mt19937 rng(7);
    std::vector<std::vector<i32>> inputs;
    for (u32 n : {0u, 1u, 2u, 11u, 12u, 13u, 45u, 200u, 1000u, 5000u}) {
        std::vector<i32> random(n), few(n), sorted(n), reversed(n), organ(n), equal(n, 3);
        for (u32 i = 0; i < n; ++i) {
            random[i] = static_cast<i32>(rng());
            few[i] = static_cast<i32>(rng() % 4);
            sorted[i] = static_cast<i32>(i);
            reversed[i] = static_cast<i32>(n - i);
            organ[i] = static_cast<i32>(i < n / 2 ? i : n - i);
        }
        for (auto* v : {&random, &few, &sorted, &reversed, &organ, &equal})
            inputs.push_back(*v);
    }
    for (const std::vector<i32>& keys : inputs) {
        SCOPED_TRACE(keys.size());
        std::vector<Keyed> v;
        for (u32 i = 0; i < keys.size(); ++i)
            v.push_back({keys[i], static_cast<i32>(i)});
        std::vector<Keyed> expected = v;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        Sort(v);
        for (u32 i = 0; i < v.size(); ++i)
            ASSERT_EQ(v[i].key, expected[i].key) << i;
    }
}

TEST(QuickSortTest, ShortListsOnlyRunTheInsertionPassWhichKeepsEqualElementsInOrder) {
    // Eleven elements: no partitioning, so equal keys keep their order and an already sorted
    // list costs one comparison per element.
    std::vector<Keyed> v;
    for (i32 i = 0; i < 11; ++i)
        v.push_back({i % 3, i});
    Sort(v);
    for (u32 i = 1; i < v.size(); ++i)
        if (v[i].key == v[i - 1].key) {
            EXPECT_LT(v[i - 1].order, v[i].order);
        }
    Keyed temp{};
    QuickSortWork work{};
    work.temporary = reinterpret_cast<u8*>(&temp);
    g_compares = 0;
    QuickSort(work, v.data(), sizeof(Keyed), 11, CountingCompare);
    EXPECT_EQ(g_compares, 10);
    // Twelve equal elements partition, terminate and stay where they are.
    std::vector<Keyed> same;
    for (i32 i = 0; i < 12; ++i)
        same.push_back({5, i});
    QuickSort(work, same.data(), sizeof(Keyed), 12, CompareKeys);
    EXPECT_EQ(same.size(), 12u);
    std::vector<Keyed> one{{9, 0}};
    QuickSort(work, one.data(), sizeof(Keyed), 1, CompareKeys);
    EXPECT_EQ(one[0].key, 9);
}

TEST(GameDateTest, AddingDaysWalksTheCalendarAndStopsOnItsLastDay) {
    GAME_DATE d;
    d.Reset();
    AddDaysToDate(&d, 1461); // one whole cycle
    EXPECT_EQ(d.year, 4);
    EXPECT_EQ(d.month, 0);
    EXPECT_EQ(d.day, 0);
    AddDaysToDate(&d, 72);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 23); // the long year again
    AddDaysToDate(&d, GAME_DATE::MaxDayCount);
    EXPECT_EQ(d.dayCount, GAME_DATE::MaxDayCount);
    EXPECT_EQ(d.year, 9999);
    EXPECT_EQ(d.month, 14);
    EXPECT_EQ(d.day, 24);
    AddDaysToDate(&d, 0xFFFFFFFFu); // wraps to one day less
    EXPECT_EQ(d.dayCount, GAME_DATE::MaxDayCount - 1);
    EXPECT_EQ(d.day, 23);
}

} // namespace
