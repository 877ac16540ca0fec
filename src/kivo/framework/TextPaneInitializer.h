#pragma once
// The menu framework's hook for text panes; the layout module owns the installed one. It
// collects the text panes of the layouts being built so their texts can be filled from their
// labels in one pass; a text draw object that takes a pane's text over removes the pane.
#include <set>

#include "ks/fw/LayoutModule.h"

namespace Kivo::Framework::text_pane_extension {

class TextPaneInitializer : public ks::lyt::TextPaneInitializer {
public:
    TextPaneInitializer() = default;
    ~TextPaneInitializer() override = default;

    void registerTextPane(ks::lyt::PaneBase* pane) override;
    void unregisterTextPane(ks::lyt::PaneBase* pane) override;
    void beginCollect() override;
    void applyTexts() override;

    bool IsCollecting() const { return collecting != 0; }
    bool Contains(ks::lyt::PaneBase* pane) const { return panes.count(pane) != 0; }
    std::size_t GetCount() const { return panes.size(); }

private:
    // Ordered by address; the nodes come from the program-wide allocator (the memory
    // system's default area, or the C heap before it exists).
    std::set<ks::lyt::PaneBase*> panes;
    u8 collecting = 0;
};

// The installed initializer of the layout module, or null when another kind (or none) is.
TextPaneInitializer* GetTextPaneInitializer(ks::fw::LayoutModule* module);

} // namespace Kivo::Framework::text_pane_extension
