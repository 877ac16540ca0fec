// Text presets: preset data into a holder (tag nodes from the pool, then the pane's pool), the
// lock masks keeping field groups, the archive search by pane state, a state change applying
// its tag, and the text pane's area test over its laid-out text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ks/font/FixedMetricsProvider.h"
#include "ks/lyt/FontManager.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/TextPane.h"
#include "ks/lyt/TextPreset.h"
#include "support/RegisteredPool.h"
#include "writers/ArcWriter.h"
#include "writers/TextPresetWriter.h"

namespace {

using namespace ks::lyt;
namespace ts = ks::lyt::text_style;
using kivo::tools::Bytes;
using kivo::tools::TextPresetDesc;
using kivo::tools::TextPresetTagDesc;

f32 styleF32(const u8* style, u32 offset) {
    f32 v;
    std::memcpy(&v, style + offset, 4);
    return v;
}

TextPresetDesc preset(const char* name, f32 glyph, std::vector<TextPresetTagDesc> tags = {}) {
    TextPresetDesc d;
    d.name = name;
    d.fontName = "Fixed";
    d.glyphSize[0] = d.glyphSize[1] = glyph;
    d.letterSpacing = 1.5f;
    d.tags = std::move(tags);
    return d;
}

TextPresetTagDesc tag(i32 state, f32 glyph, f32 spacing) {
    TextPresetTagDesc t;
    t.state = state;
    t.fontName = "Fixed";
    t.glyphSize[0] = t.glyphSize[1] = glyph;
    t.letterSpacing = spacing;
    return t;
}

TEST(TextPresetHolderTest, CopiesTheDataOfItsVersionAndGivesPooledNodesBack) {
    kivo::test::RegisteredPool pool{1u << 20, "preset-holder"};
    TextPresetTagPool tags;
    ASSERT_TRUE(tags.initialize(pool.get(), 2));
    setTextPresetTagPool(&tags);

    const Bytes data = kivo::tools::textPresetData(preset("p", 20, {tag(5, 30, 2), tag(6, 40, 3), tag(5, 50, 4)}));
    {
        TextPresetHolder holder(pool.get());
        ASSERT_TRUE(holder.copy(data.data(), static_cast<u32>(data.size())));
        EXPECT_EQ(holder.getTagCount(), 3);
        EXPECT_EQ(holder.getListCount(), 3u) << "the third node came from the pane's pool";
        EXPECT_EQ(tags.getFreeCount(), 0u);
        ASSERT_NE(holder.findTag(5), nullptr);
        EXPECT_FLOAT_EQ(holder.findTag(5)->glyphSize[0], 30.0f) << "the first entry of the state";
        EXPECT_FLOAT_EQ(holder.findTag(6)->letterSpacing, 3.0f);
        EXPECT_EQ(holder.findTag(7), nullptr);
        EXPECT_FLOAT_EQ(styleF32(holder.getStyle(), ts::GlyphHeight), 20.0f);
    }
    EXPECT_EQ(tags.getFreeCount(), 2u) << "pooled nodes go back to the pool";

    struct Case {
        const char* what;
        Bytes bytes;
    } bad[] = {
        {"another version",
         [&] {
             Bytes b = data;
             b[3] = 1;
             return b;
         }()},
        {"cut inside the tags", Bytes(data.begin(), data.end() - 1)},
        {"cut before the tag count", Bytes(data.begin(), data.begin() + 600)},
        {"a negative tag count",
         [&] {
             Bytes b = data;
             b[640 + 3] = 0x80;
             return b;
         }()},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        TextPresetHolder holder(pool.get());
        EXPECT_FALSE(holder.copy(c.bytes.data(), static_cast<u32>(c.bytes.size())));
        EXPECT_TRUE(holder.isEmpty());
        EXPECT_EQ(holder.getListCount(), 0u);
    }
    EXPECT_EQ(tags.getFreeCount(), 2u);
    setTextPresetTagPool(nullptr);
}

TEST(TextPresetLockTest, LockedGroupsKeepThePanesOwnBytes) {
    u8 presetStyle[624];
    std::memset(presetStyle, 0xAA, sizeof presetStyle);
    struct Case {
        u32 word, bit;
        u32 offset, size; // a byte range the bit keeps
    } cases[] = {
        {0, 0, 422, 128},                // font name
        {0, 1, 16, 4},                   // letter spacing
        {0, 2, 340, 4},                  // fixed line advance
        {0, 3, 24, 8},                   // glyph size (with the separate-width byte)
        {0, 3, 409, 1},   {0, 9, 0, 12}, // text colour red, green, blue
        {1, 30, 411, 1},                 // digit limit
        {2, 5, 40, 1},                   // automatic width
        {2, 26, 421, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << c.word << " bit " << c.bit);
        u8 style[1008] = {};
        u32 locks[3] = {0, 0, 0};
        locks[c.word] = 1u << c.bit;
        applyPresetStyle(presetStyle, style, locks);
        for (u32 i = 0; i < c.size; ++i)
            ASSERT_EQ(style[c.offset + i], 0) << "offset " << c.offset + i;
        // Another bit does not keep it.
        u32 none[3] = {0, 0, 0};
        applyPresetStyle(presetStyle, style, none);
        EXPECT_EQ(style[c.offset], 0xAA);
    }
    // Bytes no group names are never replaced: the further values at 60 and the tail.
    u8 style[1008] = {};
    const u32 none[3] = {0, 0, 0};
    applyPresetStyle(presetStyle, style, none);
    EXPECT_EQ(style[60], 0);
    EXPECT_EQ(style[623], 0);
    EXPECT_EQ(style[628], 0) << "the text itself is not part of a preset";
}

class TextPresetPaneTest : public testing::Test {
protected:
    TextPresetPaneTest() {
        names.setFontProvider(font.provider);
        names.registerFontName("Fixed", 0);
        instances.addPresetState(0);
        instances.addPresetState(5);
    }
    ~TextPresetPaneTest() override {
        if (pane != nullptr) {
            pane->finalize();
            RootPane::destroy(pane);
        }
        RootParam::destroy(root);
    }

