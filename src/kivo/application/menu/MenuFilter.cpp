#include "kivo/application/menu/MenuFilter.h"

#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSprite.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuWindow;
using Framework::MenuWindowArg;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

constexpr const char* LayoutName = "mn_screen_filter";
constexpr u32 RectPane = 0xFA005713u;

u16 FadeFrames(u64 sixteenths) {
    const i32 frames = static_cast<i32>(static_cast<f64>(sixteenths) * 0.0625);
    return static_cast<u16>(frames < 0 ? 0 : frames > 0xFFFF ? 0xFFFF : frames);
}

MenuWindow* Layer0Root() {
    Framework::MenuLayerRoot* r = Framework::GetMenuRootWindow(0);
    return r != nullptr ? r->root : nullptr;
}

void ShowLevel(MenuFilter* f, const MenuFilter::Level& level) {
    const MenuWindowArg arg{Id::OpenStarted, static_cast<u64>(level.alpha), static_cast<u64>(level.priority)};
    MenuWindow::ReopenOnLayer0(f, &arg);
}

} // namespace

MenuFilter::~MenuFilter() {
    if (g_menuFilter == this) g_menuFilter = nullptr;
}

MenuFilter* MenuFilter::Get() {
    return g_menuFilter;
}

bool MenuFilter::Push(u32 transition, u32 priority, u32 alpha) {
    if (alpha == 0) alpha = 127;
    MenuFilter* f = g_menuFilter;
    if (f != nullptr) {
        const bool topFading = f->levelCount > 0 && f->levels[f->levelCount - 1].fadingOut != 0;
        if (f->levelCount - (topFading ? 1 : 0) >= MaxLevels) {
            nn::diag::LogVerbose(1, "menu filter: level %d refused (%d levels pushed)", f->levelCount + 1,
                                 f->levelCount);
            return false;
        }
    }
    bool reshow = false;
    if (f != nullptr && f->levelCount > 0 && f->levels[f->levelCount - 1].fadingOut != 0) {
        f->levelCount = f->levelCount - 1 < 0 ? 0 : f->levelCount - 1;
        MenuWindow::Hide(f, false);
        // The hidden filter must come back with the new level, or that level stays undimmed.
        reshow = true;
    }
    bool created = false;
    if (f == nullptr) {
        f = Framework::NewMenuWindow<MenuFilter>();
        if (f == nullptr) return false;
        const MenuWindowArg create{Id::Create, transition, priority};
        f->Open(0, &create);
        f->flags |= Flags::FromFactory;
        g_menuFilter = f;
        created = true;
    }
    f->transition.state = Framework::MenuWindowAnim::Closed;
    f->alpha = static_cast<u8>(alpha);
    f->MenuWindow::SetPriority(static_cast<u8>(priority));
    f->levels[f->levelCount] = {static_cast<i32>(priority), static_cast<i32>(alpha), 0};
    ++f->levelCount;
    if (created) {
        f->flags |= Flags::Active;
        const MenuWindowArg open{Id::OpenStarted, alpha, priority};
        MenuWindow::Open(Layer0Root(), f, &open);
    } else if (reshow) {
        ShowLevel(f, f->levels[f->levelCount - 1]);
        f->fadeCounter = 0;
        f->fadeLength = FadeFrames(transition);
    }
    return true;
}

void MenuFilter::Pop(u32 fade) {
    MenuFilter* f = g_menuFilter;
    if (f == nullptr) return;
    if (fade == 0) {
        const i32 before = f->levelCount;
        f->levelCount = before - 1 < 0 ? 0 : before - 1;
        if (before < 2) {
            g_menuFilter = nullptr;
            MenuWindow::Destroy(f);
            return;
        }
        MenuWindow::Hide(f, false);
        const Level& top = f->levels[f->levelCount - 1];
        f->MenuWindow::SetPriority(static_cast<u8>(top.priority));
        f->alpha = static_cast<u8>(top.alpha);
        ShowLevel(f, top);
        return;
    }
    if (f->levelCount > 0) f->levels[f->levelCount - 1].fadingOut = 1;
    f->Send(Id::CloseStarted, fade);
}

void MenuFilter::SetPriority(u32 priority) {
    MenuFilter* f = g_menuFilter;
    if (f == nullptr) return;
    f->MenuWindow::SetPriority(static_cast<u8>(priority));
    const MenuWindowArg arg{Id::OpenStarted, f->alpha, priority};
    MenuWindow::ReopenOnLayer0(f, &arg);
}

u32 MenuFilter::FadeAlpha() const {
    const f32 t = fadeLength == 0 || fadeCounter == fadeLength
                      ? 1.0f
                      : static_cast<f32>(fadeCounter) / static_cast<f32>(fadeLength);
    const f32 a = closing != 0 ? 1.0f - t : t;
    return a < 0.0f ? 0u : static_cast<u32>((a > 1.0f ? 1.0f : a) * 255.0f);
}

u64 MenuFilter::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        // This host draws the menus' own sprites under every layout, so the rectangle is a
        // layout's picture, drawn among the other windows' layouts.
        if (LoadLayout(Framework::GetLayoutIdByName(LayoutName), 0)) {
            rect = FindByPaneHash(drawObjects, RectPane);
            if (rect->IsDummy()) rect = nullptr;
        }
        phase = 1;
        transition.kind = 0;
        transition.slideX = transition.slideY = 0;
        transition.custom = nullptr;
        transition.durationMs = static_cast<u16>(FadeFrames(msg.param1) * 1000u / 60u);
        closing = 0;
        fadeCounter = 0;
        levelCount = 0;
        fadeLength = FadeFrames(msg.param1);
        MenuWindow::SetPriority(static_cast<u8>(msg.param2));
        break;
    case Id::Update:
        if (fadeCounter < fadeLength)
            ++fadeCounter;
        else if (closing != 0)
            Pop(0);
        if (rect != nullptr && g_menuFilter == this) rect->SetAlpha(static_cast<u8>(FadeAlpha()));
        break;
    case Id::Draw: {
        if (msg.param3 == 0 || rect != nullptr) break;
        auto& context = *reinterpret_cast<Ov::Graphics::CommandContext*>(msg.param3);
        const u32 color = Framework::ModulateColor(FadeAlpha() << 24, drawState.alpha, drawState.brightness);
        Framework::MenuSpriteContext sprite;
        Framework::DrawColorRect(sprite, context, static_cast<i32>(x), static_cast<i32>(y), static_cast<i32>(x + width),
                                 static_cast<i32>(y + height), Framework::SpriteColorsOf(color));
        break;
    }
    case Id::OpenStarted:
        closing = 0;
        phase = 6;
        break;
    case Id::CloseStarted:
        closing = 1;
        fadeCounter = 0;
        fadeLength = FadeFrames(msg.param1);
        break;
    case Id::OpenFinished:
    case Id::CloseFinished:
        phase = static_cast<u8>(msg.id);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
