#include "ks/peripheral/KeyCode.h"

#include <cctype>
#include <cstring>

#include "nn/kpr/KeyCodeMap.h"
#include "nn/oe/ApplicationServices.h"

namespace ks::peripheral {

namespace {

struct UsageTable {
    u8 codes[256][2]; // general, Japanese
};

constexpr UsageTable buildUsageTable() {
    UsageTable t{};
    auto both = [&t](int usage, int code) {
        t.codes[usage][0] = u8(code);
        t.codes[usage][1] = u8(code);
    };
    auto split = [&t](int usage, int general, int japanese) {
        t.codes[usage][0] = u8(general);
        t.codes[usage][1] = u8(japanese);
    };
    for (int i = 0; i < 26; ++i)
        both(4 + i, 1 + i);
    for (int i = 0; i < 9; ++i)
        both(30 + i, 28 + i);
    both(39, 27);
    both(40, 124);
    both(41, 80);
    both(42, 73);
    both(43, 112);
    both(44, 111);
    both(45, 85);
    split(46, 79, 122);
    split(47, 84, 118);
    split(48, 108, 84);
    split(49, 72, 108);
    split(50, 72, 108);
    both(51, 109);
    split(52, 120, 117);
    split(53, 121, 0);
    both(54, 75);
    both(55, 105);
    both(56, 110);
    both(57, 74);
    for (int i = 0; i < 12; ++i)
        both(58 + i, 37 + i);
    both(70, 125);
    both(71, 126);
    both(72, 114);
    both(73, 82);
    both(74, 81);
    both(75, 104);
    both(76, 76);
    both(77, 78);
    both(78, 103);
    both(79, 107);
    both(80, 83);
    both(81, 77);
    both(82, 113);
    both(83, 115);
    both(84, 99);
    both(85, 101);
    both(86, 102);
    both(87, 97);
    both(88, 100);
    for (int i = 0; i < 9; ++i)
        both(89 + i, 88 + i);
    both(98, 87);
    both(99, 98);
    split(100, 123, 0);
    both(101, 70);
    for (int i = 0; i < 12; ++i)
        both(104 + i, 49 + i);
    split(135, 0, 72);
    split(136, 0, 116);
    split(137, 0, 119);
    split(138, 0, 127);
    split(139, 0, 128);
    split(148, 0, 129);
    both(224, 64);
    both(225, 62);
    both(226, 66);
    both(227, 68);
    both(228, 65);
    both(229, 63);
    both(230, 67);
    both(231, 69);
    return t;
}

constexpr UsageTable kUsageTable = buildUsageTable();

constexpr u32 LabelModifiers = 0x400;

// The console's key-code map, read once per keyboard device.
nn::kpr::KeyCodeMap g_keyCodeMap;

bool sameCode(const nn::oe::LanguageCode& code, const char* text) {
    return std::strncmp(code.string, text, sizeof(code.string)) == 0;
}

u16 upperCase(u16 c) {
    switch (c) {
    case 0x00E4:
        return 0x00C4;
    case 0x00E7:
        return 0x00C7;
    case 0x00F1:
        return 0x00D1;
    case 0x00F6:
        return 0x00D6;
    case 0x00F9:
        return 0x00D9;
    case 0x00FC:
        return 0x00DC;
    default:
        break;
    }
    // toupper is defined only for unsigned-char values; beyond ASCII it changes nothing.
    return c < 0x80 ? u16(std::toupper(int(c))) : c;
}

} // namespace

u8 getKeyCodeFromUsage(u32 usage, u8 layout) {
    if (usage > 255) return 0;
    return kUsageTable.codes[usage][layout == KeyboardLayout::Japanese ? 1 : 0];
}

KeyboardDevice::KeyboardDevice() {
    layout = KeyboardLayout::General;
    language = KeyboardLanguage::Other;
    std::memset(&current, 0, sizeof(current));
    std::memset(&previous, 0, sizeof(previous));
    std::memset(keyLabel, 0, sizeof(keyLabel));
    nn::hid::InitializeKeyboard();

    const nn::oe::LanguageCode code = nn::oe::GetDesiredLanguage();
    if (sameCode(code, "ja")) {
        layout = KeyboardLayout::Japanese;
        language = KeyboardLanguage::Japanese;
    } else if (sameCode(code, "fr") || sameCode(code, "fr-CA")) {
        language = KeyboardLanguage::French;
    } else if (sameCode(code, "de")) {
        language = KeyboardLanguage::German;
    } else if (sameCode(code, "es") || sameCode(code, "es-419")) {
        language = KeyboardLanguage::Spanish;
    }

    nn::kpr::GetKeyCodeMap(&g_keyCodeMap);

    // The board itself decides the layout: a Japanese one has '@' left of '[' and two
    // backslash keys.
    const bool japanese = nn::kpr::GetKeyCode(47, LabelModifiers, g_keyCodeMap).code == 0x40 &&
                          nn::kpr::GetKeyCode(135, LabelModifiers, g_keyCodeMap).code == 0x5C &&
                          nn::kpr::GetKeyCode(137, LabelModifiers, g_keyCodeMap).code == 0x5C;
    layout = japanese ? KeyboardLayout::Japanese : KeyboardLayout::General;

    for (u32 usage = 4; usage <= 147; ++usage) {
        const u8 k = getKeyCodeFromUsage(usage, layout);
        if (k == 0) continue;
        const nn::kpr::KeyCode key = nn::kpr::GetKeyCode(int(usage), LabelModifiers, g_keyCodeMap);
        const u16 c = key.code;
        if (c == 0) continue;
        if ((key.attributes & nn::kpr::KeyCodeAttribute_IsPrintable) != 0) {
            if (k >= 86 && k <= 102)
                keyLabel[k] = 0;
            else if (k >= KeyCode_0 && k <= KeyCode_9)
                keyLabel[k] = u16(k + 21);
            else if (k == KeyCode_Space)
                keyLabel[k] = 0;
            else if (k == KeyCode_Yen)
                keyLabel[k] = 0x00A5;
            else
                keyLabel[k] = upperCase(c);
        } else {
            switch (c) {
            case 0x0300:
                keyLabel[k] = 0x60;
                break;
            case 0x0301:
                keyLabel[k] = 0x00B4;
                break;
            case 0x0302:
                keyLabel[k] = 0x5E;
                break;
            default:
                keyLabel[k] = 0;
                break;
            }
        }
    }
}

} // namespace ks::peripheral
