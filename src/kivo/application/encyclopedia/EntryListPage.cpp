// The encyclopedia's entry list page: the entries of one kind the player has opened, in id
// order, with a new mark until the entry's article has been read. Deciding a row asks the
// controller for the article; the list is refilled when the page opens again.
#include <algorithm>
#include <cstdio>

#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/PageHelpers.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "ks/lyt/ResourceManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::HadrelReport {

namespace {

constexpr u32 ListPane = 0x5C38B15Fu, RowNamePane = 0x5B557546u, RowIconPane = 0xC25C24FCu, RowNewPane = 0x2C5245D0u,
              RowAvailablePane = 0xB55B146Au, RowViewedPanes[2] = {0x166EAAE7u, 0x18B522D5u},
              RowButtonPane = 0xB525BFC3u, TitlePane = 0x2B3F81C9u, DetailWindowPane = 0x68DFD65Au,
              DetailTextPane = 0xF6BB43F9u;
constexpr int TitleLabel = 115, PublicTitleLabel = 113;
// The row button's marked animation and its reset.
constexpr const char* RowMark = "ListItemMarked";
constexpr const char* RowMarkReset = "ListItemMarkReset";
// The row icon of each list kind.
constexpr int KindIcons[PublicListMenu::Kinds] = {4, 1, 3, 2, 6, 5};

} // namespace

int PublicListMenu::TextKindOf(int k) {
    switch (k) {
    case 0:
        return 2;
    case 1:
        return 4;
    case 4:
        return 7;
    case 5:
        return 8;
    default:
        return -1;
    }
}

int PublicListMenu::RowCount() const {
    if (listKind == PublicKind) {
        const HRCommon* shared = HRCommon::Get();
        return shared != nullptr ? shared->GetPublicCount() : 0;
    }
    return entries != nullptr ? entries->count : 0;
}

int PublicListMenu::ReadBit(int row) const {
    const int base = HRCommon::SeenBitBase(textKind);
    if (base < 0 || entries == nullptr || row < 0 || row >= entries->count || entries->ids[row] == 0) return -1;
    return base + entries->ids[row] - 1;
}

i64 PublicListMenu::HeaderValue(int row) const {
    if (listKind == PublicKind) return row >= 0 && row < RowCount() ? row + 1 : -1;
    if (entries == nullptr || row < 0 || row >= entries->count) return -1;
    return entries->displayNumbers[row];
}

