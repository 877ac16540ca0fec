// Scanning helpers, the control-code stepping of the font renderer and its colour and text
// helpers.
#include <cstring>

#include "kivo/platform/TaggedTextSupport.h"

using namespace Kivo::Platform;
using kivo::tools::EncodeTaggedText;

namespace {

struct Utf8Case {
    const char* bytes;
    u32 codePoint;
    u64 length;
    bool ok;
};

TEST(TextScan, DecodeUtf8CharCases) {
    const Utf8Case cases[] = {
        {"", 0, 0, true},
        {"A", 0x41, 1, true},
        {"\xC3\xA9", 0xE9, 2, true},
        {"\xE3\x81\x82", 0x3042, 3, true},
        {"\xEF\xA3\xBF", 0xF8FF, 3, true},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
        {"\xC0\x80", 0, 0, false},     // a byte that cannot lead
        {"\xE0\x80\x80", 0, 3, false}, // overlong
        {"\xE3\x81", 0, 3, false},     // cut short by the NUL
        {"\xF0", 0, 4, false},         // a lone four-byte lead: nothing past the NUL is read
        {"\x80", 0, 0, false},         // a stray continuation byte
        {"\xE3\x41\x82", 0, 3, false}, // a continuation byte outside 80-BF
    };
    for (const Utf8Case& c : cases) {
        u32 code = 99;
        u64 length = 99;
        EXPECT_EQ(DecodeUtf8Char(&code, &length, c.bytes), c.ok) << c.bytes;
        EXPECT_EQ(code, c.codePoint) << c.bytes;
        EXPECT_EQ(length, c.length) << c.bytes;
    }
    u32 code = 1;
    u64 length = 1;
    EXPECT_TRUE(DecodeUtf8Char(&code, &length, nullptr));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(length, 0u);
}

TEST(TextScan, HeaderLengths) {
    // One record (first byte even), three records (1, 1, 0), and a header cut by the NUL.
    const std::string one = std::string(TagMarker) + "\x02\x41\x42\x43\x44" + "ab";
    EXPECT_EQ(TextLength(one.c_str()), 3u + 5 + 2);
    EXPECT_EQ(SkipTextHeader(one.c_str()), one.c_str() + 8);
    const std::string three = std::string(TagMarker) + "\x01\x41\x42\x43\x44" + "\x01\x41\x42\x43\x44\x45" +
                              "\x02\x41\x42\x43\x44\x45" + "ab";
    EXPECT_EQ(TextLength(three.c_str()), 3u + 5 + 6 + 6 + 2);
    EXPECT_EQ(TextLength(EncodeTaggedText("{tag 1}ab").c_str()), 3u + 5 + 6 + 2);
    const std::string cut = std::string(TagMarker) + "\x01\x41";
    EXPECT_EQ(SkipTextHeader(cut.c_str()), cut.c_str() + cut.size());
    EXPECT_EQ(TextLength(cut.c_str()), cut.size());
    EXPECT_EQ(TextLength("plain"), 5u);
}

u32 g_lastIndex = 0;
const char* RecordingSubstitution(u32 index) {
    g_lastIndex = index;
    static const std::string tagged = EncodeTaggedText("{tag 0}name");
    return index == 7 ? tagged.c_str() : "x";
}

TEST(TextScan, StepSubstitutionIndexRules) {
    SetSubstitutionCallback(RecordingSubstitution);
    struct Case {
        std::string text;
        u32 index;
    } cases[] = {
        {EncodeTaggedText("{sub 0}!"), 0},
        {EncodeTaggedText("{sub 254}!"), 254},
        {std::string(SubstitutionMarkerB) + "\x01!", 254},
        {EncodeTaggedText("{sub 508}!"), 508},
    };
    for (const Case& c : cases) {
        const char* position = c.text.c_str();
        const char* resume = nullptr;
        StepSubstitution(&position, &resume);
        EXPECT_EQ(g_lastIndex, c.index);
        EXPECT_STREQ(position, "x");
        EXPECT_STREQ(resume, "!");
    }
    // The inserted text's header is stepped over.
    const std::string seven = EncodeTaggedText("{sub 7}");
    const char* position = seven.c_str();
    const char* resume = nullptr;
    StepSubstitution(&position, &resume);
    EXPECT_STREQ(position, "name");
    // A marker without its index byte stops at the NUL, calling nothing.
    g_lastIndex = 1234;
    position = SubstitutionMarkerA;
    resume = nullptr;
    StepSubstitution(&position, &resume);
    EXPECT_EQ(*position, 0);
    EXPECT_EQ(resume, nullptr);
    EXPECT_EQ(g_lastIndex, 1234u);
    SetSubstitutionCallback(nullptr);
    EXPECT_STREQ(CallSubstitution(3), "");
}

TEST(TextScan, ControlCodeLengthsAndSkipping) {
    const u8* table = BuiltInControlCodeLengths();
    const u8 expected[][2] = {{0x80, 1}, {0x81, 3}, {0x82, 5}, {0x83, 6}, {0x84, 5}, {0x8D, 3}, {0x95, 4},
                              {0x9A, 2}, {0xAA, 2}, {0xAB, 3}, {0xAD, 1}, {0xB2, 4}, {0xB5, 3}};
    for (const auto& e : expected)
        EXPECT_EQ(table[e[0] - 0x80], e[1]) << std::hex << int(e[0]);
    // A code byte outside the table is a one-byte code; a code cut short stops at the NUL.
    EXPECT_EQ(ControlCodeLength(0x7F), 1u);
    EXPECT_EQ(ControlCodeLength(0xC0), 1u);
    const char cut[] = "\x82\x10\x10";
    EXPECT_EQ(SkipControlCode(cut), cut + 3);
    const char whole[] = "\x82\x10\x10\x10\x10Z";
    EXPECT_EQ(*SkipControlCode(whole), 'Z');
    EXPECT_EQ(BranchOffset(1, 1), 0u);
    EXPECT_EQ(BranchOffset(1, 2), 1u);
    EXPECT_EQ(BranchOffset(2, 1), 255u);
    EXPECT_EQ(kivo::tools::Arg16Bytes(255), std::string("\x02\x01"));
}

// Reads a text the way every walker does, collecting its plain characters.
std::string Expand(const char* text, TextObject& object) {
    std::string shown;
    const char* p = SkipTextHeader(text);
    const char* resume = nullptr;
    bool taken = false;
    for (int guard = 0; guard < 1000; ++guard) {
        if (*p == 0) {
            if (resume == nullptr) break;
            p = resume;
            resume = nullptr;
            continue;
        }
        if (IsMarker(p, ControlMarker)) {
            p += MarkerLength;
            g_fontRenderer->StepControlCode(&p, &resume, &object, &taken);
            continue;
        }
        shown.push_back(*p++);
    }
    return shown;
}

TEST_F(TaggedTextTest, CreateTwiceGivesOneRenderer) {
    FontRenderer* first = g_fontRenderer;
    SetFirstNameText("Arlen");
    EXPECT_STREQ(GetFirstNameText(), "Arlen");
    EXPECT_EQ(FontRenderer::Create(), first);
    EXPECT_STREQ(GetFirstNameText(), "");
    EXPECT_STREQ(GetSecondNameText(), "");
    SetSecondNameText(nullptr);
    EXPECT_STREQ(GetSecondNameText(), "");
    EXPECT_EQ(GetControlCodeLengthTable(), first->controlCodeLengths);
    EXPECT_STREQ(GetTextMarkerString(3), ControlMarker);
}

TEST_F(TaggedTextTest, SpecialFontsStartUnsetAndIconStylesFallBack) {
    for (i32 slot : g_fontRenderer->kindFonts)
        EXPECT_EQ(slot, -1);
    for (int style = 0; style < 5; ++style)
        EXPECT_EQ(g_fontRenderer->GetIconFontSlot(style), -1);
    EXPECT_EQ(g_fontRenderer->GetFont(5), nullptr);
    g_fontRenderer->iconFonts[1] = 12; // only the "switch" icon font
    for (int style = 0; style < 5; ++style)
        EXPECT_EQ(g_fontRenderer->GetIconFontSlot(style), 12);
    g_fontRenderer->iconFonts[3] = 14;
    EXPECT_EQ(g_fontRenderer->GetIconFontSlot(3), 14);
    EXPECT_EQ(g_fontRenderer->GetIconFontSlot(0), 12);
}

TEST_F(TaggedTextTest, StepControlCodeBranchCases) {
    TextObject object;
    struct Case {
        const char* source;
        const char* tag1;
        const char* tag2;
        u8 conditionMode;
        const char* shown;
    } cases[] = {
        {"{if-x}A{else}B{end}.", nullptr, "X", 0xFF, "A."},
        {"{if-x}A{else}B{end}.", nullptr, "Y", 0xFF, "B."},
        {"{if-x}A{else}B{end}.", nullptr, nullptr, 0xFF, "A."},
        {"{if-x}A{else}B{end}.", nullptr, "", 0xFF, "A."},
        {"{if-m}he{elif-f}she{else}they{end}", "M", nullptr, 0xFF, "he"},
        {"{if-m}he{elif-f}she{else}they{end}", "F", nullptr, 0xFF, "she"},
        {"{if-m}he{elif-f}she{else}they{end}", "N", nullptr, 0xFF, "they"},
        {"{if-m}he{elif-f}she{else}they{end}", nullptr, nullptr, 0xFF, "they"},
        // 0xAF after a taken alternative branches whatever the tag says.
        {"{if-x}x{elif-f}f{end}", "F", "X", 0xFF, "x"},
        {"a{mode 1}b{endmode}c", nullptr, nullptr, 1, "abc"}, // mode 1 never branches
        {"a{mode 3}b{endmode}c", nullptr, nullptr, 1, "ac"},
        {"a{mode 3}b{endmode}c", nullptr, nullptr, 0, "abc"},
        {"a{mode 2}b{endmode}c", nullptr, nullptr, 0, "ac"},
        {"a{mode 2}b{endmode}c", nullptr, nullptr, 1, "abc"},
        {"[{name1}]", nullptr, nullptr, 0xFF, "[Arlen]"},
        {"[{name2}]", nullptr, nullptr, 0xFF, "[Mira]"},
    };
    SetFirstNameText("Arlen");
    SetSecondNameText(Text("{tag 0}Mira"));
    for (const Case& c : cases) {
        object.state->variantTag1 = c.tag1;
        object.state->variantTag2 = c.tag2;
        object.state->conditionMode = c.conditionMode;
        EXPECT_EQ(Expand(Text(c.source), object), c.shown)
            << c.source << " tag1 " << (c.tag1 ? c.tag1 : "-") << " tag2 " << (c.tag2 ? c.tag2 : "-");
    }
}

TEST_F(TaggedTextTest, InitialConditionsUseTheConditionCharacters) {
    TextObject object;
    g_fontRenderer->conditionChars = {'A', 'E'};
    SetFirstNameText("Arlen");
    SetSecondNameText("Mira");
    EXPECT_EQ(Expand(Text("{if-initial1}an{else}a{end}"), object), "an");
    EXPECT_EQ(Expand(Text("{if-initial2}an{else}a{end}"), object), "a");
    SetFirstNameText(nullptr); // no name: no initial
    EXPECT_EQ(Expand(Text("{if-initial1}an{else}a{end}"), object), "a");
}

TEST_F(TaggedTextTest, BranchesPastTheEndStopAtTheEnd) {
    TextObject object;
    object.state->variantTag2 = "Y";
    // A skip of 65024 bytes in a text of a few bytes, and a condition code cut after its code byte.
    const std::string far = std::string(ControlMarker) + "\xAB\xFF\xFF" + "abc";
    EXPECT_EQ(Expand(Text(far), object), "");
    const std::string cut = std::string("ab") + ControlMarker + "\xAB\x05";
    EXPECT_EQ(Expand(Text(cut), object), "ab");
}

TEST_F(TaggedTextTest, SetFontColorWrapsPerByte) {
    g_fontRenderer->textColorBias[0] = 0x20;
    g_fontRenderer->textColorBias[3] = 0x01;
    const u32 color = 0xFF4030F0u;
    SetFontColor(&color);
    EXPECT_EQ(g_fontRenderer->textColor, color);
    EXPECT_EQ(g_fontRenderer->textColorEffective[0], 0x10); // 0xF0 + 0x20
    EXPECT_EQ(g_fontRenderer->textColorEffective[1], 0x30);
    EXPECT_EQ(g_fontRenderer->textColorEffective[2], 0x40);
    EXPECT_EQ(g_fontRenderer->textColorEffective[3], 0x00); // 0xFF + 0x01
}

TEST_F(TaggedTextTest, AppendTaggedTextDropsHeadersAndKeepsToItsCapacity) {
    char dest[32] = {};
    const std::string head = EncodeTaggedText("{tag 1}Hi ");
    std::memcpy(dest, head.c_str(), head.size() + 1);
    AppendTaggedText(dest, sizeof dest, EncodeTaggedText("{tag 0}there").c_str());
    EXPECT_STREQ(dest, "Hi there");
    // Cut at the capacity, never inside a character.
    char small[7] = "ab";
    AppendTaggedText(small, sizeof small, "cd\xE3\x81\x82xyz");
    EXPECT_STREQ(small, "abcd");
    char full[4] = "abc";
    AppendTaggedText(full, sizeof full, "def");
    EXPECT_STREQ(full, "abc");
    EXPECT_EQ(CodePointToString(0x3042), "\xE3\x81\x82");
    TextHeader header;
    ReadTextHeader(header, head.c_str() + MarkerLength);
    EXPECT_NE(header.Word() & HeaderFlagMarkers, 0u);
}

} // namespace
