#pragma once
// What a button's state change does to the button's children: the transition record of the new
// state applied (an automatic colour and scale animation, a texture switch of the primary
// component, or a named layout animation) after what the old state's kind left is undone.
#include "common/Types.h"

namespace ks::lyt {

class ButtonPane;
class PaneBase;
class PaneParamBase;

// The name and key of the automatic animation a kind-1 transition builds in its targets.
inline constexpr const char* kButtonAutoAnimName = "Button_AutoCreateAnim";
inline constexpr i32 kButtonAutoAnimKey = static_cast<i32>(0xBEEF2222u);

class Transition {
public:
    virtual ~Transition() = default;
    virtual void revertTextureSwitch() = 0;
    virtual void changeState(int state, bool immediate) = 0;
    virtual bool isTransitionFinished() = 0;
};

class TransitionButton final : public Transition {
public:
    // The channels of the automatic animation: alpha, red, green, blue and brightness; x and y scale.
    static constexpr u64 ColorChannels = 0x1F;
    static constexpr u64 ScaleChannels = 0xC00;

    void bind(ButtonPane* button, const u8* records);

    void revertTextureSwitch() override;
    // Moves to `state` (0-4; any other value is only recorded).
    void changeState(int state, bool immediate) override;
    bool isTransitionFinished() override;

    i32 getState() const { return state; }
    i32 getPreviousState() const { return previousState; }
    u64 getAutoTrackMask() const { return autoTrackMask; }
    bool isTextureSwitched() const { return textureSwitched != 0; }

private:
    struct Components {
        PaneParamBase* primary = nullptr;
        PaneParamBase* secondary = nullptr;
        PaneBase* primaryPane = nullptr;
        PaneBase* secondaryPane = nullptr;
    };
    // The bound blocks, else the descendants of the stored serials; excluded ones are left out.
    Components findComponents(PaneBase* searchRoot) const;
    void undo(i32 kind, i32 oldState, const Components& c);
    void applyAutoAnimation(i32 newState, bool immediate, const Components& c);
    void applyTextureSwitch(i32 newState, const Components& c);
    void applyNamedAnimation(i32 newState, bool immediate);
    // Builds or updates the automatic animation in `target`'s block and starts it there.
    void animate(PaneBase& target, u64 mask, const f32 color[4], i32 newState, bool immediate);

    PaneBase* owner = nullptr;
    const u8* transitions = nullptr;
    i32 state = 0;
    i32 previousState = 0;
    u64 autoTrackMask = 0;
    ButtonPane* button = nullptr;
    u8 textureSwitched = 0;
};

} // namespace ks::lyt
