#include "ks/lyt/ButtonPane.h"

#include <cstring>

#include "ks/lyt/GlobalResponseEventHandler.h"
#include "ks/lyt/HitShape.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/lyt/TextPane.h"

namespace ks::lyt {

namespace {

bool dragActive() {
    const ResponseManager* r = ResponseManager::getInstance();
    return r != nullptr && r->dragActive != 0;
}

// Shows or hides the descendants whose record flags have `bit`; their transforms are composed again.
void showIndicators(PaneBase& button, u32 bit, bool shown) {
    button.traverse([&](PaneBase& p) {
        if (p.getParam() == nullptr || (p.getParam()->getData().flags & bit) == 0) return false;
        const u32 f = p.getFlags();
        p.setFlags(shown ? f | PaneBase::FlagActive : f & ~PaneBase::FlagActive);
        p.invalidateTransform();
        return false;
    });
}

} // namespace

void ButtonPane::initialize(RootPane* ownerPane, PaneParamBase* block, PaneBase* parentPane) {
    bind(ownerPane, block, parentPane);
    buttonParam = block->getType() == PaneType::Button ? static_cast<ButtonParam*>(block) : nullptr;
    selectLatched = 0;
    if (block->getChildCount() != 0 && block->getData().excluded == 0) createChildren(block);
    transition.bind(this, buttonParam != nullptr ? buttonParam->getTransitionRecords() : nullptr);
    buttonEnabled = buttonParam == nullptr || buttonParam->getInitialState() == 0 ? 1 : 0;
    setResponseEnable(true);
    if ((flags & FlagButtonEnabled) == 0) {
        flags |= FlagButtonEnabled;
        if (responder != nullptr) responder->active = 1;
    }
}

void ButtonPane::finalize() {
    transition.revertTextureSwitch();
    PaneBase::finalize();
}

void ButtonPane::calcSelf(UpdateContext& context) {
    updateHoverState(context);
}

bool isPaneHoverable(const PaneBase& pane) {
    for (const PaneBase* p = &pane; p != nullptr; p = p->getParent()) {
        const PaneParamBase* b = p->getParam();
        if (b == nullptr) return false;
        const u32 f = p->getFlags();
        constexpr u32 shown = PaneBase::FlagStateEnabled | PaneBase::FlagActive;
        if ((f & PaneBase::FlagVisible) == 0 || (f & shown) != shown) return false;
        const PaneParamData& d = b->getData();
        if (b->animVisible == 0 || d.hidden != 0 || d.excluded != 0) return false;
        if (b->currentSize[0] == 0.0f || !(p->getCurrentColor()[3] > 0.0f)) return false;
    }
    return true;
}

void ButtonPane::refreshHoverIndicators(bool shown) {
    showIndicators(*this, kHoverIndicatorFlag, shown);
}

void ButtonPane::refreshSelectedIndicators() {
    showIndicators(*this, kSelectedIndicatorFlag, getButtonState() == ButtonSelected || selectLatched != 0);
}

void ButtonPane::updateHoverState(const UpdateContext& context) {
    if (buttonParam == nullptr) return;
    const PointerInput* input = context.input;
    const bool dragging = dragActive();
    if (!isHoverable()) {
        if (buttonHovered != 0 && !dragging) {
            buttonHovered = 0;
            hoverDelayTimer = -1.0f;
            refreshHoverIndicators(hoverForced != 0);
        }
    } else {
        // Outside the clip of its parent the button keeps what it has.
        if (!isInArea()) return;
        bool inside = false;
        if (input != nullptr && input->active != 0) {
            if (responder != nullptr) {
                refreshHitShape();
                inside = PaneBase::hitTest(input->x, input->y);
            } else {
                const f32* r = getLayoutRect();
                HitShape shape;
                shape.kind = HitShape::Rectangle;
                for (u32 i = 0; i < 4; ++i)
                    shape.values[i] = r[i];
                inside = ks::lyt::hitTest(shape, input->x, input->y);
            }
        }
        bool hover = inside;
        const f32 hold = responder != nullptr ? responder->holdTimer : -1.0f;
        if (inside && buttonHovered == 0 && hold > 0.0f) {
            // The hover waits the responder's hold time.
            if (hoverDelayTimer < 0.0f) hoverDelayTimer = hold;
            hoverDelayTimer -= context.step;
            if (hoverDelayTimer > 0.0f)
                hover = false;
            else
                hoverDelayTimer = -1.0f;
        } else if (!inside) {
            hoverDelayTimer = -1.0f;
        }
        if ((hover ? 1 : 0) != buttonHovered) {
            buttonHovered = hover ? 1 : 0;
            if (!dragging)
                refreshHoverIndicators(hoverIndicatorEnabled != 0 && buttonHovered != 0 &&
                                       getButtonState() != ButtonDisabled);
        }
    }
    const PointerInput none{};
    const bool live = input != nullptr && input->active != 0 && (flags & FlagButtonEnabled) != 0;
    updateSelectedState(live ? *input : none);
}

void ButtonPane::updateSelectedState(const PointerInput& input) {
    if (buttonParam == nullptr) return;
    const i32 current = getButtonState();
    const bool hover = buttonHovered != 0;
    const bool toggle = buttonParam->getBehavior() == 1;
    i32 next = current;
    if (buttonEnabled == 0) {
        next = ButtonDisabled;
    } else {
        switch (current) {
        case ButtonHover:
            if (hoverForced != 0)
                next = ButtonHover;
            else if (!hover)
                next = ButtonNormal;
            else
                next = input.pressedNow != 0 ? ButtonPressed : ButtonHover;
            break;
        case ButtonPressed:
            if (hover && input.held != 0) {
                next = ButtonPressed;
            } else if (hover) {
                if (!toggle) {
                    next = ButtonHover;
                    selectLatched = 1;
                } else if (selectLatched == 0) {
                    if (toggleOnBlocked != 0) {
                        next = ButtonHover;
                    } else {
                        next = ButtonSelected;
                        selectLatched = 1;
                    }
                } else if (toggleOffAllowed != 0 && toggleOnBlocked == 0) {
                    next = ButtonHover;
                    selectLatched = 0;
                } else {
                    next = ButtonSelected;
                }
            } else {
                next = toggle && selectLatched != 0 && toggleOnBlocked == 0 ? ButtonSelected : ButtonNormal;
            }
            break;
        case ButtonSelected:
            next = input.pressedNow != 0 && hover ? ButtonPressed : ButtonSelected;
            break;
        case ButtonDisabled:
            next = ButtonNormal;
            break;
        default: {
            // Normal, and any state a record may hold that the machine does not know.
            const ResponseManager* r = ResponseManager::getInstance();
            const bool busy = input.eventFlag != 0 || (r != nullptr && r->dragPending != 0);
            next = hover && (hoverWhileBusy != 0 || !busy) ? ButtonHover : ButtonNormal;
            if (next == ButtonHover)
                GlobalResponseEventTransactor::getInstance().dispatch(
                    [&](GlobalResponseEventHandler& h) { h.onHoverIn(*this); });
            break;
        }
        }
    }
    if (next != current) moveToState(next, false);
}

void ButtonPane::moveToState(i32 next, bool immediate) {
    if (buttonParam == nullptr) return;
    const i32 current = buttonParam->getState();
    buttonParam->setState(next);
    transition.changeState(next, immediate);
    if (next != current) refreshSelectedIndicators();
}

void ButtonPane::updateHoverStateInArea() {
    const u8 now = isInArea() ? 1 : 0;
    if (now == buttonHovered) return;
    buttonHovered = now;
    if (hoverForced == 0)
        refreshHoverIndicators(hoverIndicatorEnabled != 0 && buttonHovered != 0 && getButtonState() != ButtonDisabled);
}

void ButtonPane::cancelHovered() {
    if (buttonHovered == 0) return;
    buttonHovered = 0;
    refreshHoverIndicators(hoverForced != 0);
}

void ButtonPane::hoveredForce(bool force) {
    if ((hoverForced != 0) == force) return;
    hoverForced = force ? 1 : 0;
    refreshHoverIndicators(force);
}

void ButtonPane::copyFrom(const PaneBase& source, u32 copyFlags) {
    const auto* src = dynamic_cast<const ButtonPane*>(&source);
    if (src == nullptr || src == this || src->buttonParam == nullptr || buttonParam == nullptr) {
        // Only buttons are copied into buttons.
        PaneBase::copyFrom(source, copyFlags);
        return;
    }
    transition.revertTextureSwitch();
    if (src->buttonParam != buttonParam)
        std::memcpy(buttonParam->getBody(), src->buttonParam->getBody(), ButtonParam::BodySize);
    copyCommonRecord(buttonParam->getData(), src->buttonParam->getData(), static_cast<i32>(copyFlags));
    PaneBase::copyFrom(source, copyFlags);
    buttonParam->reassignComponentPanes();
    transition.changeState(buttonParam->getState(), false);
    if (selectLatched != 0) {
        selectLatched = 0;
        refreshSelectedIndicators();
    }
}

void ApplyButtonToggleState(ButtonPane& button) {
    button.selectLatched = 0;
    const i32 s = button.getButtonState();
    if (s != ButtonPressed && s != ButtonSelected) return;
    button.moveToState(button.buttonHovered != 0 ? ButtonHover : ButtonNormal, false);
}

void resetAnimatedOverrides(PaneAnimState& state) {
    PaneParamBase* p = state.getPane() != nullptr ? state.getPane()->getParam() : nullptr;
    if (p == nullptr) return;
    for (u32 i = 0; i < 2; ++i) {
        p->positionOffset[i] = 0.0f;
        p->absolutePosition[i] = 0.0f;
        p->scaleFactors[i] = 1.0f;
        p->colorCorrectionOffset[i] = 0.0f;
    }
    p->rotationOffset = p->absoluteRotation = p->depthOffset = 0.0f;
    for (u32 i = 0; i < 4; ++i)
        p->animColor[i] = p->animColor2[i] = 1.0f;
    p->animVisible = 1;
}

void resetPaneTreeState(PaneAnimState& state) {
    PaneBase* pane = state.getPane();
    if (pane == nullptr) return;
    resetAnimatedOverrides(state);
    if (auto* scroll = dynamic_cast<ScrollPane*>(pane)) scroll->resetBarLook();
    if (auto* text = dynamic_cast<TextPane*>(pane)) text->takeSpacingIfChanged();
    if (pane->getType() == static_cast<u32>(PaneType::Parts))
        if (RootPane* content = static_cast<PartsPane*>(pane)->getContent()) resetPaneTreeState(content->animState);
    for (PaneBase* c = pane->getFirstChild(); c != nullptr; c = c->getNext())
        resetPaneTreeState(c->animState);
    if (auto* button = dynamic_cast<ButtonPane*>(pane))
        if (button->getButtonParam() != nullptr)
            button->moveToState(button->buttonEnabled != 0 ? button->getButtonState() : ButtonDisabled, true);
}

void UpdateSelectedStateTree(PaneAnimState& state) {
    PaneBase* pane = state.getPane();
    if (pane == nullptr) return;
    resetAnimatedOverrides(state);
    // A parts pane's content, or every item of a list (those beyond its grid too).
    if (pane->getType() == static_cast<u32>(PaneType::Parts)) {
        if (RootPane* content = static_cast<PartsPane*>(pane)->getContent())
            UpdateSelectedStateTree(content->animState);
    } else if (auto* list = dynamic_cast<ListPane*>(pane)) {
        for (u32 k = 0; k < list->getItemCount(); ++k)
            if (PaneBase* item = list->getItem(k)) UpdateSelectedStateTree(item->animState);
    }
    state.clear();
    for (PaneBase* c = pane->getFirstChild(); c != nullptr; c = c->getNext())
        UpdateSelectedStateTree(c->animState);
    if (auto* button = dynamic_cast<ButtonPane*>(pane)) {
        const ButtonParam* p = button->getButtonParam();
        if (p == nullptr) return;
        button->moveToState(button->buttonEnabled != 0 ? p->getInitialState() : ButtonDisabled, true);
    }
}

} // namespace ks::lyt
