#include "ks/util/StringParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace {

using ks::util::PackedUTF8Parser;
using ks::util::SJISParser;
using ks::util::StringParser;
using ks::util::UTF16Parser;
using ks::util::UTF8Parser;

// Decodes until the terminator, also checking the bytes consumed per step.
template <typename Unit>
std::vector<std::pair<u32, long>> decodeAll(StringParser& parser, const Unit* text, size_t units) {
    parser.reset(text);
    std::vector<std::pair<u32, long>> out;
    for (size_t guard = 0; guard <= units; ++guard) {
        const Unit* before = static_cast<const Unit*>(parser.cursor);
        if (parser.isEnd()) break;
        const u32 code = parser.advance();
        out.emplace_back(code, static_cast<const Unit*>(parser.cursor) - before);
    }
    return out;
}

TEST(StringParser, FreshParserIsEmpty) {
    UTF8Parser parser;
    EXPECT_EQ(parser.text, nullptr);
    EXPECT_EQ(parser.cursor, nullptr);
    EXPECT_EQ(parser.length(), 0u);
}

TEST(StringParser, ShiftJis) {
    const u8 text[] = {0x41, 0x82, 0xA0, 0};
    SJISParser parser;
    parser.reset(text);
    EXPECT_EQ(parser.length(), 2u);
    EXPECT_EQ(parser.advance(), 0x41u);
    EXPECT_EQ(parser.advance(), 0x82A0u);
    EXPECT_EQ(parser.advance(), 0u);
    EXPECT_EQ(parser.cursor, text + 3);
    EXPECT_EQ(parser.advance(), 0u);
    EXPECT_EQ(parser.cursor, text + 3);

    // Both lead ranges, a single-byte katakana (0xA1-0xDF) and a lead cut by the terminator.
    const u8 mixed[] = {0xE0, 0x40, 0xB1, 0xFC, 0x4B, 0x9F, 0};
    EXPECT_EQ(decodeAll(parser, mixed, 6),
              (std::vector<std::pair<u32, long>>{{0xE040, 2}, {0xB1, 1}, {0xFC4B, 2}, {0x9F, 1}}));
    EXPECT_EQ(parser.cursor, mixed + 6);
    EXPECT_EQ(parser.length(), 4u);
}

TEST(StringParser, Utf8ValidatedAgainstPacked) {
    UTF8Parser utf8;
    PackedUTF8Parser packed;
    struct Case {
        std::vector<u8> text;
        std::vector<std::pair<u32, long>> validated;
        std::vector<std::pair<u32, long>> raw;
    };
    const Case cases[] = {
        {{0xE3, 0x81, 0x82}, {{0x3042, 3}}, {{0xE38182, 3}}},
        {{0xC0, 0x80, 0x41}, {{0xFFFD, 1}, {0xFFFD, 1}, {0x41, 1}}, {{0xC080, 2}, {0x41, 1}}},
        {{0xF0, 0x9F, 0x98, 0x80}, {{0x1F600, 4}}, {{0xF09F9880, 4}}},
        {{0xC3, 0xA9, 0x7A}, {{0xE9, 2}, {0x7A, 1}}, {{0xC3A9, 2}, {0x7A, 1}}},
        // Encoded surrogate and a sequence beyond U+10FFFF are refused by the validator.
        {{0xED, 0xA0, 0x80}, {{0xFFFD, 1}, {0xFFFD, 1}, {0xFFFD, 1}}, {{0xEDA080, 3}}},
        {{0xF4, 0x90, 0x80, 0x80}, {{0xFFFD, 1}, {0xFFFD, 1}, {0xFFFD, 1}, {0xFFFD, 1}}, {{0xF4908080, 4}}},
        // Truncated sequences: the validated parser steps byte by byte, the packed one stops at
        // the terminator.
        {{0xE3, 0x81}, {{0xFFFD, 1}, {0xFFFD, 1}}, {{0xE381, 2}}},
    };
    for (const Case& c : cases) {
        std::vector<u8> text = c.text;
        text.push_back(0);
        EXPECT_EQ(decodeAll(utf8, text.data(), text.size()), c.validated);
        EXPECT_EQ(utf8.cursor, text.data() + c.text.size());
        EXPECT_EQ(decodeAll(packed, text.data(), text.size()), c.raw);
        EXPECT_EQ(packed.cursor, text.data() + c.text.size());
    }

    // Length counts the bytes that are not trail bytes.
    const u8 mixed[] = {'a', 0xE3, 0x81, 0x82, 0xF0, 0x9F, 0x98, 0x80, 'b', 0};
    utf8.reset(mixed);
    packed.reset(mixed);
    EXPECT_EQ(utf8.length(), 4u);
    EXPECT_EQ(packed.length(), 4u);
}

