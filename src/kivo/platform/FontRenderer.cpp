#include "kivo/platform/FontRenderer.h"

#include <cstring>
#include <new>

#include "kivo/application/text/TextLanguage.h"
#include "kivo/platform/FontPackage.h"
#include "kivo/platform/GameFileRead.h"
#include "kivo/platform/TextObject.h"
#include "kivo/platform/TextScan.h"
#include "nn/diag/Log.h"
#include "ov/framework/ViewFramework.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/memory/Memory.h"
#include "ov/text/TextFormatter.h"
#include "ov/text/TextParser.h"
#include "ov/util/TextEncoding.h"

namespace Kivo::Platform {

FontRenderer* g_fontRenderer = nullptr;

namespace {

constexpr const char* FontUtilSource = "Platform/Common/Graphics/Font/FontUtil";
const char kEmptyText[] = "";

bool Equals(const char* s, const char* value) {
    return s != nullptr && std::strcmp(s, value) == 0;
}

// Moves *cursor (at a code byte) past the code; answers the end.
const char* Skip(const char** cursor, const u8* table) {
    *cursor = SkipControlCode(*cursor, table);
    return *cursor;
}

// Branches from the code's end by the offset in the two bytes after the code byte (clamped to
// the text's end; a code cut short by the NUL stays at the NUL).
void Branch(const char** cursor, const char* code) {
    if (*cursor - code < 3) return;
    *cursor = ClampedAdvance(*cursor, BranchOffset(static_cast<u8>(code[1]), static_cast<u8>(code[2])));
}

u32 Initial(const char* text) {
    if (text == nullptr) return 0;
    u32 code = 0;
    u64 length = 0;
    DecodeUtf8Char(&code, &length, SkipTextHeader(text));
    return code;
}

} // namespace

} // namespace Kivo::Platform

namespace Kivo::Application {

std::unique_ptr<Ov::Text::TextParserKesto> CreateTextParser() {
    return std::unique_ptr<Ov::Text::TextParserKesto>(new Ov::Text::TextParserKesto());
}

std::unique_ptr<Ov::Text::TextFormatterKesto> CreateTextFormatter() {
    return std::unique_ptr<Ov::Text::TextFormatterKesto>(new Ov::Text::TextFormatterKesto());
}

void InitFontStyleTable(u8* table) {
    if (table != nullptr)
        std::memcpy(table, Kivo::Platform::BuiltInControlCodeLengths(), Kivo::Platform::ControlCodeCount);
}

} // namespace Kivo::Application

