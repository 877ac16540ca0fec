#include "kivo/application/menu/OrganizeItemInfo.h"

#include <cstdio>
#include <cstring>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/math/QuickSort.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

OrganizeItemInfo* g_itemInfo = nullptr;

constexpr u64 Bit(u32 n) {
    return u64(1) << n;
}

// The panes by role: the organize layout's serials, then the shop layout's.
constexpr u32 PaneSerials[2][OrganizeItemInfo::RoleCount] = {
    {1230, 1231, 1236, 1237, 1246, 1242, 1243, 1244, 1954, 1944},
    {2230, 2231, 2236, 2237, 2246, 2242, 2243, 2244, 1954, 1944},
};
constexpr u32 PageNameHash = 0xECE4D035u;  // 1235, in a page selector item
constexpr u32 ClassNameHash = 0xE5529C1Eu; // 1239, in a class list item
constexpr u32 ClassMarkHash = 0xD3CFB27Du; // 1240

u32 HashSerial(u32 serial) {
    // A layout's own pane: the name hash of its serial's path.
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%u", serial);
    u32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < n; ++i) {
        crc ^= static_cast<u8>(digits[i]);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

int CompareClassOrder(const void* a, const void* b) {
    return static_cast<int>(static_cast<const ItemInfoClassEntry*>(a)->order) -
           static_cast<int>(static_cast<const ItemInfoClassEntry*>(b)->order);
}

const char* ClassName(int classId) {
    const char* label = g_battleDataManager.GetRowText(classId, 0);
    if (label == nullptr) {
        return "";
    }
    const char* text = g_textManager != nullptr ? g_textManager->GetText(label) : label;
    return text != nullptr ? text : "";
}

} // namespace

u16 BuildItemInfoClassEntries(ItemInfoClassEntry out[ItemInfoClassCapacity], i8* selected) {
    const PROGRESS_ENTRY* records = GetProgressRecord().entries;
    u16 n = 0;
    for (int c = 1; c <= ItemInfoClassCapacity; ++c) {
        const DataRow row = g_battleDataManager.classTable().Row(static_cast<u32>(c));
        if (!row.valid()) {
            continue;
        }
        const PROGRESS_ENTRY& r = records[c];
        const bool special = row.U8(88) != 0 || (r.value & Bit(36)) != 0;
        if ((r.value & (special ? ~u64(0xFFFF) : u64(0xFFFF))) == 0) {
            continue;
        }
        ItemInfoClassEntry& e = out[n++];
        e.stateA = static_cast<u8>(r.word & 0xFF);
        e.stateB = c == 21 || c == 60 ? e.stateA : static_cast<u8>(r.word >> 8);
        e.classId = static_cast<i16>(c);
        e.order = row.U8(168);
        bool selectable = false;
        if (c == 59) {
            selectable = false;
        } else if (c == 60) {
            selectable = true;
        } else {
            const bool ordinary = !special;
            const bool b0 = ordinary && (r.value & Bit(0)) != 0;
            const bool b1 = ordinary && (r.value & Bit(1)) != 0;
            if (b0 && !b1) {
                selectable = false;
            } else if (c == 21 || (b1 && !b0)) {
                selectable = true;
            } else {
                selectable = (r.value & Bit(37)) != 0;
            }
        }
        e.selectable = selectable ? 1 : 0;
    }
    if (n >= 2) {
        u8 temporary[sizeof(ItemInfoClassEntry)];
        QuickSortWork work{};
        work.temporary = temporary;
        QuickSort(work, out, sizeof(ItemInfoClassEntry), n, CompareClassOrder);
    }
    if (n >= 1 && selected != nullptr && *selected < 0) {
        for (u16 i = 0; i < n; ++i) {
            if (g_battleDataManager.classTable().Row(static_cast<u32>(out[i].classId)).U8(0) == 2) {
                *selected = static_cast<i8>(i);
                break;
            }
        }
    }
    return n;
}

ItemInfoLayout GetItemInfoLayout(i32 mode) {
    if (mode == 0) {
        return {OrganizeItemInfo::OrganizeLayoutName, 1, 83};
    }
    return {OrganizeItemInfo::ShopLayoutName, 2, 78};
}

u32 OrganizeItemInfo::PaneHash(i32 mode, Role role) {
    return role >= 0 && role < RoleCount ? HashSerial(PaneSerials[mode == 0 ? 0 : 1][role]) : 0;
}

OrganizeItemInfo* OrganizeItemInfo::Instance() {
    return g_itemInfo;
}

