#include "kivo/framework/MenuPaneFocus.h"

#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"

namespace Kivo::Framework {

void InitPaneFocus(PaneFocusRecord& record, bool enable, ks::lyt::PaneBase* pane, i32 value) {
    record = {};
    if (!enable || pane == nullptr) return;
    record.pane = pane;
    record.value = value;
    record.valid = 1;
    for (ks::lyt::PaneBase* p = pane->getParent(); p != nullptr; p = p->getParent()) {
        if (p->getType() == static_cast<u32>(ks::lyt::PaneType::List) &&
            (p->getFlags() & ks::lyt::PaneBase::FlagStateEnabled) != 0) {
            record.list = p;
            break;
        }
    }
}

} // namespace Kivo::Framework
