// Recorded input scripts.
//
// One event per line; blank lines and everything after '#' are ignored. Tokens are separated
// by blanks; words are case-insensitive.
//
//   FRAME press BUTTON...          hold buttons of the virtual pad from this frame on
//   FRAME release BUTTON...        let them go
//   FRAME stick L|R X Y            a stick position, X and Y from -1 to 1 (up and right positive)
//   FRAME key down|up USAGE        a keyboard key by USB HID usage, 0-255 (40 is Enter)
//   FRAME mouse move DX DY         move the mouse by whole points
//   FRAME mouse at X Y             put the mouse at a point, X 0-1920 and Y 0-1080
//   FRAME mouse press|release MBUTTON...   left, right, middle, forward, back
//   FRAME mouse wheel STEPS        turn the wheel (positive away from the user)
//   FRAME touch down X Y           a finger on the screen at a point (as the mouse at X Y with
//                                  the left button held: the platform reports a touch as the mouse)
//   FRAME touch move X Y           the finger slides to a point
//   FRAME touch up                 the finger lifted
//   FRAME text "TEXT"              TEXT typed into the software keyboard once it is shown, one
//                                  character a frame (\" and \\ stand for " and \; a '#'
//                                  inside the quotes is text). Return (usage 40), Escape (41),
//                                  Backspace (42), Left (80) and Right (79) key lines go to the
//                                  keyboard instead of the game while it is shown.
//
// BUTTON is one of A B X Y L R ZL ZR Plus Minus Up Down Left Right StickL StickR LeftSL
// LeftSR RightSL RightSR. FRAME is the display frame (0 is the first pass of the frame loop);
// frames never decrease from one line to the next. An event takes effect in its frame and
// stays until a later event changes it. The first mouse event attaches the mouse.
#include "nn/hid/InputScript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "nn/hid/Mouse.h"
#include "nn/hid/Npad.h"

namespace nn::hid::host {

namespace {

struct Named {
    const char* name;
    u32 bit;
};

constexpr Named kButtons[] = {
    {"A", NpadButton_A},
    {"B", NpadButton_B},
    {"X", NpadButton_X},
    {"Y", NpadButton_Y},
    {"L", NpadButton_L},
    {"R", NpadButton_R},
    {"ZL", NpadButton_ZL},
    {"ZR", NpadButton_ZR},
    {"Plus", NpadButton_Plus},
    {"Minus", NpadButton_Minus},
    {"Up", NpadButton_Up},
    {"Down", NpadButton_Down},
    {"Left", NpadButton_Left},
    {"Right", NpadButton_Right},
    {"StickL", NpadButton_StickL},
    {"StickR", NpadButton_StickR},
    {"LeftSL", NpadButton_LeftSL},
    {"LeftSR", NpadButton_LeftSR},
    {"RightSL", NpadButton_RightSL},
    {"RightSR", NpadButton_RightSR},
};

constexpr Named kMouseButtons[] = {
    {"left", MouseButton_Left},       {"right", MouseButton_Right}, {"middle", MouseButton_Middle},
    {"forward", MouseButton_Forward}, {"back", MouseButton_Back},
};

// A token as an error message shows it: bytes that cannot be printed (and the backslash) as
// \xNN escapes, so a damaged file cannot put control codes on the terminal.
std::string Shown(std::string_view token) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(token.size());
    for (const char c : token) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
    }
    return out;
}

bool Is(std::string_view token, const char* word) {
    const std::string_view w(word);
    return token.size() == w.size() && strncasecmp(token.data(), word, w.size()) == 0;
}

template <std::size_t N> bool FindBit(std::string_view token, const Named (&table)[N], u32* bit) {
    for (const Named& n : table)
        if (Is(token, n.name)) {
            *bit = n.bit;
            return true;
        }
    return false;
}

bool ParseInteger(std::string_view token, i64 low, i64 high, i64* out) {
    if (token.empty() || token.size() > 20) return false;
    std::string s(token);
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || end != s.c_str() + s.size() || v < low || v > high) return false;
    *out = v;
    return true;
}

