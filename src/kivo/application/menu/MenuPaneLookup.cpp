#include "kivo/application/menu/MenuPaneLookup.h"

#include "kivo/framework/MenuDrawObject.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextPane.h"

#include <cstring>

namespace Kivo::Application {

using Framework::MenuDrawObject;

MenuDrawObject* FindByPaneHash(const Framework::MenuDrawObjectList* list, u32 hash) {
    return Framework::FindDrawObjectByPaneHash(list, hash);
}

MenuDrawObject* FindByPane(const Framework::MenuDrawObjectList* list, const ks::lyt::PaneBase* pane) {
    if (pane != nullptr && list != nullptr)
        for (u32 i = 0; i < list->count; ++i)
            if (list->objects[i] != nullptr && list->objects[i]->pane == pane) return list->objects[i];
    return &Framework::DummyDrawObject();
}

void PlayPaneAnim(MenuDrawObject* o, const char* name) {
    if (o == nullptr || o->pane == nullptr || name == nullptr) return;
    ks::lyt::startPaneAnim(o->pane->animState, name, -1, 2, 0.0f, 1.0f);
}

void StopPaneAnim(MenuDrawObject* o, const char* name) {
    if (o == nullptr || o->pane == nullptr || name == nullptr) return;
    ks::lyt::stopPaneAnim(o->pane->animState, name);
}

bool IsPaneAnimPlaying(MenuDrawObject* o, const char* name) {
    if (o == nullptr || o->pane == nullptr || name == nullptr) return false;
    return ks::lyt::isPaneAnimPlaying(o->pane->animState, name);
}

void SetShown(MenuDrawObject* o, bool visible) {
    if (o != nullptr) o->SetVisible(visible, true);
}

ks::lyt::PaneBase* FindPaneByName(ks::lyt::PaneBase* under, const char* name) {
    if (under == nullptr) return nullptr;
    for (ks::lyt::PaneBase* p = under->getFirstChild(); p != nullptr; p = p->getNext()) {
        if (p->getParam() != nullptr && std::strcmp(p->getParam()->getData().name, name) == 0) return p;
        if (ks::lyt::PaneBase* deeper = FindPaneByName(p, name)) return deeper;
    }
    return nullptr;
}

void SetPaneHidden(ks::lyt::PaneBase* pane, bool hidden) {
    if (pane != nullptr && pane->getParam() != nullptr) pane->getParam()->getData().hidden = hidden ? 1 : 0;
}

void SetPaneString(ks::lyt::PaneBase* pane, const char* text) {
    if (pane != nullptr && pane->getType() == static_cast<u32>(ks::lyt::PaneType::Text))
        static_cast<ks::lyt::TextPane*>(pane)->setText(text != nullptr && *text != 0 ? text : " ");
}

} // namespace Kivo::Application
