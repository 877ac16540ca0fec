#include "kivo/application/menu/OrganizeWindows.h"

#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u8 BackgroundPriority = 90, FoundationPriority = 89;
constexpr const char* ClassListLayout = "mn_organize_class_list";
constexpr const char* DetailLayout = "mn_organize_unit_detail";

// Sub-layout `part` of `layout` drawn without input, linked under the layer 0 root.
void Prepare(Framework::MenuWindowWrap* w, const char* layout, int part, u8 priority) {
    if (layout != nullptr && !w->LoadLayout(Framework::GetLayoutIdByName(layout), part))
        nn::diag::LogVerbose(1, "kivo: no layout %s (part %d); the organize window shows nothing", layout, part);
    w->SetPriority(priority);
    w->flags &= ~Framework::MenuWindowFlags::Enabled;
    w->SetInputAccept(false);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        Framework::MenuWindow::AddChild(root->root, w);
}

template <class T> T* Make(u64 param1, u64 param2) {
    T* w = Framework::NewMenuWindow<T>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg arg{1, param1, param2};
    w->Open(0, &arg);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

} // namespace

u64 OrganizeBG::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Create) return 0;
    const char* layout = nullptr;
    u32 pane = BackPane;
    switch (msg.param1) {
    case List:
        layout = OrganizeUnitListLayout;
        break;
    case ClassList:
        layout = ClassListLayout;
        pane = ClassBackPane;
        break;
    case Detail:
        layout = DetailLayout;
        break;
    default:
        break;
    }
    Prepare(this, layout, 0, BackgroundPriority);
    if (layout != nullptr) SetShown(FindByPaneHash(drawObjects, pane), true);
    return 0;
}

u64 OrganizeFoundation::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Framework::WindowMsgId::Create) Prepare(this, OrganizeUnitListLayout, 1, FoundationPriority);
    return 0;
}

u64 OrganizeKeySignal::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Create) return 0;
    Prepare(this, OrganizeUnitListLayout, 4, static_cast<u8>(msg.param2));
    text = FindByPaneHash(drawObjects, TextPane);
    const char* label = reinterpret_cast<const char*>(static_cast<uintptr_t>(msg.param1));
    Framework::SetDrawObjectText(text, label != nullptr ? label : "");
    leftMargin = FindByPaneHash(drawObjects, MarginPane)->GetPaneRect(false).x;
    gap = FindByPaneHash(drawObjects, GapPane)->GetPaneRect(false).x;
    nn::diag::LogVerbose(1, "kivo: organize: key signal \"%s\"%s", label != nullptr ? label : "",
                         text->IsDummy() ? " without its text pane" : "");
    // The layout right-aligns the text at the pane's right edge, where the shrunk pane would end.
    return 0;
}

void OrganizeKeySignal::SetDimmed(bool dimmed) {
    if (text == nullptr) return;
    // Packed with red lowest: grey at half strength or white, both opaque.
    text->SetColor(dimmed ? 0xFF808080u : 0xFFFFFFFFu);
}

void OrganizeKeySignal::PlaceLeftOf(const OrganizeKeySignal* right) {
    if (right == nullptr || text == nullptr || right->text == nullptr || text->IsDummy()) return;
    const f32 x = right->text->GetPaneRect(false).x - text->GetPaneRect(false).w - gap;
    text->SetPositionXRaw(x);
}

OrganizeBG* CreateOrganizeBG(u8 mode) {
    return Make<OrganizeBG>(mode, 0);
}

OrganizeFoundation* CreateOrganizeFoundation() {
    return Make<OrganizeFoundation>(0, 0);
}

OrganizeKeySignal* CreateOrganizeKeySignal(const char* text, int priority) {
    return Make<OrganizeKeySignal>(static_cast<u64>(reinterpret_cast<uintptr_t>(text)), static_cast<u64>(priority));
}

void ShowOrganizeWindow(Framework::MenuWindow* window, bool shown) {
    if (window == nullptr || (window->flags & Framework::MenuWindowFlags::ClosedForGood) != 0) return;
    // Linked under the root from its creation, the window draws while it is enabled.
    Framework::MenuWindow::SetEnable(window, shown);
}

void DropOrganizeWindow(Framework::MenuWindow* window) {
    if (window == nullptr) return;
    window->SetInputAccept(false);
    (void)Framework::MenuWindow::Close(window);
}

} // namespace Kivo::Application