bool ParseUnit(std::string_view token, float* out) {
    if (token.empty() || token.size() > 32) return false;
    std::string s(token);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v) || v < -1.0 || v > 1.0) return false;
    *out = float(v);
    return true;
}

} // namespace

bool ParseInputScript(std::string_view text, const std::string& name, InputScript* script, std::string* error) {
    InputScript parsed;
    parsed.name = name;
    i64 lastFrame = 0;
    i32 lineNumber = 0;
    std::size_t pos = 0;
    std::string reason;

    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNumber;
        const std::string_view raw = line;
        const std::size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);

        std::vector<std::string_view> tokens;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
                ++j;
            if (j > i) tokens.push_back(line.substr(i, j - i));
            i = j;
        }
        if (tokens.empty()) continue;

        auto fail = [&](std::string why) {
            if (error != nullptr) *error = name + ":" + std::to_string(lineNumber) + ": " + why;
            return false;
        };

        InputScriptEvent e{};
        e.line = lineNumber;
        i64 frame = 0;
        if (!ParseInteger(tokens[0], 0, i64(1) << 40, &frame))
            return fail("expected a frame number, found '" + Shown(tokens[0]) + "'");
        if (frame < lastFrame)
            return fail("frame " + std::to_string(frame) + " comes before frame " + std::to_string(lastFrame));
        e.frame = frame;
        if (tokens.size() < 2) return fail("missing command after the frame number");
        const std::string_view command = tokens[1];
        const std::size_t argCount = tokens.size() - 2;

        if (Is(command, "text")) {
            // The quoted text is read from the line as written: a '#' in it is no comment.
            const std::size_t at = raw.find('"', static_cast<std::size_t>(command.data() - line.data()) + command.size());
            if (at == std::string_view::npos) return fail("'text' takes a quoted text");
            std::string typed;
            bool closed = false;
            std::size_t k = at + 1;
            for (; k < raw.size(); ++k) {
                const char c = raw[k];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (k + 1 >= raw.size() || (raw[k + 1] != '"' && raw[k + 1] != '\\'))
                        return fail("in a text only \\\" and \\\\ are escapes");
                    typed.push_back(raw[++k]);
                    continue;
                }
                typed.push_back(c);
            }
            if (!closed) return fail("the text has no closing quote");
            std::string_view rest = raw.substr(k + 1);
            const std::size_t restHash = rest.find('#');
            if (restHash != std::string_view::npos) rest = rest.substr(0, restHash);
            if (rest.find_first_not_of(" \t\r") != std::string_view::npos) return fail("nothing may follow the text");
            e.action = InputScriptAction::Text;
            e.text = std::move(typed);
            lastFrame = frame;
            parsed.events.push_back(std::move(e));
            continue;
        } else if (Is(command, "press") || Is(command, "release")) {
            e.action = Is(command, "press") ? InputScriptAction::Press : InputScriptAction::Release;
            if (argCount == 0) return fail("'" + Shown(command) + "' needs at least one button");
            for (std::size_t k = 2; k < tokens.size(); ++k) {
                u32 bit = 0;
                if (!FindBit(tokens[k], kButtons, &bit)) return fail("unknown button '" + Shown(tokens[k]) + "'");
                e.buttons |= u64(1) << bit;
            }
        } else if (Is(command, "stick")) {
            if (argCount != 3) return fail("'stick' takes L or R and two values");
            if (Is(tokens[2], "L"))
                e.stick = 0;
            else if (Is(tokens[2], "R"))
                e.stick = 1;
            else
                return fail("unknown stick '" + Shown(tokens[2]) + "' (L or R)");
            if (!ParseUnit(tokens[3], &e.x) || !ParseUnit(tokens[4], &e.y))
                return fail("stick values must be numbers from -1 to 1");
            e.action = InputScriptAction::Stick;
        } else if (Is(command, "key")) {
            if (argCount != 2) return fail("'key' takes down or up and a usage number");
            if (Is(tokens[2], "down"))
                e.action = InputScriptAction::KeyDown;
            else if (Is(tokens[2], "up"))
                e.action = InputScriptAction::KeyUp;
            else
                return fail("expected 'down' or 'up' after 'key', found '" + Shown(tokens[2]) + "'");
            i64 usage = 0;
            if (!ParseInteger(tokens[3], 0, 255, &usage)) return fail("key usage must be a number from 0 to 255");
            e.value = i32(usage);
        } else if (Is(command, "mouse")) {
            if (argCount == 0) return fail("'mouse' needs move, at, press, release or wheel");
            const std::string_view what = tokens[2];
            if (Is(what, "move")) {
                i64 dx = 0, dy = 0;
                if (argCount != 3 || !ParseInteger(tokens[3], -100000, 100000, &dx) ||
                    !ParseInteger(tokens[4], -100000, 100000, &dy))
                    return fail("'mouse move' takes two whole numbers");
                e.action = InputScriptAction::MouseMove;
                e.value = i32(dx);
                e.value2 = i32(dy);
            } else if (Is(what, "at")) {
                i64 x = 0, y = 0;
                if (argCount != 3 || !ParseInteger(tokens[3], 0, 1920, &x) || !ParseInteger(tokens[4], 0, 1080, &y))
                    return fail("'mouse at' takes a point, X from 0 to 1920 and Y from 0 to 1080");
                e.action = InputScriptAction::MouseTo;
                e.value = i32(x);
                e.value2 = i32(y);
            } else if (Is(what, "press") || Is(what, "release")) {
                e.action = Is(what, "press") ? InputScriptAction::MousePress : InputScriptAction::MouseRelease;
                if (argCount < 2) return fail("'mouse " + Shown(what) + "' needs at least one button");
                for (std::size_t k = 3; k < tokens.size(); ++k) {
                    u32 bit = 0;
                    if (!FindBit(tokens[k], kMouseButtons, &bit))
                        return fail("unknown mouse button '" + Shown(tokens[k]) + "'");
                    e.buttons |= u64(1) << bit;
                }
            } else if (Is(what, "wheel")) {
                i64 steps = 0;
                if (argCount != 2 || !ParseInteger(tokens[3], -10000, 10000, &steps))
                    return fail("'mouse wheel' takes one whole number");
                e.action = InputScriptAction::MouseWheel;
                e.value = i32(steps);
            } else {
                return fail("unknown mouse action '" + Shown(what) + "'");
            }
        } else if (Is(command, "touch")) {
            if (argCount == 0) return fail("'touch' needs down, move or up");
            const std::string_view what = tokens[2];
            const u64 left = u64(1) << MouseButton_Left;
            if (Is(what, "up")) {
                if (argCount != 1) return fail("'touch up' takes nothing more");
                e.action = InputScriptAction::MouseRelease;
                e.buttons = left;
            } else if (Is(what, "down") || Is(what, "move")) {
                i64 x = 0, y = 0;
                if (argCount != 3 || !ParseInteger(tokens[3], 0, 1920, &x) || !ParseInteger(tokens[4], 0, 1080, &y))
                    return fail("'touch " + Shown(what) + "' takes a point, X from 0 to 1920 and Y from 0 to 1080");
                e.action = InputScriptAction::MouseTo;
                e.value = i32(x);
                e.value2 = i32(y);
                if (Is(what, "down")) {
                    // The finger lands where it touches before it presses.
                    parsed.events.push_back(e);
                    e.action = InputScriptAction::MousePress;
                    e.buttons = left;
                    e.value = e.value2 = 0;
                }
            } else {
                return fail("unknown touch action '" + Shown(what) + "'");
            }
        } else {
            return fail("unknown command '" + Shown(command) + "'");
        }
        lastFrame = frame;
        parsed.events.push_back(e);
    }
    *script = std::move(parsed);
    return true;
}

} // namespace nn::hid::host
