#pragma once
// The holder window of the unit gauge parts that the battle map draws over units: part 14 of the
// battle main layout. It takes no input and draws nothing itself; the unit draw takes its
// images (textures by name from the layout's archive) and the target arrow's animation values.
#include <map>
#include <memory>
#include <string>

#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Ov::Graphics {
class Texture;
}
namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Framework {
// The values of the pane animation `name` at `frame`, one per channel (`values[channel]`); the
// channels the animation does not drive read 0. False, all zero, when the pane has no such
// animation.
bool EvalLayoutAnimAt(ks::lyt::PaneBase* pane, const char* name, f32 frame, f32 (&values)[32]);
// The frame length of the pane animation `name`; 0 when the pane has none.
f32 LayoutAnimLength(ks::lyt::PaneBase* pane, const char* name);
} // namespace Kivo::Framework

namespace Kivo::Application {

// One picture drawn over units: its texture with its size in texture pixels.
struct GaugeImage {
    std::shared_ptr<Ov::Graphics::Texture> texture;
    u32 width = 0;
    u32 height = 0;
    i32 textureKind = 0; // 1 and 2: high-resolution art, drawn at a quarter
    bool Valid() const { return texture != nullptr && width != 0 && height != 0; }
};

// The image of the layout texture `name` (by its id among the menus' textures), looked up anew;
// invalid when there is none.
GaugeImage LayoutTextureImage(const char* name);

class MenuGaugeIcon : public Kivo::Framework::MenuWindowWrap {
public:
    static constexpr int LayoutPart = 14;
    // Pane-name hashes of the part.
    static constexpr u32 PaneGauge = 0x892FED5Eu;   // 299
    static constexpr u32 PaneGauge2 = 0x57F4B412u;  // 301
    static constexpr u32 PaneArrow = 0xCEFDE5A8u;   // 302
    static constexpr u32 PaneArrow2 = 0xB9FAD53Eu;  // 303
    static constexpr const char* ArrowAnimation = "AtArrowAnim01";

    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override;

    // The image of the texture `name`, looked up once and kept; invalid when the layout has no
    // texture of that name.
    const GaugeImage& Image(const char* name);
    // The arrow panes' animation: its frame length and value `channel` at `frame` in the first
    // or second pane (1.0 and 0 respectively without the pane or its animation).
    f32 ArrowFrameCount() const;
    f32 ArrowValue(bool secondPane, u32 channel, f32 frame) const;

    Kivo::Framework::MenuDrawObject* gauge = nullptr;
    Kivo::Framework::MenuDrawObject* gauge2 = nullptr;

private:
    std::map<std::string, GaugeImage> images_;
};

// The battle's gauge icon window; null outside battles.
MenuGaugeIcon* GetMenuGaugeIcon();
// Made once by the battle HUD set-up; destroyed with it.
MenuGaugeIcon* CreateMenuGaugeIcon();
void DestroyMenuGaugeIcon();

} // namespace Kivo::Application
