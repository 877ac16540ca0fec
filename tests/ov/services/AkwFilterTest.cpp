// The forbidden-word filter over word-data blocks built by the writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ov/akw/KestoAKWManager.h"
#include "writers/AkwWriter.h"

using kivo::tools::AkwBlockSpec;
using kivo::tools::Bytes;
using Ov::AKW::Kesto::KestoAKWManager;

namespace {

int g_language = 0;
int CurrentLanguage() {
    return g_language;
}

class AkwFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_language = 0;
        KestoAKWManager::SetLanguageSource(&CurrentLanguage);
    }
    void TearDown() override { KestoAKWManager::SetLanguageSource(nullptr); }

    // Registers `spec` as block `index` and builds; the bytes stay alive with the fixture.
    void Load(const AkwBlockSpec& spec, int index = 0) {
        blocks.push_back(kivo::tools::akwBlock(spec));
        Bytes& b = blocks.back();
        manager.RegisterBlock(reinterpret_cast<char*>(b.data()), b.size(), index);
        ASSERT_TRUE(manager.HasBlock(index));
    }
    bool Check(const std::u16string& text) {
        return manager.ContainsForbiddenWord(reinterpret_cast<const u16*>(text.c_str()));
    }

    std::vector<Bytes> blocks = std::vector<Bytes>();
    KestoAKWManager manager;
};

AkwBlockSpec OneWord(const char* word, u8 kind) {
    AkwBlockSpec spec;
    spec.words.push_back({word, kind, 0});
    return spec;
}

TEST_F(AkwFilterTest, MatchKindsAcrossWidthAndCase) {
    struct Case {
        u8 kind;
        std::u16string text;
        bool expected;
    };
    // Word "BAD" in upper-case ASCII; ｂａｄ is full-width lower case.
    const Case cases[] = {
        {0, u"BAD", true},
        {0, u"bad", true},
        {0, u"\uFF42\uFF41\uFF44", true},
        {0, u"\uFF22\uFF21\uFF24", true},
        {0, u"BADX", false},
        {0, u"XBAD", false},
        {1, u"badge", true},
        {1, u"abad", false},
        {2, u"sinbad", true},
        {2, u"bads", false},
        {3, u"xx\uFF42adxx", true},
        {3, u"bxaxd", false},
        {3, u"BA", false},
        {0, u"BAE", false},
    };
    for (const Case& c : cases) {
        KestoAKWManager m;
        Bytes b = kivo::tools::akwBlock(OneWord("BAD", c.kind));
        m.RegisterBlock(reinterpret_cast<char*>(b.data()), b.size(), 0);
        m.Build();
        EXPECT_EQ(m.ContainsForbiddenWord(reinterpret_cast<const u16*>(c.text.c_str())), c.expected)
            << "kind " << int(c.kind) << " text #" << (&c - cases);
    }
}

TEST_F(AkwFilterTest, DashLookAlikesMatchEachOther) {
    Load(OneWord("AB\xE3\x83\xBC", 0)); // "ABー"
    manager.Build();
    for (u16 dash : {0x002D, 0x30FC, 0xFF70, 0x2014, 0x007E, 0xFF5E, 0x4E00, 0x2212})
        EXPECT_TRUE(Check(std::u16string(u"AB") + char16_t(dash))) << std::hex << dash;
    EXPECT_FALSE(Check(u"ABX"));
    EXPECT_FALSE(Check(u"AB_"));
    EXPECT_TRUE(manager.IsDash(0x30FC));
    EXPECT_FALSE(manager.IsDash(0x005F));
}

TEST_F(AkwFilterTest, DashMatchesEvenWhenIgnorable) {
    AkwBlockSpec spec = OneWord("A-B", 3);
    spec.ignorableA = {u'-', u' '};
    Load(spec);
    manager.Build();
    EXPECT_TRUE(Check(u"xA\u30FCBx"));
    EXPECT_TRUE(Check(u"xA-Bx"));
    EXPECT_TRUE(Check(u"A - B")); // spaces passed over, the dash still stands for the word's dash
    EXPECT_FALSE(Check(u"AB"));
}

