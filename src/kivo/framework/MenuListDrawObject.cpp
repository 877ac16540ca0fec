// List draw objects: the list table and windows made on Attach, and the per-item queues of
// delayed animations, moves and fades stepped each frame.
#include <algorithm>
#include <cstring>
#include <new>

#include "kivo/application/menu/MenuEase.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuPartsData.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/Response.h"
#include "ks/math/Ease.h"
#include "ov/memory/Memory.h"

namespace Kivo::Framework {

namespace {

constexpr const char* SourceFile = "Framework/Menu/MenuListObject";

// Capacity doubles from 1; false (nothing appended) without memory.
template <class T> bool Append(T*& items, u32& count, u32& capacity, const T& entry) {
    if (count == capacity) {
        const u32 grown = capacity == 0 ? 1 : capacity * 2;
        void* block = Ov::Memory::Allocate(sizeof(T) * grown, alignof(T), Ov::Memory::MS_MENU, SourceFile, 0);
        if (block == nullptr) return false;
        T* moved = static_cast<T*>(block);
        for (u32 i = 0; i < count; ++i)
            new (moved + i) T(items[i]);
        if (items != nullptr) Ov::Memory::Free(items);
        items = moved;
        capacity = grown;
    }
    new (items + count) T(entry);
    ++count;
    return true;
}

// Keeps the entries for which `step` answers true, in order.
template <class T, class F> void Filter(T* items, u32& count, F&& step) {
    u32 kept = 0;
    for (u32 i = 0; i < count; ++i) {
        if (step(items[i])) items[kept++] = items[i];
    }
    count = kept;
}

ks::lyt::PaneParamData* Data(ks::lyt::PaneBase* pane) {
    return pane != nullptr && pane->getParam() != nullptr ? &pane->getParam()->getData() : nullptr;
}

// The item windows being built, outermost first: a list whose item window is already among
// them (a window listing itself, directly or through another list) gets no objects there.
struct ItemWindowChain {
    static constexpr int Capacity = 8;
    const PartsData* parts[Capacity] = {};
    i16 index[Capacity] = {};
    int count = 0;

