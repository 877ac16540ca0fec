// Numeric panes: number texture layout, value formatting and the number renderer's geometry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ks/gfx/GfxFixture.h"
#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/NumericPane.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "ks/util/LittleEndian.h"
#include "support/RegisteredPool.h"

namespace {

using namespace ks::lyt;
using kivo::test::GfxCore;

void makeRow(LytNumberTexture& t, const char* text, i32 align) {
    LytNumberTexture::InitParam init;
    init.cellSize[0] = init.cellSize[1] = 64.0f;
    t.initialize(init);
    t.spacing = 4.0f;
    t.narrowWidth = 32.0f;
    t.alignment[0] = align;
    t.pivot[0] = align == 1 ? 32.0f : align == 2 ? 64.0f : 0.0f;
    t.pivot[1] = 0.0f;
    for (u32 i = 0; i < LytNumberTexture::CellCount; ++i) {
        t.cellRects[i][0] = static_cast<f32>(i);
        t.cellRects[i][1] = 0.0f;
        t.cellRects[i][2] = static_cast<f32>(i) + 1.0f;
        t.cellRects[i][3] = 1.0f;
    }
    t.setCharacters(text);
}

TEST(LytNumberTextureTest, RowsAlignOnTheOriginAndNarrowCellsShortenThem) {
    struct Case {
        i32 align;
        f32 spans[3][2];
    } cases[] = {
        {1, {{-100, -36}, {-32, 32}, {36, 100}}},
        {2, {{-200, -136}, {-132, -68}, {-64, 0}}},
        {0, {{0, 64}, {68, 132}, {136, 200}}},
    };
    for (const Case& c : cases) {
        LytNumberTexture t;
        makeRow(t, "123", c.align);
        EXPECT_FLOAT_EQ(t.measure(3), 200.0f);
        EXPECT_FLOAT_EQ(t.measure(0), -4.0f);
        for (u32 j = 0; j < 3; ++j) {
            LytVertex v[4];
            ASSERT_EQ(t.writeVertices(v, j), 4u);
            EXPECT_FLOAT_EQ(v[1].position[0], c.spans[j][0]) << c.align << " " << j;
            EXPECT_FLOAT_EQ(v[2].position[0], c.spans[j][1]) << c.align << " " << j;
            EXPECT_FLOAT_EQ(v[0].position[1], 64.0f);
            EXPECT_FLOAT_EQ(v[1].texCoord[0], static_cast<f32>(j + 1)) << "cell of the digit";
        }
    }
    LytNumberTexture grouped;
    makeRow(grouped, "1,234", 0);
    grouped.narrowCharacter = ',';
    EXPECT_FLOAT_EQ(grouped.measure(5), 304.0f);
    LytVertex v[4];
    ASSERT_EQ(grouped.writeVertices(v, 1), 4u);
    EXPECT_FLOAT_EQ(v[2].position[0] - v[1].position[0], 32.0f);
    EXPECT_FLOAT_EQ(v[1].texCoord[0], 18.0f);
}

TEST(LytNumberTextureTest, CharactersPickTheirCells) {
    const std::pair<char, i32> cases[] = {{'0', 0},  {'9', 9},  {'/', 10}, {'(', 11}, {')', 12}, {'+', 13},
                                          {'-', 14}, {'%', 15}, {'x', 16}, {'*', 17}, {',', 18}, {'.', 19},
                                          {' ', 20}, {':', 10}, {'D', 20}, {'E', -1}, {'z', -1}, {'!', -1}};
    for (const auto& [c, cell] : cases)
        EXPECT_EQ(LytNumberTexture::cellIndexOf(c), cell) << c;
    LytNumberTexture t;
    makeRow(t, "1E2", 0);
    LytVertex v[4];
    EXPECT_EQ(t.writeVertices(v, 1), 0u) << "no cell, no quad";
    EXPECT_EQ(t.writeVertices(v, 3), 0u) << "past the text";
}

TEST(LytNumberTextureTest, LeadingCharactersTakeTheAlternateColoursAndMirrorsSwapTheCell) {
    LytNumberTexture t;
    makeRow(t, "007", 0);
    t.alternateColorCount = 2;
    t.flags = LytDrawable::FlagMirrorU;
    LytVertex v[4];
    ASSERT_EQ(t.writeVertices(v, 1), 4u);
    EXPECT_EQ(v[0].color, 0xFF000000u);
    EXPECT_FLOAT_EQ(v[1].texCoord[0], 1.0f) << "uA and uB exchanged";
    ASSERT_EQ(t.writeVertices(v, 2), 4u);
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
}

class NumericPaneTest : public ::testing::Test {
protected:
    NumericPaneTest() { sys.factory.setPool(pool.get()); }
    ~NumericPaneTest() override {
        if (pane != nullptr) {
            pane->finalize();
            RootPane::destroy(pane);
        }
        RootParam::destroy(root);
        setNumberFormatLookup(nullptr);
    }
    NumericPane* build(u8 digits, u8 zeros) {
        block = root->addChild(static_cast<u32>(PaneType::Numeric));
        block->getBody()[kNumericDigitCount] = digits;
        block->getBody()[kNumericZeroPadding] = zeros;
        pane = RootPane::create({root, pool.get(), 0});
        return pane != nullptr ? static_cast<NumericPane*>(pane->getFirstChild()) : nullptr;
    }
    static std::string shown(const NumericPane& p) { return p.getUnit()->getTexture()->getCharacters(); }

