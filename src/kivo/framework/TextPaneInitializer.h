#pragma once
// The menu framework's hook for text panes; the layout module owns the installed one. It
// collects the text panes of the layouts being built and sets their texts up through the
// game's text objects in one pass, so that panes showing one text share one laid-out text; a
// text draw object that takes a pane's text over removes the pane.
#include <set>

#include "ks/fw/LayoutModule.h"

namespace ks::lyt {
class TextPane;
}
namespace Kivo::Platform {
class TextObject;
}

namespace Kivo::Framework {

// Copies the text pane's size, scale, font, spacing, effect and wrap settings into the text
// object (which must have been reset); answers the font slot the object measures in.
int ApplyTextPaneParams(Kivo::Platform::TextObject& text, ks::lyt::TextPane& pane);

// The game's text of the pane: its label's text (the label itself when the text tables lack
// it), else its own string; null when it has neither.
const char* TextPaneGameText(const ks::lyt::TextPane& pane);

// Lays `text` out through the text object (tags, argument and style codes resolved) and hands
// the code stream to the pane's text drawer; the width and height follow the text when the
// pane's style asks. False when nothing was laid out.
bool SetTextPaneText(ks::lyt::TextPane& pane, Kivo::Platform::TextObject& object, const char* text, int mode);

// The same for the text the object already holds (its current page and glyph limit).
bool ShowTextOnPane(ks::lyt::TextPane& pane, Kivo::Platform::TextObject& object);

// The number of laid-out lines of the pane's text (0 without one).
int GetTextPaneLineCount(ks::lyt::PaneBase* pane);

namespace text_pane_extension {

class TextPaneInitializer : public ks::lyt::TextPaneInitializer {
public:
    TextPaneInitializer() = default;
    ~TextPaneInitializer() override = default;

    void registerTextPane(ks::lyt::PaneBase* pane) override;
    void unregisterTextPane(ks::lyt::PaneBase* pane) override;
    void beginCollect() override;
    // Sets every collected pane up (label texts and literals each laid out once), then lets
    // them go.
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

// A new initializer from the program-wide allocator (the memory system's default area once it
// exists); null when there is no memory. The layout module that takes it deletes it.
TextPaneInitializer* CreateTextPaneInitializer();

// The installed initializer of the layout module, or null when another kind (or none) is.
TextPaneInitializer* GetTextPaneInitializer(ks::fw::LayoutModule* module);

// BeginCollect on construction and Apply on destruction, around a layout load.
class TextPaneCollect {
public:
    TextPaneCollect();
    ~TextPaneCollect();
    TextPaneCollect(const TextPaneCollect&) = delete;
    TextPaneCollect& operator=(const TextPaneCollect&) = delete;

private:
    TextPaneInitializer* init;
};

} // namespace text_pane_extension
} // namespace Kivo::Framework