OrganizeItemInfo* OrganizeItemInfo::Create(i32 createMode) {
    if (g_itemInfo != nullptr) {
        return g_itemInfo;
    }
    auto* w = Framework::NewMenuWindow<OrganizeItemInfo>();
    if (w == nullptr) {
        return nullptr;
    }
    g_itemInfo = w;
    Framework::MenuWindowArg arg{};
    arg.param1 = static_cast<u64>(static_cast<i64>(createMode));
    w->Open(0, &arg);
    return w;
}

OrganizeItemInfo::~OrganizeItemInfo() {
    if (g_itemInfo == this) {
        g_itemInfo = nullptr;
    }
}

void OrganizeItemInfo::BindDrawObjects() {
    for (int r = 0; r < RoleCount; ++r) {
        panes[r] = FindDrawObject(PaneHash(mode, static_cast<Role>(r)));
    }
    pageList = dynamic_cast<Framework::MenuListDrawObject*>(panes[PageList]);
    mainList = dynamic_cast<Framework::MenuListDrawObject*>(panes[MainList]);
    // The markers and the tab start hidden.
    for (Role r : {MarkerA, MarkerB, TabPane}) {
        if (panes[r] != nullptr) {
            panes[r]->SetVisible(false, true);
        }
    }
}

void OrganizeItemInfo::InitDetailLists() {
    for (int i = 0; i < 2; ++i) {
        auto* list = dynamic_cast<Framework::MenuListDrawObject*>(panes[DetailListA + i]);
        details[i] = DetailList{};
        details[i].table = list != nullptr ? list->table : nullptr;
    }
}

void OrganizeItemInfo::BuildClassList() {
    classCount = BuildItemInfoClassEntries(classEntries, &selectedClass);
}

void OrganizeItemInfo::OnPageSelect(int to) {
    if (to == page || to < 0 || to >= PageCount) {
        return;
    }
    page = static_cast<i8>(to);
    UpdateInfo(pageKinds[to]);
    pageShown = static_cast<u8>(to);
    Framework::PlayMenuSe(SePageTurn, 1.0f);
    nn::diag::LogVerbose(0, "kivo: item information: page %d (kind %d)", to, int(pageKinds[to]));
}

void OrganizeItemInfo::InvokeCloseCallback() {
    if (closeCallback) {
        closeCallback();
    }
}

void OrganizeItemInfo::SetActive(bool active) {
    OrganizeItemInfo* w = g_itemInfo;
    if (w == nullptr) {
        return;
    }
    if (active && (w->flags & Flags::Enabled) == 0) {
        Framework::MenuWindow::SetEnable(w, true);
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0)) {
            (void)Framework::MenuWindow::Open(root->root, w, nullptr);
        }
    }
    w->flags = active ? (w->flags | Flags::Active) : (w->flags & ~Flags::Active);
    Framework::MenuWindow::SetInputEnable(w, active);
}

void OrganizeItemInfo::ShowMarker(bool a, bool b) {
    for (Role r : {MarkerA, MarkerB}) {
        if (panes[r] != nullptr) {
            panes[r]->SetVisible(false, true);
        }
    }
    if (!a) {
        return;
    }
    if (Framework::MenuDrawObject* m = panes[b ? MarkerB : MarkerA]) {
        m->SetVisible(true, true);
    }
}

void OrganizeItemInfo::SetItemText(const char* name, const char* text) {
    std::snprintf(itemName, sizeof itemName, "%s", name != nullptr ? name : "");
    std::snprintf(itemText, sizeof itemText, "%s", text != nullptr ? text : "");
    if (pageKinds[page] == PageText) {
        UpdateInfo(PageText);
    }
}

void OrganizeItemInfo::UpdateInfo(i8 kind) {
    if (panes[InfoText] != nullptr) {
        panes[InfoText]->SetVisible(kind == PageText, true);
        if (kind == PageText) {
            char text[330];
            std::snprintf(text, sizeof text, "%s\n%s", itemName, itemText);
            Framework::SetDrawObjectText(panes[InfoText], text);
        }
    }
    if (mainList == nullptr) {
        return;
    }
    mainList->SetVisible(kind == PageClasses, true);
    if (kind != PageClasses) {
        return;
    }
    const int rows = mainList->GetItemCount();
    char names[200];
    std::size_t used = 0;
    names[0] = '\0';
    for (int i = 0; i < rows; ++i) {
        const bool listed = i < classCount;
        const char* name = listed ? ClassName(classEntries[i].classId) : "";
        if (Framework::MenuDrawObject* text = mainList->FindItemChildObject(drawObjects, static_cast<u32>(i), ClassNameHash)) {
            Framework::SetDrawObjectText(text, name);
            text->SetAlpha(listed && classEntries[i].selectable == 0 ? 110 : 255);
        }
        if (Framework::MenuDrawObject* mark = mainList->FindItemChildObject(drawObjects, static_cast<u32>(i), ClassMarkHash)) {
            mark->SetVisible(listed && i == selectedClass, true);
        }
        if (listed && used + 40 < sizeof names) {
            used += static_cast<std::size_t>(std::snprintf(names + used, sizeof names - used, "%s%d%s", i == 0 ? "" : " ",
                                                           int(classEntries[i].classId),
                                                           classEntries[i].selectable != 0 ? "" : "x"));
        }
    }
    nn::diag::LogVerbose(0, "kivo: item information: the class page lists %u classes (%s), selected entry %d",
                         unsigned(classCount), names, int(selectedClass));
}

