#pragma once
// The panes of one context-menu row, and the pointer test on a row's button.
#include "common/Types.h"
#include "ks/lyt/Pane.h"

namespace Kivo::Framework {

// Collects a row's background, button and highlight panes by name hash while a walk visits the
// row's tree; it never stops the walk.
class ContextItemPaneVisitor final : public ks::lyt::PaneBase::PaneTraverser {
public:
    explicit ContextItemPaneVisitor(ks::lyt::PaneBase* slots[3]) : out(slots) {}
    bool visit(ks::lyt::PaneBase& pane) override;

private:
    ks::lyt::PaneBase** out;
};

// The background, button and highlight of a row: the row pane itself and its descendants.
struct ContextItemPanes {
    ks::lyt::PaneBase* slots[3] = {};
    ks::lyt::PaneBase* background() const { return slots[0]; }
    ks::lyt::PaneBase* button() const { return slots[1]; }
    ks::lyt::PaneBase* highlight() const { return slots[2]; }
};
ContextItemPanes CollectContextItemPanes(ks::lyt::PaneBase* item);

} // namespace Kivo::Framework
