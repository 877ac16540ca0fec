#include "kivo/application/menu/DropItemMenu.h"

#include <cstdio>
#include <cstring>

#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Kivo::Framework::MenuDrawObject;
using Kivo::Framework::MenuWindow;
using Kivo::Framework::WindowMsg;
namespace Id = Kivo::Framework::WindowMsgId;
namespace Flags = Kivo::Framework::MenuWindowFlags;

namespace {
constexpr int LayoutId = 1, LayoutPart = 10;
constexpr u32 CaptionGroupHash = 0xba7e0150u, ListHash = 0x4d6b513du;
constexpr u32 CaptionHashes[2] = {0x2dacd8d8u, 0x5aabe84eu};
// The three panes of a row (pane ids 112-114 of the sample layout).
constexpr u32 RowIconHash = 0xd4620087u, RowNameHash = 0xa3653011u, RowCountHash = 0x3d01a5b2u;
// A magic's icon part, its category image and mark (pane ids 115, 142 and 143).
constexpr u32 RowIconPartId = 115, RowCategoryId = 142, RowMarkId = 143;
u32 PaneHash(u32 id) {
    const ks::lyt::PaneIdPath path{id, nullptr};
    return ks::lyt::hashPaneIdPath(&path);
}
constexpr i32 CaptionTexts[2] = {8149, 8150};
constexpr int BlockBit = 6, BlockWord = 7;
constexpr i32 SePage = 2031, SeClose = 28;
constexpr u8 Priority = 80;
constexpr u8 AbilityCategory = 34;

DropItemMenu* g_dropItemMenu = nullptr;

void Se(i32 id) {
    Framework::PlaySe(id, 0, false, 1.0f);
}

MenuDrawObject* LayoutRoot(const MenuWindow* w) {
    return w->drawObjects != nullptr ? w->drawObjects->Get(0) : nullptr;
}

bool LayoutPlays(const MenuWindow* w, const char* name) {
    MenuDrawObject* root = LayoutRoot(w);
    return root != nullptr && IsPaneAnimPlaying(root, name);
}

// The draw object of a row's pane: the rows share their pane ids, so a look-up by hash would
// find the first row's.
MenuDrawObject* ObjectOf(const MenuWindow* w, const ks::lyt::PaneBase* pane) {
    if (pane != nullptr && w->drawObjects != nullptr)
        for (u32 i = 0; i < w->drawObjects->count; ++i)
            if (w->drawObjects->objects[i] != nullptr && w->drawObjects->objects[i]->pane == pane)
                return w->drawObjects->objects[i];
    return &Framework::DummyDrawObject();
}

void SetRowIcon(ks::lyt::PaneBase* pane, const SpoilsList::ItemListEntry& e) {
    if (pane == nullptr) return;
    const char* name = e.category == AbilityCategory || IsAbilityId(e.id) ? GetSkillIconName(e.id % 1000u)
                                                                          : GetItemIconNameForId(e.id);
    Framework::MenuImageDrawObject::SetTextureSlot(pane, FindIconTextureId(name), 0);
}
} // namespace

DropItemMenu* DropItemMenu::Create() {
    if (g_dropItemMenu != nullptr) return g_dropItemMenu;
    DropItemMenu* w = Framework::NewMenuWindow<DropItemMenu>();
    if (w == nullptr) return nullptr;
    Framework::MenuWindowArg create;
    create.head = Id::Create;
    w->Open(0, &create);
    w->flags |= Flags::FromFactory;
    g_dropItemMenu = w;
    return w;
}

DropItemMenu* DropItemMenu::Get() {
    return g_dropItemMenu;
}

void DropItemMenu::ShowList(const DropItemMenuData& data) {
    DropItemMenu* w = g_dropItemMenu;
    if (w == nullptr) return;
    MenuHelp::Release(nullptr);
    w->flags = (w->flags | Flags::StopWhenClosed) & ~Flags::Active;
    Framework::MenuWindowArg arg;
    arg.param1 = reinterpret_cast<u64>(&data);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow::Open(root != nullptr ? root->root : nullptr, w, &arg);
    Framework::UpdatePopupWindowList(w, false);
}