    void addArchive(const std::vector<TextPresetDesc>& presets) {
        archives.push_back(kivo::tools::textPresetArchive(presets));
        ASSERT_TRUE(resources.addTextPresetResource(archives.back().data(), archives.back().size()));
    }
    // A text pane of 100 x 100 at the origin naming preset `name`, set in the fixture's font.
    TextParam* addText(const char* name, const char* text = "AB") {
        auto* p = static_cast<TextParam*>(root->addChild(static_cast<u32>(PaneType::Text)));
        p->getData().serial = 2;
        p->getData().size[0] = p->getData().size[1] = 100.0f;
        u8* s = p->getMutableStyle();
        for (u32 i = 0; i < 4; ++i) {
            const f32 one = 1.0f;
            std::memcpy(s + ts::Color + 4 * i, &one, 4);
        }
        const f32 eight = 8.0f, one = 1.0f;
        std::memcpy(s + ts::GlyphWidth, &eight, 4);
        std::memcpy(s + ts::GlyphHeight, &eight, 4);
        std::memcpy(s + ts::Reduction, &one, 4);
        s[ts::Proportional] = 1;
        std::strcpy(reinterpret_cast<char*>(s + kTextFontName.offset), "Fixed");
        std::strcpy(reinterpret_cast<char*>(s + kTextString.offset), text);
        std::strcpy(reinterpret_cast<char*>(s + kTextPresetName.offset), name);
        return p;
    }
    TextPane* build(u8 state) {
        pane = RootPane::create({root, pool.get(), state});
        return pane != nullptr ? dynamic_cast<TextPane*>(pane->getFirstChild()) : nullptr;
    }

