#include "kivo/framework/MenuDrawParamManager.h"

#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextPane.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"

namespace Kivo::Framework {

MenuDrawParamManager g_menuDrawParamManager;

namespace {

bool IsType(const ks::lyt::PaneBase* pane, ks::lyt::PaneType type) {
    return pane != nullptr && pane->getType() == static_cast<u32>(type);
}

u32 LoadLE32(const u8* p) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

// The drawn width of a text pane: its draw object's laid-out text when the window has one,
// else the pane's own width.
f32 DrawnTextWidth(ks::lyt::PaneBase* pane, f32 paneWidth) {
    MenuWindow* window = g_menuDrawParamManager.notedWindow;
    if (window != nullptr && window->drawObjects != nullptr) {
        const MenuDrawObjectList* list = window->drawObjects;
        for (u32 i = 0; i < list->count; ++i)
            if (list->objects[i] != nullptr && list->objects[i]->pane == pane) {
                const f32 w = GetDrawObjectTextWidth(list->objects[i]);
                return w > 0.0f ? w : paneWidth;
            }
    }
    return paneWidth;
}

} // namespace

f32 ShiftTextCaptureX(f32 x, f32 paneWidth, f32 w, u32 alignment, u32 origin) {
    if (alignment == 1) {
        if (origin == 0) return x + paneWidth / 2 - w / 2;
        if (origin == 1) return x - w / 2;
        if (origin == 2) return x - w;
    } else if (alignment == 2) {
        if (origin == 0) return x + paneWidth - w;
        if (origin == 1) return x + paneWidth / 2 - w;
        if (origin == 2) return x - w;
    }
    return x;
}

bool MenuDrawParamManager::CaptureButton(ks::lyt::PaneBase* pane) {
    if (pane == nullptr || pane->getParam() == nullptr) return false;
    const ks::lyt::PaneParamBase* param = pane->getParam();
    const ks::lyt::PaneParamData& d = param->getData();
    if (d.helpTag == 0 || d.helpOff != 0 || !(pane->getCurrentColor()[3] > 0.0f)) return false;
    // Shown, active and answering, up to the root.
    if (!ks::lyt::isPaneHoverable(*pane)) return false;
    f32 x = param->globalPosition[0];
    f32 y = param->globalPosition[1];
    const f32 width = param->currentSize[0] * param->globalScale[0];
    const f32 height = param->currentSize[1] * param->globalScale[1];
    if (IsType(pane, ks::lyt::PaneType::Text)) {
        const auto* text = static_cast<const ks::lyt::TextPane*>(pane);
        const u32 alignment = text->getTextParam() != nullptr ? LoadLE32(text->getTextParam()->getStyle() + 0x20) : 0;
        x = ShiftTextCaptureX(x, width, DrawnTextWidth(pane, width), alignment, d.originX);
    }
    x += static_cast<f32>(static_cast<i32>(d.helpOffset[0]));
    y += static_cast<f32>(static_cast<i32>(d.helpOffset[1]));
    // A list's item counts only in view, with its point inside the list's rectangle.
    for (const ks::lyt::PaneBase* p = pane->getParent(); p != nullptr; p = p->getParent()) {
        if (!IsType(p, ks::lyt::PaneType::List)) continue;
        f32 r[4];
        static_cast<const ks::lyt::ListPane*>(p)->screenRect(r);
        if (x < r[0] || y < r[1] || x >= r[0] + r[2] || y >= r[1] + r[3]) return false;
    }
    if (count >= Capacity) return false;
    entries[count++] = {x, y, width, height, d.userWord, d.helpTag, param->hashId};
    return true;
}

void MenuDrawParamManager::VisitTree(ks::lyt::PaneBase* pane) {
    for (ks::lyt::PaneBase* c = pane; c != nullptr; c = c->getNext()) {
        (void)CaptureButton(c);
        if (c->getFirstChild() != nullptr) VisitTree(c->getFirstChild());
    }
}

void MenuDrawParamManager::VisitPane(ks::lyt::PaneBase* pane) {
    if (pane == nullptr) return;
    if (IsType(pane, ks::lyt::PaneType::List)) {
        auto* list = static_cast<ks::lyt::ListPane*>(pane);
        for (u32 i = 0; i < list->getItemCount(); ++i) {
            ks::lyt::PaneBase* item = list->getItem(i);
            if (item == nullptr) continue;
            (void)CaptureButton(item);
            if (item->getFirstChild() != nullptr) VisitTree(item->getFirstChild());
        }
        return;
    }
    (void)CaptureButton(pane);
    // A parts pane's panes are its content's, not children of its own.
    if (IsType(pane, ks::lyt::PaneType::Parts)) {
        if (ks::lyt::RootPane* content = static_cast<ks::lyt::PartsPane*>(pane)->getContent()) VisitPane(content);
        return;
    }
    for (ks::lyt::PaneBase* c = pane->getFirstChild(); c != nullptr; c = c->getNext())
        VisitPane(c);
}

void MenuDrawParamManager::VisitWindow(MenuWindow* window) {
    for (MenuWindow* w = window; w != nullptr; w = w->nextSibling) {
        if ((w->flags & MenuWindowFlags::Active) != 0 && w->priority <= levels[levelIndex & 3]) {
            notedWindow = w;
            if (ks::lyt::Instance* instance = w->GetLayoutInstance()) VisitPane(instance->getRootPane());
        }
        if (w->firstChild != nullptr) VisitWindow(w->firstChild);
    }
}

void MenuDrawParamManager::CaptureSelectHelp() {
    count = 0;
    for (int layer = 0; layer < 4; ++layer) {
        MenuLayerRoot* root = GetMenuRootWindow(layer);
        if (root != nullptr && root->root != nullptr) VisitWindow(root->root);
    }
    notedWindow = nullptr;
}

} // namespace Kivo::Framework
