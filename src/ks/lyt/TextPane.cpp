#include "ks/lyt/TextPane.h"

#include <new>

#include "ks/lyt/PaneParam.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/TextPaneInitializer.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

TextPane::TextPane() : textNumber(takeTextNumber()) {
    Sys* sys = Sys::getInstance();
    if (sys != nullptr && sys->getTextPaneInitializer() != nullptr)
        sys->getTextPaneInitializer()->registerTextPane(this);
}

TextPane::~TextPane() {
    // The hook may have been replaced since; the installed one is told, as it may hold the pane.
    Sys* sys = Sys::getInstance();
    if (sys != nullptr && sys->getTextPaneInitializer() != nullptr)
        sys->getTextPaneInitializer()->unregisterTextPane(this);
    releaseTextFont();
}

void TextPane::releaseTextFont() {
    if (textFont != nullptr) textFont->releaseReference();
    textFont = nullptr;
}

TextParam* TextPane::getTextParam() const {
    PaneParamBase* p = getParam();
    return p != nullptr && p->getData().type == static_cast<u32>(PaneType::Text) ? static_cast<TextParam*>(p) : nullptr;
}

void TextPane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    releaseTextFont();
    if (TextParam* p = getTextParam()) {
        void* m = allocator != nullptr ? allocator->allocate(sizeof(TextFont), 16) : nullptr;
        textFont = m != nullptr ? ::new (m) TextFont() : nullptr;
        if (textFont != nullptr) {
            textFont->addReference();
            textFont->setParser(layoutTextParser());
            textFont->bind(p->getStyle(), p, this);
            textFont->paneByte = textNumber;
            textFont->setText(p->getText());
            spacing[0] = textFont->getAppliedSpacing()[0];
            spacing[1] = textFont->getAppliedSpacing()[1];
        }
    }
    createChildren(block);
}

void TextPane::finalize() {
    if (textFont != nullptr) textFont->reset();
    releaseTextFont();
    PaneBase::finalize();
}

void TextPane::setText(const char* text) {
    if (textFont != nullptr) textFont->setText(text);
}

void TextPane::setNumber(i32 value) {
    if (textFont != nullptr) textFont->setNumber(value);
}

void TextPane::setNumberString(const char* number) {
    if (textFont == nullptr) return;
    textFont->setNumberText(number);
    const ks::text::Text* t = textFont->getText();
    TextParam* p = getTextParam();
    if (t == nullptr || p == nullptr) return;
    const u8* style = p->getStyle();
    if (style[text_style::AutoWidth] != 0) p->getData().size[0] = t->bounds[2];
    if (style[text_style::AutoHeight] != 0) p->getData().size[1] = t->bounds[3] - t->bounds[1];
}

void TextPane::setSpacing(f32 letter, f32 line) {
    if (letter == spacing[0] && line == spacing[1]) return;
    spacing[0] = letter;
    spacing[1] = line;
    relayout = 1;
}

void TextPane::calcSelf(UpdateContext& context) {
    if (textFont == nullptr) return;
    if (relayout != 0) {
        relayout = 0;
        textFont->applySpacing(spacing[0], spacing[1]);
    }
    textFont->update(context);
    textFont->colorCorrectionFactors[0] = getColorCorrectionFactors()[0];
    textFont->colorCorrectionFactors[1] = getColorCorrectionFactors()[1];
    if (TextParam* p = getTextParam()) {
        const PaneParamData& d = p->getData();
        for (u32 i = 0; i < 3; ++i)
            textFont->colorAdjustColor[i] = d.color2[i];
        textFont->colorAdjustColor[3] = d.correctionW;
    }
}

void TextPane::drawSelf(const DrawContext& context) {
    if (textFont != nullptr) textFont->draw(context);
}

} // namespace ks::lyt