TEST_F(AkwFilterTest, IgnorableCharactersArePassedOver) {
    AkwBlockSpec spec;
    spec.words.push_back({"BAD", 3, 0});
    spec.words.push_back({"EVIL", 0, 0});
    spec.ignorableA = {u' '};
    spec.ignorableB = {u'.', u' '}; // the repeat is held once
    Load(spec);
    manager.Build();
    EXPECT_TRUE(Check(u"xB A Dx"));
    EXPECT_TRUE(Check(u"b.a.d"));
    EXPECT_TRUE(Check(u"EVIL ..")); // only ignorable characters after a whole-text word
    EXPECT_TRUE(Check(u" E V I L"));
    EXPECT_FALSE(Check(u"EVIL.X"));
    EXPECT_FALSE(Check(u"B_A_D"));
}

TEST_F(AkwFilterTest, MappingsApplyWithinTheirRangeFirstMatchWins) {
    AkwBlockSpec spec = OneWord("BOO", 0);
    spec.mappings.push_back({u'0', u'9', {u'0', u'0'}, {u'O', u'X'}});
    spec.mappings.push_back({u'A', u'Z', {u'Q'}, {u'O'}});
    Load(spec);
    manager.Build();
    EXPECT_TRUE(Check(u"B00"));
    EXPECT_TRUE(Check(u"BQo"));
    EXPECT_TRUE(Check(u"\uFF42\uFF10\uFF10")); // full width, then mapped
    EXPECT_FALSE(Check(u"B11"));
}

TEST_F(AkwFilterTest, TheListOfTheCurrentLanguageIsUsed) {
    Load(OneWord("NIHON", 3), 0);
    Load(OneWord("ENGLISH", 3), 1);
    manager.Build();
    EXPECT_EQ(manager.GetListCount(), 2);
    EXPECT_TRUE(Check(u"nihon"));
    EXPECT_FALSE(Check(u"english"));
    g_language = 1;
    EXPECT_FALSE(Check(u"nihon"));
    EXPECT_TRUE(Check(u"english"));
    g_language = 5; // no block for this language
    EXPECT_FALSE(Check(u"english"));
}

TEST_F(AkwFilterTest, BuildOnceClearAndRebuild) {
    Load(OneWord("BAD", 3));
    EXPECT_FALSE(Check(u"BAD")); // nothing built yet
    manager.Build();
    manager.Build();
    EXPECT_EQ(manager.GetListCount(), 1);
    EXPECT_TRUE(Check(u"BAD"));
    manager.Clear();
    EXPECT_EQ(manager.GetListCount(), 0);
    EXPECT_FALSE(Check(u"BAD"));
    EXPECT_TRUE(manager.HasBlock(0)); // blocks stay registered
    manager.Build();
    EXPECT_TRUE(Check(u"BAD"));
}

TEST_F(AkwFilterTest, OneUnitTextAgainstFirstUnitOfShortWords) {
    AkwBlockSpec spec;
    spec.words.push_back({"Q", 0, 0});
    spec.words.push_back({"ZEBRA", 1, 0});
    Load(spec);
    manager.Build();
    EXPECT_TRUE(Check(u"q"));
    EXPECT_FALSE(Check(u"z")); // shorter than the word
    EXPECT_FALSE(Check(u""));
}

TEST_F(AkwFilterTest, NonAsciiWordsAndUtf8Entry) {
    AkwBlockSpec spec;
    spec.words.push_back({"\xE3\x81\x82\xE3\x81\x8B", 3, 0}); // あか
    spec.words.push_back({"\xF0\x9F\x98\x80", 3, 0});         // a character beyond U+FFFF
    Load(spec);
    manager.Build();
    EXPECT_TRUE(manager.ContainsForbiddenWordUtf8("x\xE3\x81\x82\xE3\x81\x8By"));
    EXPECT_TRUE(manager.CheckForbiddenWordUtf8("\xE3\x81\x82\xE3\x81\x8B"));
    EXPECT_TRUE(manager.ContainsForbiddenWordUtf8("hi\xF0\x9F\x98\x80"));
    EXPECT_FALSE(manager.ContainsForbiddenWordUtf8("\xE3\x81\x82 \xE3\x81\x8B"));
    EXPECT_FALSE(manager.ContainsForbiddenWordUtf8(nullptr));
}

