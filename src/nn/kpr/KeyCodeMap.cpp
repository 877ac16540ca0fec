// Key-code maps of the boards the host knows, built from their printed legends.
#include "nn/kpr/KeyCodeMap.h"

#include <atomic>
#include <cstring>

#include "nn/hid/Keyboard.h"
#include "nn/oe/ApplicationServices.h"

namespace nn::kpr {

namespace {

// Dead keys give combining marks.
constexpr u16 DeadGrave = 0x0300;
constexpr u16 DeadAcute = 0x0301;
constexpr u16 DeadCircumflex = 0x0302;
constexpr u16 DeadDiaeresis = 0x0308;

struct Legend {
    u8 usage;
    u16 plain;
    u16 shifted;
};

void Put(KeyCodeMap* map, const Legend* legends, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        map->plain[legends[i].usage] = legends[i].plain;
        map->shifted[legends[i].usage] = legends[i].shifted;
    }
}

template <std::size_t N> void Put(KeyCodeMap* map, const Legend (&legends)[N]) {
    Put(map, legends, N);
}

void PutCommon(KeyCodeMap* map) {
    for (int i = 0; i < 26; ++i) {
        map->plain[4 + i] = u16('a' + i);
        map->shifted[4 + i] = u16('A' + i);
    }
    for (int i = 0; i < 9; ++i)
        map->plain[30 + i] = u16('1' + i);
    map->plain[39] = '0';
    static constexpr Legend common[] = {
        {40, 0x0D, 0x0D},
        {41, 0x1B, 0x1B},
        {42, 0x08, 0x08},
        {43, 0x09, 0x09},
        {44, ' ', ' '},
        {54, ',', '<'},
        {55, '.', '>'},
        {56, '/', '?'},
        {76, 0x7F, 0x7F},
        // Keypad: the digit keys are digits under Num Lock (see GetKeyCode).
        {84, '/', '/'},
        {85, '*', '*'},
        {86, '-', '-'},
        {87, '+', '+'},
        {88, 0x0D, 0x0D},
    };
    Put(map, common);
}

void BuildUnitedStates(KeyCodeMap* map) {
    static constexpr Legend legends[] = {
        {30, '1', '!'},  {31, '2', '@'}, {32, '3', '#'},  {33, '4', '$'}, {34, '5', '%'},
        {35, '6', '^'},  {36, '7', '&'}, {37, '8', '*'},  {38, '9', '('}, {39, '0', ')'},
        {45, '-', '_'},  {46, '=', '+'}, {47, '[', '{'},  {48, ']', '}'}, {49, '\\', '|'},
        {50, '\\', '|'}, {51, ';', ':'}, {52, '\'', '"'}, {53, '`', '~'}, {100, '\\', '|'},
    };
    Put(map, legends);
}

void BuildGerman(KeyCodeMap* map) {
    static constexpr Legend legends[] = {
        {28, 'z', 'Z'},
        {29, 'y', 'Y'},
        {30, '1', '!'},
        {31, '2', '"'},
        {32, '3', 0x00A7},
        {33, '4', '$'},
        {34, '5', '%'},
        {35, '6', '&'},
        {36, '7', '/'},
        {37, '8', '('},
        {38, '9', ')'},
        {39, '0', '='},
        {45, 0x00DF, '?'},
        {46, DeadAcute, DeadGrave},
        {47, 0x00FC, 0x00DC},
        {48, '+', '*'},
        {49, '#', '\''},
        {50, '#', '\''},
        {51, 0x00F6, 0x00D6},
        {52, 0x00E4, 0x00C4},
        {53, DeadCircumflex, 0x00B0},
        {54, ',', ';'},
        {55, '.', ':'},
        {56, '-', '_'},
        {100, '<', '>'},
    };
    Put(map, legends);
}

void BuildFrench(KeyCodeMap* map) {
    static constexpr Legend legends[] = {
        {4, 'q', 'Q'},
        {20, 'a', 'A'},
        {26, 'z', 'Z'},
        {29, 'w', 'W'},
        {16, ',', '?'},
        {51, 'm', 'M'},
        {30, '&', '1'},
        {31, 0x00E9, '2'},
        {32, '"', '3'},
        {33, '\'', '4'},
        {34, '(', '5'},
        {35, '-', '6'},
        {36, 0x00E8, '7'},
        {37, '_', '8'},
        {38, 0x00E7, '9'},
        {39, 0x00E0, '0'},
        {45, ')', 0x00B0},
        {46, '=', '+'},
        {47, DeadCircumflex, DeadDiaeresis},
        {48, '$', 0x00A3},
        {49, '*', 0x00B5},
        {50, '*', 0x00B5},
        {52, 0x00F9, '%'},
        {53, 0x00B2, 0},
        {54, ';', '.'},
        {55, ':', '/'},
        {56, '!', 0x00A7},
        {100, '<', '>'},
    };
    Put(map, legends);
}

void BuildSpanish(KeyCodeMap* map) {
    static constexpr Legend legends[] = {
        {30, '1', '!'},
        {31, '2', '"'},
        {32, '3', 0x00B7},
        {33, '4', '$'},
        {34, '5', '%'},
        {35, '6', '&'},
        {36, '7', '/'},
        {37, '8', '('},
        {38, '9', ')'},
        {39, '0', '='},
        {45, '\'', '?'},
        {46, 0x00A1, 0x00BF},
        {47, DeadGrave, DeadCircumflex},
        {48, '+', '*'},
        {49, 0x00E7, 0x00C7},
        {50, 0x00E7, 0x00C7},
        {51, 0x00F1, 0x00D1},
        {52, DeadAcute, DeadDiaeresis},
        {53, 0x00BA, 0x00AA},
        {54, ',', ';'},
        {55, '.', ':'},
        {56, '-', '_'},
        {100, '<', '>'},
    };
    Put(map, legends);
}

void BuildJapanese(KeyCodeMap* map) {
    static constexpr Legend legends[] = {
        {30, '1', '!'},  {31, '2', '"'},   {32, '3', '#'},   {33, '4', '$'}, {34, '5', '%'}, {35, '6', '&'},
        {36, '7', '\''}, {37, '8', '('},   {38, '9', ')'},   {39, '0', 0},   {45, '-', '='}, {46, '^', '~'},
        {47, '@', '`'},  {48, '[', '{'},   {49, ']', '}'},   {50, ']', '}'}, {51, ';', '+'}, {52, ':', '*'},
        {53, 0, 0},      {135, '\\', '_'}, {137, '\\', '|'},
    };
    Put(map, legends);
}

bool IsPrintable(u16 c) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c >= 0x80 && c < 0xA0) return false;
    if (c >= 0x0300 && c < 0x0370) return false; // combining marks of dead keys
    return true;
}

