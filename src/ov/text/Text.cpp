#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryArea.h"
#include "ks/font/FontProvider.h"
#include "ks/text/Text.h"
#include "ov/memory/Memory.h"
#include "ov/text/KivosTextParser.h"
#include "ov/text/TextFormatter.h"
#include "ov/text/TextObject.h"
#include "ov/text/TextParser.h"

namespace Ov::Text {
namespace {

void* allocateLayout(std::size_t size) {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_layout, __FILE__, __LINE__);
}

ks::memory::MemoryPool* layoutPool() {
    const int id = Ov::Memory::MS_layout;
    return ks::memory::GetAreaPool(id);
}

} // namespace

void* TextObject::operator new(std::size_t size) noexcept {
    return allocateLayout(size);
}
void TextObject::operator delete(void* p) {
    Ov::Memory::Free(p);
}
void* TextParser::operator new(std::size_t size) noexcept {
    return allocateLayout(size);
}
void TextParser::operator delete(void* p) {
    Ov::Memory::Free(p);
}
void* TextFormatter::operator new(std::size_t size) noexcept {
    return allocateLayout(size);
}
void TextFormatter::operator delete(void* p) {
    Ov::Memory::Free(p);
}

TextParserKesto::TextParserKesto() {
    if (ks::memory::MemoryPool* pool = layoutPool()) m_engineParser = new (pool, 16) KivosTextParser(pool);
}

void TextParserKesto::ResetStyle() {
    m_style = TextParseStyle{};
    m_style.value1 = 0.3f;
    m_style.fontIndex = 0;
    m_style.color = 0xFFFFFFFFu;
    m_style.glyphWidth = 32;
    m_style.glyphHeight = 32;
    m_style.value11 = 1.0f;
    m_style.value13 = 1.0f;
    m_style.value17 = 2;
    m_style.value18 = 1.0f;
    m_style.renderingSwitch = 1;
}

std::unique_ptr<TextObject> TextParserKesto::Parse(const FontHandle& font, const TextString& text) {
    if (!m_engineParser || !font.provider || text.codes == nullptr) return nullptr;

    ks::text::TextParseParam param;
    param.value1 = m_style.value1;
    param.fontIndex = m_style.fontIndex;
    param.color = m_style.color | 0xFF000000u;
    param.value4 = m_style.value4;
    param.value5 = m_style.value5;
    param.glyphWidth = m_style.glyphWidth;
    param.glyphHeight = m_style.glyphHeight;
    param.value8 = static_cast<f32>(m_style.value8);
    param.value9 = static_cast<f32>(m_style.value9);
    param.value10 = m_style.value10;
    param.value11 = m_style.value11;
    param.value12 = m_style.value12;
    param.value13 = m_style.value13;
    param.glyphFlag = static_cast<u8>(m_style.glyphFlag);
    param.value15 = static_cast<f32>(m_style.value15);
    param.value16 = static_cast<f32>(m_style.value16);
    param.value17 = static_cast<u8>(m_style.value17);
    param.value18 = m_style.value18;
    for (int i = 0; i < 4; ++i)
        param.value19[i] = m_style.value19[i];
    param.renderingSwitch = m_style.renderingSwitch;

    ks::fnd::RefPtr<ks::text::Text> parsed = ks::text::parse(*m_engineParser, font.provider, text.codes, param);
    if (!parsed) return nullptr;
    return std::unique_ptr<TextObject>(new TextObjectKesto(static_cast<ks::fnd::RefPtr<ks::text::Text>&&>(parsed)));
}

ks::fnd::RefPtr<ks::text::Text> TextParserKesto::ParseCodes(ks::text::font::FontProvider* provider,
                                                          const u32* codes) {
    if (!m_engineParser || provider == nullptr || codes == nullptr) return {};
    const TextCodeStyle& c = m_codeStyle;
    ks::text::TextParserSettings s;
    s.fontIndex = c.fontSlot;
    s.color = c.color;
    s.spacing[0] = static_cast<f32>(c.letterSpacing);
    s.size[0] = static_cast<u32>(c.glyphWidth > 0 ? c.glyphWidth : 32);
    s.size[1] = static_cast<u32>(c.glyphHeight > 0 ? c.glyphHeight : 32);
    // The glyphs are laid out in quarter pixels, so the pixel offsets are too.
    s.shadowOn = c.shadowOn;
    s.shadowOffset[0] = static_cast<f32>(c.shadowOffset[0]) * 4.0f;
    s.shadowOffset[1] = static_cast<f32>(c.shadowOffset[1]) * 4.0f;
    s.shadowColor = c.secondColor;
    s.outlineOn = c.effectOn;
    s.outlineColor = c.effectColor;
    if (c.effectKind != 0) s.outlineWidth = c.effectKind;
    return m_engineParser->createText(ks::fnd::RefPtr<ks::text::font::FontProvider>(provider), s, codes);
}

TextFormatterKesto::TextFormatterKesto() {
    if (ks::memory::MemoryPool* pool = layoutPool()) m_engineFormatter = new (pool, 16) ks::text::TextFormatter();
}

void TextFormatterKesto::ResetFormat() {
    horizontalAlignment = 0;
    verticalAlignment = 0;
    lineWidth = 0;
    reserved = 0;
}

bool TextFormatterKesto::Format(TextObject& text) {
    TextObjectKesto* kesto = dynamic_cast<TextObjectKesto*>(&text);
    if (!m_engineFormatter || kesto == nullptr || kesto->GetEngineText() == nullptr) return false;
    ks::text::TextFormatRequest request;
    request.horizontalAlignment = horizontalAlignment == 1 || horizontalAlignment == 2 ? horizontalAlignment : 0;
    request.verticalAlignment = verticalAlignment >= 0 && verticalAlignment <= 2 ? verticalAlignment : 0;
    request.lineWidth = lineWidth;
    request.layoutGlyphs = 1;
    return m_engineFormatter->format(kesto->GetEngineText(), request);
}

bool TextFormatterKesto::FormatText(ks::text::Text* text, u32 lineAdvance) {
    if (!m_engineFormatter || text == nullptr) return false;
    ks::text::TextFormatSettings settings;
    settings.fixedLineAdvance = lineAdvance;
    return m_engineFormatter->format(text, settings);
}

} // namespace Ov::Text
