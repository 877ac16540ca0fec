#include "ov/textservice/KestoTextServiceManager.h"

#include <cstring>

#include "ks/gfx/Gfx.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/TextureFormat.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/CHeap.h"
#include "ks/memory/MemorySys.h"
#include "nn/TimeSpan.h"
#include "nn/diag/Log.h"
#include "ov/util/TextEncoding.h"

namespace Ov::TextService {

void TextServiceManager::ClearCallbacks() {
    reservedCallbackA = nullptr;
    textChanged = nullptr;
    reservedCallbackB = nullptr;
    reservedCallbackC = nullptr;
    onEditing = nullptr;
    onReady = nullptr;
    onClosed = nullptr;
}

namespace Kesto {

KestoTextServiceManager* g_textService = nullptr;
std::atomic<i32> TextServiceState{TextServiceState_Idle};

namespace {

constexpr std::size_t TextBufferBytes = nn::swkbd::TextMaxUtf8Bytes + 1;
constexpr u32 PageAlignment = 0x1000;

// The current default area, as the global operator new takes it; the C heap before the
// areas exist.
void* AllocateFromCurrentArea(u64 size, u32 alignment) {
    ks::memory::MemorySys& sys = ks::memory::MemorySys::getInstance();
    if (sys.areAreasEnabled()) {
        if (ks::memory::MemoryPool* pool = sys.getCurrentAreaPool())
            return ks::memory::allocateFromPool(pool, size, alignment);
    }
    return ks::memory::cheap::AlignedAlloc(alignment, size);
}

void Release(void*& block) {
    ks::memory::free(block);
    block = nullptr;
}

// Appends the UTF-8 form of `value` when it fits in `limit` bytes; false when it does not.
bool AppendUtf8(char* out, std::size_t& used, std::size_t limit, u32 value) {
    char units[4];
    std::size_t n;
    if (value < 0x80) {
        units[0] = static_cast<char>(value);
        n = 1;
    } else if (value < 0x800) {
        units[0] = static_cast<char>(0xC0 | (value >> 6));
        units[1] = static_cast<char>(0x80 | (value & 0x3F));
        n = 2;
    } else if (value < 0x10000) {
        units[0] = static_cast<char>(0xE0 | (value >> 12));
        units[1] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        units[2] = static_cast<char>(0x80 | (value & 0x3F));
        n = 3;
    } else {
        units[0] = static_cast<char>(0xF0 | (value >> 18));
        units[1] = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        units[2] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        units[3] = static_cast<char>(0x80 | (value & 0x3F));
        n = 4;
    }
    if (used + n > limit) return false;
    std::memcpy(out + used, units, n);
    used += n;
    return true;
}

// Zero-terminated UTF-16 into at most `limit` bytes of UTF-8, whole characters only. Surrogate
// pairs combine; a high surrogate followed by anything but a low one ends the text.
std::size_t Utf16ToUtf8(const char16_t* text, char* out, std::size_t limit) {
    std::size_t used = 0;
    if (text == nullptr) return 0;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        u32 value = text[i];
        if (value >= 0xD800 && value <= 0xDBFF) {
            const u32 next = text[i + 1];
            if (next < 0xDC00 || next > 0xDFFF) break;
            value = 0x10000 + ((value - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        }
        if (!AppendUtf8(out, used, limit, value)) break;
    }
    return used;
}

// UTF-32 into at most `limit` bytes of UTF-8; zero values are skipped, a value above U+10FFFF
// ends the text.
std::size_t Utf32ToUtf8(const std::u32string& text, char* out, std::size_t limit) {
    std::size_t used = 0;
    for (char32_t c : text) {
        const u32 value = static_cast<u32>(c);
        if (value == 0) continue;
        if (value > 0x10FFFF) break;
        if (!AppendUtf8(out, used, limit, value)) break;
    }
    return used;
}

} // namespace

KestoTextServiceManager::KestoTextServiceManager() {
    g_textService = this;
}

KestoTextServiceManager::~KestoTextServiceManager() {
    if (initialized != 0) Finalize();
    // What a keyboard that ended by itself (or never started) still holds.
    if (closeThreadCreated != 0) {
        if (closeThreadStarted != 0) nn::os::WaitThread(&closeThread);
        nn::os::DestroyThread(&closeThread);
        closeThreadCreated = 0;
        if (closeThreadStarted == 0) TextServiceState = TextServiceState_Idle;
    }
    keyboard.Finalize();
    Release(closeThreadStack);
    Release(imageBuffer);
    Release(workBuffer);
    if (g_textService == this) g_textService = nullptr;
    ReleaseKeyboardTexture();
    void* image = textureImage;
    Release(image);
    textureImage = nullptr;
    textureResource.reset();
    texture.reset();
}

bool KestoTextServiceManager::Open() {
    ++openCount;
    std::memset(utf8Text, 0, sizeof(utf8Text));
    std::memset(decidedText, 0, sizeof(decidedText));
    SetUpKeyboard();

    // A 16-byte buffer in a slot of the render device's pooled GPU memory; without one the
    // buffer is not made and the rest goes on. The texture's image is kept in CPU memory for
    // the graphics core to upload.
    gpuBuffer.finalize();
    if (ks::gfx::RenderDev* device = ks::gfx::RenderDev::peekInstance(); device != nullptr && device->isReady()) {
        const ks::gfx::GpuSlot slot = device->getGpuSlot();
        if (slot.valid && slot.pool != nullptr && slot.pool->pool != nullptr) {
            nvn::BufferBuilder builder;
            builder.setDefaults();
            builder.setStorage(slot.pool->pool, slot.offset, slot.size);
            if (gpuBuffer.initialize(builder))
                nn::diag::LogVerbose(1, "text service: keyboard buffer in GPU slot at offset %llu (%u bytes)",
                                     static_cast<unsigned long long>(slot.offset), slot.size);
        }
    }
    textureImageSize = static_cast<std::size_t>(windowWidth) * static_cast<std::size_t>(windowHeight) * 4;
    textureImage = static_cast<u8*>(AllocateFromCurrentArea(textureImageSize, 16));
    if (textureImage == nullptr) textureImageSize = 0;
    ClearTextureImage();
    MakeKeyboardTexture();

    if (closeThreadStack == nullptr) closeThreadStack = AllocateFromCurrentArea(CloseThreadStackSize, PageAlignment);
    closeThreadCreated = 0;
    closeThreadStarted = 0;
    if (closeThreadStack != nullptr) {
        std::memset(closeThreadStack, 0, CloseThreadStackSize);
        TextServiceState = TextServiceState_CloseRequested;
        closeThreadCreated = nn::os::CreateThread(&closeThread, &CloseThreadBody, this, closeThreadStack,
                                                  CloseThreadStackSize, CloseThreadPriority)
                                     .IsSuccess()
                                 ? 1
                                 : 0;
    }
    return true;
}

void KestoTextServiceManager::SetUpKeyboard() {
    if (workBuffer == nullptr)
        workBuffer = AllocateFromCurrentArea(nn::swkbd::InlineKeyboard::GetRequiredWorkBufferSize(), PageAlignment);
    (void)keyboard.Initialize(workBuffer);
    keyboard.SetFinishedInitializeCallback(&OnFinishedInitialize);
    keyboard.SetFinishedKeyboardCallback(&OnFinishedKeyboard);
    keyboard.SetChangedStringCallbackUtf8(&OnChangedString);
    keyboard.SetMovedCursorCallbackUtf8(&OnMovedCursor);
    keyboard.SetDecidedEnterCallbackUtf8(&OnDecidedEnter);
    keyboard.SetDecidedCancelCallback(&OnDecidedCancel);
    std::size_t alignment = 0;
    keyboard.GetImageMemoryRequirement(&imageSize, &alignment);
    keyboard.GetWindowSize(&windowWidth, &windowHeight);
    // A keyboard set up again after it finished must not leak the earlier image buffer.
    Release(imageBuffer);
    imageBuffer = AllocateFromCurrentArea(imageSize, static_cast<u32>(alignment));
    if (imageBuffer == nullptr) imageSize = 0;
    initialized = 0;
    finished = 0;
}

void KestoTextServiceManager::Update() {
    if (closed != 0) return;
    const i32 state = keyboard.Calc();
    if (state != lastState) {
        switch (state) {
        case nn::swkbd::State_Finalized:
            ShutdownStep();
            if (onClosed) onClosed();
            break;
        case nn::swkbd::State_Ready:
            if (onReady) onReady();
            break;
        case nn::swkbd::State_Shown:
            if (onEditing) onEditing();
            break;
        case nn::swkbd::State_Decided: reachedFourFromSix = lastState == nn::swkbd::State_Suspended ? 1 : 0; break;
        default: break;
        }
        lastState = state;
    }
    if (initialized != 0 && finished == 0 && imageBuffer != nullptr && keyboard.GetImage(imageBuffer, imageSize))
        WriteKeyboardImage();
    UploadKeyboardTexture();
}

void KestoTextServiceManager::MakeKeyboardTexture() {
    ReleaseKeyboardTexture();
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::TextureDb* db = gfx != nullptr ? gfx->getTextureDb() : nullptr;
    ks::memory::MemorySys& sys = ks::memory::MemorySys::getInstance();
    ks::memory::MemoryPool* pool = sys.areAreasEnabled() ? sys.getCurrentAreaPool() : nullptr;
    if (db == nullptr || pool == nullptr || windowWidth <= 0 || windowHeight <= 0) return;
    // The host keyboard's image is RGBA, so the texture is R8G8B8A8 (the console's format 20
    // has no host form).
    ks::gfx::MutableTextureDesc desc;
    desc.name = TextureName;
    desc.width = static_cast<u32>(windowWidth);
    desc.height = static_cast<u32>(windowHeight);
    desc.format = ks::gfx::FormatR8G8B8A8;
    auto* texture = new (pool, 16u) ks::gfx::MutableTexture(desc, pool);
    if (texture == nullptr) return;
    texture->addReference();
    const i32 size[2] = {windowWidth, windowHeight};
    const u32 id = texture->isCreated() ? db->addInstance(texture, TextureName, size) : ks::gfx::kInvalidTextureId;
    if (id == ks::gfx::kInvalidTextureId) {
        texture->releaseReference();
        nn::diag::LogVerbose(0, "text service: no texture \"%s\" could be made", TextureName);
        return;
    }
    keyboardTexture = texture;
    textureId = id;
    textureDirty = 1;
    UploadKeyboardTexture();
    nn::diag::LogVerbose(1, "text service: texture \"%s\" is texture %u (%dx%d)", TextureName, id, windowWidth,
                         windowHeight);
}

void KestoTextServiceManager::UploadKeyboardTexture() {
    if (keyboardTexture == nullptr || textureImage == nullptr || textureDirty.exchange(0) == 0) return;
    if (!keyboardTexture->prepareStorage().ok) return;
    keyboardTexture->writePixels(0, 0, 0, static_cast<u32>(windowWidth), static_cast<u32>(windowHeight),
                                 textureImage);
    keyboardTexture->createNvnTexture();
}

void KestoTextServiceManager::ReleaseKeyboardTexture() {
    if (keyboardTexture == nullptr) return;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (ks::gfx::TextureDb* db = gfx != nullptr ? gfx->getTextureDb() : nullptr)
        ks::gfx::releaseTextureInstanceIn(*db, static_cast<i32>(textureId), 1);
    keyboardTexture->releaseReference();
    keyboardTexture = nullptr;
    textureId = 0xFFFFFFFFu;
}

void KestoTextServiceManager::WriteKeyboardImage() {
    // Lock, write the whole window at (0, 0), unlock: a locked texture takes no second writer.
    if (textureImage == nullptr || textureLocked != 0) return;
    textureLocked = 1;
    std::memcpy(textureImage, imageBuffer, imageSize < textureImageSize ? imageSize : textureImageSize);
    textureLocked = 0;
    textureDirty = 1;
}

void KestoTextServiceManager::ClearTextureImage() {
    if (textureImage == nullptr || textureLocked != 0) return;
    textureLocked = 1;
    std::memset(textureImage, 0, textureImageSize);
    textureLocked = 0;
    textureDirty = 1;
}

void KestoTextServiceManager::Finalize() {
    ShutdownStep();
    Release(workBuffer);
    initialized = 0;
    finished = 1;
    shown = 0;
}

void KestoTextServiceManager::SetVisible(bool show) {
    if (initialized == 0) {
        // Before the keyboard finished initialising only the request is kept: the
        // finished-initialising callback acts on it.
        if (finished != 0) {
            SetUpKeyboard();
            keyboard.SetCursorPos(cursor);
        }
    } else if (!show) {
        keyboard.Disappear();
    } else if (shown == 0) {
        AppearStep();
    }
    shown = show ? 1 : 0;
}

void KestoTextServiceManager::AppearStep() {
    keyboard.SetUtf8Mode(true);
    nn::swkbd::InputText input;
    std::memset(&input, 0, sizeof(input));
    if (utf8Text[0] != 0) input.SetUtf8(utf8Text);
    keyboard.SetInputText(input);
    keyboard.SetCursorPos(cursor);
    nn::swkbd::AppearArg arg;
    std::memset(&arg, 0, sizeof(arg));
    arg.keyboardMode = 8;
    arg.appearReason = reachedFourFromSix != 0 ? 2 : 1;
    arg.useUtf8 = 1;
    arg.enabledKeys = ~u64(0);
    arg.enabledSymbols = ~u64(0);
    keyboard.Appear(arg);
    rewriting = 0;
}

void KestoTextServiceManager::DisappearStep() {
    keyboard.Disappear();
    ClearTextureImage();
}

void KestoTextServiceManager::SetText(const char16_t* source) {
    std::memset(utf8Text, 0, sizeof(utf8Text));
    const std::size_t bytes = Utf16ToUtf8(source, utf8Text, nn::swkbd::TextMaxUtf8Bytes);
    std::memset(decidedText, 0, sizeof(decidedText));
    std::memcpy(decidedText, utf8Text, bytes);
    ChangeStep();
    cursor = static_cast<i32>(text.size());
    keyboard.SetCursorPos(cursor);
    savedCursor = cursor;
}

std::u32string KestoTextServiceManager::GetTextBeforeCursor() {
    if (cursor < 0 || static_cast<std::size_t>(cursor) > text.size()) return std::u32string();
    return text.substr(0, static_cast<std::size_t>(cursor));
}

std::u32string KestoTextServiceManager::GetTextAfterCursor() {
    if (cursor <= 0) return text;
    if (static_cast<std::size_t>(cursor) >= text.size()) return std::u32string();
    return text.substr(static_cast<std::size_t>(cursor));
}

void KestoTextServiceManager::ChangeStep() {
    if (!textChanged) return;
    std::u32string fresh = Utf8ToUtf32(std::string(utf8Text, strnlen(utf8Text, nn::swkbd::TextMaxUtf8Bytes)));
    int length = static_cast<int>(fresh.size());
    if (fresh != text) {
        textModified = 1;
        text = std::move(fresh);
    }
    if (!textChanged(text, length)) {
        rewriting = 0;
        return;
    }
    // The keyboard's echo of our own replacement is not cut again.
    if (rewriting != 0) return;
    textModified = 1;
    if (length < 0) length = 0;
    if (static_cast<std::size_t>(length) < text.size()) text.resize(static_cast<std::size_t>(length));
    const i32 kept = static_cast<i32>(text.size());
    if (cursor > kept) cursor = kept;
    nn::swkbd::InputText input;
    std::memset(&input, 0, sizeof(input));
    char cut[TextBufferBytes] = {};
    Utf32ToUtf8(text, cut, nn::swkbd::TextMaxUtf8Bytes);
    input.SetUtf8(cut);
    keyboard.SetInputText(input);
    keyboard.SetCursorPos(cursor);
    rewriting = 1;
}

void KestoTextServiceManager::ShutdownStep() {
    if (closeThreadCreated != 0) {
        if (closeThreadStarted != 0) {
            nn::os::WaitThread(&closeThread);
        } else {
            // A close thread that never started would be waited for forever, and it has not
            // finalised the keyboard: do that here.
            DisappearStep();
            keyboard.Finalize();
            TextServiceState = TextServiceState_Idle;
        }
        nn::os::DestroyThread(&closeThread);
        closeThreadCreated = 0;
        closeThreadStarted = 0;
    } else {
        DisappearStep();
        keyboard.Finalize();
    }
    Release(closeThreadStack);
    Release(imageBuffer);
    imageSize = 0;
    initialized = 0;
    finished = 1;
}

i32 KestoTextServiceManager::GetKeyboardHeight() {
    if (initialized == 0) return 0;
    nn::swkbd::Rect keys{};
    nn::swkbd::Rect inputLine{};
    keyboard.GetTouchRectangles(&keys, &inputLine);
    return static_cast<i32>(keys.height) + static_cast<i32>(inputLine.height);
}

bool KestoTextServiceManager::IsCloseFinished() {
    if (closeThreadCreated == 0) return true;
    return nn::os::TryWaitThread(&closeThread);
}

void KestoTextServiceManager::StartClose() {
    ++closeCount;
    if (closeThreadCreated == 0 || closeThreadStarted != 0) return;
    closeThreadStarted = 1;
    nn::os::StartThread(&closeThread);
}

void KestoTextServiceManager::CloseThreadBody(void* argument) {
    auto* service = static_cast<KestoTextServiceManager*>(argument);
    const i32 entry = TextServiceState.load();
    if (entry < TextServiceState_CloseRequested || entry > TextServiceState_Finalizing) return;
    if (TextServiceState.load() == TextServiceState_CloseRequested) {
        service->keyboard.Disappear();
        TextServiceState = TextServiceState_WaitingForKeyboard;
    }
    if (TextServiceState.load() == TextServiceState_WaitingForKeyboard) {
        while (TextServiceState.load() == TextServiceState_WaitingForKeyboard) {
            // A keyboard that is not running (it never started) has nothing to wait for.
            const i32 state = service->keyboard.Calc();
            if (state == nn::swkbd::State_Ready || state == nn::swkbd::State_Finalized) break;
            nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
        }
        TextServiceState = TextServiceState_Finalizing;
    }
    service->keyboard.Finalize();
    TextServiceState = TextServiceState_Idle;
}

void KestoTextServiceManager::CopyKeyboardText(const char* source, i32 keyboardCursor) {
    std::memcpy(utf8Text, source, TextBufferBytes);
    utf8Text[nn::swkbd::TextMaxUtf8Bytes] = 0;
    cursor = keyboardCursor;
}

void KestoTextServiceManager::OnFinishedInitialize() {
    KestoTextServiceManager* s = g_textService;
    if (s == nullptr) return;
    s->initialized = 1;
    if (s->shown != 0)
        s->AppearStep();
    else
        s->DisappearStep();
}

void KestoTextServiceManager::OnFinishedKeyboard() {
    KestoTextServiceManager* s = g_textService;
    if (s == nullptr) return;
    s->initialized = 0;
    s->finished = 1;
    i32 waiting = TextServiceState_WaitingForKeyboard;
    TextServiceState.compare_exchange_strong(waiting, TextServiceState_Finalizing);
}

void KestoTextServiceManager::OnChangedString(const nn::swkbd::ChangedStringArgUtf8* arg) {
    KestoTextServiceManager* s = g_textService;
    if (s == nullptr || arg == nullptr || s->shown == 0) return;
    s->CopyKeyboardText(arg->text, arg->cursorPos);
    s->ChangeStep();
}

void KestoTextServiceManager::OnMovedCursor(const nn::swkbd::MovedCursorArgUtf8* arg) {
    KestoTextServiceManager* s = g_textService;
    if (s == nullptr || arg == nullptr) return;
    s->CopyKeyboardText(arg->text, arg->cursorPos);
    s->ChangeStep();
}

void KestoTextServiceManager::OnDecidedEnter(const nn::swkbd::DecidedEnterArgUtf8* arg) {
    KestoTextServiceManager* s = g_textService;
    if (s == nullptr || arg == nullptr) return;
    std::memcpy(s->utf8Text, arg->text, TextBufferBytes);
    s->utf8Text[nn::swkbd::TextMaxUtf8Bytes] = 0;
    std::memcpy(s->decidedText, s->utf8Text, TextBufferBytes);
    s->savedCursor = s->cursor;
    s->shown = 0;
    s->ChangeStep();
}

void KestoTextServiceManager::OnDecidedCancel() {
    KestoTextServiceManager* s = g_textService;
    if (s == nullptr) return;
    s->cursor = s->savedCursor;
    s->shown = 0;
    s->ChangeStep();
}

} // namespace Kesto
} // namespace Ov::TextService
