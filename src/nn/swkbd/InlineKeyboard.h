#pragma once
// The inline software keyboard: a keyboard the application draws inside its own screen. The
// application calls Calc once per frame; Calc runs the keyboard and invokes the registered
// callbacks on the calling thread.
//
// On the host the keyboard takes SDL text input while a window is open, or the scripted input
// of a headless run (see SwkbdHost.h). Its image is a plain panel.
#include <cstddef>

#include "common/Types.h"
#include "nn/Result.h"

namespace nn::swkbd {

// The most UTF-8 bytes a text holds, not counting the terminating zero.
constexpr int TextMaxUtf8Bytes = 2000;

// What Calc reports.
enum State : i32 {
    State_Finalized = 0, // not initialised, or finalised
    State_Ready = 1,     // initialised and hidden
    State_Shown = 3,     // shown and taking input
    State_Decided = 4,   // hidden by the keyboard itself after Enter or cancel
    State_ShownBusy = 5, // shown while the system works on the text (never reached on the host)
    State_Suspended = 6, // taken away by the system (never reached on the host)
};

struct ChangedStringArgUtf8 {
    char text[TextMaxUtf8Bytes + 1];
    i32 textLength; // bytes
    i32 cursorPos;  // characters
};

struct MovedCursorArgUtf8 {
    char text[TextMaxUtf8Bytes + 1];
    i32 textLength;
    i32 cursorPos;
};

struct DecidedEnterArgUtf8 {
    char text[TextMaxUtf8Bytes + 1];
    i32 textLength;
};

using FinishedInitializeCallback = void (*)();
using FinishedKeyboardCallback = void (*)();
using ChangedStringCallbackUtf8 = void (*)(const ChangedStringArgUtf8* arg);
using MovedCursorCallbackUtf8 = void (*)(const MovedCursorArgUtf8* arg);
using DecidedEnterCallbackUtf8 = void (*)(const DecidedEnterArgUtf8* arg);
using DecidedCancelCallback = void (*)();

// The text handed to SetInputText. Cleared to zero it means "no text".
class InputText {
public:
    // Copies at most TextMaxUtf8Bytes bytes, never splitting a character; null clears.
    void SetUtf8(const char* text);
    const char* GetUtf8() const { return text; }
    i32 GetLength() const { return length; }

private:
    char text[TextMaxUtf8Bytes + 1];
    u8 utf8;
    u8 reserved[2];
    i32 length;
};

// How the keyboard appears: 112 bytes, set by position.
struct AppearArg {
    u32 keyboardMode;   // 0
    u8 reserved0[28];   // 4
    u64 enabledKeys;    // 32
    u8 reserved1;       // 40
    u8 appearReason;    // 41: 1 first appearance, 2 back after the system took it away
    u8 reserved2[6];    // 42
    u8 useUtf8;         // 48
    u8 reserved3[23];   // 49
    u64 enabledSymbols; // 72
    u8 reserved4[32];   // 80
};
static_assert(sizeof(AppearArg) == 112);
static_assert(offsetof(AppearArg, enabledKeys) == 32);
static_assert(offsetof(AppearArg, appearReason) == 41);
static_assert(offsetof(AppearArg, useUtf8) == 48);
static_assert(offsetof(AppearArg, enabledSymbols) == 72);

// A screen rectangle the keyboard covers (touches inside it belong to the keyboard).
struct Rect {
    u16 x;
    u16 y;
    u16 width;
    u16 height;
};

class InlineKeyboard {
public:
    static constexpr i32 WindowWidth = 1280;
    static constexpr i32 WindowHeight = 720;
    static constexpr std::size_t ImageAlignment = 0x1000;

    InlineKeyboard() = default;
    ~InlineKeyboard();
    InlineKeyboard(const InlineKeyboard&) = delete;
    InlineKeyboard& operator=(const InlineKeyboard&) = delete;

