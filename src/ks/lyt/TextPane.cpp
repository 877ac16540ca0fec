#include "ks/lyt/TextPane.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/TextPaneInitializer.h"
#include "ks/lyt/TextPreset.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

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
    releasePreset();
}

void TextPane::releasePreset() {
    if (preset == nullptr) return;
    preset->~TextPresetHolder();
    if (allocator != nullptr) allocator->free(preset);
    preset = nullptr;
}

void TextPane::findPreset() {
    releasePreset();
    TextParam* p = getTextParam();
    ResourceManager* rm = ResourceManager::getInstance();
    if (p == nullptr || rm == nullptr || p->getPresetName()[0] == '\0') return;
    const char* name = p->getPresetName();
    const u32 archives = rm->getTextPresetCount();
    const ResourceManager::PresetInfo* found = nullptr;
    auto search = [&](u32 i) {
        const ResourceManager::TextPresetResourceInfo* info = rm->getTextPreset(i);
        if (info != nullptr && info->presetCount != 0) found = info->find(name);
    };
    InstanceManager* im = InstanceManager::getInstance();
    if (im != nullptr && im->isPresetState(state)) {
        for (u32 i = 0; i < archives && found == nullptr; ++i)
            search(i);
    } else if (archives != 0) {
        search(archives == 2 ? 1 : 0);
    }
    // A preset without a layout entry has nothing to copy: the pane keeps its own style.
    if (found == nullptr || found->layout == nullptr || allocator == nullptr) return;
    void* m = allocator->allocate(sizeof(TextPresetHolder), alignof(TextPresetHolder));
    if (m == nullptr) return;
    preset = ::new (m) TextPresetHolder(allocator);
    if (preset->copy(found->layout, found->layoutSize))
        applyPreset(state);
    else
        nn::diag::LogVerbose(0, "kivo: lyt: text preset \"%s\" is damaged (%u bytes); the pane keeps its own style",
                             name, found->layoutSize);
}

void TextPane::applyPreset(u8 paneState) {
    TextParam* p = getTextParam();
    if (preset == nullptr || preset->isEmpty() || p == nullptr) return;
    u8* presetStyle = preset->getStyle();
    if (const TextPresetTag* tag = preset->findTag(static_cast<i8>(paneState))) tag->applyTo(presetStyle);
    u32 locks[3];
    p->getPresetLockMasks(locks);
    applyPresetStyle(presetStyle, p->getMutableStyle(), locks);
    spacing[0] = ks::util::loadLEF32(presetStyle + 16);
}

void TextPane::setState(u8 newState) {
    PaneBase::setState(newState);
    TextParam* p = getTextParam();
    if (preset == nullptr || preset->isEmpty() || p == nullptr) return;
    applyPreset(newState);
    if (textFont == nullptr) return;
    // The font name, glyph size or spacing may have changed with the state.
    textFont->bind(p->getStyle(), p, this);
    textFont->setText(p->getText());
}

void TextPane::copyFrom(const PaneBase& source, u32 copyFlags) {
    if (source.getType() == static_cast<u32>(PaneType::Text) && &source != this) {
        const auto& src = static_cast<const TextPane&>(source);
        TextParam* p = getTextParam();
        const TextParam* sp = src.getTextParam();
        if (p != nullptr && sp != nullptr) {
            copyCommonRecord(p->getData(), sp->getData(), static_cast<i32>(copyFlags));
            std::memcpy(p->getMutableStyle(), sp->getStyle(), TextParam::BodySize);
            PaneBase::copyFrom(source, copyFlags);
            // The preset and the layout follow the state the base values brought.
            findPreset();
            if (textFont != nullptr) {
                textFont->bind(p->getStyle(), p, this);
                textFont->setText(p->getText());
            }
            spacing[0] = src.spacing[0];
            spacing[1] = src.spacing[1];
            relayout = 1;
            return;
        }
    }
    PaneBase::copyFrom(source, copyFlags);
}

void TextPane::setInArea(const UpdateContext& context) {
    setInArea(context.clipRect);
}

void TextPane::setInArea(const f32 rect[4]) {
    computeRects();
    f32 r[4] = {layoutRect[0], layoutRect[1], layoutRect[2], layoutRect[3]};
    const ks::text::Text* t = textFont != nullptr ? textFont->getText() : nullptr;
    if (t != nullptr) {
        const f32 sx = param->globalScale[0], sy = param->globalScale[1];
        const TextParam* p = getTextParam();
        const bool raise = p != nullptr && ks::util::loadLE32(p->getStyle() + text_style::VerticalAlignment) == 3 &&
                           !t->glyphs.empty();
        const f32 up = raise ? t->firstBaseline : 0.0f;
        r[2] = r[0] + t->bounds[2] * sx;
        r[3] = r[1] + (t->bounds[3] - up) * sy;
        r[0] += t->bounds[0] * sx;
        r[1] += (t->bounds[1] - up) * sy;
    }
    const f32 px = owner != nullptr ? owner->pixelsPerUnit[0] : 1.0f;
    const f32 py = owner != nullptr ? owner->pixelsPerUnit[1] : 1.0f;
    inArea = (r[2] * px >= rect[0] && r[3] * py >= rect[1] && r[0] * px <= rect[2] && r[1] * py <= rect[3]) ? 1 : 0;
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
    findPreset();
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
    releasePreset();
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

void TextPane::takeSpacingIfChanged() {
    if (textFont == nullptr) return;
    const f32* applied = textFont->getAppliedSpacing();
    if (applied[0] != spacing[0] || applied[1] != spacing[1]) relayout = 1;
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
