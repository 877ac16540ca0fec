#pragma once
// The button pane: an invisible pane over its children that gives them a five-state look,
// turning pointer input into its state each frame.
#include "ks/lyt/ButtonParam.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/TransitionButton.h"

namespace ks::lyt {

// Visible, active and enabled, shown, of some width and not transparent, and so is every pane
// above it.
bool isPaneHoverable(const PaneBase& pane);

class ButtonPane final : public PaneBase {
public:
    void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent) override;
    void finalize() override;
    // The per-frame hover update, then the state machine.
    void calcSelf(UpdateContext& context) override;
    void drawSelf(const DrawContext&) override {}
    // From another button: its record, the pane values, the components bound again and its
    // state applied.
    void copyFrom(const PaneBase& source, u32 flags) override;

    bool isHoverable() const { return isPaneHoverable(*this); }
    void updateHoverState(const UpdateContext& context);
    void updateSelectedState(const PointerInput& input);
    // The area flag the last area test set becomes the hover.
    void updateHoverStateInArea();
    void cancelHovered();
    void hoveredForce(bool force);
    // Descendants with record flag 0x2000 shown or hidden.
    void refreshHoverIndicators(bool shown);
    // Descendants with record flag 0x4000 shown while selected or latched.
    void refreshSelectedIndicators();
    // Stores the state in the record and applies it; the selected indicators follow a change.
    void moveToState(i32 state, bool immediate);

    ButtonParam* getButtonParam() const { return buttonParam; }
    TransitionButton& getTransition() { return transition; }
    i32 getButtonState() const { return buttonParam != nullptr ? buttonParam->getState() : 0; }

    f32 hoverDelayTimer = -1.0f;
    u8 buttonHovered = 0;
    u8 hoverForced = 0;
    u8 hoverIndicatorEnabled = 1;
    u8 buttonEnabled = 1;
    u8 selectLatched = 0;
    u8 hoverWhileBusy = 0;
    u8 toggleOffAllowed = 1;
    u8 toggleOnBlocked = 0;
    // Whether the pad's highlight may show on the button: the menus clear it on buttons of
    // windows that lie under a modal window.
    u8 padHighlight = 1;

private:
    ButtonParam* buttonParam = nullptr;
    TransitionButton transition;
};

// Releases a pressed or selected button: to 1 when hovered, else 0; the latch is cleared.
void ApplyButtonToggleState(ButtonPane& button);
// Resets a pane subtree: animated values and running animations dropped, buttons back to their
// initial states at once.
void UpdateSelectedStateTree(PaneAnimState& state);
// Drops every animated value of the pane's block back to the record's.
void resetAnimatedOverrides(PaneAnimState& state);
// Resets a pane subtree's look without touching its animations: the animated values, the scroll
// bars' colours and scales, text spacing not yet applied, and every button's transition shown at
// once in its stored state (4 while disabled).
void resetPaneTreeState(PaneAnimState& state);

} // namespace ks::lyt
