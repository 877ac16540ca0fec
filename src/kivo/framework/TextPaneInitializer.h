#pragma once
// The menu framework's hook for text panes; the layout module owns the installed one.
#include "ks/fw/LayoutModule.h"

namespace Kivo::Framework::text_pane_extension {

// Filled in with the menu framework's text-pane set-up.
class TextPaneInitializer : public ks::lyt::TextPaneInitializer {
public:
    TextPaneInitializer() = default;
};

} // namespace Kivo::Framework::text_pane_extension
