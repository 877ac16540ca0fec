#include "kivo/framework/MenuListTable.h"

#include <algorithm>
#include <cmath>

#include "kivo/framework/MenuDrawObject.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/ScrollPane.h"

#include <cstring>

namespace Kivo::Framework {

namespace {

// The list window holds its table; the content window slides inside it.
class MenuListWindow final : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg& msg) override { return table.Procedure(msg); }
    MenuListTable table;
};

class MenuListContentWindow final : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg& msg) override { return table != nullptr ? table->DrawProcedure(msg) : 0; }
    MenuListTable* table = nullptr;
};

} // namespace

i32 MenuListTable::VisibleColumns() const {
    if (listWindow == nullptr || itemWidth == 0) return 0;
    return static_cast<i32>(listWindow->width / static_cast<f32>(itemWidth));
}

void MenuListTable::SetScrollDuration(MenuDrawObject* listObject, u8 group, f32 duration) {
    if (listObject == nullptr || listObject->pane == nullptr) return;
    listObject->pane->traverse([&](ks::lyt::PaneBase& p) {
        if (auto* l = dynamic_cast<ks::lyt::ListPane*>(&p); l != nullptr && l->getScrollPane(group) != nullptr)
            l->setScrollDuration(group, duration);
        return false;
    });
}

void MenuListTable::ScrollToItem(u8 group, i32 item, bool animate) {
    auto* list = dynamic_cast<ks::lyt::ListPane*>(listPane);
    ks::lyt::ScrollPane* s = list != nullptr ? list->getScrollPane(group) : nullptr;
    if (s == nullptr || item < 0) return;
    const i32 columns = std::max<i32>(columnCount, 1);
    const bool horizontal = s->isHorizontal();
    const i32 cell = horizontal ? item % columns : item / columns;
    const i32 shown = horizontal ? VisibleColumns() : VisibleRows();
    i16& first = horizontal ? scrollColumn : scrollRow;
    if (cell < first)
        first = static_cast<i16>(cell);
    else if (shown > 0 && cell >= first + shown)
        first = static_cast<i16>(cell - shown + 1);
    if (animate)
        ScrollListPane(cursorFrames < 0 ? DefaultCursorFrames : cursorFrames);
    else
        ApplyScroll();
    topIndex = GetTopIndex();
}

i32 ComputeScrollOffset(ks::lyt::ScrollPane* area, i32 item, bool immediate) {
    if (area == nullptr) return -1;
    ks::lyt::ScrollAxis& a = area->axis;
    if (std::fabs(a.step) < 1e-5f) return -1;
    const i32 shown = std::max<i32>(static_cast<i32>(a.viewExtent / a.step), 1);
    const i32 cells = static_cast<i32>(std::lround(a.contentExtent / a.step));
    const f32 at = (a.origin - a.targetPosition) / a.step;
    i32 first = at > 0.0f ? static_cast<i32>(at + 0.5f) : 0;
    if (item < first)
        first = item;
    else if (item >= first + shown)
        first = item - shown + 1;
    first = std::clamp(first, 0, std::max(cells - shown, 0));
    const f32 distance = a.step * static_cast<f32>(first) - a.origin;
    if (-distance != a.targetPosition) {
        a.resetWindow();
        area->setScrollValue(distance, false, immediate);
    }
    return first;
}

void ScrollListToItem(MenuListTable* list, u8 column, i32 item, bool immediate) {
    auto* pane = list != nullptr ? dynamic_cast<ks::lyt::ListPane*>(list->listPane) : nullptr;
    ks::lyt::ScrollPane* area = pane != nullptr ? pane->getScrollPane(column) : nullptr;
    if (area == nullptr || item < 0) return;
    const i32 columns = std::max<i32>(list->columnCount, 1);
    ComputeScrollOffset(area, area->isHorizontal() ? item % columns : item / columns, immediate);
}

void MenuListTable::ScrollListPane(i32 frames) {
    auto* list = dynamic_cast<ks::lyt::ListPane*>(listPane);
    if (list == nullptr) return;
    for (u32 g = 0; g < 2; ++g) {
        ks::lyt::ScrollPane* s = list->getScrollPane(g);
        if (s == nullptr) continue;
        const f32 cells = static_cast<f32>(s->isHorizontal() ? scrollColumn : scrollRow);
        const f32 distance = s->axis.step * cells - s->axis.origin;
        if (-distance == s->axis.targetPosition) continue;
        s->axis.resetWindow();
        s->axis.scrollDuration = static_cast<f32>(frames);
        s->setScrollValue(distance, false, frames <= 0);
    }
}

i32 MenuListTable::ScrollBarTopIndex() const {
    const auto* list = dynamic_cast<const ks::lyt::ListPane*>(listPane);
    if (list == nullptr || (list->getScrollPane(0) == nullptr && list->getScrollPane(1) == nullptr)) return -1;
    i32 cells[2] = {0, 0}; // horizontal, vertical
    for (u32 g = 0; g < 2; ++g) {
        const ks::lyt::ScrollPane* s = list->getScrollPane(g);
        if (s == nullptr) continue;
        const f32 step = s->axis.step, position = s->axis.targetPosition;
        if (std::fabs(step) < 1e-5f || std::fabs(position) < 1e-5f) continue;
        const f32 v = (s->axis.origin - position) / step;
        cells[s->isHorizontal() ? 0 : 1] = v > 0.0f ? static_cast<i32>(v) : 0;
    }
    return cells[0] + cells[1] * std::max<i32>(columnCount, 1);
}

void MenuListTable::SyncScroll(i32 top, i32 index, bool immediate) {
    SetCursorAndTop(top, index, immediate, false);
    ApplyScroll();
    topIndex = GetTopIndex();
    cursorIndex = CurrentIndex();
}

