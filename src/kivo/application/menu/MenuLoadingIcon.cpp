#include "kivo/application/menu/MenuLoadingIcon.h"

#include <mutex>

#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/platform/FileSystem.h"
#include "ks/lyt/Instance.h"
#include "nn/diag/Log.h"
#include "nn/os/Tick.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Msg = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

MenuLoadingIcon* g_loadingIcon = nullptr;

} // namespace

u64 GetElapsedNanoseconds() {
    const double ticks = static_cast<double>(nn::os::GetSystemTick().GetInt64Value());
    const double frequency = static_cast<double>(nn::os::GetSystemTickFrequency());
    if (frequency <= 0.0) return 0;
    return static_cast<u64>(ticks / frequency * 1e9);
}

bool FileLayerBusy(Kivo::Platform::FileSystem* files) {
    if (files == nullptr || files->ringMutex == nullptr) return false;
    std::lock_guard<std::mutex> guard(*files->ringMutex);
    for (const Kivo::Platform::FileDesc& r : files->requests) {
        const u32 s = r.state.load();
        if ((s & Kivo::Platform::FileAllocated) != 0 && (s & Kivo::Platform::FileBusy) != 0 && !r.IsFinished())
            return true;
    }
    return false;
}

MenuLoadingIcon::MenuLoadingIcon() : icon(&Framework::DummyDrawObject()), spin(&Framework::DummyDrawObject()) {
    g_loadingIcon = this;
}

MenuLoadingIcon::~MenuLoadingIcon() {
    if (g_loadingIcon == this) g_loadingIcon = nullptr;
}

MenuLoadingIcon* MenuLoadingIcon::Current() {
    return g_loadingIcon;
}

MenuLoadingIcon* MenuLoadingIcon::Create() {
    auto* w = Framework::NewMenuWindow<MenuLoadingIcon>();
    if (w == nullptr) return nullptr;
    Framework::MenuWindowArg message;
    message.head = Msg::Create;
    w->Open(0, &message);
    w->flags |= Flags::FromFactory;
    return w;
}

void MenuLoadingIcon::OnCreate() {
    // Without its layout the icon's look-ups are the shared empty draw object, on which the
    // animations end at once: the timing still runs, nothing shows.
    const int layout = Framework::GetLayoutIdByName(LayoutName);
    if (layout < 0 || !LoadLayout(layout, 0))
        nn::diag::LogVerbose(2, "menu: no layout %s; the loading icon shows nothing", LayoutName);
    icon = FindByPaneHash(drawObjects, IconPane);
    spin = FindByPaneHash(drawObjects, SpinPane);
    // The icon steps its layout itself, only while it shows.
    if (ks::lyt::Instance* instance = GetLayoutInstance()) instance->flags |= ks::lyt::Instance::FlagUpdateSuspended;
    transition.kind = 0;
    transition.slideX = transition.slideY = 0;
    transition.custom = nullptr;
    transition.durationMs = 0;
    SetActive(true);
    MenuWindow::Open(Framework::GetMenuRootWindow(3)->root, this, nullptr);
}

void MenuLoadingIcon::Step(u64 nowMs, bool busy) {
    const i64 elapsed = static_cast<i64>(nowMs - lastTimeMs);
    const u64 dt = elapsed < 0 ? 16 : static_cast<u64>(elapsed);
    lastTimeMs = nowMs;
    switch (state) {
    case StateHidden:
        if (!busy) {
            busyMs = 0;
            break;
        }
        busyMs += dt;
        if (busyMs >= ShowAfterMs) {
            state = StateShowing;
            icon->SetVisible(true, true);
            PlayPaneAnim(icon, "Show");
            PlayPaneAnim(spin, "Start");
        }
        break;
    case StateShowing:
        if (IsPaneAnimPlaying(icon, "Show")) break;
        state = StateShown;
        busyMs = idleMs = 0;
        break;
    case StateShown:
        busyMs += dt;
        // A busy frame does not restart the idle count.
        if (busy) break;
        idleMs += dt;
        if (idleMs >= HideAfterMs) {
            PlayPaneAnim(icon, "Hide");
            state = StateHiding;
        }
        break;
    case StateHiding:
        if (IsPaneAnimPlaying(icon, "Hide")) break;
        state = StateHidden;
        icon->SetVisible(false, true);
        break;
    default:
        break;
    }
    if (state == StateHidden) {
        icon->SetAlpha(0);
        return;
    }
    icon->SetAlpha(255);
    if (ks::lyt::Instance* instance = GetLayoutInstance()) instance->update(1.0f);
}

u64 MenuLoadingIcon::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Msg::Create:
        OnCreate();
        break;
    case Msg::Update:
        ticked = 1;
        break;
    case Msg::OpenStarted:
        lastTimeMs = GetElapsedNanoseconds() / 1000000u;
        break;
    case Msg::DrawPass:
        if (ticked == 0) break;
        ticked = 0;
        Step(GetElapsedNanoseconds() / 1000000u, FileLayerBusy(Kivo::Platform::g_fileSystem));
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
