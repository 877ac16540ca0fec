// Window-level operations on a window's layout: activity and the layout's animations.
#include <cstring>
#include <functional>

#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/framework/MenuPaneHelpers.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

namespace {

ks::lyt::PaneBase* LayoutRoot(const MenuWindow* w) {
    return w->drawObjects != nullptr ? w->drawObjects->root : nullptr;
}

const ks::lyt::PaneAnimation* FindByName(ks::lyt::PaneBase* pane, const char* name) {
    if (pane == nullptr || pane->getParam() == nullptr || name == nullptr) return nullptr;
    for (const ks::lyt::PaneAnimation* a = pane->getParam()->getFirstAnimation(); a != nullptr; a = a->next)
        if (std::strcmp(a->getName(), name) == 0) return a;
    return nullptr;
}

void StepAll(ks::lyt::PaneBase* pane) {
    ks::lyt::updatePaneAnimState(pane->animState, 0.0f, 0.0f);
    pane->traverse([](ks::lyt::PaneBase& p) {
        ks::lyt::updatePaneAnimState(p.animState, 0.0f, 0.0f);
        return false;
    });
}

} // namespace

void MenuWindow::SetActive(bool active) {
    flags = active ? (flags | MenuWindowFlags::Active) : (flags & ~MenuWindowFlags::Active);
    if (ks::lyt::PaneBase* root = LayoutRoot(this)) {
        const bool takes = (root->getFlags() & ks::lyt::PaneBase::FlagResponses) != 0;
        if (takes != active && root->getResponder() != nullptr) root->setResponseEnable(active);
    }
}

void MenuWindow::SetLayoutShown(bool shown) {
    if (ks::lyt::Instance* instance = GetLayoutInstance())
        instance->flags = shown ? (instance->flags & ~ks::lyt::Instance::FlagHidden)
                                : (instance->flags | ks::lyt::Instance::FlagHidden);
}

bool MenuWindow::IsLayoutShown() const {
    const ks::lyt::Instance* instance = GetLayoutInstance();
    return instance != nullptr && (instance->flags & ks::lyt::Instance::FlagHidden) == 0;
}

void MenuWindow::SetLayoutInput(bool on) {
    ks::lyt::Instance* instance = GetLayoutInstance();
    ks::lyt::RootPane* root = instance != nullptr ? instance->getRootPane() : nullptr;
    if (root == nullptr || (root->respondersEnabled != 0) == on) return;
    root->respondersEnabled = on ? 1 : 0;
    if (!on) ResetLayoutPointerInput();
}

bool MenuWindow::LayoutTakesInput() const {
    const ks::lyt::Instance* instance = GetLayoutInstance();
    return instance != nullptr && instance->getRootPane() != nullptr && instance->getRootPane()->respondersEnabled != 0;
}

void StartAnimInWindowTree(MenuWindow* window, const char* name) {
    if (window == nullptr) return;
    window->StartLayoutAnim(name, true);
    for (MenuWindow* c = window->firstChild; c != nullptr; c = c->nextSibling)
        StartAnimInWindowTree(c, name);
}

void StopAnimInWindowTree(MenuWindow* window, const char* name) {
    if (window == nullptr) return;
    window->StopLayoutAnim(name, true);
    for (MenuWindow* c = window->firstChild; c != nullptr; c = c->nextSibling)
        StopAnimInWindowTree(c, name);
}

void MenuWindow::startAutoAnim() {
    ks::lyt::PaneBase* root = LayoutRoot(this);
    if (root == nullptr) return;
    int started = 0;
    const auto start = [&started](ks::lyt::PaneBase& pane) {
        if (pane.getParam() == nullptr) return false;
        for (const ks::lyt::PaneAnimation* a = pane.getParam()->getFirstAnimation(); a != nullptr; a = a->next)
            if (a->autoPlay == 1) {
                ks::lyt::startPaneAnimOnPane(pane.animState, a->getName(), -1, 0.0f, 1.0f);
                ++started;
            }
        return false; // every pane
    };
    start(*root);
    root->traverse(std::function<bool(ks::lyt::PaneBase&)>(start));
    if (started != 0)
        nn::diag::LogVerbose(1, "menu: a window of layout %d opens with %d automatic animations",
                             drawObjects != nullptr ? drawObjects->layoutId : -1, started);
}

void MenuWindow::RestartAnimTree(const char* name, f32 rate) {
    if (name == nullptr) return;
    if (ks::lyt::PaneBase* root = LayoutRoot(this)) {
        const auto restart = [&](ks::lyt::PaneBase& pane) {
            if (ks::lyt::findPaneAnimByName(pane, name) != nullptr)
                ks::lyt::startPaneAnimOnPane(pane.animState, name, -1, 0.0f, rate);
            return false;
        };
        restart(*root);
        root->traverse(std::function<bool(ks::lyt::PaneBase&)>(restart));
    }
    for (MenuWindow* c = firstChild; c != nullptr; c = c->nextSibling)
        c->RestartAnimTree(name, rate);
}