    kivo::test::RegisteredPool pool{8u << 20, "preset-pane"};
    ks::text::test::FixedMetricsProvider font{pool.get()};
    TextFontProvider names{pool.get()};
    ResourceManager resources{pool.get()};
    InstanceManager instances{1, pool.get(), 0, nullptr};
    std::vector<Bytes> archives;
    RootParam* root = RootParam::create(pool.get());
    RootPane* pane = nullptr;
};

TEST_F(TextPresetPaneTest, ThePanesStateChoosesWhichArchivesAreSearched) {
    addArchive({preset("caption", 10)});
    addArchive({preset("caption", 12), preset("second_only", 14)});
    struct Case {
        const char* name;
        u8 state;
        f32 glyph; // 8 is the pane's own
    } cases[] = {
        {"caption", 0, 10},     // a preset state: every archive in order, the first holding it
        {"caption", 3, 12},     // another state: only the second of two
        {"second_only", 0, 14}, // found in the later archive
        {"missing", 0, 8},      // no holder: the pane's own style
        {"", 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " in state " << int(c.state));
        RootParam::destroy(root);
        root = RootParam::create(pool.get());
        TextParam* p = addText(c.name);
        TextPane* text = build(c.state);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getPresetHolder() != nullptr, c.glyph != 8);
        EXPECT_FLOAT_EQ(styleF32(p->getStyle(), ts::GlyphHeight), c.glyph);
        pane->finalize();
        RootPane::destroy(pane);
        pane = nullptr;
    }
}

TEST_F(TextPresetPaneTest, AStateWithATagTakesItsValuesUnlessTheyAreLocked) {
    addArchive({preset("caption", 10, {tag(5, 24, 3)})});
    TextParam* p = addText("caption");
    u8* s = p->getMutableStyle();
    s[948] = 0x02; // word 0 bit 1: the letter spacing stays the pane's
    TextPane* text = build(0);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->getPresetHolder(), nullptr);
    EXPECT_FLOAT_EQ(styleF32(p->getStyle(), ts::GlyphHeight), 10.0f);
    EXPECT_FLOAT_EQ(styleF32(p->getStyle(), ts::LetterSpacing), 0.0f) << "locked";
    const f32 before = text->getTextFont()->getText()->glyphs[0].advance;

    text->setState(5);
    EXPECT_FLOAT_EQ(styleF32(p->getStyle(), ts::GlyphHeight), 24.0f);
    EXPECT_FLOAT_EQ(styleF32(p->getStyle(), ts::LetterSpacing), 0.0f);
    EXPECT_FLOAT_EQ(text->getSpacing()[0], 3.0f) << "the pane's spacing takes the preset's";
    ASSERT_NE(text->getTextFont()->getText(), nullptr);
    EXPECT_GT(text->getTextFont()->getText()->glyphs[0].advance, before) << "laid out again at the new size";

    // A state without a tag keeps what the last tag wrote into the preset.
    text->setState(6);
    EXPECT_FLOAT_EQ(styleF32(p->getStyle(), ts::GlyphHeight), 24.0f);
}

TEST_F(TextPresetPaneTest, TheAreaTestUsesTheLaidOutTextNotTheBox) {
    addText("");
    TextPane* text = build(0);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->getTextFont()->getText(), nullptr);
    const f32* b = text->getTextFont()->getText()->bounds;
    ASSERT_GT(b[2], 10.0f);
    ASSERT_LT(b[2], 50.0f) << "the text is narrower than its box";
    struct Case {
        f32 rect[4];
        bool in;
    } cases[] = {
        {{60, b[1], 70, b[3]}, false},                    // inside the box, right of the text
        {{2, 2, 4, 4}, false},                            // inside the box, above the text
        {{b[0] + 2, b[1] + 2, b[0] + 4, b[1] + 4}, true}, // over the text
        {{b[2], b[1], b[2] + 5, b[1] + 5}, true},         // touching the text's edge
        {{-10, -10, -1, -1}, false},
    };
    for (const Case& c : cases) {
        text->setInArea(c.rect);
        EXPECT_EQ(text->isInArea(), c.in) << c.rect[0] << "," << c.rect[1];
    }
}

