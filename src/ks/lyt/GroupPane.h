#pragma once
// Group panes: containers that, when their record asks for it, draw their children into a
// target of their own size and put that target back as one rectangle with the group's
// transform and colour, so the group fades, tints or turns as one picture.
#include "common/Types.h"
#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"

namespace ks::gfx {
struct LayerPosition;
struct ScreenId;
class ShaderInstance;
class Texture;
} // namespace ks::gfx

namespace ks::lyt {

// The program the separate target is put back with (shader pack 8).
inline constexpr const char* kSeparateCompositeGroup = "lyt_separate_composit";
inline constexpr const char* kSeparateTargetName = "lyt_separate_rtt";

// The group body after the common record: the carried word, then the separate-composite byte.
constexpr u32 kGroupWordOffset = 0;
constexpr u32 kGroupSeparateOffset = 1;

class GroupParam final : public PaneParamKind<PaneType::Group, 608> {
public:
    GroupParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock);
    bool usesSeparateTarget() const override { return recordBody[kGroupSeparateOffset] != 0; }
    u8 getGroupWord() const { return recordBody[kGroupWordOffset]; }
    void setSeparateComposite(bool on) { recordBody[kGroupSeparateOffset] = on ? 1 : 0; }
};

// A texture instance held by id, with the texture it named when it was assigned.
struct TextureInstanceRef {
    i32 id = -1;
    ks::gfx::Texture* texture = nullptr;

    struct Made {
        i32 id;
        bool ok;
    };
    // Releases the id held (deferred: the GPU may still sample it), then holds `made.id` when it
    // is not -1 and looks its texture up under the database's lock.
    void assign(Made made);
    void release() { assign({-1, false}); }
};

// A target drawn back as one rectangle; the texture is handed to the batch once the rectangle is
// built, the built-in white texture when there is none.
class TargetRectRenderer : public ks::gfx::RectRenderer {
public:
    bool buildPrimitive(ks::gfx::PrimitiveDesc& desc, const f32 matrix[16]) override;
};

// What the layout's render targets are made from: no depth-stencil companion.
struct RenderTargetDesc {
    u16 width = 0;
    u16 height = 0;
    u16 format = 0;
    u16 samplerWords[2] = {0x0101, 0x0105};
    u32 flags = 0x100;
    u32 depthStencilFormat = 14;
    const char* name = "";
};
// A render texture from the graphics system's pool registered under the description's name;
// {-1, false} without a graphics system or when it could not be made.
TextureInstanceRef::Made createLayoutRenderTarget(const RenderTargetDesc& desc);

// After drawing into a target of its own: camera 2 and the target of the nearest separate group
// from `from` upwards that draws in `pass`, or camera 1 and the screen's targets without one.
void submitReturnToTarget(const PaneBase* from, u32 pass, ks::gfx::LayerPosition at, ks::gfx::ScreenId screen);

class GroupPane final : public PaneBase {
public:
    ~GroupPane() override;
    // The base binding; an excluded group builds no children and excluded children are skipped.
    void initialize(RootPane* owner, PaneParamBase* param, PaneBase* parent) override;
    void finalize() override;
    // A separate group makes its target when it has none of the pane's whole-number size.
    void calcSelf(UpdateContext& context) override;
    // A separate group turns the drawing to camera 2 and its own target before the children.
    void drawSelf(const DrawContext& context) override;
    // The children (into the group's target when separate), then the screen's camera 1 and
    // targets again and the target as one rectangle.
    void drawChildren(const DrawContext& context) override;
    void copyFrom(const PaneBase& source, u32 flags) override;

    const TextureInstanceRef& getSeparateTarget() const { return separateTarget; }
    ks::gfx::ShaderInstance* getCompositeShader() const { return compositeShader; }

private:
    void dropCompositeShader();
    // Where the children draw into the target: the target's pixels are layout units, the
    // group's top-left corner at 0.
    DrawContext childContext(const DrawContext& context) const;

    TextureInstanceRef separateTarget;
    ks::gfx::ShaderInstance* compositeShader = nullptr;
};

} // namespace ks::lyt