    bool Contains(const PartsData* p, i16 i) const {
        for (int k = 0; k < count; ++k)
            if (parts[k] == p && index[k] == i) return true;
        return false;
    }
};
ItemWindowChain g_itemChain;

} // namespace

MenuListDrawObject::~MenuListDrawObject() {
    if (fades != nullptr) Ov::Memory::Free(fades);
    if (moves != nullptr) Ov::Memory::Free(moves);
    if (anims != nullptr) Ov::Memory::Free(anims);
}

bool QueueItemFade(MenuListDrawObject* list, const MenuListDrawObject::ItemFade& fade) {
    return list != nullptr && Append(list->fades, list->fadeCount, list->fadeCapacity, fade);
}
bool QueueItemMove(MenuListDrawObject* list, const MenuListDrawObject::ItemMove& move) {
    return list != nullptr && Append(list->moves, list->moveCount, list->moveCapacity, move);
}
bool QueueItemAnim(MenuListDrawObject* list, const MenuListDrawObject::ItemAnim& anim) {
    return list != nullptr && Append(list->anims, list->animCount, list->animCapacity, anim);
}

bool PlayListItemAnimMarked(MenuListDrawObject* list, u32 childHash, i32 item, const char* name, f32 delay) {
    if (list == nullptr || item < 0 || item >= list->GetItemCount() || name == nullptr) return false;
    MenuListDrawObject::ItemAnim a;
    a.childHash = childHash;
    a.item = static_cast<u32>(item);
    a.delay = delay;
    a.name = name;
    return QueueItemAnim(list, a);
}

namespace {

// The items of a list pane: those of its grid, in cell order; none for any other pane.
u32 ItemCountOf(ks::lyt::PaneBase* pane) {
    const auto* list = dynamic_cast<const ks::lyt::ListPane*>(pane);
    return list != nullptr ? list->getDrawListCount() : 0;
}

ks::lyt::PaneBase* ItemAt(ks::lyt::PaneBase* pane, i64 index) {
    if (index < 0 || static_cast<u64>(index) >= ItemCountOf(pane)) return nullptr;
    return pane->getDrawList()[index];
}

template <class F> void ForEachItemChild(ks::lyt::PaneBase* pane, u32 hash, F&& f) {
    const u32 n = ItemCountOf(pane);
    for (u32 i = 0; i < n; ++i)
        if (ks::lyt::PaneBase* child = ItemAt(pane, i)->getChildPaneAllByHashId(hash)) f(*child);
}

} // namespace

ks::lyt::PaneBase* MenuListDrawObject::FindItemChild(u32 item, u32 hash) const {
    ks::lyt::PaneBase* p = ItemAt(pane, item);
    return p != nullptr ? p->getChildPaneAllByHashId(hash) : nullptr;
}

MenuDrawObject* MenuListDrawObject::FindItemChildObject(const MenuDrawObjectList* objects, u32 item, u32 hash) const {
    ks::lyt::PaneBase* child = FindItemChild(item, hash);
    if (child == nullptr || objects == nullptr) {
        return nullptr;
    }
    for (u32 i = 0; i < objects->count; ++i) {
        if (objects->objects[i] != nullptr && objects->objects[i]->pane == child) {
            return objects->objects[i];
        }
    }
    return nullptr;
}

void MenuListDrawObject::SyncListWindow() {
    if (pane == nullptr || table == nullptr || table->listWindow == nullptr) return;
    MenuWindowWrap* lw = table->listWindow;
    lw->x = static_cast<f32>(paneX);
    lw->y = static_cast<f32>(paneY);
    lw->width = static_cast<f32>(paneW);
    lw->height = static_cast<f32>(paneH);
}

i32 MenuListDrawObject::FindActiveItem(u32 hash) const {
    const u32 n = ItemCountOf(pane);
    for (u32 index = 0; index < n; ++index) {
        const auto* b = dynamic_cast<const ks::lyt::ButtonPane*>(ItemAt(pane, index)->getChildPaneAllByHashId(hash));
        if (b != nullptr && (b->getButtonState() == 1 || b->selectLatched != 0)) return static_cast<i32>(index);
    }
    return -1;
}

void MenuListDrawObject::CancelItemHover(u32 hash) {
    ForEachItemChild(pane, hash, [](ks::lyt::PaneBase& child) {
        if (auto* b = dynamic_cast<ks::lyt::ButtonPane*>(&child)) b->cancelHovered();
    });
}

void MenuListDrawObject::SetVisibleItemCount(u32 cols, u32 rows) {
    // The grid grows its items on demand and keeps them when it shrinks; the scroll bars follow.
    auto* list = dynamic_cast<ks::lyt::ListPane*>(pane);
    if (list == nullptr) return;
    const u16 c = static_cast<u16>(std::min<u32>(cols, 0xFFFF)), r = static_cast<u16>(std::min<u32>(rows, 0xFFFF));
    if (list->getColumns() != c || list->getRows() != r) list->setColRow(c, r);
}

void MenuListDrawObject::SetItemChildVisible(u32 hash, bool visible) {
    ForEachItemChild(pane, hash, [visible](ks::lyt::PaneBase& child) {
        if (ks::lyt::PaneParamData* d = Data(&child)) d->hidden = visible ? 0 : 1;
    });
}

namespace {

// The first pane of the tree under `root` with that name hash that lies outside `list`.
ks::lyt::PaneBase* FindTemplate(ks::lyt::PaneBase* root, ks::lyt::PaneBase* list, u32 hash) {
    for (ks::lyt::PaneBase* c = root->getFirstChild(); c != nullptr; c = c->getNext()) {
        if (c == list) continue;
        if (c->getParam() != nullptr && c->getParam()->hashId == hash) return c;
        if (ks::lyt::PaneBase* found = FindTemplate(c, list, hash)) return found;
    }
    return nullptr;
}

// The template nearest the list: its own parts layout's first (a list inside a parts pane keeps
// its templates there, out of reach of the window root's tree), then further up to the root.
ks::lyt::PaneBase* FindNearestTemplate(ks::lyt::PaneBase* root, ks::lyt::PaneBase* list, u32 hash) {
    for (ks::lyt::PaneBase* a = list->getParent(); a != nullptr; a = a->getParent()) {
        if (ks::lyt::PaneBase* found = FindTemplate(a, list, hash)) return found;
        if (a == root) return nullptr;
    }
    return FindTemplate(root, list, hash);
}

} // namespace

void MenuListDrawObject::CopyItemChildFromTemplate(int index, u32 mode) {
    ks::lyt::PaneBase* item = ItemAt(pane, index);
    ks::lyt::PaneBase* root = list != nullptr ? list->root : nullptr;
    if (item == nullptr || root == nullptr) return;
    for (ks::lyt::PaneBase* child = item->getFirstChild(); child != nullptr; child = child->getNext()) {
        if (child->getParam() == nullptr) continue;
        ks::lyt::PaneBase* from = FindNearestTemplate(root, pane, child->getParam()->hashId);
        if (from == nullptr) continue;
        child->copyFrom(*from, mode);
        // The template's shown state goes with it; the item keeps its own place.
        if (ks::lyt::PaneParamData* d = Data(child)) d->hidden = Data(from)->hidden;
        child->invalidateTransform();
    }
}

void MenuListDrawObject::UpdateItemSelectedState(u32 hash, int index) {
    if (index < 0) return;
    if (ks::lyt::PaneBase* child = FindItemChild(static_cast<u32>(index), hash))
        ks::lyt::UpdateSelectedStateTree(child->animState);
}

void MenuButtonDrawObject::SetSelected(ks::lyt::ButtonPane& button, bool selected) {
    const i32 state = button.getButtonState();
    if (selected) {
        if (state != ks::lyt::ButtonSelected && state != ks::lyt::ButtonDisabled)
            button.moveToState(ks::lyt::ButtonSelected, false);
    } else if (state == ks::lyt::ButtonSelected || state == ks::lyt::ButtonPressed) {
        ks::lyt::ApplyButtonToggleState(button);
    }
}

void MenuListDrawObject::SetEachItemSelectCallback(const ButtonCallback& callback, u32 buttonHash, const void* owner,
                                                   f32 delay) {
    if (dynamic_cast<const ks::lyt::ListPane*>(pane) == nullptr) return;
    const u32 count = ItemCountOf(pane);
    for (u32 i = 0; i < count; ++i) {
        ks::lyt::PaneBase* button = buttonHash != 0 ? FindItemChild(i, buttonHash) : ItemAt(pane, i);
        if (button == nullptr || button->getType() != static_cast<u32>(ks::lyt::PaneType::Button)) continue;
        button->onSelectCallback = {callback, {reinterpret_cast<unsigned long>(owner), static_cast<unsigned long>(i)}};
        (void)button->setResponseEnable(true);
        if (ks::lyt::Responder* r = button->getResponder()) {
            r->enabled = 1;
            r->hoverDelay = delay;
        }
    }
}

int MenuListDrawObject::GetItemCount() const {
    return static_cast<int>(ItemCountOf(pane));
}

f32 MenuListDrawObject::GetItemPitch() const {
    const auto* list = dynamic_cast<const ks::lyt::ListPane*>(pane);
    return list != nullptr ? list->getCellHeight() : 0.0f;
}

void MenuListDrawObject::Draw(Ov::Graphics::CommandContext& context, MenuDrawState& state) {
    const auto* grid = dynamic_cast<const ks::lyt::ListPane*>(pane);
    if (grid != nullptr && list != nullptr && (table == nullptr || (table->flags & ListFlag::DrawsCells) == 0)) {
        // The layout draws a pane list's items; what they draw over themselves is the list's to
        // run, each at its own pane (the template is not drawn).
        for (u32 i = listIndex + 1; i < list->count; ++i) {
            auto* image = dynamic_cast<MenuImageDrawObject*>(list->objects[i]);
            if (image == nullptr || image->customDraw == nullptr || image->insideList == 0 || !image->IsVisible())
                continue;
            const ks::lyt::PaneBase* top = image->pane;
            while (top != nullptr && top->getParent() != pane)
                top = top->getParent();
            bool item = false;
            for (u32 k = 0; top != nullptr && k < grid->getItemCount() && !item; ++k)
                item = grid->getItem(k) == top;
            if (!item) continue;
            MenuDrawState s = state;
            image->Draw(context, s);
        }
        return;
    }
    if (table == nullptr || table->itemDraw == nullptr || (table->flags & ListFlag::DrawsCells) == 0) return;
    const Rect r = GetPaneRect(false);
    const i32 columns = table->columnCount > 0 ? table->columnCount : 1;
    for (i32 i = 0; i < table->itemCount; ++i) {
        MenuDrawState cell = state;
        cell.x = r.x + static_cast<f32>(i % columns) * table->itemWidth;
        cell.y = r.y + static_cast<f32>(i / columns) * table->itemHeight;
        cell.width = table->itemWidth;
        cell.height = table->itemHeight;
        table->itemDraw(&context, &cell, table, i);
    }
}

void MenuListDrawObject::Attach(MenuWindowWrap* o) {
    if (IsDummy()) return;
    owner = o;
    const PartsData* parts = list != nullptr ? list->parts : nullptr;
    const i16 itemIndex = RecordS16(record, 20);
    PartsWindow itemWindow;
    if (parts == nullptr || !parts->GetWindow(itemIndex, itemWindow)) itemWindow = PartsWindow{};

    MenuListTableDesc desc;
    desc.owner = o;
    if (pane != nullptr) {
        // The list pane's own parameters come with the layout's list panes; the table row is
        // found by the object's package and the pane's name.
        if (pane->getParam() != nullptr) {
            if (const MenuListParamRow* row = FindListParams(packageName, pane->getParam()->getData().name)) {
                desc.values[0] = row->values[0];
                desc.values[1] = row->values[1];
            }
        }
        desc.listPane = pane;
        // The grid and the cell size are the list pane's own.
        if (const auto* l = dynamic_cast<const ks::lyt::ListPane*>(pane)) {
            desc.columns = static_cast<i16>(l->getColumns());
            desc.itemsPerPage = static_cast<i16>(l->getColumns() * l->getRows());
            desc.itemWidth = static_cast<u16>(l->getCellWidth());
            desc.itemHeight = static_cast<u16>(l->getCellHeight());
        }
    } else {
        const u8 columns = RecordU8(record, 22);
        const u8 rows = RecordU8(record, 23);
        desc.columns = columns;
        desc.itemsPerPage = static_cast<i16>(columns * rows);
        desc.itemWidth = itemWindow.head != nullptr ? static_cast<u16>(itemWindow.Width()) : 0;
        desc.itemHeight = itemWindow.head != nullptr ? static_cast<u16>(itemWindow.Height()) : 0;
    }
    table = CreateMenuListTable(desc);
    if (table == nullptr) return;
    MenuWindowWrap* content = table->contentWindow;
    f32 rect[4] = {content->x, content->y, content->width, content->height};

    if (pane != nullptr) {
        table->viewColumns = static_cast<u8>(static_cast<i32>(w));
        table->viewRows = static_cast<u8>(static_cast<i32>(h));
    } else {
        ItemWindowChain& chain = g_itemChain;
        if (!chain.Contains(parts, itemIndex) && chain.count < ItemWindowChain::Capacity) {
            chain.parts[chain.count] = parts;
            chain.index[chain.count] = itemIndex;
            ++chain.count;
            BuildDrawObjectsFromParts(content, parts, itemIndex);
            --chain.count;
        }
        // The item window is a template: its objects show through the list's items only.
        if (content->drawObjects != nullptr) content->drawObjects->flags &= ~MenuDrawObjectList::RootVisible;
        if (itemWindow.head != nullptr) {
            rect[0] += static_cast<f32>(itemWindow.X());
            rect[1] += static_cast<f32>(itemWindow.Y());
        }
    }
    content->x = rect[0];
    content->y = rect[1];
    content->width = rect[2];
    content->height = rect[3];

    MenuWindowWrap* lw = table->listWindow;
    if (pane != nullptr) {
        SyncListWindow();
    } else {
        lw->x = static_cast<f32>(static_cast<i32>(offsetX + static_cast<f32>(RecordS16(record, 8))));
        lw->y = static_cast<f32>(static_cast<i32>(offsetY + static_cast<f32>(RecordS16(record, 10))));
        lw->width = static_cast<f32>(RecordS16(record, 12));
        lw->height = static_cast<f32>(RecordS16(record, 14));
    }
    if (o != nullptr) MenuWindow::AddChild(o, lw);
}

void MenuListDrawObject::Update() {
    Filter(anims, animCount, [&](ItemAnim& a) {
        ks::lyt::PaneBase* child = FindItemChild(a.item, a.childHash);
        if (child == nullptr) return false;
        a.elapsed += 1.0f;
        if (a.elapsed < a.delay) return true;
        if (a.name != nullptr && child->getParam() != nullptr) {
            for (const ks::lyt::PaneAnimation* an = child->getParam()->getFirstAnimation(); an != nullptr;
                 an = an->next) {
                if (std::strcmp(an->getName(), a.name) == 0) {
                    ks::lyt::startPaneAnimByKey(child->animState, an->key, -1, 0.0f, 1.0f);
                    break;
                }
            }
        }
        return false;
    });
    UpdateMove();
    UpdateFade();
}

void MenuListDrawObject::UpdateMove() {
    MenuDrawObject::UpdateMove();
    const u32 now = g_menuSystem.frameCounters[g_menuSystem.currentLayer & 3];
    Filter(moves, moveCount, [&](ItemMove& m) {
        ks::lyt::PaneBase* child = FindItemChild(m.item, m.childHash);
        ks::lyt::PaneParamData* d = Data(child);
        if (d == nullptr || m.move.active == 0) return false;
        const i32 t = static_cast<i32>(now - m.move.startFrame);
        if (t < m.move.delay) return true;
        const i32 elapsed = t - m.move.delay;
        const f32 rate = Kivo::Application::CalcEaseRate(m.move.ease, static_cast<i32>(m.move.duration), elapsed);
        bool running = rate < 1.0f && elapsed < static_cast<i32>(m.move.duration);
        const f32 r = running ? rate : 1.0f;
        d->position[0] = static_cast<f32>(m.move.startX + static_cast<i32>(r * static_cast<f32>(m.move.deltaX)));
        d->position[1] = static_cast<f32>(m.move.startY + static_cast<i32>(r * static_cast<f32>(m.move.deltaY)));
        if (!running) m.move.active = 0;
        return running;
    });
}

void MenuListDrawObject::UpdateFade() {
    MenuDrawObject::UpdateFade();
    bool hide = false;
    Filter(fades, fadeCount, [&](ItemFade& f) {
        if (f.duration == 0.0f) return false;
        ks::lyt::PaneParamData* d = Data(FindItemChild(f.item, f.childHash));
        if (d == nullptr) return false;
        f.elapsed += 1.0f;
        if (f.elapsed < f.delay) return true;
        const f32 t = f.elapsed - f.delay;
        if (t >= f.duration) {
            d->color[3] = f.to;
            f.duration = 0.0f;
            if (f.to == 0.0f && f.hideAtEnd != 0) hide = true;
            return false;
        }
        d->color[3] = f.from + ks::math::ease(static_cast<int>(f.ease), t / f.duration) * (f.to - f.from);
        return true;
    });
    if (hide) SetVisible(false, true);
}

} // namespace Kivo::Framework