// 0xFF: none set; otherwise the layout chosen by the host.
std::atomic<u8> g_forcedLayout{0xFF};

bool Matches(const nn::oe::LanguageCode& code, const char* text) {
    return std::strncmp(code.string, text, sizeof(code.string)) == 0;
}

} // namespace

void GetKeyCodeMap(KeyCodeMap* map) {
    std::memset(map, 0, sizeof(*map));
    const host::KeyboardLayout layout = host::GetKeyboardLayout();
    map->layout = layout;
    PutCommon(map);
    switch (layout) {
    case host::KeyboardLayout_German:
        BuildGerman(map);
        break;
    case host::KeyboardLayout_French:
        BuildFrench(map);
        break;
    case host::KeyboardLayout_Spanish:
        BuildSpanish(map);
        break;
    case host::KeyboardLayout_Japanese:
        BuildJapanese(map);
        break;
    default:
        BuildUnitedStates(map);
        break;
    }
}

KeyCode GetKeyCode(int usage, u32 modifiers, const KeyCodeMap& map) {
    if (usage < 0 || usage > 255) return {0, 0};
    u16 c = 0;
    if (usage >= 89 && usage <= 99) {
        // Keypad digits and the point type only under Num Lock; otherwise they move the cursor.
        if ((modifiers & nn::hid::KeyboardModifier_NumLock) != 0)
            c = usage == 98 ? u16('0') : usage == 99 ? u16('.') : u16('1' + (usage - 89));
    } else {
        const bool letter =
            usage >= 4 && usage <= 29 && map.shifted[usage] != 0 && map.plain[usage] >= 'a' && map.plain[usage] <= 'z';
        bool shift = (modifiers & nn::hid::KeyboardModifier_Shift) != 0;
        if (letter && (modifiers & nn::hid::KeyboardModifier_CapsLock) != 0) shift = !shift;
        c = shift ? map.shifted[usage] : map.plain[usage];
    }
    return {c, u16(IsPrintable(c) ? KeyCodeAttribute_IsPrintable : 0)};
}

} // namespace nn::kpr

namespace nn::kpr::host {

void SetKeyboardLayout(KeyboardLayout layout) {
    g_forcedLayout.store(layout < KeyboardLayout_Count ? u8(layout) : u8(KeyboardLayout_UnitedStates));
}

void ClearKeyboardLayout() {
    g_forcedLayout.store(0xFF);
}

KeyboardLayout GetKeyboardLayout() {
    const u8 forced = g_forcedLayout.load();
    if (forced != 0xFF) return KeyboardLayout(forced);
    const nn::oe::LanguageCode code = nn::oe::GetDesiredLanguage();
    if (Matches(code, "ja")) return KeyboardLayout_Japanese;
    if (Matches(code, "de")) return KeyboardLayout_German;
    if (Matches(code, "fr") || Matches(code, "fr-CA")) return KeyboardLayout_French;
    if (Matches(code, "es") || Matches(code, "es-419")) return KeyboardLayout_Spanish;
    return KeyboardLayout_UnitedStates;
}

} // namespace nn::kpr::host
