#include "kivo/application/menu/MenuIcon.h"

#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {
MenuIcon* g_menuIcon = nullptr;
} // namespace

MenuIcon::MenuIcon() {
    g_menuIcon = this;
}

MenuIcon::~MenuIcon() {
    if (g_menuIcon == this) g_menuIcon = nullptr;
}

MenuIcon* MenuIcon::Current() {
    return g_menuIcon;
}

MenuIcon* MenuIcon::Create() {
    if (g_menuIcon != nullptr) return g_menuIcon;
    auto* w = Framework::NewMenuWindow<MenuIcon>();
    if (w == nullptr) return nullptr;
    Framework::MenuWindowArg message;
    message.head = Framework::WindowMsgId::Create;
    w->Open(0, &message);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    Framework::MenuWindow::SetInputEnable(w, false);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0); root != nullptr && root->root != nullptr)
        Framework::MenuWindow::AddChild(root->root, w);
    return w;
}

void MenuIcon::DestroyResident() {
    MenuIcon* w = g_menuIcon;
    g_menuIcon = nullptr;
    if (w != nullptr) Framework::MenuWindow::Destroy(w);
}

u64 MenuIcon::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Create) return 0;
    const int layout = Framework::GetLayoutIdByName(LayoutName);
    const bool loaded = layout >= 0 && LoadLayout(layout, 0);
    // A holder only: no input reaches it or its panes.
    flags &= ~Framework::MenuWindowFlags::Enabled;
    if (drawObjects != nullptr) drawObjects->SetEnabled(false);
    icon = FindDrawObject(IconPane);
    int found = icon != nullptr && !icon->IsDummy() ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        parts[i] = FindDrawObject(PartPanes[i]);
        found += parts[i] != nullptr && !parts[i]->IsDummy() ? 1 : 0;
    }
    nn::diag::LogVerbose(1, "menu: item icon window: %s, %d of 5 parts found, no input",
                         loaded ? "layout mn_itemicon" : "no layout mn_itemicon", found);
    return 0;
}

} // namespace Kivo::Application
