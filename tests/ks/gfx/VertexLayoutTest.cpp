// Vertex layouts from format-flag words: offsets in the table's order, the first matching flag of
// a group, the companions of the two extra streams, and the fixed vertex types' static layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ks/gfx/Primitive.h"
#include "ks/gfx/VertexLayout.h"

namespace ks::gfx {
namespace {

struct Expected {
    u8 slot;
    u16 offset;
    u8 formatType;
    u8 components;
};

struct Case {
    const char* what;
    u64 flags;
    u16 stride;
    std::vector<Expected> attributes;
};

TEST(VertexLayoutTest, FlagWordsGiveTheirAttributesInTableOrder) {
    const Case cases[] = {
        {"position and the second stream with its companion", 0x40000001, 32, {{0, 0, 0, 3}, {2, 12, 0, 4}, {4, 28, 2, 4}}},
        {"position, normal, texture coordinate", 0x105, 32, {{0, 0, 0, 3}, {5, 12, 0, 3}, {7, 24, 0, 2}}},
        {"the standard vertex", 0x125, 36, {{0, 0, 0, 3}, {5, 12, 0, 3}, {6, 24, 3, 4}, {7, 28, 0, 2}}},
        {"the first stream alone", 0x10000, 20, {{1, 0, 0, 4}, {3, 16, 2, 4}}},
        {"float normal wins over half and byte", 0x1C, 12, {{5, 0, 0, 3}}},
        {"half normal wins over byte", 0x18, 8, {{5, 0, 1, 4}}},
        {"byte normal", 0x10, 4, {{5, 0, 2, 4}}},
        {"the half two-float texture coordinate comes before the four-float one", 0x600, 4, {{7, 0, 1, 2}}},
        {"colours, the second after the first", 0x20 | u64{1} << 34, 8, {{6, 0, 3, 4}, {19, 4, 3, 4}}},
        {"the high slots in order", u64{1} << 32 | u64{1} << 38 | 0x3000000 | 0x10000000 | 0x80000, 76,
         {{10, 0, 0, 4}, {11, 16, 1, 4}, {13, 24, 0, 4}, {14, 40, 0, 4}, {17, 56, 0, 4}, {18, 72, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VertexLayout l;
        MakeVertexLayout(l, c.flags);
        EXPECT_EQ(l.flags, c.flags);
        EXPECT_EQ(l.stride, c.stride);
        ASSERT_EQ(l.count, c.attributes.size());
        for (u32 i = 0; i < l.count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(l.attributes[i].slot, c.attributes[i].slot);
            EXPECT_EQ(l.attributes[i].offset, c.attributes[i].offset);
            EXPECT_EQ(l.attributes[i].formatType, c.attributes[i].formatType);
            EXPECT_EQ(l.attributes[i].componentCount, c.attributes[i].components);
        }
    }
}

TEST(VertexLayoutTest, FixedVertexTypesMatchTheirFlagWordsAndInitClearsOldEntries) {
    const struct {
        const VertexLayout* fixed;
        u64 flags;
        u16 size;
    } types[] = {
        {&VertexTraits<PositionVertex>::layout(), 0x1, sizeof(PositionVertex)},
        {&VertexTraits<PositionNormalVertex>::layout(), 0x5, sizeof(PositionNormalVertex)},
        {&VertexTraits<StandardVertex>::layout(), 0x125, sizeof(StandardVertex)},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.flags);
        VertexLayout made;
        initVertexLayout(made, t.flags);
        // Field by field: the records have padding a copy need not carry.
        EXPECT_EQ(made.flags, t.fixed->flags);
        EXPECT_EQ(made.stride, t.fixed->stride);
        EXPECT_EQ(made.count, t.fixed->count);
        for (u32 i = 0; i < VertexLayout::kMaxAttributes; ++i) {
            const VertexLayout::Attribute& a = made.attributes[i];
            const VertexLayout::Attribute& b = t.fixed->attributes[i];
            EXPECT_TRUE(a.offset == b.offset && a.formatType == b.formatType && a.componentCount == b.componentCount &&
                        a.slot == b.slot && a.second == b.second && a.normalize == b.normalize)
                << "attribute " << i;
        }
        EXPECT_EQ(t.fixed->stride, t.size);
    }
    VertexLayout reused;
    initVertexLayout(reused, 0x125);
    initVertexLayout(reused, 0x1);
    EXPECT_EQ(reused.count, 1);
    EXPECT_EQ(reused.attributes[1].componentCount, 0) << "nothing of the older layout is left";
}

} // namespace
} // namespace ks::gfx
