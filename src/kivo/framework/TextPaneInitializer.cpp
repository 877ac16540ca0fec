#include "kivo/framework/TextPaneInitializer.h"

namespace Kivo::Framework::text_pane_extension {

void TextPaneInitializer::registerTextPane(ks::lyt::PaneBase* pane) {
    if (collecting != 0 && pane != nullptr) panes.insert(pane);
}

void TextPaneInitializer::unregisterTextPane(ks::lyt::PaneBase* pane) {
    if (collecting != 0 && !panes.empty()) panes.erase(pane);
}

void TextPaneInitializer::beginCollect() {
    collecting = 1;
    panes.clear();
}

void TextPaneInitializer::applyTexts() {
    // Filling a text pane from its label needs the layout engine's text pane (label, fixed
    // flag, text and font); until it has one the collected panes are only let go.
    panes.clear();
    collecting = 0;
}

TextPaneInitializer* GetTextPaneInitializer(ks::fw::LayoutModule* module) {
    return module != nullptr ? dynamic_cast<TextPaneInitializer*>(module->getTextPaneInitializer()) : nullptr;
}

} // namespace Kivo::Framework::text_pane_extension
