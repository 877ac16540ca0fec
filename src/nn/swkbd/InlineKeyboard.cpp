#include "nn/swkbd/InlineKeyboard.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "nn/host/HostOptions.h"
#include "nn/swkbd/SwkbdHost.h"

namespace nn::swkbd {

namespace {

constexpr std::size_t WorkBufferSize = 0x10000;
constexpr std::size_t EventTextBytes = 32; // an SDL text-input chunk
constexpr std::size_t EventCapacity = 64;

// The two areas of the shown keyboard: the keys and the input line above them.
constexpr Rect KeysRect{0, 444, 1280, 276};
constexpr Rect InputLineRect{0, 380, 1280, 64};

// The keys drawn on the tray: QWERTY rows of caps 96 wide and 50 high, 8 apart across and 6
// down, each row centred, and a space bar below them, all above the screen's help line.
struct KeyCap {
    Rect rect;
    char letter; // 0: the space bar
};

const std::vector<KeyCap>& KeyCaps() {
    static const std::vector<KeyCap> caps = [] {
        std::vector<KeyCap> out;
        const char* rows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
        constexpr u32 CapW = 96, CapH = 50, Gap = 8, RowGap = 6, Top = 452;
        for (u32 r = 0; r < 3; ++r) {
            const u32 n = static_cast<u32>(std::strlen(rows[r]));
            const u32 rowWidth = n * CapW + (n - 1) * Gap;
            const u32 left = (static_cast<u32>(KeysRect.width) - rowWidth) / 2;
            for (u32 i = 0; i < n; ++i)
                out.push_back({Rect{static_cast<u16>(left + i * (CapW + Gap)), static_cast<u16>(Top + r * (CapH + RowGap)),
                                    CapW, CapH},
                               rows[r][i]});
        }
        out.push_back({Rect{340, static_cast<u16>(Top + 3 * (CapH + RowGap)), 600, 30}, 0});
        return out;
    }();
    return caps;
}

// A letter of the caps in a 5 x 7 grid, one row a byte (bit 4 the left column).
const u8* LetterRows(char c) {
    static const u8 glyphs[26][7] = {
        {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
        {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
        {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
        {7, 2, 2, 2, 2, 18, 12},     {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
        {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
        {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
        {15, 16, 16, 14, 1, 1, 30},  {31, 4, 4, 4, 4, 4, 4},      {17, 17, 17, 17, 17, 17, 14},
        {17, 17, 17, 17, 17, 10, 4}, {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
        {17, 17, 10, 4, 4, 4, 4},    {31, 1, 2, 4, 8, 16, 31},
    };
    return c >= 'A' && c <= 'Z' ? glyphs[c - 'A'] : nullptr;
}

// The letter in the middle of its cap, four pixels a grid cell, in white.
void DrawLetter(u8* pixels, char c, const Rect& cap) {
    const u8* rows = LetterRows(c);
    if (rows == nullptr) return;
    constexpr u32 Cell = 4;
    const u32 x0 = static_cast<u32>(cap.x) + (cap.width - 5 * Cell) / 2;
    const u32 y0 = static_cast<u32>(cap.y) + (cap.height - 7 * Cell) / 2;
    for (u32 gy = 0; gy < 7; ++gy)
        for (u32 gx = 0; gx < 5; ++gx) {
            if (((rows[gy] >> (4 - gx)) & 1) == 0) continue;
            for (u32 y = y0 + gy * Cell; y < y0 + (gy + 1) * Cell && y < static_cast<u32>(InlineKeyboard::WindowHeight); ++y)
                for (u32 x = x0 + gx * Cell; x < x0 + (gx + 1) * Cell && x < static_cast<u32>(InlineKeyboard::WindowWidth); ++x) {
                    u8* p = pixels + (static_cast<std::size_t>(y) * InlineKeyboard::WindowWidth + x) * 4;
                    p[0] = p[1] = p[2] = 0xF0;
                    p[3] = 0xFF;
                }
        }
}

// Bytes of the UTF-8 sequence at `s` (at most `available` readable), or 0 when malformed.
std::size_t SequenceLength(const char* s, std::size_t available) {
    if (available == 0) return 0;
    const u8 lead = static_cast<u8>(s[0]);
    std::size_t length = 0;
    if (lead < 0x80)
        length = 1;
    else if (lead >= 0xC2 && lead < 0xE0)
        length = 2;
    else if (lead >= 0xE0 && lead < 0xF0)
        length = 3;
    else if (lead >= 0xF0 && lead < 0xF5)
        length = 4;
    else
        return 0;
    if (length > available) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<u8>(s[i]) & 0xC0) != 0x80) return 0;
    return length;
}

// The longest prefix of at most `limit` bytes of `s` that ends on a character boundary.
std::size_t WholeCharacterPrefix(const char* s, std::size_t bytes, std::size_t limit) {
    std::size_t at = 0;
    while (at < bytes) {
        const std::size_t n = SequenceLength(s + at, bytes - at);
        if (n == 0 || at + n > limit) break;
        at += n;
    }
    return at;
}

struct HostEvent {
    enum Kind : u8 { Text, KeyPress } kind;
    host::Key key;
    char text[EventTextBytes + 1];
};

struct HostInput {
    std::mutex mutex;
    HostEvent events[EventCapacity];
    std::size_t head = 0;
    std::size_t count = 0;
    char script[TextMaxUtf8Bytes + 1] = {};
    std::size_t scriptBytes = 0;
    std::size_t scriptAt = 0;
    bool scriptActive = false;
    host::ScriptEnd scriptEnd = host::ScriptEnd::None;
    i32 reportedState = -1;
};

HostInput& Input() {
    static HostInput input;
    return input;
}

std::atomic<bool> g_textInputActive{false};

void PushEvent(const HostEvent& event) {
    HostInput& in = Input();
    std::lock_guard<std::mutex> lock(in.mutex);
    if (in.count == EventCapacity) return; // a flood of keys is dropped, not grown into
    in.events[(in.head + in.count) % EventCapacity] = event;
    ++in.count;
}

} // namespace

void InputText::SetUtf8(const char* source) {
    std::memset(this, 0, sizeof(*this));
    if (source == nullptr) return;
    const std::size_t bytes = std::strlen(source);
    const std::size_t kept = WholeCharacterPrefix(source, bytes, TextMaxUtf8Bytes);
    std::memcpy(text, source, kept);
    length = static_cast<i32>(kept);
    utf8 = 1;
}

InlineKeyboard::~InlineKeyboard() {
    SetTextInputActive(false);
}

std::size_t InlineKeyboard::GetRequiredWorkBufferSize() {
    return WorkBufferSize;
}

Result InlineKeyboard::Initialize(void* workBuffer) {
    if (workBuffer == nullptr || (reinterpret_cast<std::uintptr_t>(workBuffer) & 0xFFF) != 0)
        return Result(151, 1); // bad work buffer
    if (initialized) return Result(151, 2);
    work = workBuffer;
    initialized = true;
    initPending = true;
    appearPending = disappearPending = false;
    textDirty = cursorDirty = false;
    imageDirty = true;
    state = State_Finalized;
    std::memset(text, 0, sizeof(text));
    textBytes = 0;
    cursor = 0;
    return ResultSuccess();
}

void InlineKeyboard::Finalize() {
    if (!initialized) return;
    SetTextInputActive(false);
    initialized = false;
    initPending = appearPending = disappearPending = false;
    state = State_Finalized;
    work = nullptr;
    if (finishedKeyboard != nullptr) finishedKeyboard();
}

void InlineKeyboard::GetImageMemoryRequirement(std::size_t* size, std::size_t* alignment) const {
    const std::size_t bytes = static_cast<std::size_t>(WindowWidth) * WindowHeight * 4;
    if (size != nullptr) *size = (bytes + ImageAlignment - 1) & ~(ImageAlignment - 1);
    if (alignment != nullptr) *alignment = ImageAlignment;
}

void InlineKeyboard::GetWindowSize(i32* width, i32* height) const {
    if (width != nullptr) *width = WindowWidth;
    if (height != nullptr) *height = WindowHeight;
}

i32 InlineKeyboard::Calc() {
    if (!initialized) return State_Finalized;
    {
        HostInput& in = Input();
        std::lock_guard<std::mutex> lock(in.mutex);
        if (in.reportedState >= 0) {
            const i32 reported = in.reportedState;
            in.reportedState = -1;
            return reported;
        }
    }
    if (initPending) {
        initPending = false;
        state = State_Ready;
        if (finishedInitialize != nullptr) finishedInitialize();
        // The callback may have asked to appear already; that shows from the next Calc.
        return state;
    }
    ApplyPendingAppearance();
    if (state == State_Shown) {
        RunEcho();
        if (state == State_Shown) RunOneInput();
    }
    return state;
}

void InlineKeyboard::ApplyPendingAppearance() {
    if (disappearPending) {
        disappearPending = false;
        appearPending = false;
        if (state != State_Ready) imageDirty = true;
        state = State_Ready;
        SetTextInputActive(false);
        return;
    }
    if (appearPending) {
        appearPending = false;
        if (state != State_Shown) imageDirty = true;
        state = State_Shown;
        SetTextInputActive(true);
    }
}

void InlineKeyboard::RunEcho() {
    if (textDirty) {
        textDirty = false;
        cursorDirty = false;
        if (changedString != nullptr) {
            ChangedStringArgUtf8 arg{};
            std::memcpy(arg.text, text, textBytes);
            arg.textLength = static_cast<i32>(textBytes);
            arg.cursorPos = cursor;
            changedString(&arg);
        }
    } else if (cursorDirty) {
        cursorDirty = false;
        if (movedCursor != nullptr) {
            MovedCursorArgUtf8 arg{};
            std::memcpy(arg.text, text, textBytes);
            arg.textLength = static_cast<i32>(textBytes);
            arg.cursorPos = cursor;
            movedCursor(&arg);
        }
    }
}

bool InlineKeyboard::RunOneInput() {
    HostInput& in = Input();
    HostEvent event{};
    bool haveEvent = false;
    char typed[5] = {};
    std::size_t typedBytes = 0;
    bool end = false;
    host::ScriptEnd scriptEnd = host::ScriptEnd::None;
    {
        std::lock_guard<std::mutex> lock(in.mutex);
        if (in.scriptActive) {
            // Skip bytes that cannot begin a character.
            while (in.scriptAt < in.scriptBytes &&
                   SequenceLength(in.script + in.scriptAt, in.scriptBytes - in.scriptAt) == 0)
                ++in.scriptAt;
            if (in.scriptAt < in.scriptBytes) {
                typedBytes = SequenceLength(in.script + in.scriptAt, in.scriptBytes - in.scriptAt);
                std::memcpy(typed, in.script + in.scriptAt, typedBytes);
                in.scriptAt += typedBytes;
            } else {
                end = true;
                scriptEnd = in.scriptEnd;
                in.scriptActive = false;
            }
        } else if (in.count > 0) {
            event = in.events[in.head];
            in.head = (in.head + 1) % EventCapacity;
            --in.count;
            haveEvent = true;
        }
    }
    if (typedBytes > 0) return InsertText(typed, typedBytes);
    if (end) {
        if (scriptEnd == host::ScriptEnd::Decide) Decide();
        if (scriptEnd == host::ScriptEnd::Cancel) Cancel();
        return true;
    }
    if (!haveEvent) return false;
    if (event.kind == HostEvent::Text) return InsertText(event.text, std::strlen(event.text));
    switch (event.key) {
    case host::Key::Return: Decide(); break;
    case host::Key::Escape: Cancel(); break;
    case host::Key::Backspace: DeleteBeforeCursor(); break;
    case host::Key::Left: MoveCursor(-1); break;
    case host::Key::Right: MoveCursor(1); break;
    }
    return true;
}

i32 InlineKeyboard::CharacterCount() const {
    i32 count = 0;
    std::size_t at = 0;
    while (at < textBytes) {
        const std::size_t n = SequenceLength(text + at, textBytes - at);
        at += n == 0 ? 1 : n;
        ++count;
    }
    return count;
}

std::size_t InlineKeyboard::ByteOffsetOfCharacter(i32 character) const {
    std::size_t at = 0;
    for (i32 i = 0; i < character && at < textBytes; ++i) {
        const std::size_t n = SequenceLength(text + at, textBytes - at);
        at += n == 0 ? 1 : n;
    }
    return at;
}

bool InlineKeyboard::InsertText(const char* utf8, std::size_t bytes) {
    // Only whole, well-formed characters go in, and only when all of them fit.
    std::size_t valid = 0;
    i32 characters = 0;
    while (valid < bytes) {
        const std::size_t n = SequenceLength(utf8 + valid, bytes - valid);
        if (n == 0) break;
        valid += n;
        ++characters;
    }
    if (valid == 0 || textBytes + valid > static_cast<std::size_t>(TextMaxUtf8Bytes)) return false;
    const std::size_t at = ByteOffsetOfCharacter(cursor);
    std::memmove(text + at + valid, text + at, textBytes - at);
    std::memcpy(text + at, utf8, valid);
    textBytes += valid;
    text[textBytes] = 0;
    cursor += characters;
    textDirty = true;
    imageDirty = true;
    RunEcho();
    return true;
}

void InlineKeyboard::DeleteBeforeCursor() {
    if (cursor <= 0) return;
    const std::size_t from = ByteOffsetOfCharacter(cursor - 1);
    const std::size_t to = ByteOffsetOfCharacter(cursor);
    std::memmove(text + from, text + to, textBytes - to);
    textBytes -= to - from;
    text[textBytes] = 0;
    --cursor;
    textDirty = true;
    imageDirty = true;
    RunEcho();
}

void InlineKeyboard::MoveCursor(i32 delta) {
    const i32 moved = cursor + delta;
    if (moved < 0 || moved > CharacterCount()) return;
    cursor = moved;
    cursorDirty = true;
    RunEcho();
}

void InlineKeyboard::Decide() {
    state = State_Decided;
    imageDirty = true;
    SetTextInputActive(false);
    if (decidedEnter != nullptr) {
        DecidedEnterArgUtf8 arg{};
        std::memcpy(arg.text, text, textBytes);
        arg.textLength = static_cast<i32>(textBytes);
        decidedEnter(&arg);
    }
}

void InlineKeyboard::Cancel() {
    state = State_Decided;
    imageDirty = true;
    SetTextInputActive(false);
    if (decidedCancel != nullptr) decidedCancel();
}

bool InlineKeyboard::GetImage(void* buffer, std::size_t size) {
    if (!initialized || !imageDirty || buffer == nullptr) return false;
    std::size_t required = 0;
    GetImageMemoryRequirement(&required, nullptr);
    if (size < required) return false;
    imageDirty = false;
    std::memset(buffer, 0, size);
    if (state != State_Shown && state != State_ShownBusy) return true;
    // The panel: the input line a shade lighter than the keys' tray, and on the tray the keys
    // in three letter rows and a space bar, each cap lettered; RGBA, opaque.
    u8* pixels = static_cast<u8*>(buffer);
    auto fill = [&](const Rect& r, u8 shade) {
        for (u32 y = r.y; y < static_cast<u32>(r.y) + r.height && y < static_cast<u32>(WindowHeight); ++y)
            for (u32 x = r.x; x < static_cast<u32>(r.x) + r.width && x < static_cast<u32>(WindowWidth); ++x) {
                u8* p = pixels + (static_cast<std::size_t>(y) * WindowWidth + x) * 4;
                p[0] = p[1] = p[2] = shade;
                p[3] = 0xFF;
            }
    };
    fill(KeysRect, 0x30);
    fill(InputLineRect, 0x50);
    for (const KeyCap& k : KeyCaps()) {
        fill(k.rect, 0x70);
        if (k.letter != 0) DrawLetter(pixels, k.letter, k.rect);
    }
    return true;
}

void InlineKeyboard::SetInputText(const InputText& input) {
    const char* source = input.GetUtf8();
    const std::size_t bytes = strnlen(source, TextMaxUtf8Bytes);
    const std::size_t kept = WholeCharacterPrefix(source, bytes, TextMaxUtf8Bytes);
    std::memset(text, 0, sizeof(text));
    std::memcpy(text, source, kept);
    textBytes = kept;
    const i32 count = CharacterCount();
    if (cursor > count) cursor = count;
    ++inputTextCount;
    textDirty = true;
    imageDirty = true;
}

void InlineKeyboard::SetCursorPos(i32 position) {
    const i32 count = CharacterCount();
    cursor = position < 0 ? 0 : (position > count ? count : position);
    cursorDirty = true;
}

void InlineKeyboard::Appear(const AppearArg& arg) {
    if (!initialized) return;
    lastAppearArg = arg;
    appearPending = true;
    disappearPending = false;
}

void InlineKeyboard::Disappear() {
    if (!initialized) return;
    disappearPending = true;
    appearPending = false;
}

void InlineKeyboard::GetTouchRectangles(Rect* keys, Rect* inputLine) const {
    const bool shown = initialized && (state == State_Shown || state == State_ShownBusy);
    if (keys != nullptr) *keys = shown ? KeysRect : Rect{};
    if (inputLine != nullptr) *inputLine = shown ? InputLineRect : Rect{};
}

void InlineKeyboard::SetTextInputActive(bool active) {
    if (active == textInputActive) return;
    textInputActive = active;
    g_textInputActive.store(active);
    // The window's text input only runs while a keyboard is up, so game keys stay game keys.
    if (nn::host::Options().window && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        if (active)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
}

namespace host {

void OnTextInput(const char* utf8) {
    if (utf8 == nullptr || utf8[0] == 0) return;
    HostEvent event{};
    event.kind = HostEvent::Text;
    const std::size_t bytes = strnlen(utf8, EventTextBytes);
    std::memcpy(event.text, utf8, WholeCharacterPrefix(utf8, bytes, EventTextBytes));
    PushEvent(event);
}

void OnKey(Key key) {
    HostEvent event{};
    event.kind = HostEvent::KeyPress;
    event.key = key;
    PushEvent(event);
}

bool HandleSdlEvent(const SDL_Event& event) {
    if (!g_textInputActive.load()) return false;
    if (event.type == SDL_TEXTINPUT) {
        OnTextInput(event.text.text);
        return true;
    }
    if (event.type != SDL_KEYDOWN) return false;
    switch (event.key.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: OnKey(Key::Return); return true;
    case SDLK_ESCAPE: OnKey(Key::Escape); return true;
    case SDLK_BACKSPACE: OnKey(Key::Backspace); return true;
    case SDLK_LEFT: OnKey(Key::Left); return true;
    case SDLK_RIGHT: OnKey(Key::Right); return true;
    default: return false;
    }
}

bool IsTextInputActive() {
    return g_textInputActive.load();
}

void SetScriptedInput(const char* utf8, ScriptEnd end) {
    HostInput& in = Input();
    std::lock_guard<std::mutex> lock(in.mutex);
    std::memset(in.script, 0, sizeof(in.script));
    const std::size_t bytes = utf8 != nullptr ? strnlen(utf8, TextMaxUtf8Bytes) : 0;
    std::memcpy(in.script, utf8 != nullptr ? utf8 : "", bytes);
    in.scriptBytes = bytes;
    in.scriptAt = 0;
    in.scriptEnd = end;
    in.scriptActive = true;
}

bool HasScriptedInput() {
    HostInput& in = Input();
    std::lock_guard<std::mutex> lock(in.mutex);
    return in.scriptActive;
}

void ReportStateOnce(i32 state) {
    HostInput& in = Input();
    std::lock_guard<std::mutex> lock(in.mutex);
    in.reportedState = state;
}

void ResetForTest() {
    HostInput& in = Input();
    std::lock_guard<std::mutex> lock(in.mutex);
    in.head = in.count = 0;
    std::memset(in.script, 0, sizeof(in.script));
    in.scriptBytes = in.scriptAt = 0;
    in.scriptActive = false;
    in.scriptEnd = ScriptEnd::None;
    in.reportedState = -1;
}

} // namespace host

} // namespace nn::swkbd