namespace Kivo::Platform {

const char* EmptyText() {
    return kEmptyText;
}

BaseFontRenderer::BaseFontRenderer() : secondNameText(kEmptyText), firstNameText(kEmptyText) {
    language = Kivo::Application::GetLanguage();
    const f32 projection[16] = {1.0f / 960, 0, 0, 0, 0, -1.0f / 540, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    std::memcpy(screenProjection, projection, sizeof projection);
    controlCodeLengths =
        static_cast<u8*>(Ov::Memory::Allocate(ControlCodeCount + 8, 16, Ov::Memory::MS_MENU, FontUtilSource, 87));
    // Without the menu area the walkers still read the same lengths from the built-in table.
    lengthsInMenuArea = controlCodeLengths != nullptr;
    if (controlCodeLengths == nullptr) controlCodeLengths = new u8[ControlCodeCount + 8];
    Kivo::Application::InitFontStyleTable(controlCodeLengths);
    for (std::vector<u8>& buffer : glyphWork)
        buffer.reserve(GlyphWorkEntries);
    textParser = Kivo::Application::CreateTextParser();
    textFormatter = Kivo::Application::CreateTextFormatter();
}

BaseFontRenderer::~BaseFontRenderer() {
    ClearReleaseList(0);
    ClearReleaseList(1);
    if (controlCodeLengths != nullptr) {
        if (lengthsInMenuArea)
            Ov::Memory::Free(controlCodeLengths);
        else
            delete[] controlCodeLengths;
    }
    controlCodeLengths = nullptr;
}

void BaseFontRenderer::StepControlCode(const char** cursor, const char**, TextObject*, bool*) {
    Skip(cursor, controlCodeLengths);
}

Ov::Graphics::TextFont* BaseFontRenderer::GetFont(int slot) const {
    return slot >= 0 && slot < FontSlotCount ? fonts[slot].get() : nullptr;
}

void BaseFontRenderer::SetFont(int slot, std::shared_ptr<Ov::Graphics::TextFont> font) {
    if (slot >= 0 && slot < FontSlotCount) fonts[slot] = std::move(font);
}

int BaseFontRenderer::GetIconFontSlot(int style) const {
    if (style >= 0 && style < 5 && iconFonts[style] >= 0) return iconFonts[style];
    for (i32 slot : iconFonts)
        if (slot >= 0) return slot;
    return -1;
}

void* FontRenderer::operator new(std::size_t size) noexcept {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_MENU, FontUtilSource, 58);
}
void FontRenderer::operator delete(void* p) {
    Ov::Memory::Free(p);
}

FontRenderer* FontRenderer::Create() {
    if (g_fontRenderer == nullptr) {
        MakeTextMarkerStrings();
        g_fontRenderer = new FontRenderer();
        if (g_fontRenderer != nullptr) g_fontRenderer->CreateFontProvider();
    }
    if (g_fontRenderer != nullptr) {
        g_fontRenderer->secondNameText = kEmptyText;
        g_fontRenderer->firstNameText = kEmptyText;
    }
    return g_fontRenderer;
}

void FontRenderer::Release() {
    delete g_fontRenderer;
    g_fontRenderer = nullptr;
    FreeTextMarkerStrings();
}

void FontRenderer::StepControlCode(const char** cursor, const char** resume, TextObject* text, bool* taken) {
    StepConditionalCode(this, cursor, resume, text, taken);
}

void StepConditionalCode(const BaseFontRenderer* renderer, const char** cursor, const char** resume, TextObject* text,
                         bool* taken) {
    const u8* controlCodeLengths = renderer != nullptr ? renderer->controlCodeLengths : BuiltInControlCodeLengths();
    const char* secondNameText = renderer != nullptr ? renderer->secondNameText : kEmptyText;
    const char* firstNameText = renderer != nullptr ? renderer->firstNameText : kEmptyText;
    const char* code = *cursor;
    const u8 c = static_cast<u8>(*code);
    const TextState* state = text != nullptr ? text->state : nullptr;
    switch (c) {
    case 0x93:
    case 0x94: {
        *resume = Skip(cursor, controlCodeLengths);
        *cursor = SkipTextHeader(c == 0x93 ? secondNameText : firstNameText);
        return;
    }
    case 0x95: {
        Skip(cursor, controlCodeLengths);
        if (*cursor - code < 4) return;
        const u32 mode = ArgByte(code + 1);
        const u8 v = state != nullptr ? state->conditionMode : 0xFF;
        if ((mode == 3 && v == 1) || (mode == 2 && v != 1))
            *cursor = ClampedAdvance(*cursor, BranchOffset(static_cast<u8>(code[2]), static_cast<u8>(code[3])));
        return;
    }
    case 0xAB: {
        Skip(cursor, controlCodeLengths);
        const char* s = state != nullptr ? state->variantTag2 : nullptr;
        if (s == nullptr || *s == 0 || Equals(s, "X"))
            *taken = true;
        else
            Branch(cursor, code);
        return;
    }
    case 0xAC:
        Skip(cursor, controlCodeLengths);
        if (!*taken)
            *taken = true;
        else
            Branch(cursor, code);
        return;
    case 0xAD:
        Skip(cursor, controlCodeLengths);
        *taken = false;
        return;
    case 0xAE:
        Skip(cursor, controlCodeLengths);
        if (state != nullptr && Equals(state->variantTag1, "M"))
            *taken = true;
        else
            Branch(cursor, code);
        return;
    case 0xAF:
        Skip(cursor, controlCodeLengths);
        if (*taken)
            Branch(cursor, code);
        else if (state != nullptr && Equals(state->variantTag1, "F"))
            *taken = true;
        else
            Branch(cursor, code);
        return;
    case 0xB4:
    case 0xB5:
        Skip(cursor, controlCodeLengths);
        if (renderer != nullptr &&
            renderer->conditionChars.count(Initial(c == 0xB4 ? firstNameText : secondNameText)) != 0)
            *taken = true;
        else
            Branch(cursor, code);
        return;
    default:
        Skip(cursor, controlCodeLengths);
        return;
    }
}

void FontRenderer::CreateFontProvider() {
    Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    Ov::Graphics::GraphicsManager* graphics = view != nullptr ? view->graphicsManager.get() : nullptr;
    fontProvider.reset();
    if (graphics == nullptr) return;
    Ov::Graphics::TextFontProviderDescription desc; // {64, 28, 64, 4096, 2048, 8, 8, 1}
    fontProvider = graphics->CreateTextFontProvider(desc);
    if (!fontProvider) nn::diag::LogVerbose(0, "fonts: no text font provider: texts are not drawn");
}

namespace {

struct PackageRead {
    std::vector<u8> bytes;
    bool received = false;
};

bool LoadPackage(BaseFontRenderer& renderer, unsigned int fileId, unsigned int index, bool read) {
    PackageRead load;
    GameFileRequest request;
    request.fileId = static_cast<u16>(fileId);
    request.index = static_cast<u16>(index);
    request.flags = 0x20;
    const bool loaded = ReadGameFile(
        request,
        [](u64 size, void* user) -> void* {
            auto* out = static_cast<PackageRead*>(user);
            out->bytes.resize(size);
            return out->bytes.data();
        },
        [](void*, u64, void* user) { static_cast<PackageRead*>(user)->received = true; }, &load);
    if (!loaded || !load.received) {
        nn::diag::LogVerbose(0, "kivo: font package %u/%u could not be read", fileId, index);
        return false;
    }
    if (!read) {
        nn::diag::LogVerbose(1, "kivo: font package %u/%u (%zu bytes) loaded", fileId, index, load.bytes.size());
        return true;
    }
    std::string error;
    if (!ReadFontPackage(renderer, load.bytes.data(), load.bytes.size(), &error)) {
        nn::diag::LogVerbose(0, "kivo: font package %u/%u is damaged: %s", fileId, index, error.c_str());
        return false;
    }
    int fonts = 0;
    std::string slots;
    for (int slot = 0; slot < BaseFontRenderer::FontSlotCount; ++slot)
        if (renderer.fonts[slot]) {
            ++fonts;
            slots += (slots.empty() ? "" : ",") + std::to_string(slot);
        }
    nn::diag::LogVerbose(1, "kivo: font package %u/%u (%zu bytes) read: %d fonts in slots %s, %zu bitmap fonts", fileId,
                         index, load.bytes.size(), fonts, slots.c_str(), renderer.bitmapAssets.size());
    return true;
}

} // namespace

bool BaseFontRenderer::LoadBinaryPackage(unsigned int fileId, unsigned int index) {
    return LoadPackage(*this, fileId, index, true);
}

bool BaseFontRenderer::LoadBinaryAllPackage(unsigned int fileId, unsigned int index) {
    return LoadPackage(*this, fileId, index, false);
}

void PrepareTextFont(Ov::Graphics::TextFont& font, const FontPreparation& p) {
    const auto scaled = [&](u32 v) { return static_cast<i32>(static_cast<f32>(v) * p.scale + 0.5f); };
    Ov::Graphics::RenderParamOverride effects[3];
    u32 count = 0;
    const u32 sizes[3] = {p.effect1Size, p.effect2Size, p.effect4Size};
    const u32 kinds[3] = {1, 2, 4};
    // An effect of size 0 is off: an override would give its assets no size at all.
    for (int k = 0; k < 3; ++k) {
        if (sizes[k] == 0) continue;
        Ov::Graphics::RenderParamOverride& e = effects[count++];
        e.size = static_cast<u32>(scaled(sizes[k]));
        e.matchValue = kinds[k];
        if (k != 0)
            for (int c = 0; c < 4; ++c)
                e.words[c] = p.effectColor[c];
    }
    font.SetRenderParams(scaled(p.size), scaled(p.height), 0, 0, false, p.bold, count != 0 ? effects : nullptr, 1.0f,
                         count);
}

void SetSecondNameText(const char* text) {
    if (g_fontRenderer != nullptr) g_fontRenderer->secondNameText = text != nullptr ? text : kEmptyText;
}
void SetFirstNameText(const char* text) {
    if (g_fontRenderer != nullptr) g_fontRenderer->firstNameText = text != nullptr ? text : kEmptyText;
}
const char* GetSecondNameText() {
    return g_fontRenderer != nullptr ? g_fontRenderer->secondNameText : kEmptyText;
}
const char* GetFirstNameText() {
    return g_fontRenderer != nullptr ? g_fontRenderer->firstNameText : kEmptyText;
}
u32 GetFirstNameInitial() {
    return Initial(GetFirstNameText());
}
u32 GetSecondNameInitial() {
    return Initial(GetSecondNameText());
}

void SetFontColor(const u32* color) {
    if (g_fontRenderer == nullptr || color == nullptr) return;
    g_fontRenderer->textColor = *color;
    for (int i = 0; i < 4; ++i)
        g_fontRenderer->textColorEffective[i] =
            static_cast<u8>(((*color >> (8 * i)) & 0xFF) + g_fontRenderer->textColorBias[i]);
}

bool IsConditionChar(u32 code) {
    return g_fontRenderer != nullptr && g_fontRenderer->conditionChars.count(code) != 0;
}

void ReadTextHeader(TextHeader& out, const char* record) {
    out = TextHeader{};
    for (int i = 0; i < 5 && record[i] != 0; ++i)
        out.bytes[i] = static_cast<u8>(record[i]);
}

void AppendTaggedText(char* dest, u64 capacity, const char* src) {
    if (dest == nullptr || capacity == 0) return;
    const char* body = SkipTextHeader(dest);
    if (body != dest) std::memmove(dest, body, std::strlen(body) + 1);
    u64 used = std::strlen(dest);
    if (used >= capacity) {
        dest[capacity - 1] = 0;
        return;
    }
    if (src == nullptr) return;
    const char* from = SkipTextHeader(src);
    u64 n = std::strlen(from);
    if (used + n + 1 > capacity) {
        n = capacity - 1 - used;
        // Never leave half a character at the cut.
        while (n > 0 && (static_cast<u8>(from[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(dest + used, from, n);
    dest[used + n] = 0;
}

std::string CodePointToString(u32 code) {
    Ov::String bytes;
    const char32_t c = code;
    Ov::AppendUtf32AsUtf8(std::u32string_view(&c, 1), bytes);
    return std::string(bytes.c_str());
}

} // namespace Kivo::Platform