void MenuListTable::UpdateScrollBars(i32 rows, bool animate) {
    auto* list = dynamic_cast<ks::lyt::ListPane*>(listPane);
    ks::lyt::ScrollPane* s = list != nullptr ? list->getScrollPane(0) : nullptr;
    if (s == nullptr) return;
    const f32 position = s->axis.targetPosition + static_cast<f32>(rows) * s->axis.step;
    s->axis.resetWindow();
    s->setScrollValue(-position, false, !animate);
}

void MenuListTable::ScrollToRow(i32 row, i32 b, bool animate) {
    SyncScroll(topIndex, CurrentIndex(), !animate);
    if (row < 0) return;
    i32 top = ScrollBarTopIndex();
    if (top < 0) top = scrollColumn + std::max<i32>(columnCount, 1) * scrollRow;
    if (row == top) return;
    UpdateScrollBars(b + top - row, animate);
}

void MenuListTable::ApplyScroll() {
    ScrollListPane(0);
    if (contentWindow == nullptr) return;
    const f32 px = -static_cast<f32>(itemWidth) * static_cast<f32>(scrollColumn);
    const f32 py = -static_cast<f32>(itemHeight) * static_cast<f32>(scrollRow);
    if (px == contentWindow->x && py == contentWindow->y) return;
    contentWindow->move.direction = 0;
    contentWindow->x = px;
    contentWindow->y = py;
}

int MenuListTable::TrimScroll() {
    const i32 visible = VisibleColumns();
    if (scrollColumn < 1 || scrollColumn + visible <= columnCount) return 1;
    do {
        if (cursorColumn < visible - 1) ++cursorColumn;
        --scrollColumn;
    } while (scrollColumn != 0 && scrollColumn + visible > columnCount);
    ApplyScroll();
    return 1;
}

MenuListTable* MenuListTable::Create(const ListTableParams& p) {
    MenuListTableDesc desc;
    desc.owner = p.owner;
    desc.columns = static_cast<i16>(p.columns);
    desc.itemWidth = static_cast<u16>(p.cellWidth);
    desc.itemHeight = static_cast<u16>(p.cellHeight);
    desc.listPane = p.listPane;
    MenuListTable* t = CreateMenuListTable(desc);
    if (t == nullptr) return nullptr;
    t->originX = p.originX;
    t->originY = p.originY;
    t->itemDraw = p.itemDraw;
    // Input is handled unless the list is passive.
    if ((p.flags & ListTableParams::Passive) == 0) t->flags |= ListFlag::HandlesInput;
    if ((p.flags & ListTableParams::TemplateDrawing) != 0) t->flags |= ListFlag::TemplateDrawing;
    if ((p.flags & ListTableParams::DrivesCursor) != 0) t->flags |= ListFlag::DrivesMenuCursor;
    t->SetItemCount(p.itemCount);
    return t;
}

MenuListTable* CreateMenuListTable(const MenuListTableDesc& desc) {
    MenuListWindow* list = NewMenuWindow<MenuListWindow>();
    MenuListContentWindow* content = list != nullptr ? NewMenuWindow<MenuListContentWindow>() : nullptr;
    if (content == nullptr) {
        if (list != nullptr) MenuWindow::Delete(list);
        return nullptr;
    }
    list->Open(0, nullptr);
    content->Open(0, nullptr);
    MenuWindow::AddChild(list, content);
    MenuListTable& t = list->table;
    content->table = &t;
    t.listWindow = list;
    t.contentWindow = content;
    t.owner = desc.owner;
    t.listPane = desc.listPane;
    t.columnCount = desc.columns;
    t.itemsPerPage = desc.itemsPerPage;
    t.itemWidth = desc.itemWidth;
    t.itemHeight = desc.itemHeight;
    t.values[0] = static_cast<f32>(desc.values[0]);
    t.values[1] = static_cast<f32>(desc.values[1]);
    t.mode = desc.mode;
    t.halfCellHeight = static_cast<u8>(desc.itemHeight / 2);
    if (desc.listPane == nullptr) t.flags |= ListFlag::DrawsCells;
    content->x = content->y = 0;
    content->width = static_cast<f32>(desc.itemWidth);
    content->height = static_cast<f32>(desc.itemHeight);
    return &t;
}

namespace {
f32 BoundedRange(const ScrollPaneMetrics& m) {
    const f32 range = m.content + m.secondLength - m.firstLength;
    return range < -m.view ? -m.view : range;
}
} // namespace

f32 ScrollPaneValueFor(const ScrollPaneMetrics& m, f32 position) {
    if (!(m.content > 0.0f)) return -m.view; // nothing to scroll: the start
    if (!(position > 0.0f)) position = 0.0f;
    if (position > m.content) position = m.content;
    return (m.view + BoundedRange(m)) * position / m.content - m.view;
}

ScrollPanePosition ScrollPaneGetPosition(const ScrollPaneMetrics& m) {
    ScrollPanePosition p;
    p.range = BoundedRange(m);
    p.content = m.content;
    p.scrolled = m.view - m.offset;
    const f32 span = m.view + p.range;
    p.position = span != 0.0f ? m.content * p.scrolled / span : 0.0f;
    return p;
}

const MenuListParamRow* FindListParams(const char* packageName, const char* paneName) {
    if (packageName == nullptr || paneName == nullptr) return nullptr;
    for (u32 i = 0; i < g_menuListParams.count; ++i) {
        const MenuListParamRow& r = g_menuListParams.rows[i];
        if (r.packageName != nullptr && r.paneName != nullptr && std::strcmp(r.packageName, packageName) == 0 &&
            std::strcmp(r.paneName, paneName) == 0)
            return &r;
    }
    return nullptr;
}

} // namespace Kivo::Framework