// A root of state 255 hands its panes the instance manager's global default, itself 255 unless
// set; 255 is no preset state, so only one archive is searched.
TEST_F(TextPresetPaneTest, ARootOfState255GivesItsPanesTheGlobalDefault) {
    addArchive({preset("caption", 10)});
    addArchive({preset("caption", 12)});
    instances.addPresetState(6);
    instances.addPresetState(7);
    struct Case {
        u8 rootState;
        u8 globalDefault;
        u8 paneState;
        f32 glyph;
    } cases[] = {
        {0xFF, 0xFF, 255, 12}, // not a preset state: the second of two archives
        {0xFF, 5, 5, 10},      // the default is a preset state: the first archive holding it
        {0, 0xFF, 0, 10},
        {5, 0xFF, 5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "root " << int(c.rootState) << ", default " << int(c.globalDefault));
        instances.globalDefaultState = c.globalDefault;
        RootParam::destroy(root);
        root = RootParam::create(pool.get());
        TextParam* p = addText("caption");
        TextPane* text = build(c.rootState);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getState(), c.paneState);
        EXPECT_FLOAT_EQ(styleF32(p->getStyle(), ts::GlyphHeight), c.glyph);
        pane->finalize();
        RootPane::destroy(pane);
        pane = nullptr;
    }
    instances.globalDefaultState = 0xFF;
}

// A copy takes the source's style with its string and lays it out again.
TEST_F(TextPresetPaneTest, ACopiedTextPaneShowsTheSourcesText) {
    addText("", "AB");
    TextParam* second = addText("", "ABCDEF");
    second->getData().serial = 3;
    build(0);
    auto* target = dynamic_cast<TextPane*>(pane->getFirstChild());
    auto* source = dynamic_cast<TextPane*>(target->getNext());
    ASSERT_NE(source, nullptr);
    const ks::text::Text* before = target->getTextFont()->getText();
    ASSERT_NE(before, nullptr);
    const f32 narrow = before->bounds[2];
    target->copyFrom(*source, 0);
    EXPECT_STREQ(target->getTextParam()->getText(), "ABCDEF");
    const ks::text::Text* after = target->getTextFont()->getText();
    ASSERT_NE(after, nullptr);
    EXPECT_FLOAT_EQ(after->bounds[2], source->getTextFont()->getText()->bounds[2]);
    EXPECT_GT(after->bounds[2], narrow);
}

// A preset whose data does not read leaves the pane its own style and says so once.
TEST_F(TextPresetPaneTest, ADamagedPresetIsNamedAndTheStyleStays) {
    kivo::tools::ArcWriter inner;
    inner.add("lpj", 0, "caption.lpj", Bytes(40, 5));
    kivo::tools::ArcWriter outer;
    outer.add("bin", 0, "caption.bin", inner.build());
    archives.push_back(outer.build());
    ASSERT_TRUE(resources.addTextPresetResource(archives.back().data(), archives.back().size()));
    TextParam* p = addText("caption");
    testing::internal::CaptureStderr();
    TextPane* text = build(0);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(text, nullptr);
    EXPECT_NE(log.find("text preset \"caption\" is damaged"), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;
    EXPECT_FLOAT_EQ(styleF32(p->getStyle(), ts::GlyphHeight), 8.0f);
    ASSERT_NE(text->getTextFont()->getText(), nullptr) << "the text is still laid out";
}

TEST_F(TextPresetPaneTest, EveryComposedTextIsCounted) {
    Sys sys;
    addText("", "AB");
    build(0);
    auto* text = dynamic_cast<TextPane*>(pane->getFirstChild());
    ASSERT_NE(text, nullptr);
    sys.profiler.nextFrame();
    text->setText("CD");
    text->setNumber(12);
    EXPECT_EQ(sys.profiler.current.textsComposed, 2u);
}

} // namespace
