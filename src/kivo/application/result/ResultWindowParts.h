// The small routines the battle result's windows and the objective card share.
#pragma once

#include <algorithm>

#include "common/Types.h"
#include "kivo/application/result/BattleResultManager.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::BattleResult {

// The hash a pane of the window's layout is found by.
inline u32 ResultPaneHash(u32 id) {
    const ks::lyt::PaneIdPath path{id, nullptr};
    return ks::lyt::hashPaneIdPath(&path);
}

// Loads a result window's layout; without it the window runs on the dummy panes (`window` names
// it in the log).
inline void LoadResultLayout(Framework::MenuWindow& w, const char* layout, const char* window) {
    if (!w.LoadLayout(Framework::GetLayoutIdByName(layout), 0))
        nn::diag::LogVerbose(1, "kivo: no layout %s; the result %s window runs without its panes", layout, window);
}

// The table of a result window's list with its own input off (the window steps the rows itself);
// `listWindowEnabled` is what the list's window is left as. Null without a list or a table.
inline Framework::MenuListTable* TakeResultListTable(Framework::MenuDrawObject* list, bool listWindowEnabled) {
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(list);
    if (lo == nullptr || lo->table == nullptr) return nullptr;
    Framework::MenuListTable* table = lo->table;
    table->flags &= ~Framework::ListFlag::HandlesInput;
    if (table->listWindow != nullptr) Framework::MenuWindow::SetEnable(table->listWindow, listWindowEnabled);
    return table;
}

// Shows the first `rows` rows of a result list, as many as it has room for; returns how many
// (0 without a list).
inline i32 ShowResultRows(Framework::MenuDrawObject* list, Framework::MenuListTable* table, i32 rows) {
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(list);
    if (lo == nullptr) return 0;
    const i32 shown = std::min(rows, lo->GetItemCount());
    if (table != nullptr) table->SetItemCount(shown);
    lo->SetVisibleItemCount(1, static_cast<u32>(shown));
    return shown;
}

// The pane of a row's part in a result list; null without a list.
inline ks::lyt::PaneBase* ResultRowPane(Framework::MenuDrawObject* list, i32 row, u32 id) {
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(list);
    return lo != nullptr ? lo->FindItemChild(static_cast<u32>(row), ResultPaneHash(id)) : nullptr;
}

// The draw object of a row's part in a result list; `none` without a list.
inline Framework::MenuDrawObject* ResultRowPart(const Framework::MenuDrawObjectList* objects,
                                                Framework::MenuDrawObject* list, i32 row, u32 id,
                                                Framework::MenuDrawObject* none = nullptr) {
    return dynamic_cast<Framework::MenuListDrawObject*>(list) != nullptr
               ? FindByPane(objects, ResultRowPane(list, row, id))
               : none;
}

// A result window waits closed under the menu root until its stage opens it; its input comes
// from the manager.
inline void AttachUnderRoot(Framework::MenuWindow* w) {
    w->flags |= Framework::MenuWindowFlags::StopWhenClosed;
    Framework::MenuWindow::SetInputEnable(w, false);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0); root != nullptr)
        Framework::MenuWindow::AddChild(root->root, w);
    w->SetActive(false);
}

// Hands a result window's messages to its handlers (Create carries its manager).
template <class W> u64 RouteResultMsg(W& w, const Framework::WindowMsg& msg) {
    namespace Id = Framework::WindowMsgId;
    switch (msg.id) {
    case Id::Create:
        w.onCreate(reinterpret_cast<BattleResultManager*>(msg.param1));
        break;
    case Id::Update:
        w.onUpdate();
        break;
    case Id::OpenStarted:
        w.onOpen();
        break;
    case Id::CloseFinished:
        w.onClosed();
        break;
    case Id::Destroy:
        w.onDestroy();
        break;
    default:
        break;
    }
    return 0;
}

// A decide or cancel press, or a pointer click, skips a window's counting and closes a page.
inline bool IsResultSkipPress(const Framework::MenuInputState& in) {
    return (in.pointer.trigger & 1) != 0 || (in.trigger & 3) != 0;
}

// A row of the menus' timing table, or 0 without the result's stage services.
inline i32 ResultTiming(int row) {
    const auto& s = GetBattleResultStageServices();
    return s.timingRow != nullptr ? s.timingRow(row) : 0;
}

// The icon name of a magic item (category 34): its spell icon, as the equipment lists show
// spells; null for every other id, which keeps its own icon.
const char* ResultSpecialIconName(u32 id);

// A result window of the given kind, opened for its manager (the create message carries it).
template <class T> T* MakeResultWindow(BattleResultManager& owner) {
    T* w = Framework::NewMenuWindow<T>();
    if (w == nullptr) return nullptr;
    Framework::MenuWindowArg create;
    create.head = Framework::WindowMsgId::Create;
    create.param1 = reinterpret_cast<u64>(&owner);
    w->Open(0, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

} // namespace Kivo::Application::BattleResult