u64 PublicListMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        LoadEntry(this, 1, "entry list");
        list = Find(this, ListPane);
        title = Find(this, TitlePane);
        detailWindow = Find(this, DetailWindowPane);
        detailText = Find(this, DetailTextPane);
        // The page hands the list its input; the list's own window stays out of the way.
        if (Framework::MenuListTable* t = MakeInert(list)) t->topIndex = 0;
        std::fill(std::begin(savedCursor), std::end(savedCursor), 0);
        std::fill(std::begin(savedTop), std::end(savedTop), 0);
        flags |= Flags::CursorOwned;
        break;
    case Id::OpenStarted: {
        flags |= Flags::Active;
        MenuWindow::SetInputEnable(this, true);
        if (refreshPending != 0 && listKind >= 0 && listKind < Kinds) {
            // Back from an article: the decided row stays in view and loses its new mark.
            auto* l = dynamic_cast<MenuListDrawObject*>(list);
            const int visible = l != nullptr ? std::max(1, l->GetItemCount()) : 1;
            i32& top = savedTop[listKind];
            const i32 cursor = savedCursor[listKind];
            if (cursor < top) top = cursor;
            if (cursor >= top + visible) top = cursor - visible + 1;
            Open(listKind);
            refreshPending = 0;
        }
        for (int i = 0; i < RowCount(); ++i)
            UpdateRow(i);
        break;
    }
    case Id::CloseStarted:
        if (listKind >= 0 && listKind < Kinds) SaveListPlace(list, savedCursor[listKind], savedTop[listKind]);
        break;
    case Id::Update:
        StepRowHover();
        break;
    case Id::Input: {
        RequestPointerShape(17, 0);
        const Framework::MenuInputState& in = InputOf(this);
        if ((in.trigger & Framework::MenuButton::Cancel) != 0) {
            OnListEvent(Framework::ListEvent::Cancel, -1);
            break;
        }
        if (const ListStep step = FeedList(list, in, true); step.event != 0) OnListEvent(step.event, step.row);
        break;
    }
    case Id::ListEvent:
        OnListEvent(msg.param1, static_cast<i64>(msg.param2));
        break;
    case CommandMsg: {
        const u32 command = static_cast<u32>(msg.param1);
        if (command == 22) {
            if (listKind >= 0 && listKind < Kinds)
                savedCursor[listKind] = static_cast<i32>(static_cast<i64>(msg.param2));
        } else if (command == 38 || command == 39) {
            PlaySound(3);
            Back();
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void PublicListMenu::OnListEvent(u64 event, i64 row) {
    switch (event) {
    case Framework::ListEvent::CursorMoved:
        if (row < 0) {
            MenuHelp::Release(this);
            SendMaster(23, Signed(-1));
        } else if (listKind == PublicKind) {
            SendMaster(23, Signed(HeaderValue(static_cast<int>(row))));
            if (const HRCommon* shared = HRCommon::Get())
                MenuHelp::SetText(this, 0, shared->GetPublicText(static_cast<int>(row)), 255, true);
        } else {
            SendMaster(23, Signed(HeaderValue(static_cast<int>(row))));
            if (entries != nullptr && row < entries->count)
                SendMaster(15, static_cast<u64>(entries->ids[row]) | static_cast<u64>(textKind) << 12);
        }
        ClearRowMarks();
        if (PointerMode() && row >= 0)
            (void)Framework::PlayListItemAnimMarked(dynamic_cast<MenuListDrawObject*>(list), RowButtonPane,
                                                    static_cast<i32>(row), RowMark, 0.0f);
        currentRow = static_cast<i32>(row);
        break;
    case Framework::ListEvent::Decide: {
        if (listKind == PublicKind) {
            if (row >= 0 && row < RowCount()) ShowPublicEntry(static_cast<int>(row));
            break;
        }
        if (entries == nullptr || row < 0 || row >= entries->count || textKind < 0) break;
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        MenuHelp::Release(this);
        if (const int bit = ReadBit(static_cast<int>(row)); bit >= 0) HRCommon::SetProgressBit(static_cast<u32>(bit));
        const u32 code = entries->ids[row] | static_cast<u32>(textKind) << 12;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the entry list decides row %lld (entry %u of kind %d)",
                             static_cast<long long>(row), static_cast<unsigned>(entries->ids[row]), textKind);
        PlaySound(2);
        SendMaster(12, code);
        refreshPending = 1;
        break;
    }
    case Framework::ListEvent::Cancel:
        PlaySound(3);
        Back();
        break;
    default:
        break;
    }
}

void PublicListMenu::Open(int k) {
    listKind = k;
    textKind = TextKindOf(k);
    HRCommon* shared = HRCommon::Get();
    auto* l = dynamic_cast<MenuListDrawObject*>(list);
    const int visible = l != nullptr ? std::max(1, l->GetItemCount()) : 1;
    const int slot = k >= 0 && k < Kinds ? k : 0;
    const int top = savedTop[slot];
    currentRow = std::clamp(savedCursor[slot], top, top + visible);
    entries = nullptr;
    SetShown(detailWindow, false);
    if (k == PublicKind && shared != nullptr) {
        shared->BuildPublicList();
        Framework::SetDrawObjectText(title, shared->GetLabel(PublicTitleLabel));
    } else {
        if (shared != nullptr && textKind >= 0) {
            shared->BuildEntryList(textKind);
            entries = shared->List(textKind);
        }
        Framework::SetDrawObjectText(title, shared != nullptr ? shared->GetLabel(TitleLabel) : "");
    }
    const int n = RowCount();
    if (n > 0) currentRow = std::min(currentRow, n - 1);
    if (Framework::MenuListTable* t = TableOf(list)) {
        t->SetItemCount(n);
        if (n > 0) (void)t->SetCursor(currentRow, true);
        t->flags |= Framework::ListFlag::ScrolledThisFrame;
    }
    if (l != nullptr) l->SetVisibleItemCount(1, static_cast<u32>(std::min(n, l->GetItemCount())));
    if (k == PublicKind && shared != nullptr) {
        MenuHelp::SetText(this, 0, shared->GetPublicText(currentRow), 255, true);
        ShowPublicEntry(shared->FindLastPublic() == 0xFFFF ? -1 : shared->FindLastPublic());
    }
    SendMaster(23, Signed(HeaderValue(currentRow)));
    SendMaster(27, 10038);
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the entry list of kind %d shows %d entries (text kind %d)", k, n,
                         textKind);
    for (int i = 0; i < n && l != nullptr && i < l->GetItemCount(); ++i)
        UpdateRow(i);
    SyncScroll(top);
    if (n > 0 && l != nullptr)
        l->SetEachItemSelectCallback(
            [](unsigned long o, unsigned long item) {
                reinterpret_cast<PublicListMenu*>(o)->OnRowHover(static_cast<int>(item));
            },
            RowButtonPane, this, 0.0f);
}