TEST_F(AkwFilterTest, LongUtf8TextIsConvertedBounded) {
    // 2000 bytes of typed text: the conversion stops at 255 units, the check looks at 127.
    u16 buffer[300];
    for (u16& u : buffer)
        u = 0xBEEF;
    const std::string ascii(2000, 'a');
    EXPECT_EQ(KestoAKWManager::ConvertUtf8(ascii.c_str(), buffer, 255), 255);
    EXPECT_EQ(buffer[255], 0);
    EXPECT_EQ(buffer[256], 0xBEEF);

    std::string wide;
    while (wide.size() + 3 <= 2000)
        wide += "\xE3\x81\x82";
    EXPECT_EQ(KestoAKWManager::ConvertUtf8(wide.c_str(), buffer, 255), 255);
    EXPECT_EQ(buffer[256], 0xBEEF);

    // A pair never split at the bound.
    std::string pairs;
    for (int i = 0; i < 500; ++i)
        pairs += "\xF0\x9F\x98\x80";
    EXPECT_EQ(KestoAKWManager::ConvertUtf8(pairs.c_str(), buffer, 255), 254);
    EXPECT_EQ(buffer[253], 0xDE00);

    Load(OneWord("BAD", 3));
    manager.Build();
    EXPECT_TRUE(manager.ContainsForbiddenWordUtf8((std::string(100, 'x') + "bad" + std::string(1897, 'x')).c_str()));
    EXPECT_FALSE(manager.ContainsForbiddenWordUtf8((std::string(200, 'x') + "bad" + std::string(1797, 'x')).c_str()));
}

TEST_F(AkwFilterTest, RegisterRefusesBadArguments) {
    Bytes b = kivo::tools::akwBlock(OneWord("BAD", 3));
    char* data = reinterpret_cast<char*>(b.data());
    manager.RegisterBlock(nullptr, b.size(), 0);
    manager.RegisterBlock(data, 0, 1);
    manager.RegisterBlock(data, b.size(), -1);
    manager.RegisterBlock(data, b.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(manager.HasBlock(i));
    manager.RegisterBlock(data, b.size(), 7);
    EXPECT_TRUE(manager.HasBlock(7));
}

TEST_F(AkwFilterTest, DamagedBlocksAreRefused) {
    AkwBlockSpec spec;
    spec.words.push_back({"BAD", 3, 0});
    spec.words.push_back({"EVIL", 0, 0});
    spec.firstTable.push_back({u'A', {1, 2}});
    spec.secondTable.push_back({u'B', {}});
    spec.ignorableA = {u' '};
    spec.ignorableB = {u'.'};
    spec.mappings.push_back({u'0', u'9', {u'0'}, {u'O'}});
    const Bytes good = kivo::tools::akwBlock(spec);
    // Offsets: header 12, records 8, words 7 + 1 pad, table 1 at 28 (10 bytes), table 2 at 38
    // (6 bytes), ignorables at 44 and 46, the mapping at 48.
    struct Damage {
        const char* what;
        std::size_t at;
        u16 value;
        bool wide;
    };
    const Damage damages[] = {
        {"marker", 0, 0x1234, true},
        {"word count", 4, 0xFFFF, true},
        {"ignorable count A", 6, 200, true},
        {"ignorable count B", 8, 200, true},
        {"mapping count", 10, 2, true},
        {"match kind", 15, 4, false},
        {"UTF-8 length", 13, 250, false},
        {"first table count", 28, 9, true},
        {"first table entry length", 32, 300, true},
        {"second table count", 38, 3, true},
        {"mapping length", 48, 100, true},
    };
    {
        Bytes copy = good;
        KestoAKWManager m;
        m.RegisterBlock(reinterpret_cast<char*>(copy.data()), copy.size(), 0);
        ASSERT_TRUE(m.HasBlock(0));
    }
    for (const Damage& d : damages) {
        Bytes bad = good;
        if (d.wide) {
            bad[d.at] = static_cast<u8>(d.value);
            bad[d.at + 1] = static_cast<u8>(d.value >> 8);
        } else {
            bad[d.at] = static_cast<u8>(d.value);
        }
        KestoAKWManager m;
        m.RegisterBlock(reinterpret_cast<char*>(bad.data()), bad.size(), 0);
        EXPECT_FALSE(m.HasBlock(0)) << d.what;
    }
    for (std::size_t cut = 1; cut < good.size(); ++cut) {
        Bytes shortBlock(good.begin(), good.begin() + static_cast<long>(cut));
        KestoAKWManager m;
        m.RegisterBlock(reinterpret_cast<char*>(shortBlock.data()), shortBlock.size(), 0);
        EXPECT_FALSE(m.HasBlock(0)) << "cut at " << cut;
    }
}

} // namespace
