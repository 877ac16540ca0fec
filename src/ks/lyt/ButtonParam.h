#pragma once
// The button block: the common record, the button's state, its two component serials, one
// transition record per state, the behaviour and the initial state; and the binding of the two
// component blocks by name inside the button's own subtree.
#include "ks/lyt/PaneParam.h"

namespace ks::lyt {

constexpr u32 kButtonStateCount = 5;
constexpr u32 kButtonTransitionSize = 88;
// Bytes of a transition record that comparisons cover.
constexpr u32 kButtonTransitionComparedSize = 72;

enum ButtonState : i32 {
    ButtonNormal = 0,
    ButtonHover = 1,
    ButtonPressed = 2,
    ButtonSelected = 3,
    ButtonDisabled = 4,
};

enum ButtonTransitionKind : i32 {
    TransitionNone = 0,
    TransitionAutoAnimation = 1,
    TransitionTextureSwitch = 2,
    TransitionNamedAnimation = 3,
};

// Record flags buttons use on their descendants.
constexpr u32 kComponentBoundFlag = 0x10;
constexpr u32 kAutoAnimLimitedFlag = 0x1000;
constexpr u32 kHoverIndicatorFlag = 0x2000;
constexpr u32 kSelectedIndicatorFlag = 0x4000;

// One state's transition record, decoded.
struct ButtonTransition {
    f32 primaryColor[4];   // red, green, blue, alpha
    f32 secondaryColor[4]; // red, green, blue, alpha
    f32 scale[2];
    i32 curve;
    i32 option;
    i32 kind;
    i32 textureIndex;
    f32 duration;
    i32 animationId;
    i32 animationMode;
    f32 extraValue;
};

ButtonTransition readButtonTransition(const u8* record);
void writeButtonTransition(u8* record, const ButtonTransition& t);
// The defaults of a button body (512 bytes after the common record).
void initButtonBody(u8* body);

class ButtonParam final : public PaneParamKind<PaneType::Button, 1088> {
public:
    struct ComponentPaneInfos {
        const char* primaryName;
        const char* secondaryName;
    };

    ButtonParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock);

    // The base's copy, the button record (the serial kept unless `flags` is -1), then the
    // components bound again inside this block's subtree.
    void copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) override;
    // Kind 0 and a transition's texture index.
    bool usesTexture(const TextureRef& ref) const override;

    // Binds the components by the names of the blocks their serials name, searching this
    // block's descendants; a bound block takes record flag 0x10 and its serial is stored.
    void reassignComponentPanes();

    i32 getState() const;
    void setState(i32 state);
    u32 getPrimaryComponentSerial() const;
    u32 getSecondaryComponentSerial() const;
    void setComponentSerials(u32 primary, u32 secondary);
    ButtonTransition getTransition(u32 state) const;
    void setTransition(u32 state, const ButtonTransition& t);
    // The five records in the body.
    const u8* getTransitionRecords() const;
    u8* getTransitionRecords();
    i32 getBehavior() const;
    i32 getInitialState() const;
    void setBehavior(i32 behavior);
    void setInitialState(i32 state);

    PaneParamBase* getPrimaryComponent() const { return primaryComponent; }
    PaneParamBase* getSecondaryComponent() const { return secondaryComponent; }

protected:
    bool bodyDiffers(const u8* otherBody) const override;

private:
    struct LookupCache {
        PaneParamBase* block = nullptr;
        u32 destroyedBlocks = 0; // the root's count when the block was found
        u8 valid = 0;
    };
    // The block of that serial in the whole tree, through the cache.
    PaneParamBase* lookUp(LookupCache& cache, u32 serial);

    LookupCache primaryCache;
    PaneParamBase* primaryComponent = nullptr;
    LookupCache secondaryCache;
    PaneParamBase* secondaryComponent = nullptr;
};

// Depth-first search of the tree under `root` (not `root` itself) for the block of that serial.
PaneParamBase* findParamBySerial(PaneParamBase* root, u32 serial, bool* found = nullptr);

} // namespace ks::lyt
