#include "kivo/application/hud/MenuGaugeIcon.h"

#include <optional>

#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ov/graphics/PixelTexture.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/math/Ease.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "ov/graphics/TextureKesto.h"

namespace Kivo::Framework {

namespace {

constexpr u32 KeyBytes = 16;

// A track's value at `t` of the animation's length (0-1), its keys eased between them.
f32 TrackValueAt(const ks::lyt::AnimationTrack& track, f32 t) {
    const u32 n = track.keyCount;
    auto time = [&](u32 k) { return ks::util::loadLEF32(track.keys + KeyBytes * k + 4); };
    auto value = [&](u32 k) { return ks::util::loadLEF32(track.keys + KeyBytes * k + 8); };
    if (n == 0 || track.keys == nullptr) return 0.0f;
    if (t <= time(0)) return value(0);
    for (u32 k = 1; k < n; ++k) {
        const f32 tk = time(k);
        if (t >= tk) continue;
        const f32 tj = time(k - 1);
        const f32 r = tk > tj ? (t - tj) / (tk - tj) : 1.0f;
        const int ease = static_cast<int>(ks::util::loadLE32(track.keys + KeyBytes * k + 12));
        return value(k - 1) + ks::math::ease(ease, r) * (value(k) - value(k - 1));
    }
    return value(n - 1);
}

} // namespace

bool EvalLayoutAnimAt(ks::lyt::PaneBase* pane, const char* name, f32 frame, f32 (&values)[32]) {
    for (f32& v : values)
        v = 0.0f;
    ks::lyt::PaneAnimation* animation = pane != nullptr ? ks::lyt::findPaneAnimByName(*pane, name) : nullptr;
    if (animation == nullptr) return false;
    const f32 t = animation->length > 0.0f ? frame / animation->length : 0.0f;
    for (const ks::lyt::AnimationTrack* track = animation->firstTrack; track != nullptr; track = track->next)
        if (track->target < 32 && track->targetIndex == 0) values[track->target] = TrackValueAt(*track, t);
    return true;
}

f32 LayoutAnimLength(ks::lyt::PaneBase* pane, const char* name) {
    ks::lyt::PaneAnimation* animation = pane != nullptr ? ks::lyt::findPaneAnimByName(*pane, name) : nullptr;
    return animation != nullptr ? animation->length : 0.0f;
}

} // namespace Kivo::Framework

namespace Kivo::Application {

namespace {

constexpr const char* LayoutName = "mn_bt_main";
MenuGaugeIcon* g_gaugeIcon = nullptr;

ks::lyt::PaneBase* PaneOf(const MenuGaugeIcon& w, u32 hash) {
    Framework::MenuDrawObject* o = w.FindDrawObject(hash);
    return o != nullptr ? o->pane : nullptr;
}

// The texture of a layout texture id: the texture database's instance in the program, the
// menu resources' own texture where there is no graphics core.
GaugeImage ImageOf(i32 id) {
    GaugeImage image;
    if (id < 0) return image;
    if (ks::lyt::hasTextureDatabase()) {
        const ks::gfx::Texture* t = ks::gfx::resolveTextureInstance(static_cast<u32>(id));
        if (t == nullptr) return image;
        auto wrapper = std::make_shared<Ov::Graphics::ksGraphics::TextureKesto>();
        wrapper->Attach(std::nullopt, id, nullptr);
        image.texture = std::move(wrapper);
        image.width = t->getWidth();
        image.height = t->getHeight();
        return image;
    }
    if (Framework::g_menuResourceManager == nullptr) return image;
    auto texture = Framework::g_menuResourceManager->GetTexture(id);
    if (const auto* cpu = dynamic_cast<const Ov::Graphics::PixelTexture*>(texture.get())) {
        image.width = cpu->width;
        image.height = cpu->height;
        image.texture = std::move(texture);
    }
    return image;
}

} // namespace

u64 MenuGaugeIcon::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Create) return 0;
    if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), LayoutPart))
        nn::diag::LogVerbose(1, "hud: no part %d of %s; units show no gauge pictures", LayoutPart, LayoutName);
    // A holder only: no input reaches it or its panes.
    flags &= ~Framework::MenuWindowFlags::Enabled;
    if (drawObjects != nullptr) drawObjects->SetEnabled(false);
    gauge = FindDrawObject(PaneGauge);
    gauge2 = FindDrawObject(PaneGauge2);
    return 0;
}

GaugeImage LayoutTextureImage(const char* name) {
    return ImageOf(FindIconTextureId(name));
}

const GaugeImage& MenuGaugeIcon::Image(const char* name) {
    auto found = images_.find(name);
    if (found != images_.end()) return found->second;
    GaugeImage image;
    if (drawObjects != nullptr) image = LayoutTextureImage(name);
    return images_.emplace(name, std::move(image)).first->second;
}

f32 MenuGaugeIcon::ArrowFrameCount() const {
    return Framework::LayoutAnimLength(PaneOf(*this, PaneArrow), ArrowAnimation);
}

f32 MenuGaugeIcon::ArrowValue(bool secondPane, u32 channel, f32 frame) const {
    f32 values[32];
    if (channel >= 32 ||
        !Framework::EvalLayoutAnimAt(PaneOf(*this, secondPane ? PaneArrow2 : PaneArrow), ArrowAnimation, frame, values))
        return secondPane ? 0.0f : 1.0f;
    return values[channel];
}

MenuGaugeIcon* GetMenuGaugeIcon() {
    return g_gaugeIcon;
}

MenuGaugeIcon* CreateMenuGaugeIcon() {
    if (g_gaugeIcon != nullptr) return g_gaugeIcon;
    MenuGaugeIcon* w = Framework::NewMenuWindow<MenuGaugeIcon>();
    if (w == nullptr) return nullptr;
    w->Initialize(0, &Framework::MenuWindowWrap::DefaultProcedure, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    g_gaugeIcon = w;
    return w;
}

void DestroyMenuGaugeIcon() {
    MenuGaugeIcon* w = g_gaugeIcon;
    if (w == nullptr) return;
    g_gaugeIcon = nullptr;
    Framework::MenuWindow::Destroy(w);
}

} // namespace Kivo::Application