    kivo::test::RegisteredPool pool{8u << 20, "numeric-test"};
    Sys sys;
    RootParam* root = RootParam::create(pool.get());
    PaneParamBase* block = nullptr;
    RootPane* pane = nullptr;
};

TEST_F(NumericPaneTest, ValuesAreClampedPaddedAndShown) {
    NumericPane* n = build(3, 0);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->getUnit(), nullptr);
    ASSERT_NE(n->getUnit()->getTexture(), nullptr);
    EXPECT_EQ(n->getValue(), -1);
    EXPECT_EQ(n->getUnit()->getTextureId(), -1) << "the record names no texture";
    n->setValue(1234);
    EXPECT_EQ(n->getValue(), 999);
    EXPECT_STREQ(n->getText(), "999");
    EXPECT_EQ(shown(*n), "999");
    EXPECT_EQ(n->getUnit()->getTexture()->alternateColorCount, 0u);

    std::memcpy(block->getBody() + kNumericMinValue, "\xF6\xFF\xFF\xFF", 4); // -10
    n->setValue(-50);
    EXPECT_EQ(n->getValue(), -10);
    EXPECT_STREQ(n->getText(), "-10");
}

TEST_F(NumericPaneTest, LeadingZerosCountTowardsTheAlternateColours) {
    NumericPane* n = build(3, 1);
    ASSERT_NE(n, nullptr);
    const struct {
        i32 value;
        const char* text;
        u32 alternate;
    } cases[] = {{7, "007", 2}, {0, "000", 2}, {-5, "-005", 3}, {120, "120", 0}};
    for (const auto& c : cases) {
        n->setValue(c.value);
        EXPECT_STREQ(n->getText(), c.text);
        EXPECT_EQ(n->getUnit()->getTexture()->alternateColorCount, c.alternate) << c.text;
    }
    n->setText("0,001");
    EXPECT_EQ(n->getUnit()->getTexture()->alternateColorCount, 4u);
}

TEST_F(NumericPaneTest, GroupingFollowsTheNumberFormatOfTheState) {
    setNumberFormatLookup([](u32 index, u8 out[4]) {
        if (index != 0) return false;
        const u8 f[4] = {'.', ',', 3, 4};
        std::memcpy(out, f, 4);
        return true;
    });
    NumericPane* n = build(9, 0);
    ASSERT_NE(n, nullptr);
    n->setValue(1234567);
    EXPECT_STREQ(n->getText(), "1,234,567");
    EXPECT_EQ(n->getUnit()->getTexture()->narrowCharacter, ',');
    n->setValue(123);
    EXPECT_STREQ(n->getText(), "123");
}