void OrganizeItemInfo::Refresh() {
    if (pageList != nullptr) {
        static constexpr const char* PageNames[PageCount] = {"Item", "Classes"};
        for (int i = 0; i < PageCount && i < pageList->GetItemCount(); ++i) {
            if (Framework::MenuDrawObject* t = pageList->FindItemChildObject(drawObjects, static_cast<u32>(i), PageNameHash)) {
                Framework::SetDrawObjectText(t, PageNames[i]);
            }
        }
    }
    UpdateInfo(pageKinds[page]);
}

void OrganizeItemInfo::OnCreate(i32 createMode) {
    selection = 255;
    page = 0;
    pageShown = 0;
    mode = createMode;
    const ItemInfoLayout layout = GetItemInfoLayout(mode);
    if (!LoadLayout(Framework::GetLayoutIdByName(layout.name), layout.index)) {
        nn::diag::LogVerbose(1, "kivo: item information: no part %d of %s", layout.index, layout.name);
    }
    SetOpenAnimName("");
    SetCloseAnimName("");
    BindDrawObjects();
    InitDetailLists();
    mainItemCount = mainList != nullptr ? static_cast<u32>(mainList->GetItemCount()) : 0;
    BuildClassList();
    if (pageList != nullptr && pageList->table != nullptr) {
        pageList->table->flags &= ~(0x2u | 0x1u);
        pageList->SetEachItemSelectCallback([this](unsigned long, unsigned long item) { OnPageSelect(static_cast<int>(item)); },
                                            0x05877500u, this, 0.0f);
    }
    if (panes[CloseButton] != nullptr) {
        panes[CloseButton]->SetDecideCallback([this](unsigned long, unsigned long) { InvokeCloseCallback(); }, this, 0);
    }
    Refresh();
    SetPriority(layout.priority);
    flags &= ~Flags::CursorOwned;
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0)) {
        Framework::MenuWindow::AddChild(root->root, this);
    }
    nn::diag::LogVerbose(0, "kivo: item information: made for mode %d (%s part %d, priority %u, %u classes)", int(mode),
                         layout.name, layout.index, unsigned(layout.priority), unsigned(classCount));
}

void OrganizeItemInfo::TakeInput() {
    const Framework::MenuInputState& in = Framework::g_menuInputState;
    int to = page;
    if (in.source != Framework::InputSourcePointer) {
        if ((in.trigger & 0x4u) != 0) {
            to = (page + 1) % PageCount;
        }
    } else if ((in.pointer.trigger & 0x8u) != 0) {
        if ((in.pointer.trigger & 0x10u) != 0) {
            to = (page + PageCount - 1) % PageCount;
        } else if ((in.pointer.trigger & 0x20u) != 0) {
            to = (page + 1) % PageCount;
        }
    }
    OnPageSelect(to);
}

u64 OrganizeItemInfo::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate(static_cast<i32>(static_cast<i64>(msg.param1)));
        break;
    case Id::Update: {
        Framework::MenuDrawObject* info = panes[InfoPane];
        if (info != nullptr && !info->IsDummy() && Framework::g_menuInputState.source == Framework::InputSourcePointer) {
            const Framework::MenuDrawObject::Rect r = info->GetPaneRect(false);
            const f32 x = Framework::g_menuInputState.pointer.x, y = Framework::g_menuInputState.pointer.y;
            const bool inside = x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
            if (inside && !pointerInside) {
                pointerInside = true;
            } else if (!inside && pointerInside) {
                pointerInside = false;
            }
        }
        if (refreshDelay != 0 && --refreshDelay == 0 && mainList != nullptr && mainList->pane != nullptr) {
            mainList->pane->invalidateTransform();
        }
        break;
    }
    case Id::OpenStarted:
        flags |= Flags::AcceptsInput;
        Framework::AddInputWindow(this);
        if (panes[TabPane] != nullptr) {
            panes[TabPane]->SetVisible(false, true);
        }
        lastMessage = 6;
        Refresh();
        break;
    case Id::CloseStarted:
        flags &= ~Flags::AcceptsInput;
        Framework::RemoveInputWindow(this);
        lastMessage = 7;
        break;
    case Id::Input:
        if ((flags & Flags::AcceptsInput) != 0) {
            TakeInput();
        }
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
