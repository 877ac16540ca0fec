// The small routines the battle result's windows and the objective card share.
#pragma once

#include "common/Types.h"
#include "kivo/application/result/BattleResultManager.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/Pane.h"

namespace Kivo::Application::BattleResult {

// The hash a pane of the window's layout is found by.
inline u32 ResultPaneHash(u32 id) {
    const ks::lyt::PaneIdPath path{id, nullptr};
    return ks::lyt::hashPaneIdPath(&path);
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