void PublicListMenu::UpdateRow(int row) {
    const HRCommon* shared = HRCommon::Get();
    if (shared == nullptr || row < 0 || row >= RowCount()) return;
    MenuDrawObject* available = ItemChild(this, list, row, RowAvailablePane);
    SetShown(available, false);
    for (u32 p : RowViewedPanes)
        SetShown(ItemChild(this, list, row, p), false);
    MenuDrawObject* nameObject = ItemChild(this, list, row, RowNamePane);
    MenuDrawObject* mark = ItemChild(this, list, row, RowNewPane);
    if (listKind == PublicKind) {
        // Unavailable records are dimmed; the shown one carries both viewed marks.
        const int state = shared->GetPublicState(row);
        if (!nameObject->IsDummy()) nameObject->SetAlpha(state != 0 ? nameAlpha : 128);
        Framework::SetDrawObjectText(nameObject, shared->GetPublicText(row));
        SetShown(available, state == 2);
        for (u32 p : RowViewedPanes)
            SetShown(ItemChild(this, list, row, p), row == viewedPublic);
        const bool unread = shared->IsPublicUnread(row);
        SetShown(mark, unread);
        if (unread) (void)ShowNamedTexture(mark, "new_04");
        return;
    }
    const char* name = shared->GetEntryArticleText(textKind, entries->ids[row], 8);
    Framework::SetDrawObjectText(nameObject, name != nullptr ? name : "");
    const int bit = ReadBit(row);
    const bool unread = bit >= 0 && !HRCommon::ProgressBit(static_cast<u32>(bit));
    int number = unread ? 4 : 0;
    if (listKind == 1) {
        // The legends: a read row whose flag is still clear keeps a mark of its own.
        const u8* record = shared->GetListRow(4, entries->ids[row], 18);
        const u16 flag = record != nullptr ? static_cast<u16>(record[16] | record[17] << 8) : 0x8000;
        number = KindOneMark(!unread, flag, (flag & 0x8000) == 0 && HRCommon::IsPublicEntryFlagSet(flag));
    }
    SetShown(mark, number != 0);
    if (number != 0) {
        char texture[16];
        std::snprintf(texture, sizeof texture, "new_%02d", number);
        (void)ShowNamedTexture(mark, texture);
    }
    char icon[32];
    std::snprintf(icon, sizeof icon, "hr_parts00_list_icon_%04d",
                  KindIcons[listKind >= 0 && listKind < Kinds ? listKind : 0]);
    (void)ShowNamedTexture(ItemChild(this, list, row, RowIconPane), icon);
}

int PublicListMenu::KindOneMark(bool read, u16 flagIndex, bool flagSet) {
    const int u = (flagIndex & 0x8000) != 0 || flagSet ? 2 : 0;
    switch ((read ? 1 : 0) | u) {
    case 1:
        return 7;
    case 3:
        return 0;
    default:
        return 4;
    }
}

void PublicListMenu::ShowPublicEntry(int position) {
    viewedPublic = static_cast<i16>(position);
    SetShown(detailWindow, position >= 0);
    HRCommon* shared = HRCommon::Get();
    if (shared == nullptr || position < 0) return;
    Framework::SetDrawObjectText(detailText, shared->GetPublicText(position));
    shared->MarkPublicViewed(position);
    for (int i = 0; i < RowCount(); ++i)
        UpdateRow(i);
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the public list shows entry %d (position %d)",
                         shared->PublicAt(position) != nullptr ? shared->PublicAt(position)->id : -1, position);
}

void PublicListMenu::SyncScroll(int top) {
    ClearRowMarks();
    if (Framework::MenuListTable* t = TableOf(list))
        if (t->itemCount > 0) t->SyncScroll(top, std::clamp(currentRow, 0, t->itemCount - 1), true);
}

void PublicListMenu::ClearRowMarks() {
    auto* l = dynamic_cast<MenuListDrawObject*>(list);
    if (l == nullptr) return;
    l->CancelItemHover(RowButtonPane);
    for (int i = 0; i < l->GetItemCount(); ++i)
        (void)Framework::PlayListItemAnimMarked(l, RowButtonPane, i, RowMarkReset, 0.0f);
}

void PublicListMenu::OnRowHover(int row) {
    if (row < 0 || row >= RowCount()) return;
    if (Framework::MenuListTable* t = TableOf(list)) (void)t->SetCursor(row, true);
    PlaySound(101);
    currentRow = row;
}

void PublicListMenu::StepRowHover() {
    auto* l = dynamic_cast<MenuListDrawObject*>(list);
    const i32 hovered = l != nullptr && PointerMode() ? l->FindActiveItem(RowButtonPane) : -1;
    // The pointer left the current row while the page holds the focus: no row is current.
    if (hoveredRow >= 0 && hovered != hoveredRow && hoveredRow == currentRow &&
        Framework::CurrentFocusStack().focus == this) {
        if (Framework::MenuListTable* t = TableOf(list)) (void)t->SetCursor(-1, true);
        currentRow = -1;
    }
    hoveredRow = hovered;
}

void PublicListMenu::Back() {
    MenuHelp::Release(this);
    SendMaster(17);
}

} // namespace Kivo::Application::HadrelReport
