// Text blocks: the style record's strings are read bounded by their fields and terminated,
// everything else is kept as it stands, and a save gives the writer's bytes back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ks/lyt/RootParam.h"
#include "support/RegisteredPool.h"
#include "writers/LayoutWriter.h"

namespace {

using namespace ks::lyt;
using kivo::tools::Bytes;
using kivo::tools::LayoutDesc;
using kivo::tools::LayoutPane;

class TextParamTest : public ::testing::Test {
protected:
    kivo::test::RegisteredPool pool{4u << 20, "lyt-text"};

    RootParam* load(const Bytes& entry, ParamStreamContext& c) {
        RootParam* root = RootParam::create(pool.get());
        c.base = entry.data() + kLayoutEntryHeaderSize;
        c.cursor = c.base;
        c.end = entry.data() + entry.size();
        c.root = root;
        root->load(c);
        return root;
    }
    Bytes save(RootParam* root) {
        Bytes out(kLayoutEntryHeaderSize + root->calcStreamSize(), 0);
        EXPECT_EQ(root->saveStream(out.data() + kLayoutEntryHeaderSize, out.size() - kLayoutEntryHeaderSize),
                  out.size() - kLayoutEntryHeaderSize);
        return out;
    }
    static LayoutDesc textLayout(const char* line) {
        LayoutDesc desc;
        std::string error;
        EXPECT_TRUE(kivo::tools::parseLayoutText(std::string("root 1 root\n  ") + line + "\n", desc, error)) << error;
        return desc;
    }
};

TEST_F(TextParamTest, WriterTextPaneLoadsAndSavesByteIdentically) {
    const Bytes entry =
        kivo::tools::buildLayoutEntry(textLayout("text 2 label size 300 40 font bitmap string \"Press start\" "
                                                 "preset title_big glyph 24 32"));
    ParamStreamContext c;
    RootParam* root = load(entry, c);
    ASSERT_EQ(c.failed, 0);
    ASSERT_EQ(root->getChildCount(), 1u);
    const PaneParamBase* block = root->getFirstChild();
    ASSERT_EQ(block->getType(), PaneType::Text);
    const auto* text = static_cast<const TextParam*>(block);
    EXPECT_STREQ(text->getFontName(), "bitmap");
    EXPECT_STREQ(text->getText(), "Press start");
    EXPECT_STREQ(text->getPresetName(), "title_big");
    f32 glyph[2];
    std::memcpy(glyph, text->getStyle() + 24, sizeof glyph);
    EXPECT_EQ(glyph[0], 24.0f);
    EXPECT_EQ(glyph[1], 32.0f);

    const Bytes saved = save(root);
    ASSERT_EQ(saved.size(), entry.size());
    EXPECT_EQ(0, std::memcmp(saved.data() + kLayoutEntryHeaderSize, entry.data() + kLayoutEntryHeaderSize,
                             saved.size() - kLayoutEntryHeaderSize));
    RootParam::destroy(root);
}

TEST_F(TextParamTest, UnterminatedStyleStringsAreCutToTheirFields) {
    Bytes entry = kivo::tools::buildLayoutEntry(textLayout("text 2 label"));
    // The root record, then the text record: fill every string field with no terminator and
    // put bytes after a short string's terminator.
    const u64 style = kLayoutEntryHeaderSize + getRecordSize(0) + kCommonRecordSize;
    ASSERT_GE(entry.size(), style + kTextStyleSize);
    for (const TextStyleString& f : kTextStyleStrings)
        std::memset(entry.data() + style + f.offset, 'A' + static_cast<int>(f.capacity % 26), f.capacity);
    std::memcpy(entry.data() + style + kTextPresetName.offset, "ab\0junk", 7);

    ParamStreamContext c;
    RootParam* root = load(entry, c);
    ASSERT_EQ(c.failed, 0);
    const auto* text = static_cast<const TextParam*>(root->getFirstChild());
    for (const TextStyleString& f : {kTextFontName, kTextLabel, kTextString}) {
        const char* s = text->getStyleString(f);
        EXPECT_EQ(std::strlen(s), f.capacity - 1) << "field at " << f.offset;
        EXPECT_EQ(s[0], 'A' + static_cast<int>(f.capacity % 26));
    }
    EXPECT_STREQ(text->getPresetName(), "ab");
    EXPECT_EQ(text->getStyle()[kTextPresetName.offset + 3], 0) << "bytes after the terminator are not kept";

    // Saved back terminated; the saved stream loads equal and saves the same bytes again.
    const Bytes saved = save(root);
    EXPECT_EQ(saved[style + kTextString.offset + kTextString.capacity - 1], 0);
    EXPECT_EQ(saved[style + kTextString.offset + kTextString.capacity - 2], entry[style + kTextString.offset]);
    ParamStreamContext c2;
    RootParam* again = load(saved, c2);
    ASSERT_EQ(c2.failed, 0);
    EXPECT_FALSE(again->getFirstChild()->differs(*root->getFirstChild()));
    EXPECT_EQ(save(again), saved);
    RootParam::destroy(root);
    RootParam::destroy(again);
}

TEST_F(TextParamTest, CopyStyleStringTable) {
    struct Case {
        const char* src;
        u32 srcSize;
        u32 capacity;
        const char* want;
    } cases[] = {
        {"hello", 6, 8, "hello"},
        {"abcd", 4, 4, "abc"}, // fills the field: cut
        {"", 1, 4, ""},
        {"x", 2, 1, ""},
    };
    for (const Case& k : cases) {
        u8 src[16] = {};
        std::memcpy(src, k.src, k.srcSize);
        u8 dst[16];
        std::memset(dst, 0x55, sizeof dst);
        copyStyleString(dst, src, k.capacity);
        EXPECT_STREQ(reinterpret_cast<const char*>(dst), k.want);
        for (u32 i = static_cast<u32>(std::strlen(k.want)); i < k.capacity; ++i)
            EXPECT_EQ(dst[i], 0) << k.src << " at " << i;
        EXPECT_EQ(dst[k.capacity], 0x55) << "wrote past the field";
    }
}

} // namespace
