// The list table's cursor, view and events: placements with their scroll rules, the events the
// owner hears in order, the decide sound picked from the owner's reply, the menu cursor
// requests and the cursor draw object.
#include <algorithm>
#include <cstdlib>

#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/ScrollPane.h"

namespace Kivo::Framework {

namespace {

bool PointerMode() {
    return GetInputSource() == InputSourcePointer;
}

i32 RepeatIntervalFrames() {
    return static_cast<i32>(g_menuInputHistory.repeatInterval);
}

i32 RepeatDelayFrames() {
    return static_cast<i32>(g_menuInputHistory.initialRepeatDelay);
}

// The view rule of one axis: the target lies before, in or after the view.
void PlaceOnAxis(i16& cursor, i16& scroll, i32 target, i32 visible, i32 total, bool topRule) {
    if (total < visible + scroll) {
        scroll = 0;
        cursor = static_cast<i16>(target);
    } else if (target < scroll) {
        if (topRule && target < visible) {
            scroll = 0;
            cursor = static_cast<i16>(target);
        } else {
            scroll = static_cast<i16>(target);
            cursor = 0;
        }
    } else if (target < scroll + visible) {
        cursor = static_cast<i16>(target - scroll);
    } else {
        cursor = static_cast<i16>(std::max(visible - 1, 0));
        scroll = static_cast<i16>(target - std::max(visible, 1) + 1);
    }
}

} // namespace

i32 MenuListTable::CurrentIndex() const {
    if (cursorHidden != 0 && keepIndexWhenHidden == 0) return -1;
    return (scrollColumn + cursorColumn) + std::max<i32>(columnCount, 1) * (scrollRow + cursorRow);
}

i32 MenuListTable::VisibleRows() const {
    if (listWindow == nullptr || itemHeight == 0) return 0;
    return static_cast<i32>(listWindow->height / static_cast<f32>(itemHeight));
}

void MenuListTable::SetItemCount(i32 count) {
    count = std::clamp(count, 0, 0x7FFF);
    topIndex = 0;
    cursorIndex = std::min(cursorIndex, count - 1);
    itemCount = static_cast<i16>(count);
    rows = columnCount > 0 ? static_cast<i16>((count + columnCount - 1) / columnCount) : 0;
    if (listWindow != nullptr) {
        listWindow->width = static_cast<f32>(columnCount * itemWidth);
        listWindow->height = static_cast<f32>(std::max<i32>(rows, 1) * itemHeight);
    }
}

i32 MenuListTable::PlaceCursor(i32 index, i32 mode, i32 animate, i32 keepBars) {
    (void)animate;
    (void)keepBars;
    if (itemCount <= 0) {
        cursorColumn = cursorRow = scrollColumn = scrollRow = 0;
        return 1;
    }
    const bool pointer = PointerMode();
    if (index < 0) {
        if (pointer) {
            cursorHidden = 1;
            return 0;
        }
        index = 0;
    }
    index = std::min<i32>(index, itemCount - 1);
    // The previous index is the one before the cursor comes back.
    previousIndex = CurrentIndex();
    cursorHidden = 0;
    if (pointer) SyncScrollFromPane();
    // A view shows at least one row and column, also over an item size of 0.
    const i32 visibleRows = std::max(VisibleRows(), 1);
    const i32 visibleCols = std::max(VisibleColumns(), 1);
    // Column count 0 is one row of every item; -1 one column the rows count down.
    const i32 targetRow = columnCount == 0 ? 0 : columnCount == -1 ? -index : index / columnCount;
    const i32 targetCol = columnCount == -1 ? 0 : columnCount == 0 ? index : index % columnCount;

    if (rows < visibleRows + scrollRow) {
        scrollRow = 0;
        cursorRow = static_cast<i16>(targetRow);
    } else if (targetRow < scrollRow) {
        if (mode == 1) {
            if (targetRow < visibleRows) {
                scrollRow = 0;
                cursorRow = static_cast<i16>(targetRow);
            } else {
                scrollRow = static_cast<i16>(targetRow);
                cursorRow = 0;
            }
        } else if (scrollRow > 0) {
            scrollRow = static_cast<i16>(targetRow);
            cursorRow = 0;
        } else if (targetRow < visibleRows) {
            scrollRow = 0;
            cursorRow = static_cast<i16>(targetRow);
        }
    } else if (targetRow < visibleRows + scrollRow) {
        cursorRow = static_cast<i16>(targetRow - scrollRow);
    } else {
        cursorRow = static_cast<i16>(visibleRows - 1);
        scrollRow = static_cast<i16>(targetRow - visibleRows + 1);
    }

    i32 result = 1;
    if (columnCount < visibleCols + scrollColumn) {
        scrollColumn = 0;
        cursorColumn = static_cast<i16>(targetCol);
    } else if (targetCol >= scrollColumn) {
        if (targetCol < visibleCols + scrollColumn || visibleCols + scrollColumn < 2) {
            cursorColumn = static_cast<i16>(targetCol - scrollColumn);
        } else {
            cursorColumn = static_cast<i16>(visibleCols - 1);
            scrollColumn = static_cast<i16>(targetCol - visibleCols + 1);
            result = 2;
        }
    } else if (mode == 1) {
        if (targetCol < visibleCols) {
            scrollColumn = 0;
            cursorColumn = static_cast<i16>(targetCol);
        } else {
            scrollColumn = static_cast<i16>(targetCol);
            cursorColumn = 0;
        }
    } else if (scrollColumn > 0) {
        scrollColumn = static_cast<i16>(targetCol);
        cursorColumn = 0;
    } else if (targetCol < visibleCols) {
        scrollColumn = 0;
        cursorColumn = static_cast<i16>(targetCol);
    }
    // The list pane's bars follow through the callers' scroll (ScrollTo, ApplyScroll), which
    // time the move with the content window.
    return result;
}

void MenuListTable::SyncScrollFromPane() {
    const auto* list = dynamic_cast<const ks::lyt::ListPane*>(listPane);
    if (list == nullptr) return;
    i32 steps[2] = {0, 0}; // horizontal, vertical
    for (u32 g = 0; g < 2; ++g) {
        const ks::lyt::ScrollPane* s = list->getScrollPane(g);
        if (s == nullptr || s->axis.step == 0.0f) continue;
        const f32 v = -(s->axis.targetPosition - s->axis.origin) / s->axis.step;
        steps[s->isHorizontal() ? 0 : 1] = v > 0.0f ? static_cast<i32>(v) : 0;
    }
    const i32 paneColumns = std::max<i32>(list->getColumns(), 1);
    const i32 scrolled = steps[0] + steps[1] * paneColumns;
    if (scrolled == scrollColumn + cursorColumn + scrollRow * columnCount) return;
    scrollColumn = static_cast<i16>(steps[0]);
    scrollRow = static_cast<i16>(steps[1]);
}

i32 MenuListTable::SetCursorAndTop(i32 top, i32 index, bool, bool) {
    if (itemCount <= 0) {
        cursorColumn = cursorRow = scrollColumn = scrollRow = 0;
        return 1;
    }
    if (PointerMode() && index < 0) {
        cursorHidden = 1;
        return 0;
    }
    index = std::clamp(index, std::max(0, top), itemCount - 1);
    top = std::clamp(top, 0, itemCount - 1);
    previousIndex = CurrentIndex();
    cursorHidden = 0;
    const i32 columns = std::max<i32>(columnCount, 1);
    scrollRow = static_cast<i16>(top / columns);
    scrollColumn = static_cast<i16>(top % columns);
    const i32 visibleRows = std::min<i32>(rows, VisibleRows());
    const i32 target = index / columns;
    if (scrollRow + visibleRows > rows) {
        scrollRow = static_cast<i16>(rows - visibleRows);
        cursorRow = static_cast<i16>(std::max(visibleRows - 1, 0));
    } else if (target >= scrollRow && target < scrollRow + visibleRows) {
        cursorRow = static_cast<i16>(target - scrollRow);
    } else {
        cursorRow = static_cast<i16>(std::max(visibleRows - 1, 0));
        scrollRow = static_cast<i16>(target - std::max(visibleRows, 1) + 1);
    }
    const i32 col = index % columns;
    if (VisibleColumns() + scrollColumn < 2 && col >= scrollColumn)
        cursorColumn = static_cast<i16>(col - scrollColumn);
    else
        PlaceOnAxis(cursorColumn, scrollColumn, col, VisibleColumns(), columns, true);
    return 1;
}

bool MenuListTable::SetCursor(i32 index, bool immediate) {
    const i32 current = CurrentIndex();
    const i16 row = scrollRow, col = scrollColumn;
    PlaceCursor(index, 0, immediate ? 0 : 1, 0);
    return FinishCursorMove(current, row, col, index, immediate);
}

bool MenuListTable::MoveCursorTo(i32 top, i32 index, bool immediate) {
    const i32 current = CurrentIndex();
    const i16 row = scrollRow, col = scrollColumn;
    SetCursorAndTop(top, index, immediate, false);
    return FinishCursorMove(current, row, col, index, immediate);
}

bool MenuListTable::FinishCursorMove(i32 before, i16 row, i16 col, i32 index, bool immediate) {
    const i32 old = index >= 0 ? previousIndex : before;
    if (row != scrollRow || col != scrollColumn)
        ScrollTo(immediate ? 1 : scrollKind, scrollRow - row, scrollColumn - col);
    const i32 now = CurrentIndex();
    SendEvent(ListEvent::CursorMoved, now);
    SendEvent(ListEvent::PreviousHalfWay, old);
    SendEvent(ListEvent::PreviousArrived, old);
    cursorIndex = now;
    return previousIndex != now;
}

bool MenuListTable::SetCursorImmediate(i32 index, bool keepPointer) {
    PlaceCursor(index, 1, 0, keepPointer ? 1 : 0);
    ApplyScroll();
    topIndex = GetTopIndex();
    cursorIndex = CurrentIndex();
    return cursorIndex != previousIndex;
}

void MenuListTable::MoveCursorBy(i32 delta) {
    if (itemCount < 2) return;
    const i32 current = CurrentIndex();
    const i32 from = current < 0 ? (delta < 0 ? 0 : -1) : current;
    if (PlaceCursor(from + delta, 0, 1, 0) == 0) {
        SendEvent(ListEvent::CursorMoved, CurrentIndex());
        SendEvent(ListEvent::PreviousHalfWay, previousIndex);
        SendEvent(ListEvent::PreviousArrived, previousIndex);
        return;
    }
    if ((scrollKind & 0xFF) == 7) {
        ScrollTo(7, 1, 0);
    } else if (contentWindow != nullptr) {
        const i32 tx = -(scrollColumn * itemWidth), ty = -(scrollRow * itemHeight);
        const i32 ms = RepeatIntervalFrames() * 1000 / 60;
        if ((static_cast<f32>(tx) != contentWindow->x || static_cast<f32>(ty) != contentWindow->y) && ms != 0) {
            MenuWindow::StartMove(contentWindow->move, contentWindow, tx, ty, ms, 0);
            ScrollListPane(RepeatIntervalFrames());
        }
    }
    cursorIndex = CurrentIndex();
    SendEvent(ListEvent::CursorMoved, cursorIndex);
}

void MenuListTable::SendEvent(u64 code, i32 index) {
    if ((flags & ListFlag::EventsSuppressed) != 0 || owner == nullptr) return;
    owner->Send(WindowMsgId::ListEvent, code, static_cast<u64>(static_cast<i64>(index)), 0);
}

u64 MenuListTable::Decide() {
    const bool sounds = (flags & ListFlag::Sounds) != 0;
    if ((flags & ListFlag::EventsSuppressed) != 0 || owner == nullptr || owner->procedure == nullptr) {
        if (sounds && decideSound != 0) PlayMenuSe(MenuSe::Decide);
        return 0;
    }
    const u64 reply =
        owner->Send(WindowMsgId::ListEvent, ListEvent::Decide, static_cast<u64>(static_cast<i64>(CurrentIndex())), 0);
    if (sounds) {
        // 1 refuses; anything above 3 (a negative reply too) is no answer the list knows.
        const u32 r = static_cast<u32>(reply);
        if (r == 0 || r == 2 || r == 3) {
            if (decideSound != 0) PlayMenuSe(MenuSe::Decide);
        } else if (errorSound != 0) {
            PlayMenuSe(MenuSe::Error);
        }
    }
    return reply;
}

i32 MenuListTable::ComputeScrollDuration(i32 kind, i32 dRow, i32 dCol) const {
    dRow = std::abs(dRow);
    dCol = std::abs(dCol);
    switch (kind & 0xFF) {
    case 2:
        return RepeatDelayFrames();
    case 3:
        return RepeatIntervalFrames();
    case 4: {
        i32 part = 0;
        if ((kind & 0x300) != 0 && listWindow != nullptr && contentWindow != nullptr) {
            const bool shorter = listWindow->height < contentWindow->height;
            const i32 d = shorter ? dRow * itemHeight / 24 : rows * itemHeight / 24;
            part = shorter ? std::min(d, 8) + 12 : std::min(d, 10) + 2;
        }
        if ((kind & 0xC00) != 0 && listWindow != nullptr && contentWindow != nullptr) {
            const bool narrower = listWindow->width < contentWindow->width;
            const i32 d = narrower ? dCol * itemWidth / 24 : columnCount * itemWidth / 24;
            part = std::max(part, narrower ? std::min(d, 8) + 12 : std::min(d, 10) + 2);
        }
        return part;
    }
    case 5:
    case 6:
        return std::min(dRow * itemHeight / 24, 6) + 6;
    case 7:
        return 16;
    default:
        return 6;
    }
}

void MenuListTable::ScrollTo(i32 kind, i32 dRow, i32 dCol) {
    if (contentWindow == nullptr) return;
    const i32 tx = -(scrollColumn * itemWidth), ty = -(scrollRow * itemHeight);
    if (static_cast<f32>(tx) == contentWindow->x && static_cast<f32>(ty) == contentWindow->y) return;
    flags |= ListFlag::ScrolledThisFrame;
    if ((kind & 0xFF) == 1) {
        ApplyScroll();
        return;
    }
    const i32 frames = ComputeScrollDuration(kind, dRow, dCol);
    if (frames == 0) return;
    ScrollListPane(frames);
    if ((kind & 0xFF) == 4) flags |= ListFlag::PageScrollAnimating;
    MenuWindow::StartMove(contentWindow->move, contentWindow, tx, ty, frames * 1000 / 60, 0);
}

void MenuListTable::UpdateCursor(bool noPoke, bool pointer) {
    if ((flags & ListFlag::DrivesMenuCursor) != 0 && !(pointer && pointerCursor == 0) && g_menuCursor != nullptr) {
        MenuCursorRequest r;
        r.owner = listWindow;
        r.x = static_cast<i32>(originX) + cursorOffsetX + cursorColumn * itemWidth;
        r.y = static_cast<i32>(originY) + cursorRow * itemHeight + itemHeight / 2 + cursorOffsetY;
        r.frames = cursorFrames < 0 ? DefaultCursorFrames : cursorFrames;
        r.layerMode = cursorLayerMode;
        r.cursorType = cursorType;
        r.noPoke = noPoke ? 1 : 0;
        r.immediate = (flags & ListFlag::ScrolledThisFrame) != 0 ? 1 : 0;
        r.followMoves = (flags & ListFlag::FollowMoves) != 0 ? 1 : 0;
        r.layoutUnits = listPane != nullptr ? 1 : 0;
        flags &= ~ListFlag::ScrolledThisFrame;
        g_menuCursor->Send(WindowMsgId::Command, (flags & ListFlag::CursorMirrored) != 0 ? 1 : 0,
                           MenuCursorCommand::Flip);
        g_menuCursor->Send(WindowMsgId::Command, showCursorExtras, MenuCursorCommand::ExtraParts);
        g_menuCursor->Send(WindowMsgId::Command, reinterpret_cast<u64>(&r), MenuCursorCommand::Place);
        cursorUpdatePending = 0;
        return;
    }
    cursorUpdatePending = 1;
}

void MenuListTable::SetCursorObject(MenuDrawObject* object) {
    cursorObject = object;
    if (object == nullptr || object->IsDummy()) return;
    object->SetAlpha(0);
    object->SetVisible(true, true);
    object->ResetPosition(true);
    const MenuVec2 p = object->GetLocalPosition();
    cursorBaseX = p.x;
    cursorBaseY = p.y;
}

i32 MenuListTable::GetTopIndex() const {
    return scrollColumn + cursorColumn + std::max<i32>(columnCount, 1) * scrollRow;
}

i32 MenuListTable::GetPageItemCount() const {
    if (listPane == nullptr) return 0;
    return std::max<i32>(columnCount, 1) * VisibleRows();
}

void MenuListTable::ClearScroll() {
    scrollRow = scrollColumn = 0;
    cursorRow = cursorColumn = 0;
    ApplyScroll();
}

i32 MenuListTable::NavigateGrid(const MenuInputState& in, i32 index, i32 columns, i32 count, u32 flags,
                                bool* handled) {
    *handled = false;
    const u32 pressed = in.trigger | in.repeat;
    columns = std::max<i32>(columns, 1);
    i32 step = 0;
    if ((pressed & (MenuButton::Up | MenuButton::LeftStickUp)) != 0)
        step = -columns;
    else if ((pressed & (MenuButton::Down | MenuButton::LeftStickDown)) != 0)
        step = columns;
    if (step != 0 && count > 1) {
        *handled = true;
        const bool fresh =
            (in.trigger & (MenuButton::Up | MenuButton::Down | MenuButton::LeftStickUp | MenuButton::LeftStickDown)) !=
            0;
        i32 target = index + step;
        const i32 rows = (count + columns - 1) / columns;
        const i32 column = index >= 0 ? index % columns : 0;
        if (index >= 0 && (target < 0 || target / columns >= rows)) {
            // Past the first or last row: a fresh press wraps to the other end in the same
            // column (a short last row gives the row above); otherwise the cursor stays.
            if ((flags & ListFlag::WrapVertical) == 0 || !fresh) {
                target = index;
            } else if (target < 0) {
                target = (rows - 1) * columns + column;
                if (target >= count) target -= columns;
            } else {
                target = column;
            }
        }
        return std::clamp(target, 0, count - 1);
    }
    // Across a grid the cursor keeps its row: a fresh press past the first or last column wraps
    // to the row's other end (a short last row ends at the last item); a repeat stays.
    const bool left = (pressed & (MenuButton::Left | MenuButton::LeftStickLeft)) != 0;
    const bool right = !left && (pressed & (MenuButton::Right | MenuButton::LeftStickRight)) != 0;
    if (columns > 1 && (left || right) && count > 1 && index >= 0) {
        *handled = true;
        const bool fresh = (in.trigger & (left ? MenuButton::Left | MenuButton::LeftStickLeft
                                               : MenuButton::Right | MenuButton::LeftStickRight)) != 0;
        const i32 rowStart = index - index % columns;
        const i32 rowEnd = std::min(rowStart + columns, count) - 1;
        if (left) {
            if (index > rowStart) return index - 1;
            if ((flags & ListFlag::WrapLeft) != 0 && fresh) return rowEnd;
        } else {
            if (index < rowEnd) return index + 1;
            if ((flags & ListFlag::WrapRight) != 0 && fresh) return rowStart;
        }
    }
    return index;
}

void MenuListTable::TakeInput(const MenuInputState& in) {
    // The pointer on an item's button comes before any navigation.
    if (in.source == InputSourcePointer && TakePointerHits()) return;
    const i32 before = CurrentIndex();
    const i32 columns = std::max<i32>(columnCount, 1);
    bool handled = false;
    const i32 target = NavigateGrid(in, before, columns, itemCount, flags, &handled);
    if (handled) {
        if (target != before) {
            SendEvent(ListEvent::Navigated, before);
            MoveCursorBy(target - std::max(before, 0));
        }
        return;
    }
    // A one-column list has no column to move to: a push to either side is the list's button
    // event (5 left, 6 right) for its owner to take.
    if (columns == 1 && (in.trigger & (MenuButton::Left | MenuButton::Right)) != 0) {
        SendEvent((in.trigger & MenuButton::Right) != 0 ? ListEvent::PushedRight : ListEvent::PushedLeft, 1);
        return;
    }
    if ((in.trigger & MenuButton::Decide) != 0) {
        Decide();
        return;
    }
    if ((in.trigger & MenuButton::Cancel) != 0) {
        SendEvent(ListEvent::Cancel, before);
        if ((flags & ListFlag::CancelSound) != 0) PlayMenuSe(MenuSe::Cancel);
    }
}

u64 MenuListTable::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case WindowMsgId::Create:
        inputMode = GetInputSource();
        break;
    case WindowMsgId::Destroy:
        if (destroyed == 0) {
            if (g_menuCursor != nullptr)
                g_menuCursor->Send(WindowMsgId::Command, reinterpret_cast<u64>(listWindow), MenuCursorCommand::Release);
            destroyed = 1;
        }
        break;
    case WindowMsgId::Update:
        if (cursorObject != nullptr && !cursorObject->IsDummy()) {
            const bool cursorHere = g_menuCursor != nullptr && g_menuCursor->cursorOwner == listWindow;
            const bool shown = showCursorObject != 0 &&
                               ((!PointerMode() && itemCount > 0 && (cursorHere || keepIndexWhenHidden != 0)) ||
                                (cursorOption != 0 && itemCount > 0 && CurrentIndex() >= 0));
            cursorObject->SetAlpha(shown ? cursorAlpha : 0);
            cursorObject->SetPosition(cursorBaseX + static_cast<f32>(cursorColumn * itemWidth),
                                      cursorBaseY + static_cast<f32>(cursorRow * itemHeight));
            cursorDelay = 10;
        }
        if ((flags & ListFlag::PageScrollAnimating) != 0 && contentWindow != nullptr &&
            contentWindow->move.direction == 0)
            flags &= ~ListFlag::PageScrollAnimating;
        break;
    case WindowMsgId::Input:
        if ((flags & ListFlag::HandlesInput) != 0) TakeInput(g_menuInputState);
        break;
    case WindowMsgId::CellClipQuery:
        return owner != nullptr ? owner->Send(msg) : 0;
    case WindowMsgId::DrawPass:
        if (msg.param3 != 0) DrawEdgeSprites(*reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3));
        break;
    case WindowMsgId::LateDrawPass:
        if (msg.param3 == 0) break;
        if ((flags & ListFlag::VerticalShading) != 0)
            DrawEdgeFadesVertical(*reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3));
        else
            DrawEdgeFades(*reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3));
        break;
    case WindowMsgId::CursorHalfWay:
        if (CurrentIndex() != previousIndex) SendEvent(ListEvent::PreviousHalfWay, previousIndex);
        break;
    case WindowMsgId::CursorArrived:
        SendEvent(ListEvent::PreviousArrived, previousIndex);
        previousIndex = CurrentIndex();
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Framework
