#include "kivo/framework/MenuDrawObjectText.h"

#include "kivo/framework/MenuDrawObject.h"

namespace Kivo::Framework {

void SetDrawObjectText(MenuDrawObject* o, const char* text) {
    auto* t = dynamic_cast<MenuTextDrawObject*>(o);
    if (t == nullptr) return;
    if (t->text.state == nullptr) t->text.Reset();
    t->text.SetText(text != nullptr ? text : "", 3, t->fontIndex);
    if (t->text.state != nullptr) t->text.Interpret(nullptr);
}

f32 GetDrawObjectTextWidth(MenuDrawObject* o) {
    auto* t = dynamic_cast<MenuTextDrawObject*>(o);
    return t != nullptr && t->text.state != nullptr ? static_cast<f32>(t->text.state->width) : 0.0f;
}

void CopyDrawObjectFromTemplate(MenuDrawObject* from, MenuDrawObject* to, const char* text) {
    if (from == nullptr || to == nullptr || from->IsDummy() || to->IsDummy() || from == to) return;
    to->SetVisible(from->IsVisible(), true);
    to->SetAlpha(from->alpha);
    to->SetPositionXRaw(from->GetLocalPosition().x);
    if (text != nullptr) SetDrawObjectText(to, text);
    auto* fromImage = dynamic_cast<MenuImageDrawObject*>(from);
    auto* toImage = dynamic_cast<MenuImageDrawObject*>(to);
    if (fromImage != nullptr && toImage != nullptr) {
        toImage->texture = fromImage->texture;
        toImage->textureId = fromImage->textureId;
    }
}

} // namespace Kivo::Framework