i32 DropItemMenu::IsDone() {
    return g_dropItemMenu == nullptr ? 1 : g_dropItemMenu->closed;
}

void DropItemMenu::HideWindow() {
    if (g_dropItemMenu == nullptr) return;
    g_dropItemMenu->page = 0;
    MenuWindow::Hide(g_dropItemMenu, true);
}

void DropItemMenu::DestroyWindow() {
    if (g_dropItemMenu == nullptr) return;
    DropItemMenu* w = g_dropItemMenu;
    g_dropItemMenu = nullptr;
    MenuWindow::Destroy(w);
}

i32 DropItemMenu::RowsOnPage(i32 count, i32 p) {
    const i32 pages = PageCount(count);
    if (p < 0 || p >= pages) return 0;
    if (p < pages - 1) return RowsPerPage;
    const i32 rest = count % RowsPerPage;
    return rest == 0 ? RowsPerPage : rest;
}

void DropItemMenu::FillPage(i32 p) {
    const i32 rows = RowsOnPage(items.count, p);
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(list);
    if (lo == nullptr) return;
    if (lo->table != nullptr) lo->table->SetItemCount(rows);
    // The list grows from its one-row size by a row pitch for each further row.
    if (listBaseHeight < 0.0f) listBaseHeight = static_cast<f32>(lo->GetHeight());
    const f32 pitch = lo->GetItemPitch();
    if (rows > 0) lo->SetHeight(listBaseHeight + static_cast<f32>(rows - 1) * pitch);
    lo->SetVisibleItemCount(1, static_cast<u32>(rows));
    for (i32 r = 0; r < rows; ++r) {
        const SpoilsList::ItemListEntry& e = items.entries[RowsPerPage * p + r];
        lo->CopyItemChildFromTemplate(r, 0);
        auto child = [&](u32 id) { return ObjectOf(this, lo->FindItemChild(static_cast<u32>(r), PaneHash(id))); };
        BodyCategoryIcon category{child(RowCategoryId), child(RowMarkId)};
        MenuDrawObject* iconPart = child(RowIconPartId);
        // A magic shows its icon part; a layout without one, or any other item, the plain icon.
        if (!iconPart->IsDummy() && ShowMagicIconPart(iconParts, iconPart, category, e.id)) {
            SetShown(ObjectOf(this, lo->FindItemChild(static_cast<u32>(r), RowIconHash)), false);
            nn::diag::LogVerbose(1, "menu: drop item window row %d: magic %u in its icon part (category %u%s)", int(r),
                                 unsigned(e.id), unsigned(category.chipNumber),
                                 category.markerChip != 0 ? ", marked" : "");
        } else if (!iconPart->IsDummy() && e.category != AbilityCategory && !IsAbilityId(e.id)) {
            // An item shows its icon over its rarity's background in the icon part.
            SetShown(iconPart, true);
            iconPart->SetItemIcon(e.id, true, false, false);
            SetShown(ObjectOf(this, lo->FindItemChild(static_cast<u32>(r), RowIconHash)), false);
        } else {
            SetRowIcon(lo->FindItemChild(static_cast<u32>(r), RowIconHash), e);
        }
        const char* name = GetItemName(e.id, true, false);
        Framework::SetDrawObjectText(ObjectOf(this, lo->FindItemChild(static_cast<u32>(r), RowNameHash)),
                                     name != nullptr ? name : "");
        char digits[8];
        std::snprintf(digits, sizeof digits, "%u", unsigned(e.quantity));
        Framework::SetDrawObjectText(ObjectOf(this, lo->FindItemChild(static_cast<u32>(r), RowCountHash)), digits);
    }
}

