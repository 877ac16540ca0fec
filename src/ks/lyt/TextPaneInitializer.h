#pragma once

namespace ks::lyt {

class PaneBase;

// The hook that text panes call when they initialise; the game derives its own and the layout
// module owns the installed one. The base does nothing.
class TextPaneInitializer {
public:
    virtual ~TextPaneInitializer() = default;
    // A text pane was created / is being destroyed.
    virtual void registerTextPane(PaneBase*) {}
    virtual void reserved() {}
    virtual void unregisterTextPane(PaneBase*) {}
    // The layouts built between these two calls get their texts filled in by applyTexts.
    virtual void beginCollect() {}
    virtual void applyTexts() {}
};

} // namespace ks::lyt