    static std::size_t GetRequiredWorkBufferSize();

    // The work buffer must be GetRequiredWorkBufferSize bytes, 4 KiB aligned, and live until
    // Finalize. The keyboard reports the end of its start-up through the finished-initialise
    // callback from the next Calc.
    Result Initialize(void* workBuffer);
    // Ends the keyboard and calls the finished-keyboard callback. Does nothing when not
    // initialised.
    void Finalize();

    void SetFinishedInitializeCallback(FinishedInitializeCallback callback) { finishedInitialize = callback; }
    void SetFinishedKeyboardCallback(FinishedKeyboardCallback callback) { finishedKeyboard = callback; }
    void SetChangedStringCallbackUtf8(ChangedStringCallbackUtf8 callback) { changedString = callback; }
    void SetMovedCursorCallbackUtf8(MovedCursorCallbackUtf8 callback) { movedCursor = callback; }
    void SetDecidedEnterCallbackUtf8(DecidedEnterCallbackUtf8 callback) { decidedEnter = callback; }
    void SetDecidedCancelCallback(DecidedCancelCallback callback) { decidedCancel = callback; }

    void GetImageMemoryRequirement(std::size_t* size, std::size_t* alignment) const;
    void GetWindowSize(i32* width, i32* height) const;

    // Runs the keyboard for one frame: start-up, appearing and disappearing, the echo of
    // SetInputText and SetCursorPos, and at most one input event. Returns the State.
    i32 Calc();

    // Writes the window image (RGBA, rows of WindowWidth pixels) when it changed since the
    // last call; false when nothing new or the buffer is too small.
    bool GetImage(void* buffer, std::size_t size);

    void SetUtf8Mode(bool utf8) { utf8Mode = utf8; }
    // Replaces the text; the keyboard reports it back through the changed-string callback.
    void SetInputText(const InputText& text);
    // Characters; clamped to the text. Reported back through the moved-cursor callback.
    void SetCursorPos(i32 cursor);
    void Appear(const AppearArg& arg);
    void Disappear();

    // The keyboard's two areas while shown; zero rectangles otherwise.
    void GetTouchRectangles(Rect* keys, Rect* inputLine) const;

    // Host inspection, for tests and tools.
    const char* GetHostText() const { return text; }
    i32 GetHostCursor() const { return cursor; }
    u32 GetHostInputTextCount() const { return inputTextCount; }
    const AppearArg& GetHostLastAppearArg() const { return lastAppearArg; }
    bool IsHostInitialized() const { return initialized; }

private:
    void ApplyPendingAppearance();
    void RunEcho();
    bool RunOneInput();
    bool InsertText(const char* utf8, std::size_t bytes);
    void DeleteBeforeCursor();
    void MoveCursor(i32 delta);
    void Decide();
    void Cancel();
    void SetTextInputActive(bool active);
    i32 CharacterCount() const;
    std::size_t ByteOffsetOfCharacter(i32 character) const;

    FinishedInitializeCallback finishedInitialize = nullptr;
    FinishedKeyboardCallback finishedKeyboard = nullptr;
    ChangedStringCallbackUtf8 changedString = nullptr;
    MovedCursorCallbackUtf8 movedCursor = nullptr;
    DecidedEnterCallbackUtf8 decidedEnter = nullptr;
    DecidedCancelCallback decidedCancel = nullptr;

    void* work = nullptr;
    bool initialized = false;
    bool initPending = false;
    bool appearPending = false;
    bool disappearPending = false;
    bool textDirty = false;
    bool cursorDirty = false;
    bool imageDirty = false;
    bool utf8Mode = false;
    bool textInputActive = false;
    i32 state = State_Finalized;
    char text[TextMaxUtf8Bytes + 1] = {};
    std::size_t textBytes = 0;
    i32 cursor = 0;
    u32 inputTextCount = 0;
    AppearArg lastAppearArg = {};
};

} // namespace nn::swkbd
