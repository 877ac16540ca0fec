#include <gtest/gtest.h>
#include "InputTestSupport.h"
#include "ks/peripheral/KeyCode.h"

namespace ks::peripheral {
namespace {

using namespace test;
using KeyCodeTest = InputTest;

TEST(KeyCodeTableTest, UsagesInBothColumns) {
    struct Case {
        u32 usage;
        u8 general;
        u8 japanese;
    };
    const Case cases[] = {
        {4, 1, 1},     {29, 26, 26},  {30, 28, 28},  {39, 27, 27},   {40, 124, 124}, {46, 79, 122}, {47, 84, 118},
        {48, 108, 84}, {49, 72, 108}, {50, 72, 108}, {52, 120, 117}, {53, 121, 0},   {58, 37, 37},  {69, 48, 48},
        {89, 88, 88},  {98, 87, 87},  {100, 123, 0}, {104, 49, 49},  {115, 60, 60},  {135, 0, 72},  {136, 0, 116},
        {137, 0, 119}, {139, 0, 128}, {148, 0, 129}, {224, 64, 64},  {225, 62, 62},  {231, 69, 69}, {0, 0, 0},
        {102, 0, 0},   {255, 0, 0},   {256, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usage);
        EXPECT_EQ(getKeyCodeFromUsage(c.usage, KeyboardLayout::General), c.general);
        EXPECT_EQ(getKeyCodeFromUsage(c.usage, KeyboardLayout::Japanese), c.japanese);
    }
}

TEST_F(KeyCodeTest, LabelsByBoard) {
    struct Case {
        nn::kpr::host::KeyboardLayout board;
        u8 code;
        u16 label;
    };
    const Case cases[] = {
        {nn::kpr::host::KeyboardLayout_UnitedStates, KeyCode_A, 'A'},
        {nn::kpr::host::KeyboardLayout_UnitedStates, 28, '1'},
        {nn::kpr::host::KeyboardLayout_UnitedStates, KeyCode_0, '0'},
        {nn::kpr::host::KeyboardLayout_UnitedStates, KeyCode_Space, 0},
        {nn::kpr::host::KeyboardLayout_UnitedStates, 92, 0}, // keypad 5
        {nn::kpr::host::KeyboardLayout_UnitedStates, KeyCode_Keypad0, 0},
        {nn::kpr::host::KeyboardLayout_UnitedStates, KeyCode_Enter, 0},
        {nn::kpr::host::KeyboardLayout_UnitedStates, KeyCode_LeftBracket, '['},
        {nn::kpr::host::KeyboardLayout_UnitedStates, KeyCode_Yen, 0},
        {nn::kpr::host::KeyboardLayout_German, KeyCode_LeftBracket, 0x00DC}, // u-umlaut
        {nn::kpr::host::KeyboardLayout_German, u8(KeyCode_A + 24), 'Z'},
        {nn::kpr::host::KeyboardLayout_German, KeyCode_Equals, 0x00B4}, // dead acute
        {nn::kpr::host::KeyboardLayout_German, KeyCode_Grave, '^'},     // dead circumflex
        {nn::kpr::host::KeyboardLayout_German, KeyCode_Minus, 0x00DF},  // sharp s has no capital here
        {nn::kpr::host::KeyboardLayout_French, KeyCode_Apostrophe, 0x00D9},
        {nn::kpr::host::KeyboardLayout_French, u8(KeyCode_A + 16), 'A'},
        {nn::kpr::host::KeyboardLayout_French, 28, '1'}, // '&' on the key; digits are labelled as digits
        {nn::kpr::host::KeyboardLayout_Spanish, KeyCode_Semicolon, 0x00D1},
        {nn::kpr::host::KeyboardLayout_Spanish, KeyCode_LeftBracket, '`'}, // dead grave
        {nn::kpr::host::KeyboardLayout_Japanese, KeyCode_AtSign, '@'},
        {nn::kpr::host::KeyboardLayout_Japanese, KeyCode_Yen, 0x00A5},
        {nn::kpr::host::KeyboardLayout_Japanese, KeyCode_Backslash, '\\'},
        {nn::kpr::host::KeyboardLayout_Japanese, KeyCode_Kana, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.board) << " code " << int(c.code));
        nn::kpr::host::SetKeyboardLayout(c.board);
        const KeyboardDevice device;
        EXPECT_EQ(device.layout, c.board == nn::kpr::host::KeyboardLayout_Japanese ? KeyboardLayout::Japanese
                                                                                   : KeyboardLayout::General);
        EXPECT_EQ(device.keyLabel[c.code], c.label);
    }
}

TEST_F(KeyCodeTest, LanguageFromTheDesiredLanguageCode) {
    struct Case {
        const char* code;
        u8 language;
    };
    const Case cases[] = {
        {"ja", KeyboardLanguage::Japanese},    {"fr", KeyboardLanguage::French},   {"fr-CA", KeyboardLanguage::French},
        {"fr-BE", KeyboardLanguage::Other},    {"de", KeyboardLanguage::German},   {"es", KeyboardLanguage::Spanish},
        {"es-419", KeyboardLanguage::Spanish}, {"en-GB", KeyboardLanguage::Other}, {"de-CH", KeyboardLanguage::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        nn::host::Options().language = c.code;
        nn::kpr::host::SetKeyboardLayout(nn::kpr::host::KeyboardLayout_UnitedStates);
        const KeyboardDevice device;
        EXPECT_EQ(device.language, c.language);
        // The board decides the layout, even for a Japanese language setting.
        EXPECT_EQ(device.layout, KeyboardLayout::General);
    }
    nn::host::Options().language = "ja";
    nn::kpr::host::ClearKeyboardLayout(); // the board that goes with the language
    const KeyboardDevice device;
    EXPECT_EQ(device.layout, KeyboardLayout::Japanese);
}

} // namespace
} // namespace ks::peripheral