void DropItemMenu::OnCreate() {
    if (!LoadLayout(LayoutId, LayoutPart))
        nn::diag::LogVerbose(2, "menu: no layout %d part %d; the drop item window runs without its panes", LayoutId,
                             LayoutPart);
    captionGroup = FindByPaneHash(drawObjects, CaptionGroupHash);
    list = FindByPaneHash(drawObjects, ListHash);
    if (auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(list); lo != nullptr && lo->table != nullptr) {
        lo->table->flags &= ~Framework::ListFlag::HandlesInput;
        if (lo->table->listWindow != nullptr) MenuWindow::SetEnable(lo->table->listWindow, true);
    }
    for (int i = 0; i < 2; ++i) {
        captions[i] = FindByPaneHash(drawObjects, CaptionHashes[i]);
        const char* text = GetMenuText(CaptionTexts[i], 0);
        Framework::SetDrawObjectText(captions[i], text != nullptr ? text : "");
    }
    closed = 0;
    flags |= Flags::StopWhenClosed;
    MenuWindow::SetInputEnable(this, false);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0); root != nullptr)
        MenuWindow::AddChild(root->root, this);
    soundOn = 1;
    SetPriority(Priority);
}

void DropItemMenu::OnOpenStart(const DropItemMenuData* data) {
    soundOn = 1;
    closed = 0;
    SetMenuBlockBit(BlockBit, BlockWord);
    if (data != nullptr)
        std::memcpy(static_cast<void*>(&items), data, sizeof items);
    else
        items = DropItemMenuData{};
    if (items.count < 0) items.count = 0;
    if (items.count > static_cast<i32>(DropItemMenuData::Capacity)) items.count = DropItemMenuData::Capacity;
    pageCount = static_cast<u8>(PageCount(items.count));
    page = 0;
    FillPage(0);
    frameCounter = 0;
    if (items.noFocus == 0)
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    else if (items.autoFrames == 0)
        items.autoFrames = AutoModeFrames;
    if (soundOn != 0) Se(SePage);
    nn::diag::LogVerbose(1, "kivo: the drop item window opens with %d items on %u pages (%s)", items.count,
                         unsigned(pageCount), items.autoFrames != 0 ? "turning by itself" : "waiting for a button");
}

void DropItemMenu::NextPage(bool sound) {
    ++page;
    if (page < pageCount) {
        pageState = PageClosing;
        StartLayoutAnim("MenuWindowClose", true);
        if (sound && soundOn != 0) Se(SePage);
        return;
    }
    MenuWindow::SoftClose(this, false);
}

void DropItemMenu::OnUpdate() {
    switch (pageState) {
    case PageOpening:
        if (!LayoutPlays(this, "MenuWindowOpen")) pageState = PageShown;
        return;
    case PageClosing:
        if (LayoutPlays(this, "MenuWindowClose")) return;
        FillPage(page);
        pageState = PageOpening;
        StartLayoutAnim("MenuWindowOpen", true);
        return;
    default:
        break;
    }
    if (items.autoFrames != 0 && frameCounter > items.autoFrames) {
        frameCounter = 0;
        NextPage(false);
    }
    ++frameCounter;
}

void DropItemMenu::OnInput() {
    if (frameCounter < InputDelayFrames || pageState != PageShown) return;
    const auto* own = static_cast<const Framework::MenuInputState*>(inputContext[1]);
    const Framework::MenuInputState* in = own != nullptr ? own : Framework::GetMenuInputState();
    if (in == nullptr) return;
    if ((in->trigger & 0x3u) != 0 || (in->pointer.release & 0x2u) != 0) NextPage(true);
}

u64 DropItemMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate();
        break;
    case Id::OpenStarted:
        OnOpenStart(reinterpret_cast<const DropItemMenuData*>(msg.param1));
        break;
    case Id::Update:
        OnUpdate();
        break;
    case Id::Input:
        OnInput();
        break;
    case Id::CloseStarted:
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        if (soundOn != 0) Se(SeClose);
        Framework::UpdatePopupWindowList(this, true);
        break;
    case Id::CloseFinished:
        closed = 1;
        ClearMenuBlockBit(BlockBit, BlockWord);
        break;
    case Id::Destroy:
        if (g_dropItemMenu == this) g_dropItemMenu = nullptr;
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
