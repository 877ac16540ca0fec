#pragma once
// The text input service: text from the inline software keyboard, kept in UTF-8 as the
// keyboard reports it and in UTF-32 for the game, with the keyboard's image for the game to
// draw. The keyboard closes on a thread of its own so that the frame loop never waits for it.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "nn/os/Thread.h"
#include "nn/swkbd/InlineKeyboard.h"
#include "nvn/MemoryPool.h"

namespace ks::gfx {
class MutableTexture;
}

namespace Ov::TextService {

class TextServiceManager {
public:
    using TextChangedCallback = std::function<bool(std::u32string& text, int& length)>;

    virtual ~TextServiceManager() = default;

    virtual void Update() = 0;
    virtual bool IsInitialized() = 0;
    virtual bool Open() = 0;
    virtual void Finalize() = 0;
    virtual void SetVisible(bool show) = 0;
    virtual bool IsVisible() = 0;
    virtual void Reserved1() = 0;
    virtual void SetCursorPos(i32 position) = 0;
    virtual i32 GetCursorPos() = 0;
    virtual i32 Reserved2() = 0;
    virtual void SetText(const char16_t* text) = 0;
    virtual std::u32string GetTextBeforeCursor() = 0;
    virtual std::u32string GetCompositionText() = 0;
    virtual std::u32string GetTextAfterCursor() = 0;
    virtual const std::u32string& Reserved3() = 0;
    virtual const std::u32string& Reserved4() = 0;
    virtual const std::vector<std::string>& GetCandidates() { return candidates; }
    virtual i32 Reserved5() = 0;
    virtual void Reserved6() = 0;
    virtual i32 Reserved7() = 0;
    virtual i32 Reserved8() = 0;
    virtual void Reserved9() = 0;
    virtual i32 Reserved10() = 0;
    virtual i32 Reserved11() = 0;
    virtual i32 Reserved12() = 0;
    virtual i32 Reserved13() = 0;
    virtual i32 Reserved14() = 0;
    virtual void Reserved15() = 0;
    virtual void Reserved16() = 0;
    virtual const u32* GetTextureId() { return nullptr; }
    virtual i32 GetKeyboardHeight() { return 0; }
    virtual bool IsEditing() { return false; }
    // True once the keyboard has finished closing.
    virtual bool IsCloseFinished() { return true; }
    virtual void ClearCallbacks();
    // Starts closing the keyboard.
    virtual void StartClose() {}

    // The framework's name for IsCloseFinished.
    bool IsFinished() { return IsCloseFinished(); }

    std::function<void()> reservedCallbackA;
    // Receives the new text and its length in characters; returns true to have the text cut
    // to the length it leaves in `length`.
    TextChangedCallback textChanged;
    std::function<void()> reservedCallbackB;
    std::function<void()> reservedCallbackC;
    std::function<void()> onEditing; // the keyboard started taking input
    std::function<void()> onReady;   // the keyboard is up and hidden
    std::function<void()> onClosed;  // the keyboard has ended

    std::vector<std::string> candidates;
    std::vector<u8> reservedList;
    u8 closed = 0;
    u8 reservedFlag = 1;
    std::u32string text;
    u8 textModified = 0;
};

namespace Kesto {

class KestoTextServiceManager;

// The service the keyboard's callbacks reach (they carry no context).
extern KestoTextServiceManager* g_textService;

// Drives the close thread.
enum TextServiceStates : i32 {
    TextServiceState_Idle = 0,
    TextServiceState_CloseRequested = 1,
    TextServiceState_WaitingForKeyboard = 2,
    TextServiceState_Finalizing = 3,
};
extern std::atomic<i32> TextServiceState;

class KestoTextServiceManager : public TextServiceManager {
public:
    static constexpr const char* TextureName = "_sw_keyboard";
    static constexpr u32 TextureFormat = 20;
    static constexpr std::size_t CloseThreadStackSize = 0x2000;
    static constexpr int CloseThreadPriority = 16;

    KestoTextServiceManager();
    ~KestoTextServiceManager() override;
    KestoTextServiceManager(const KestoTextServiceManager&) = delete;
    KestoTextServiceManager& operator=(const KestoTextServiceManager&) = delete;

