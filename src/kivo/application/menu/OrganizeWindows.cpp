#include "kivo/application/menu/OrganizeWindows.h"

#include <cstdio>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "ks/lyt/Pane.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u8 BackgroundPriority = 90, FoundationPriority = 89, UnionNamePriority = 89;
// Pane ids of part 3 of the unit list's layout.
constexpr u32 UnionNameTextId = 1342, UnionNumberId = 1343, UnionIconId = 1344;

u32 IdHash(u32 id) {
    const ks::lyt::PaneIdPath path{id, nullptr};
    return ks::lyt::hashPaneIdPath(&path);
}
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

OrganizeUnionName* OrganizeUnionNameInstance = nullptr;

int AffiliationIndex(const UNIT_PARAM* unit) {
    return unit != nullptr ? unit->variantFlags & 0x1F : OrganizeUnionName::OwnName;
}

OrganizeUnionName::~OrganizeUnionName() {
    name = number = icon = nullptr;
    if (OrganizeUnionNameInstance == this) OrganizeUnionNameInstance = nullptr;
}

u64 OrganizeUnionName::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Create) return 0;
    Prepare(this, OrganizeUnitListLayout, 3, UnionNamePriority);
    name = FindByPaneHash(drawObjects, IdHash(UnionNameTextId));
    number = FindByPaneHash(drawObjects, IdHash(UnionNumberId));
    icon = FindByPaneHash(drawObjects, IdHash(UnionIconId));
    return 0;
}

void OrganizeUnionName::SetUnit(const UNIT_PARAM* unit) {
    index = AffiliationIndex(unit);
    char own[sizeof(ARMY_NAME_SHORT::text) + 1] = {};
    const char* text = nullptr;
    if (index != OwnName) text = g_battleDataManager.GetAffiliationName(index);
    if (index == OwnName || text == nullptr) {
        // The army's own name, as the current language shows it.
        const ARMY_NAME_SHORT shown = GetNameRecord(g_army.firstName);
        std::memcpy(own, shown.text, sizeof shown.text);
        text = own;
    }
    Framework::SetDrawObjectText(name, text);
    char value[16];
    std::snprintf(value, sizeof value, "%d", GetVariable(GameFlagWorkStore(), NumberFlag));
    Framework::SetDrawObjectText(number, value);
    char iconName[32];
    std::snprintf(iconName, sizeof iconName, "bt_parts02_%04d_00", index - 1);
    if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(icon))
        image->SetTextureId(FindIconTextureId(iconName));
    nn::diag::LogVerbose(1, "kivo: organize: the union name shows affiliation %d \"%s\" (number %s, icon %s)", index,
                         text, value, iconName);
}

OrganizeUnionName* OpenOrganizeUnionName(bool withSequence) {
    (void)withSequence; // the window has no opening sequence of its own
    OrganizeUnionName* w = OrganizeUnionNameInstance;
    if (w == nullptr) {
        w = Make<OrganizeUnionName>(0, 0);
        if (w == nullptr) return nullptr;
        OrganizeUnionNameInstance = w;
    }
    ShowOrganizeWindow(w, true);
    return w;
}

void CloseOrganizeUnionName(bool immediate, bool release) {
    OrganizeUnionName* w = OrganizeUnionNameInstance;
    if (w == nullptr) return;
    (void)immediate; // hidden or dropped at once either way: it has no closing sequence
    if (release) {
        OrganizeUnionNameInstance = nullptr;
        DropOrganizeWindow(w);
        return;
    }
    ShowOrganizeWindow(w, false);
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

void LetGoOrganizeContextMenu(Framework::MenuContextMenu* menu) {
    menu->SetActive(false);
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), menu);
    menu->StopLayoutAnim("MenuFadeOut", true);
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, menu);
}

} // namespace Kivo::Application
