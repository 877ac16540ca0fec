#include "kivo/application/menu/MenuPaneLookup.h"

#include "kivo/framework/MenuDrawObject.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;

MenuDrawObject* FindByPaneHash(const Framework::MenuDrawObjectList* list, u32 hash) {
    return Framework::FindDrawObjectByPaneHash(list, hash);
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

} // namespace Kivo::Application
