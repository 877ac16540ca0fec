#pragma once

namespace ks::lyt {

// The hook that text panes call when they initialise; the game derives its own and the layout
// module owns the installed one.
class TextPaneInitializer {
public:
    virtual ~TextPaneInitializer() = default;
};

} // namespace ks::lyt
