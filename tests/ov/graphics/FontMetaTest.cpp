// ".fontmeta" reading: the writer's files through the whole-file stream buffer and the parser.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "ov/graphics/Font.h"
#include "ov/io/FileInputStreamBuffer.h"
#include "ov/io/FileManager.h"
#include "writers/FontMetaWriter.h"

namespace Ov::Graphics {
namespace {

using kivo::tools::Bytes;
using kivo::tools::FontMetaWriter;

class BytesFile : public Ov::IO::File {
public:
    explicit BytesFile(Bytes b) : File("test.fontmeta"), bytes(std::move(b)) {}
    u64 getSize() override { return bytes.size(); }
    bool read(void* out, u64 n) override {
        ++reads;
        if (n > bytes.size()) return false;
        std::memcpy(out, bytes.data(), n);
        return true;
    }
    void write(const void*, u64) override {}
    void close() override {}
    Bytes bytes;
    int reads = 0;
};

struct Read {
    FontMeta meta;
    bool complete = false;
};

Read readBytes(const Bytes& bytes) {
    auto file = std::make_shared<BytesFile>(bytes);
    Ov::IO::FileInputStreamBuffer buffer(file);
    EXPECT_EQ(file->reads, 1) << "read whole, once";
    std::istream in(&buffer);
    Read r;
    r.complete = ReadFontMeta(in, r.meta);
    return r;
}

std::array<u32, 10> record(u32 first) {
    std::array<u32, 10> g{};
    for (u32 i = 0; i < 10; ++i)
        g[i] = first + i;
    return g;
}

TEST(FontMetaTest, EmptyCountsLaterEntriesWinAndPairsAreOrdered) {
    FontMetaWriter empty;
    empty.setSize(16.0f);
    empty.setValues(7, 9);
    const Read e = readBytes(empty.build());
    EXPECT_TRUE(e.complete);
    EXPECT_EQ(e.meta.valueA, 16.0f);
    EXPECT_EQ(e.meta.valueB, 7u);
    EXPECT_EQ(e.meta.valueC, 9u);
    EXPECT_TRUE(e.meta.glyphIndex.empty());
    EXPECT_TRUE(e.meta.kerning.empty());
    EXPECT_TRUE(e.meta.glyphs.empty());

    FontMetaWriter w;
    w.addCode(65, 1);
    w.addCode(65, 4);
    w.addKerning(3, 5, -2);
    w.addGlyph(record(100));
    w.addGlyph(record(200));
    const Read r = readBytes(w.build());
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.meta.glyphIndex.at(65), 4) << "the second entry for a code replaces the first";
    EXPECT_EQ(r.meta.glyphIndex.size(), 1u);
    EXPECT_EQ(r.meta.kerning.at(3).at(5), -2);
    EXPECT_EQ(r.meta.kerning.count(5), 0u) << "(5, 3) was never stored";
    ASSERT_EQ(r.meta.glyphs.size(), 2u);
    EXPECT_EQ(r.meta.glyphs[1], record(200));
}

TEST(FontMetaTest, DamagedFilesKeepWhatCameBeforeTheDamage) {
    FontMetaWriter w;
    w.addCode(1, 1);
    w.addGlyph(record(10));
    w.addGlyph(record(20));
    w.addGlyph(record(30));
    Bytes cut = w.build();
    cut.resize(cut.size() - 60); // into the second record
    const Read c = readBytes(cut);
    EXPECT_FALSE(c.complete);
    ASSERT_EQ(c.meta.glyphs.size(), 1u);
    EXPECT_EQ(c.meta.glyphs[0], record(10));
    EXPECT_EQ(c.meta.glyphIndex.size(), 1u);

    // A code count of 0x7FFFFFFF with 16 bytes behind it: two entries, nothing after.
    Bytes huge(20, 0);
    const u32 count = 0x7FFFFFFF;
    std::memcpy(&huge[16], &count, 4);
    for (u32 code : {5u, 6u}) {
        const u8 entry[8] = {static_cast<u8>(code), 0, 0, 0, 2, 0, 0, 0};
        huge.insert(huge.end(), entry, entry + 8);
    }
    const Read h = readBytes(huge);
    EXPECT_FALSE(h.complete);
    EXPECT_EQ(h.meta.glyphIndex.size(), 2u);
    EXPECT_TRUE(h.meta.glyphs.empty());

    const Read none = readBytes(Bytes{1, 2, 3});
    EXPECT_FALSE(none.complete);
    EXPECT_EQ(none.meta.valueB, 0u);
}

TEST(FontMetaTest, TheSourceFormatAndItsErrors) {
    FontMetaWriter w;
    std::string error;
    ASSERT_TRUE(kivo::tools::ParseFontMetaSource("size 16 # pixels\nvalues 1 2\ncode 65 0\nkern 65 66 -2\n"
                                                 "glyph 0 1 2 3 4 5 6 7 8 9\n",
                                                 w, error))
        << error;
    EXPECT_EQ(w.codeCount(), 1u);
    EXPECT_EQ(w.pairCount(), 1u);
    EXPECT_EQ(w.glyphCount(), 1u);
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"code 65 70000\n", "line 1: code takes"},
        {"\nglyph 1 2 3\n", "line 2: glyph takes ten words"},
        {"kern 1 2 3 4\n", "line 1: kern takes"},
        {"bold 1\n", "line 1: unknown statement \"bold\""},
    };
    for (const auto& b : bad) {
        FontMetaWriter x;
        EXPECT_FALSE(kivo::tools::ParseFontMetaSource(b.text, x, error)) << b.text;
        EXPECT_EQ(error.rfind(b.error, 0), 0u) << error;
    }
}

} // namespace
} // namespace Ov::Graphics
