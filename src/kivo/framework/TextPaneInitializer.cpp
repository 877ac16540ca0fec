#include "kivo/framework/TextPaneInitializer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/platform/FontRenderer.h"
#include "kivo/platform/TextObject.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/TextPane.h"
#include "ks/text/Text.h"
#include "ks/font/FontProvider.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

namespace {

namespace ts = ks::lyt::text_style;
using Kivo::Platform::TextObject;
using Kivo::Platform::TextState;

u8 ToByte(f32 v) {
    return static_cast<u8>(std::clamp(static_cast<i32>(v), 0, 255));
}

// The style's string field, cut at its size even when the layout left no terminator.
std::string_view StyleString(const ks::lyt::TextParam& p, ks::lyt::TextStyleString field) {
    const char* s = p.getStyleString(field);
    return {s, strnlen(s, field.capacity)};
}

} // namespace

int ApplyTextPaneParams(TextObject& text, ks::lyt::TextPane& pane) {
    ks::lyt::TextParam* p = pane.getTextParam();
    if (p == nullptr || text.state == nullptr) return 0;
    TextState& s = *text.state;
    const u8* style = p->getStyle();
    const f32 fontSize = ks::util::loadLEF32(style + ts::GlyphHeight);
    text.quarterUnits = 1;
    if (style[ts::SeparateWidth] != 0) {
        s.fixedAdvance = ToByte(ks::util::loadLEF32(style + ts::GlyphWidth));
        s.cellSize = ToByte(fontSize);
    } else {
        s.fixedAdvance = s.cellSize = ToByte(fontSize);
    }
    // The glyph source is the font the style names; its slot is its place in the font table,
    // which is also what the code stream's font codes name.
    ks::lyt::TextFont* drawer = pane.getTextFont();
    const int slot =
        drawer != nullptr && drawer->getFont() != nullptr ? static_cast<int>(drawer->getFont()->getDatabaseIndex()) : 0;
    const f32* scale = p->getData().scale;
    if (scale[0] != 1.0f || scale[1] != 1.0f)
        s.flags |= Kivo::Platform::TextFlagOption4;
    else
        s.flags &= ~Kivo::Platform::TextFlagOption4;
    s.scaleX = static_cast<i32>(scale[0] * 65536.0f);
    s.scaleY = static_cast<i32>(scale[1] * 65536.0f);
    text.Update(nullptr);
    s.fontSlot = static_cast<u8>(std::clamp(slot, 0, Kivo::Platform::BaseFontRenderer::FontSlotCount - 1));
    s.offsetY = s.baseY - static_cast<f32>((static_cast<i64>(s.scaleY) * text.LineHeight()) >> 16);
    s.proportional = style[ts::Proportional];
    s.effect1Size = style[ts::OutlineWidth];
    s.effect2Size = style[ts::ShadowBlur];
    s.effect4Size = style[ts::FurtherSize];
    for (int i = 0; i < 4; ++i)
        s.effectColor[i] = ks::util::loadLEF32(style + ts::OutlineColor + 4 * i);
    const f32 lineAdvance = static_cast<f32>(ks::util::loadLE32(style + ts::FixedLineAdvance));
    const f32 lineHeight = lineAdvance != 0.0f ? lineAdvance : fontSize;
    s.lineHeight = ToByte(lineHeight);
    s.letterSpacing = static_cast<i16>(ks::util::loadLEF32(style + ts::LetterSpacing));
    s.fontScale = ks::util::loadLEF32(style + ts::Reduction);
    // One line, and one more for each further line height the pane's height holds.
    f32 h = p->getData().size[1];
    int lines = 1;
    while (lineHeight > 0.0f && h >= fontSize && h - lineHeight >= 0.0f && lines < 255) {
        h -= lineHeight;
        ++lines;
    }
    s.maxLinesPerPage = static_cast<u8>(lines);
    text.wrapEnabled = style[ts::Wrap];
    return slot;
}

const char* TextPaneGameText(const ks::lyt::TextPane& pane) {
    const ks::lyt::TextParam* p = pane.getTextParam();
    if (p == nullptr) return nullptr;
    if (!StyleString(*p, ks::lyt::kTextLabel).empty()) {
        const char* label = p->getLabel();
        Kivo::Application::TEXT_MANAGER* texts = Kivo::Application::g_textManager;
        return texts != nullptr ? texts->GetText(label, false) : label;
    }
    return StyleString(*p, ks::lyt::kTextString).empty() ? nullptr : p->getText();
}

bool SetTextPaneText(ks::lyt::TextPane& pane, TextObject& object, const char* text, int mode) {
    const ks::lyt::TextFont* drawer = pane.getTextFont();
    if (drawer == nullptr || object.state == nullptr) return false;
    const int slot = drawer->getFont() != nullptr ? static_cast<int>(drawer->getFont()->getDatabaseIndex()) : 0;
    object.SetText(text, mode, slot);
    object.Update(nullptr);
    if (!ShowTextOnPane(pane, object)) return false;
    const ks::text::Text* laid = drawer->getText();
    ks::lyt::TextParam* p = pane.getTextParam();
    const u8* style = p->getStyle();
    if (style[ts::AutoWidth] != 0) p->getData().size[0] = laid->bounds[2];
    if (style[ts::AutoHeight] != 0) p->getData().size[1] = laid->bounds[3] - laid->bounds[1];
    return true;
}