    void Update() override;
    bool IsInitialized() override { return initialized != 0; }
    bool Open() override;
    void Finalize() override;
    void SetVisible(bool show) override;
    bool IsVisible() override { return shown != 0; }
    void Reserved1() override {}
    void SetCursorPos(i32 position) override { keyboard.SetCursorPos(position); }
    i32 GetCursorPos() override { return cursor; }
    i32 Reserved2() override { return 0; }
    void SetText(const char16_t* text) override;
    std::u32string GetTextBeforeCursor() override;
    std::u32string GetCompositionText() override { return std::u32string(); }
    std::u32string GetTextAfterCursor() override;
    const std::u32string& Reserved3() override { return reservedStringA; }
    const std::u32string& Reserved4() override { return reservedStringB; }
    i32 Reserved5() override { return 0; }
    void Reserved6() override {}
    i32 Reserved7() override { return 0; }
    i32 Reserved8() override { return 0; }
    void Reserved9() override {}
    i32 Reserved10() override { return 0; }
    i32 Reserved11() override { return 0; }
    i32 Reserved12() override { return 0; }
    i32 Reserved13() override { return cursor; }
    i32 Reserved14() override { return cursor; }
    void Reserved15() override {}
    void Reserved16() override {}
    const u32* GetTextureId() override { return &textureId; }
    i32 GetKeyboardHeight() override;
    bool IsEditing() override { return lastState == nn::swkbd::State_Shown || lastState == nn::swkbd::State_ShownBusy; }
    bool IsCloseFinished() override;
    void StartClose() override;

    // The keyboard window's image as the game would draw it: the CPU side of the
    // "_sw_keyboard" texture (windowWidth x windowHeight RGBA pixels), null before Open.
    const u8* GetTextureImage() const { return textureImage; }
    std::size_t GetTextureImageSize() const { return textureImageSize; }

    // Keyboard callbacks.
    static void OnFinishedInitialize();
    static void OnFinishedKeyboard();
    static void OnChangedString(const nn::swkbd::ChangedStringArgUtf8* arg);
    static void OnMovedCursor(const nn::swkbd::MovedCursorArgUtf8* arg);
    static void OnDecidedEnter(const nn::swkbd::DecidedEnterArgUtf8* arg);
    static void OnDecidedCancel();

    nn::swkbd::InlineKeyboard keyboard;
    void* workBuffer = nullptr;
    i32 lastState = 0;
    u8 initialized = 0;
    u8 finished = 0;
    u8 shown = 0;
    u8 reachedFourFromSix = 0; // the keyboard came to state 4 from state 6
    void* imageBuffer = nullptr;
    std::size_t imageSize = 0;
    char utf8Text[nn::swkbd::TextMaxUtf8Bytes + 1] = {};
    i32 cursor = 0;
    char decidedText[nn::swkbd::TextMaxUtf8Bytes + 1] = {};
    i32 savedCursor = 0;
    ks::fnd::RefPtr<ks::fnd::IntrusiveRefCounter> texture;
    i32 textureHandle = -1;
    ks::fnd::RefPtr<ks::fnd::IntrusiveRefCounter> textureResource;
    u32 textureId = 0xFFFFFFFFu;
    nvn::Buffer gpuBuffer;
    i32 windowWidth = 0;
    i32 windowHeight = 0;
    std::u32string reservedStringA;
    std::u32string reservedStringB;
    nn::os::ThreadType closeThread = {};
    u8 closeThreadCreated = 0;
    u8 closeThreadStarted = 0;
    void* closeThreadStack = nullptr;
    u8 rewriting = 0;

    // Calls of Open and StartClose, for the framework's checks.
    u32 openCount = 0;
    u32 closeCount = 0;

private:
    void SetUpKeyboard();
    void AppearStep();
    void DisappearStep();
    void ChangeStep();
    void ShutdownStep();
    void WriteKeyboardImage();
    void ClearTextureImage();
    void CopyKeyboardText(const char* source, i32 keyboardCursor);
    static void CloseThreadBody(void* argument);
    // The engine texture "_sw_keyboard" in the texture database (its id in `textureId`); made
    // on the frame's thread, and written there from the CPU image when that changed.
    void MakeKeyboardTexture();
    void UploadKeyboardTexture();
    void ReleaseKeyboardTexture();

    ks::gfx::MutableTexture* keyboardTexture = nullptr;
    // The CPU image changed (the close thread may clear it) and the texture is behind.
    std::atomic<u8> textureDirty{0};
    u8* textureImage = nullptr;
    std::size_t textureImageSize = 0;
    u8 textureLocked = 0;
};

} // namespace Kesto
} // namespace Ov::TextService
