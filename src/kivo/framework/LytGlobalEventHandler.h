#pragma once
// The interface sounds every layout plays without its window asking: a hover on a pad-operated
// pane (tag word 1001), a decide and a refused decide.
#include "ks/lyt/GlobalResponseEventHandler.h"

namespace Kivo::Framework {

class LytGlobalEventHandler final : public ks::lyt::GlobalResponseEventHandler {
public:
    static constexpr i32 SeHover = 101, SeDecide = 1, SeRejected = 24;
    static constexpr u32 PadPaneTag = 1001;

    void onHoverIn(ks::lyt::PaneBase& pane) override;
    void onDecide(ks::lyt::PaneBase& pane) override;
    void onDecideRejected(ks::lyt::PaneBase& pane) override;
};

// Registers the one handler with the layout engine's global responses; later calls do nothing.
void RegisterLytGlobalEventHandler();
// Whether any of the pane's four tag words is `tag`.
bool PaneHasTag(const ks::lyt::PaneBase& pane, u32 tag);

} // namespace Kivo::Framework