TEST_F(NumericPaneTest, CalculationPushesTheRecordIntoTheTexture) {
    NumericPane* n = build(3, 0);
    ASSERT_NE(n, nullptr);
    block->getData().originX = 2;
    UpdateContext context;
    n->calcSelf(context);
    EXPECT_EQ(context.counter, 0) << "nothing shown yet";
    n->setValue(42);
    n->calcSelf(context);
    EXPECT_EQ(context.counter, 1);
    const LytNumberTexture* t = n->getUnit()->getTexture();
    EXPECT_EQ(t->alignment[0], 2);
    EXPECT_FLOAT_EQ(t->pivot[0], 64.0f);
    EXPECT_FLOAT_EQ(t->spacing, 4.0f);
    EXPECT_FLOAT_EQ(t->narrowWidth, 32.0f);
    n->getUnit()->visible = false;
    n->calcSelf(context);
    EXPECT_NE(t->flags & LytDrawable::FlagHidden, 0u);
    DrawContext draw;
    draw.screen = -1;
    n->setText("");
    n->drawSelf(draw);
    EXPECT_EQ(draw.batchCount, 1u) << "an empty text is only counted";
}

// The record's two sampler pairs reach the number texture packed low byte first, B into the
// second word; an unchanged word leaves the texture clean.
TEST_F(NumericPaneTest, TheRecordsSamplerPairsPackIntoTheTexturesWords) {
    const struct {
        i32 a[2], b[2];
        u16 first, second;
    } cases[] = {{{1, 1}, {1, 1}, 0x0101, 0x0101}, {{2, 3}, {4, 5}, 0x0302, 0x0504}, {{0x1FF, -1}, {0, 0}, 0xFFFF, 0}};
    for (const auto& c : cases) {
        if (pane != nullptr) {
            pane->finalize();
            RootPane::destroy(pane);
            pane = nullptr;
        }
        RootParam::destroy(root);
        root = RootParam::create(pool.get());
        block = root->addChild(static_cast<u32>(PaneType::Numeric));
        for (u32 i = 0; i < 2; ++i) {
            ks::util::storeLE32(block->getBody() + 500 + 4 * i, static_cast<u32>(c.a[i]));
            ks::util::storeLE32(block->getBody() + 508 + 4 * i, static_cast<u32>(c.b[i]));
        }
        pane = RootPane::create({root, pool.get(), 0});
        ASSERT_NE(pane, nullptr);
        auto* n = static_cast<NumericPane*>(pane->getFirstChild());
        n->setValue(5);
        LytNumberTexture* t = n->getUnit()->getTexture();
        UpdateContext context;
        n->calcSelf(context);
        EXPECT_EQ(t->samplerWords[0], c.first) << c.a[0];
        EXPECT_EQ(t->samplerWords[1], c.second) << c.b[0];
        t->dirty = 0;
        n->calcSelf(context);
        EXPECT_EQ(t->dirty, 0) << "the same words again change nothing";
    }
}

TEST_F(NumericPaneTest, TheBlockUsesOnlyItsUnitsTexture) {
    auto* b = static_cast<NumericParam*>(root->addChild(static_cast<u32>(PaneType::Numeric)));
    EXPECT_FALSE(b->usesTexture({0, -1})) << "no texture by default";
    const u8 ref[8] = {1, 0, 0, 0, 5, 0, 0, 0};
    std::memcpy(b->getBody(), ref, 8);
    EXPECT_TRUE(b->usesTexture({1, 5}));
    EXPECT_FALSE(b->usesTexture({1, 4}));
    EXPECT_FALSE(b->usesTexture({0, 5}));
    std::memcpy(b->getBody(), "\x03\0\0\0\x05\0\0\0", 8);
    EXPECT_FALSE(b->usesTexture({3, 5})) << "kind 3 is never named a use";
}

