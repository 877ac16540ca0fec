// The text engine's side that works on the page's panes: the body text pane and its scroll
// extents, the text pane moved by the scroll, and the picture objects the slots show in.
#include <algorithm>
#include <cmath>

#include "kivo/application/encyclopedia/PageHelpers.h"
#include "kivo/application/encyclopedia/TextWindowCommon.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuWindow.h"
#include "nn/diag/Log.h"
#include "ov/graphics/Texture.h"

namespace Kivo::Application::HadrelReport {

namespace {

bool Usable(const Framework::MenuDrawObject* o) {
    return o != nullptr && !o->IsDummy();
}

// The laid-out height of the object's text and its line pitch; (0, 0) without a text.
struct Laid {
    f32 height = 0.0f, pitch = 0.0f;
};
Laid LaidOut(Framework::MenuDrawObject* o) {
    auto* t = dynamic_cast<Framework::MenuTextDrawObject*>(o);
    if (t == nullptr) return {};
    Laid l;
    l.pitch = static_cast<f32>(t->GetLineHeight(0));
    l.height = t->text.GetTextHeight();
    if (l.height <= 0.0f && l.pitch > 0.0f) l.height = l.pitch;
    return l;
}

} // namespace

void TextWindowCommon::BindPanes(Framework::MenuWindow* page, u32 textHash, u32 scrollHash, u32 upperHash,
                                 u32 lowerHash, bool companion) {
    companionFlag = companion ? 1 : 0;
    owner = page;
    textObject = Find(page, textHash);
    scrollObject = Find(page, scrollHash);
    if (!Usable(textObject)) return;
    Framework::SetDrawObjectText(textObject, "+");
    textObject->SetVisible(true, true);
    textTop = textObject->GetPositionY();
    viewHeight = textObject->GetHeight();
    // The view holds whole lines.
    const Laid one = LaidOut(textObject);
    if (one.pitch > 0.0f) {
        viewHeight = static_cast<i32>(
            one.pitch * static_cast<f32>(static_cast<i32>(static_cast<f32>(viewHeight) / one.pitch + 0.5f)));
        textObject->SetHeight(static_cast<f32>(viewHeight));
    }
    Framework::MenuDrawObject* upper = Find(page, upperHash);
    Framework::MenuDrawObject* lower = Find(page, lowerHash);
    if (Usable(lower)) lower->SetPositionYRaw(static_cast<f32>(textTop + viewHeight));
    if (Usable(upper) && Usable(lower)) upper->SetHeight(static_cast<f32>(lower->GetHeight() + textTop + viewHeight));
}

void TextWindowCommon::Reset() {
    // The sample's picture objects are laid out untinted.
    savedColor = 0xFFFFFFFFu;
    ResetNavigation();
}

void TextWindowCommon::SetText(const char* body) {
    if (!Usable(textObject)) return;
    Framework::SetDrawObjectText(textObject, body != nullptr ? body : "");
    const Laid l = LaidOut(textObject);
    const int lines = l.pitch > 0.0f ? std::max(1, static_cast<int>(std::lround(l.height / l.pitch))) : 1;
    SetContent(static_cast<i32>(l.height), l.height / static_cast<f32>(lines));
    targetScroll = shownScroll = 0.0f;
}

void TextWindowCommon::PlaceText() {
    if (Usable(textObject)) textObject->SetPositionYRaw(static_cast<f32>(textTop) - shownScroll);
    scrollInput = 1;
}

void TextWindowCommon::AttachListener() {
    if (!Usable(textObject)) return;
    const Laid l = LaidOut(textObject);
    const i16 x = static_cast<i16>(textObject->GetPositionX()), y = static_cast<i16>(textTop);
    listener.Begin(spans, static_cast<i16>(std::ceil(0.25 * l.pitch)), x, y,
                   static_cast<i16>(x + static_cast<i16>(textObject->w)), static_cast<i16>(y + viewHeight));
}

void TextWindowCommon::TakePictureBases() {
    for (int i = 0; i < 4; ++i)
        pictureBaseX[i] = Usable(pictureObjects[i]) ? pictureObjects[i]->GetLocalPosition().x : 0.0f;
}

void TextWindowCommon::ShowPictures() {
    for (int layer = 0; layer < 2; ++layer) {
        if (layer == 0 && singleLayer != 0) continue;
        for (int s = 0; s < 2; ++s) {
            Framework::MenuDrawObject* o = pictureObjects[2 * s + layer];
            TextWindowPicture& slot = pictures[s];
            if (!Usable(o) || (s == 0 && layer == 1 && sharedDrawsPanel != 0)) continue;
            const bool requested = layer == 0 ? slot.localizedRequested != 0 : slot.sharedRequested != 0;
            MenuDynamicTexture& holder = layer == 0 ? slot.localized : slot.shared;
            Ov::Graphics::Texture* texture = holder.BackEndTexture();
            if (slot.id == 0 || !requested || texture == nullptr) {
                if (slot.id == 0) o->SetVisible(false, false);
                continue;
            }
            Framework::MenuImageDrawObject::SetTextureSlot(o->pane, texture->GetInstanceId(), 0);
            o->SetAlpha(static_cast<u8>(std::clamp(slot.alpha, 0.0f, 1.0f) * 255.0f));
            o->SetVisible(true, false);
            o->SetPositionXRaw(pictureBaseX[2 * s + layer] + (layer == 0 ? slot.localizedX : slot.sharedX));
        }
    }
}

} // namespace Kivo::Application::HadrelReport