void SetAnimFrameInWindowTree(MenuWindow* window, const char* name, f32 frame) {
    if (window == nullptr) return;
    window->SetLayoutAnimFrame(name, frame);
    for (MenuWindow* c = window->firstChild; c != nullptr; c = c->nextSibling)
        SetAnimFrameInWindowTree(c, name, frame);
}

void MenuWindow::StartLayoutAnim(const char* name, bool tree) {
    ks::lyt::PaneBase* root = LayoutRoot(this);
    if (root == nullptr || name == nullptr) return;
    if (tree) {
        ks::lyt::startPaneAnim(root->animState, name, 2, 0, 0.0f, 1.0f);
        return;
    }
    ks::lyt::startPaneAnimOnPane(root->animState, name, -1, 0.0f, 1.0f);
}

int MenuWindow::PlayLayoutAnim(const char* name, bool tree) {
    ks::lyt::PaneBase* root = LayoutRoot(this);
    if (root == nullptr || name == nullptr) return 0;
    if (tree) {
        ks::lyt::startPaneAnim(root->animState, name, 2, 0, 0.0f, 1.0f);
    } else if (const ks::lyt::PaneAnimation* a = FindByName(root, name)) {
        ks::lyt::startPaneAnimByKey(root->animState, a->key, 0, 0.0f, 1.0f);
    }
    return 0;
}

bool MenuWindow::HasAnim(const char* name, bool tree) const {
    ks::lyt::PaneBase* root = LayoutRoot(this);
    if (root == nullptr || name == nullptr) return false;
    if (tree) return ks::lyt::isPaneAnimPlaying(root->animState, name);
    const ks::lyt::PaneAnimation* a = FindByName(root, name);
    if (a == nullptr) return false;
    const ks::lyt::PaneAnimEntry* e = root->animState.findByKey(a->key);
    return e != nullptr && e->playState == ks::lyt::AnimPlaying;
}

f32 MenuWindow::GetLayoutAnimLength(const char* name) const {
    ks::lyt::PaneBase* root = LayoutRoot(this);
    if (root == nullptr || name == nullptr) return -1.0f;
    f32 longest = -1.0f;
    const auto take = [&](ks::lyt::PaneBase& p) {
        if (const ks::lyt::PaneAnimation* a = FindByName(&p, name))
            if (a->length > longest) longest = a->length;
        return false;
    };
    take(*root);
    root->traverse(take);
    return longest;
}

void MenuWindow::SetLayoutAnimFrame(const char* name, f32 frame) {
    ks::lyt::PaneBase* root = LayoutRoot(this);
    if (root == nullptr || name == nullptr) return;
    ks::lyt::setPaneAnimFrame(root->animState, name, frame);
    root->traverse([&](ks::lyt::PaneBase& p) {
        ks::lyt::setPaneAnimFrame(p.animState, name, frame);
        return false;
    });
}

void MenuWindow::StopLayoutAnim(const char* name, bool tree) {
    ks::lyt::PaneBase* root = LayoutRoot(this);
    if (root == nullptr || name == nullptr) return;
    if (tree) {
        ks::lyt::stopPaneAnim(root->animState, name);
        return;
    }
    RemovePaneAnimByName(root->animState, name);
}

void MenuWindow::RefreshLayout(bool) {
    ComputeDrawState(drawState, this);
    if (ks::lyt::PaneBase* root = LayoutRoot(this)) StepAll(root);
}

void MenuWindow::SetRect(int px, int py, int pw, int ph) {
    x = static_cast<f32>(px);
    y = static_cast<f32>(py);
    width = static_cast<f32>(pw);
    height = static_cast<f32>(ph);
    ks::lyt::PaneBase* root = drawObjects != nullptr ? drawObjects->root : nullptr;
    if (root == nullptr || root->getParam() == nullptr) return;
    ks::lyt::PaneParamData& d = root->getParam()->getData();
    if (d.position[0] == x && d.position[1] == y && d.size[0] == width && d.size[1] == height) return;
    d.position[0] = x;
    d.position[1] = y;
    d.size[0] = width;
    d.size[1] = height;
    root->invalidateTransform();
}

void MenuWindow::PlaceLayoutRoot(f32 px, f32 py) {
    ks::lyt::PaneBase* root = LayoutRoot(this);
    if (root == nullptr) {
        const ks::lyt::Instance* instance = GetLayoutInstance();
        root = instance != nullptr ? instance->getRootPane() : nullptr;
    }
    if (root == nullptr || root->getParam() == nullptr) return;
    ks::lyt::PaneParamData& d = root->getParam()->getData();
    if (d.position[0] == px && d.position[1] == py) return;
    d.position[0] = px;
    d.position[1] = py;
    root->invalidateTransform();
}

} // namespace Kivo::Framework