// Two blocks compare field by field: the bytes after a name's terminator and a zero of the
// other sign are no difference; a cell rectangle, a name or the digits are.
TEST_F(NumericPaneTest, BlocksCompareFieldByField) {
    PaneParamBase* a = root->addChild(static_cast<u32>(PaneType::Numeric));
    PaneParamBase* b = root->addChild(static_cast<u32>(PaneType::Numeric));
    std::memcpy(a->getBody() + 536, "digits\0aaaa", 11);
    std::memcpy(b->getBody() + 536, "digits\0bbbb", 11);
    ks::util::storeLEF32(a->getBody() + 484, 0.0f);
    ks::util::storeLEF32(b->getBody() + 484, -0.0f);
    // Blocks of one tree differ by their serials: every one here takes a's.
    b->getData().serial = a->getData().serial;
    EXPECT_FALSE(a->differs(*b));
    struct Case {
        const char* what;
        u32 at;
        u32 word;
    } cases[] = {
        {"cell rectangle", 140 + 16 * 3 + 8, 0x3F000000u}, // 0.5
        {"mirror", 516, 1},
        {"minimum", 984, 7},
        {"digits", 992, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaneParamBase* changed = root->addChild(static_cast<u32>(PaneType::Numeric));
        std::memcpy(changed->getBody(), a->getBody(), NumericParam::BodySize);
        changed->getData().serial = a->getData().serial;
        EXPECT_FALSE(changed->differs(*a));
        ks::util::storeLE32(changed->getBody() + c.at, c.word);
        EXPECT_TRUE(changed->differs(*a));
    }
    std::memcpy(b->getBody() + 600, "other", 6);
    EXPECT_TRUE(a->differs(*b)) << "the second name";
}

TEST_F(NumericPaneTest, CopiesTakeTheSourceDigitsAndReformat) {
    PaneParamBase* first = root->addChild(static_cast<u32>(PaneType::Numeric));
    PaneParamBase* second = root->addChild(static_cast<u32>(PaneType::Numeric));
    second->getBody()[kNumericDigitCount] = 2;
    second->getBody()[kNumericZeroPadding] = 1;
    pane = RootPane::create({root, pool.get(), 0});
    ASSERT_NE(pane, nullptr);
    auto* a = static_cast<NumericPane*>(pane->getFirstChild());
    auto* b = static_cast<NumericPane*>(a->getNext());
    (void)first;
    a->setValue(123);
    b->setValue(5);
    a->copyFrom(*b, 0);
    EXPECT_EQ(a->getValue(), 5);
    EXPECT_STREQ(a->getText(), "05");
}

class NumberRendererTest : public ::testing::Test {
protected:
    void SetUp() override { core->beginFrame(); }
    void TearDown() override {
        core->preDraw();
        core->endFrame();
    }
    GfxCore core;
};

TEST_F(NumberRendererTest, HiddenTexturesAndCelllessCharactersAddNoQuads) {
    LytNumberTexture a;
    makeRow(a, "1E2", 0);
    LytNumberTexture hidden;
    makeRow(hidden, "99", 0);
    hidden.flags = LytDrawable::FlagHidden;
    LytNumberTexture b;
    makeRow(b, "3", 0);
    LytNumberTextureRenderer* r = LytNumberTextureRenderer::create();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "LytNumberTex");
    ks::gfx::DrawContext ctx;
    EXPECT_FALSE(r->draw(ctx)) << "nothing attached";
    r->attach(&a);
    r->attach(&hidden);
    r->attach(&b);
    LytGeometryBlock g;
    ASSERT_TRUE(r->buildGeometry(g));
    ASSERT_EQ(g.vertexCount, 12u);
    ASSERT_EQ(g.indexCount, 18u);
    const u16 expected[18] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11};
    for (u32 i = 0; i < 18; ++i)
        EXPECT_EQ(g.indices[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(g.vertices[8].texCoord[0], 3.0f) << "the second visible texture's digit";
}

} // namespace