bool ShowTextOnPane(ks::lyt::TextPane& pane, TextObject& object) {
    ks::lyt::TextFont* drawer = pane.getTextFont();
    ks::lyt::TextParam* p = pane.getTextParam();
    Kivo::Platform::BaseFontRenderer* renderer = Kivo::Platform::g_fontRenderer;
    if (drawer == nullptr || p == nullptr || renderer == nullptr || object.state == nullptr) return false;
    const std::vector<u32> codes = object.ToString();
    drawer->setCodes(codes.empty() ? nullptr : codes.data(), Kivo::Platform::CodeStreamParser(*renderer));
    object.state->needsRedraw = 0;
    return drawer->getText() != nullptr;
}

int GetTextPaneLineCount(ks::lyt::PaneBase* pane) {
    if (pane == nullptr || pane->getType() != static_cast<u32>(ks::lyt::PaneType::Text)) return 0;
    const ks::lyt::TextFont* drawer = static_cast<ks::lyt::TextPane*>(pane)->getTextFont();
    const ks::text::Text* laid = drawer != nullptr ? drawer->getText() : nullptr;
    return laid != nullptr ? static_cast<int>(laid->lines.size()) : 0;
}

namespace text_pane_extension {

void TextPaneInitializer::registerTextPane(ks::lyt::PaneBase* pane) {
    if (collecting != 0 && pane != nullptr) panes.insert(pane);
}

void TextPaneInitializer::unregisterTextPane(ks::lyt::PaneBase* pane) {
    if (collecting != 0 && !panes.empty()) panes.erase(pane);
}

void TextPaneInitializer::beginCollect() {
    collecting = 1;
    panes.clear();
}

void TextPaneInitializer::applyTexts() {
    // Per call: texts of one load share their layout, nothing outlives it. Only panes of one
    // style share one: a layout holds its glyphs at its pane's size and font.
    std::unordered_map<std::string, ks::fnd::RefPtr<ks::text::Text>> labels;
    std::unordered_map<std::string, ks::fnd::RefPtr<ks::text::Text>> literals;
    u32 setUp = 0;
    for (ks::lyt::PaneBase* base : panes) {
        if (base->getType() != static_cast<u32>(ks::lyt::PaneType::Text)) continue;
        auto* pane = static_cast<ks::lyt::TextPane*>(base);
        ks::lyt::TextParam* p = pane->getTextParam();
        ks::lyt::TextFont* drawer = pane->getTextFont();
        if (p == nullptr || drawer == nullptr || p->getStyle()[ts::NoInitialText] != 0) continue;
        TextObject object;
        object.Reset();
        ApplyTextPaneParams(object, *pane);
        const bool labelled = !StyleString(*p, ks::lyt::kTextLabel).empty();
        const char* text = TextPaneGameText(*pane);
        if (text == nullptr) continue;
        // The style as the layout uses it: its label and string fields are the text, not its look.
        std::string key(reinterpret_cast<const char*>(p->getStyle()), ks::lyt::TextParam::BodySize);
        for (const ks::lyt::TextStyleString field : {ks::lyt::kTextLabel, ks::lyt::kTextString})
            key.replace(field.offset, field.capacity, field.capacity, '\0');
        if (labelled)
            key.append(reinterpret_cast<const char*>(&text), sizeof text);
        else
            key.append(StyleString(*p, ks::lyt::kTextString));
        ks::fnd::RefPtr<ks::text::Text>* cached = labelled ? &labels[key] : &literals[key];
        ++setUp;
        if (*cached) {
            drawer->takeText(*cached);
            continue;
        }
        if (SetTextPaneText(*pane, object, text, 3)) *cached = drawer->getTextRef();
    }
    if (setUp != 0)
        nn::diag::LogVerbose(1, "menu: %u text pane(s) set up from %zu label and %zu literal layout(s)", setUp,
                             labels.size(), literals.size());
    panes.clear();
    collecting = 0;
}

TextPaneInitializer* CreateTextPaneInitializer() {
    return new (std::nothrow) TextPaneInitializer();
}

TextPaneInitializer* GetTextPaneInitializer(ks::fw::LayoutModule* module) {
    return module != nullptr ? dynamic_cast<TextPaneInitializer*>(module->getTextPaneInitializer()) : nullptr;
}

TextPaneCollect::TextPaneCollect() : init(GetTextPaneInitializer(ks::fw::LayoutModule::getInstance())) {
    if (init != nullptr) init->beginCollect();
}

TextPaneCollect::~TextPaneCollect() {
    if (init != nullptr) init->applyTexts();
}

} // namespace text_pane_extension
} // namespace Kivo::Framework