TEST(StringParser, Utf16Pairs) {
    const u16 text[] = {0xD83D, 0xDE00, 0x0041, 0};
    UTF16Parser parser;
    parser.reset(text);
    EXPECT_EQ(parser.length(), 2u);
    EXPECT_EQ(parser.advance(), 0x1F600u);
    EXPECT_EQ(parser.cursor, text + 2);
    EXPECT_EQ(parser.advance(), 0x41u);
    EXPECT_EQ(parser.advance(), 0u);
    EXPECT_EQ(parser.cursor, text + 3);

    // Unpaired surrogates are characters of their own value.
    const u16 lone[] = {0xDC00, 0xD800, 0x0041, 0xD800, 0};
    EXPECT_EQ(decodeAll(parser, lone, 4),
              (std::vector<std::pair<u32, long>>{{0xDC00, 1}, {0xD800, 1}, {0x41, 1}, {0xD800, 1}}));
    EXPECT_EQ(parser.length(), 4u);
}

TEST(StringParser, EndTests) {
    SJISParser bytes;
    UTF16Parser units;
    struct Case {
        u16 unit;
        bool end, lineEnd, either;
    };
    const Case cases[] = {{0, true, false, true},
                          {10, false, true, true},
                          {13, false, true, true},
                          {'a', false, false, false},
                          {0x0D0A, false, false, false}};
    for (const Case& c : cases) {
        const u16 wide[] = {c.unit, 0};
        units.reset(wide);
        EXPECT_EQ(units.isEnd(), c.end) << c.unit;
        EXPECT_EQ(units.isLineEnd(), c.lineEnd) << c.unit;
        EXPECT_EQ(units.isEndOrLineEnd(), c.either) << c.unit;
        if (c.unit > 0xFF) continue;
        const u8 narrow[] = {static_cast<u8>(c.unit), 0};
        bytes.reset(narrow);
        EXPECT_EQ(bytes.isEnd(), c.end) << c.unit;
        EXPECT_EQ(bytes.isLineEnd(), c.lineEnd) << c.unit;
        EXPECT_EQ(bytes.isEndOrLineEnd(), c.either) << c.unit;
    }
}

// Owners place parsers in a pool and delete them through the base; the release goes back to
// that pool by address.
TEST(StringParser, DeletingReleasesToTheOwnersPool) {
    constexpr u64 kSize = 64 * 1024;
    void* block = std::aligned_alloc(4096, kSize);
    ks::memory::MemoryPoolDesc desc;
    desc.memory = block;
    desc.size = kSize;
    desc.name = "font test";
    desc.flags = ks::memory::PoolAttrRegistered;
    ks::memory::MemoryPool* pool = ks::memory::createMemoryPool(desc);
    ASSERT_NE(pool, nullptr);
    const u32 before = pool->getAllocationCount();

    StringParser* parsers[] = {new (pool, 16) SJISParser(), new (pool, 16) UTF8Parser(),
                               new (pool, 16) PackedUTF8Parser(), new (pool, 16) UTF16Parser()};
    for (StringParser* p : parsers) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_TRUE(pool->contains(p));
    }
    EXPECT_EQ(pool->getAllocationCount(), before + 4);
    for (StringParser* p : parsers)
        delete p;
    EXPECT_EQ(pool->getAllocationCount(), before);

    pool->~MemoryPool();
    std::free(block);
}

} // namespace
