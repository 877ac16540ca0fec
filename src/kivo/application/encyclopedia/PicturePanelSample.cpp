#include "kivo/application/encyclopedia/PicturePanelSample.h"

#include "kivo/application/draw/FrameDraw.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/framework/MenuLayer.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application::HadrelReport {

namespace {

bool g_made = false;
bool g_selected = false;
bool g_hooked = false;
i32 g_loggedFrame = -2;
u32 g_loggedPicture = 0;
u8 g_loggedReady = 0;

// At the head of the menus' list, over the title's layouts, in menu space (480 x 270).
void DrawPanel(void*, Ov::Graphics::CommandContext& c, Ov::Graphics::Texture*) {
    HRCommon* h = HRCommon::Get();
    if (h == nullptr) return;
    c.PushStateMask(0xFFFFFFFF);
    static constexpr f32 Zero[4] = {};
    c.SetTexture(4, Zero, Zero);
    c.SetStateFlag(0x80, false);
    Framework::UseMenuSpaceLens(c);
    // Textured quads, blended.
    c.SetStateFlag(8, true);
    c.SetStateFlag(4, true);
    c.SetState13(0, 0);
    h->panels[0].Draw(c, h->cacheSlots[0], 0.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
    c.PopStateMask();
    Framework::UseLayoutLens(c);
    c.SetColor(0xFFFFFFFFu);
    c.SetState13(1, 1);
}

} // namespace

void StepPicturePanelSample() {
    if (!g_made) {
        g_made = true;
        HRCommon* h = HRCommon::Create();
        h->AssetLoad();
        h->TextAssetLoad();
        nn::diag::LogVerbose(0, "kivo: menu sample: the encyclopedia's shared data is loading");
    }
    HRCommon* h = HRCommon::Get();
    if (h == nullptr || h->LoadedCount() < 2) return;
    PicturePanel& panel = h->panels[0];
    if (!g_selected) {
        g_selected = true;
        panel.Select(1, false);
        nn::diag::LogVerbose(0, "kivo: menu sample: picture panel 0 shows group 1 (%u rows)",
                             static_cast<unsigned>(panel.groupSizes[1]));
        if (g_frameDrawHook.inUse == 0) {
            g_frameDrawHook = {1, DrawPanel, nullptr};
            g_hooked = true;
        }
    }
    // The owner's clock step of the cache.
    ++h->cacheSlots[0].clock;
    panel.Update(h->cacheSlots[0]);
    if (panel.frame != g_loggedFrame || panel.picture != g_loggedPicture || panel.ready != g_loggedReady) {
        g_loggedFrame = panel.frame;
        g_loggedPicture = panel.picture;
        g_loggedReady = panel.ready;
        int sprites = 0;
        for (const PicturePanel::SpriteSlot& s : panel.sprites) sprites += s.active != 0 ? 1 : 0;
        nn::diag::LogVerbose(0, "kivo: menu sample: picture panel row %d, picture 700/%u %s, %d sprite(s), preloading %u",
                             panel.frame, panel.picture, panel.ready != 0 ? "in the cache" : "loading", sprites,
                             panel.nextPicture);
    }
}

void EndPicturePanelSample() {
    if (g_hooked && g_frameDrawHook.function == DrawPanel) g_frameDrawHook = {};
    g_hooked = false;
    if (g_made) HRCommon::Release();
    g_made = g_selected = false;
}

} // namespace Kivo::Application::HadrelReport
