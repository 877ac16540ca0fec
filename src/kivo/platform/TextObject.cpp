#include "kivo/platform/TextObject.h"

#include <cmath>
#include <cstring>

#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/TextScan.h"
#include "ov/memory/Memory.h"

namespace Kivo::Platform {
namespace {

constexpr const char* TextObjectSource = "Platform/Common/Graphics/Font/TextObject";
// The block every Reset points the state at (read by the drawing routines).
const u64 kDefaultTextRecord[4] = {};

u32 ScaledHeight(const TextState& s, u32 height) {
    return static_cast<u32>((static_cast<u64>(static_cast<u32>(s.scaleY)) * height) >> 16);
}

} // namespace

u8 g_textIconStyle = 0;

TextObject::TextObject() {
    Reset();
}

TextObject::TextObject(const TextObject& source)
    : quarterUnits(source.quarterUnits), plainIcons(source.plainIcons), wrapEnabled(source.wrapEnabled) {
    if (source.state == nullptr) return;
    void* block = Ov::Memory::Allocate(sizeof(TextState), 16, Ov::Memory::MS_MENU, TextObjectSource, 870);
    if (block == nullptr) return;
    std::memcpy(block, source.state, sizeof(TextState));
    state = static_cast<TextState*>(block);
    state->drawListener = nullptr;
    state->pages = nullptr;
    state->pageTableCount = 0;
    if (source.state->pages != nullptr && source.state->pageTableCount != 0) {
        const u64 bytes = sizeof(TextPageEntry) * source.state->pageTableCount;
        state->pages = static_cast<TextPageEntry*>(
            Ov::Memory::Allocate(bytes, 16, Ov::Memory::MS_MENU, TextObjectSource, 152));
        if (state->pages != nullptr) {
            std::memcpy(state->pages, source.state->pages, bytes);
            state->pageTableCount = source.state->pageTableCount;
        } else {
            state->pageCount = 1; // without a table only page 1 can be shown
        }
    }
}

TextObject::~TextObject() {
    if (state != nullptr) {
        Ov::Memory::Free(state->pages);
        Ov::Memory::Free(state);
    }
    state = nullptr;
}

void TextObject::Tick() {
    if (state != nullptr && state->frameCounter < 255) ++state->frameCounter;
}

void TextObject::Reset() {
    if (state == nullptr) {
        void* block = Ov::Memory::Allocate(sizeof(TextState), 16, Ov::Memory::MS_MENU, TextObjectSource, 861);
        if (block == nullptr) return;
        std::memset(block, 0, sizeof(TextState));
        state = static_cast<TextState*>(block);
    }
    TextState& s = *state;
    s.defaultTextRecord = kDefaultTextRecord;
    s.drawListener = nullptr;
    s.flags = 0;
    s.color = 0xFF000000u;
    s.revealLimit = 0x7FFFFFFF;
    s.scaleX = s.scaleY = 0x10000;
    s.text = nullptr;
    s.variantTag1 = s.variantTag2 = nullptr;
    std::memset(s.args, 0, sizeof s.args);
    std::memset(s.argKinds, 0, sizeof s.argKinds);
    std::memset(s.effectColor, 0, sizeof s.effectColor);
    s.maxLinesPerPage = 0;
    s.totalGlyphs = 0;
    s.glyphLimit = -1;
    s.baseX = s.baseY = 0;
    s.fontScale = 1.0f;
    s.textHeight = 0;
    s.boxWidth = 0;
    s.glyphRevealCost = 0;
    s.letterSpacing = 0;
    s.shadowX = s.shadowY = 2;
    s.alignment = 1;
    s.stylePreset = 0;
    s.currentPage = 0;
    s.lineHeight = 0;
    s.colorIndex = 0xFF;
    s.conditionMode = 0xFF;
    s.fixedAdvance = 0;
    s.cellSize = 0;
    s.useHeaderLayout = 1;
    s.proportional = 1;
    s.effect1Size = s.effect2Size = s.effect4Size = 0;
    s.singleLine = 0;
    s.iconStyle = g_textIconStyle;
    s.inputDevice = Kivo::Framework::g_menuSystem.glyphMode;
    InstallDefaultSubstitution();
}

bool IsTextTableRow(const char* text) {
    return text != nullptr && Kivo::Application::g_textManager != nullptr &&
           Kivo::Application::g_textManager->FindRowByText(text) != nullptr;
}

void TextObject::SetText(const char* text, int mode, int fontSlot) {
    if (state == nullptr) return;
    TextState& s = *state;
    s.frameCounter = 0;
    s.pageCount = 0;
    s.colorIndex = 0xFF;
    std::memset(s.args, 0, sizeof s.args);
    s.fontSlot = static_cast<u8>(fontSlot);
    s.offsetY = s.baseY - static_cast<f32>(ScaledHeight(s, LineHeight()));
    s.text = (mode == 3 || mode == 4) ? (text != nullptr ? text : EmptyText()) : nullptr;
    if (s.text != nullptr && Kivo::Application::g_textManager != nullptr) {
        if (const Kivo::Application::TEXT_ROW* row = Kivo::Application::g_textManager->FindRowByText(s.text)) {
            s.variantTag1 = static_cast<const char*>(row->extra1);
            s.variantTag2 = static_cast<const char*>(row->extra2);
        }
    }
    s.inputDevice = Kivo::Framework::g_menuSystem.glyphMode;
    s.iconStyle = g_textIconStyle;
}

void TextObject::Update(ITextDrawListener* listener) {
    if (state == nullptr) return;
    TextState& s = *state;
    s.needsRedraw = 1;
    if (s.text == nullptr) return;
    if (listener == nullptr && s.useHeaderLayout != 0 && IsMarker(s.text, TagMarker) &&
        (s.flags & (TextFlagHeaderOption | TextFlagOption4)) == 0 && s.fontSlot == 0) {
        TextHeader header;
        ReadTextHeader(header, s.text + MarkerLength);
        if ((header.Word() & HeaderFlagMarkers) != 0) s.flags |= TextFlagMarkers;
        if ((header.Word() & HeaderFlagOption) != 0) s.flags |= TextFlagHeaderOption;
        Interpret(nullptr);
        s.pageCount = 1;
        s.firstPageOffset = 0;
        s.firstPageGlyphs = s.totalGlyphs;
    } else {
        Interpret(listener);
    }
    s.offsetY = s.baseY - static_cast<f32>(ScaledHeight(s, LineHeight()));
    SetAlignment(s.alignment);
}

void TextObject::Setup(const char* text, int mode, int fontSlot, ITextDrawListener* listener) {
    SetText(text, mode, fontSlot);
    Update(listener);
}

u32 TextObject::CellSize() const {
    if (state == nullptr) return 0;
    if (state->cellSize != 0) return state->cellSize;
    Ov::Graphics::TextFont* font = g_fontRenderer != nullptr ? g_fontRenderer->GetFont(state->fontSlot) : nullptr;
    return font != nullptr ? static_cast<u32>(std::ceil(FontSizeByte(*font) * 0.25f)) & 0xFF : 0;
}

u32 TextObject::LineHeight() const {
    if (state == nullptr) return 0;
    if (state->lineHeight != 0) return state->lineHeight;
    return CellSize();
}

void TextObject::SetAlignment(int mode) {
    if (state == nullptr) return;
    TextState& s = *state;
    s.alignment = static_cast<u8>(mode);
    const i32 w = s.width + ((s.flags & TextFlagShadow) != 0 ? s.shadowX : 0);
    const i32 b = s.boxWidth - ((s.flags & TextFlagBreakAnywhere) != 0 ? static_cast<i32>(CellSize()) : 0);
    i32 x;
    switch (mode) {
    case 1:
        x = 0;
        break;
    case 2:
        x = (s.lastLineTrail - w + b) >> 1;
        break;
    case 0:
        x = b - w;
        break;
    default:
        x = s.lastLineTrail - w + b;
        break;
    }
    if (x < 0) x = 0;
    s.offsetX = static_cast<f32>(x) + s.baseX;
}

TextPageEntry TextObject::GetPage(int page) const {
    if (state == nullptr || page < 0 || page >= state->pageCount) return {};
    if (page == 0) return {state->firstPageOffset, state->firstPageGlyphs, state->firstPageLines};
    if (state->pages == nullptr || page > state->pageTableCount) return {};
    return state->pages[page - 1];
}

} // namespace Kivo::Platform
