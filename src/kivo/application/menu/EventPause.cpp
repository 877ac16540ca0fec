#include "kivo/application/menu/EventPause.h"

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/event/EventSound.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuOptionWindow.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundPause.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

constexpr const char* LayoutName = "mn_event";
constexpr i32 NavigationRow = 48;
constexpr u32 FilterAlpha = 128;
// The scene's sounds the menu holds: the banks, stream 1 (the voice) and stream 0 (the music),
// each paused once and remembered in the event sound's paused flags.
constexpr u32 SceneBusMask = 122;
constexpr u32 VoiceMask = 256;
constexpr u32 MusicMask = 128;
// Scene buses 3 to 6, faded out over two seconds by a skip.
constexpr u32 SceneBuses = 0x78;
constexpr int SkipFadeFrames = 120;

EventPause* g_registered = nullptr;

u8& PausedFlag(u32 mask) {
    u8* f = g_eventSoundTable.music.flags;
    return mask == SceneBusMask ? f[0] : mask == MusicMask ? f[1] : f[2];
}

void PauseOnce(u32 mask) {
    u8& flag = PausedFlag(mask);
    if (flag != 0) return;
    Framework::RequestSoundPause(mask);
    flag = 1;
}

void ResumeOnce(u32 mask) {
    u8& flag = PausedFlag(mask);
    if (flag == 0) return;
    Framework::ReleaseSoundPause(mask);
    flag = 0;
}

bool FadesFinished() {
    for (int channel = 0; channel <= 2; ++channel)
        if (Kivo::Graphics::GetScreenFadeState(channel) != 1) return false;
    return true;
}

// The world map's own menus keep the pause shut until the map stands in its idle state.
bool WorldMapAllows() {
    return g_worldmapManager == nullptr || g_worldmapManager->state == 9;
}

} // namespace

void SetEventPauseWindow(bool on, EventPause* window) {
    if (on)
        g_registered = window;
    else if (g_registered == window)
        g_registered = nullptr;
}

EventPause* GetEventPauseWindow() {
    return g_registered;
}

EventPause* EventPause::Create() {
    auto* w = Framework::NewMenuWindow<EventPause>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(0, &create);
    w->flags |= Flags::FromFactory;
    w->stateFlags &= static_cast<u8>(~Framework::MenuWindowState::Parked);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow::Open(root != nullptr ? root->root : nullptr, w, nullptr);
    return w;
}

EventPause::~EventPause() {
    if (menu != nullptr) {
        menu->onSelect = nullptr;
        MenuWindow::Destroy(menu);
        menu = nullptr;
    }
    Framework::RemoveInputWindow(this);
    SetEventPauseWindow(false, this);
    if (g_eventPause == this) g_eventPause = nullptr;
}

u64 EventPause::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), 4))
            nn::diag::LogVerbose(2, "menu: no layout %s; the event pause menu opens at the window's corner", LayoutName);
        MenuWindow::SetPriority(Priority);
        // The window runs on while the game is paused.
        flags |= Flags::AlwaysUpdated;
        menu = Framework::CreateContextMenuWindow(reinterpret_cast<u64>(this), nullptr);
        if (menu != nullptr)
            Framework::MenuContextMenu::SetCallback(menu->onSelect, [this](i16 value) {
                chosen = value;
                if (menu != nullptr) menu->StartClose(false);
            });
        state = Idle;
        break;
    case Id::OpenStarted:
        Framework::AddInputWindow(this);
        SetEventPauseWindow(true, this);
        break;
    case Id::CloseStarted:
        Framework::RemoveInputWindow(this);
        SetEventPauseWindow(false, this);
        break;
    case Id::Update:
        if (enabled != 0 && state == Idle) RequestPointerShape(NavigationRow, 0);
        if (state == OptionsOpen && (g_menuOptionWindow == nullptr || UpdatePendingSystemSave() != 0)) {
            nn::diag::LogVerbose(1, "event pause: the options window is done; the scene resumes");
            Resume(false);
        }
        if (state == MenuOpen && menu != nullptr && menu->state == Framework::MenuContextMenu::Closed)
            HandleChoice(chosen);
        break;
    case Id::Input: {
        const auto* input = static_cast<const Framework::MenuInputState*>(inputContext[1]);
        HandleInput(input != nullptr ? *input : *Framework::GetMenuInputState());
        break;
    }
    default:
        break;
    }
    return 0;
}

void EventPause::HandleInput(const Framework::MenuInputState& input) {
    if (enabled == 0 || state != Idle) return;
    RequestPointerShape(NavigationRow, 0);
    if (!FadesFinished() || !WorldMapAllows()) return;
    if (input.source == Framework::InputSourcePointer) {
        if (input.pointer.release != 0)
            OpenPauseMenu(static_cast<i32>(input.pointer.x * 0.25f), static_cast<i32>(input.pointer.y * 0.25f));
    } else if ((input.trigger & PauseButton) != 0) {
        Framework::MenuDrawObject* anchor = FindDrawObject(AnchorPane);
        const Framework::MenuVec2 at = anchor != nullptr ? anchor->GetLocalPosition() : Framework::MenuVec2{};
        // The menu position table is not in the menu data yet: the pane's place alone.
        OpenPauseMenu(static_cast<i32>(x + at.x), static_cast<i32>(y + at.y));
    }
}

void EventPause::OpenPauseMenu(i32 px, i32 py) {
    if (menu == nullptr) return;
    (void)MenuFilter::Push(0, priority + 1u, FilterAlpha);
    // The dim runs on with the paused game, or it never takes its level's alpha.
    if (g_menuFilter != nullptr) g_menuFilter->flags |= Flags::AlwaysUpdated;
    if (g_worldmapManager != nullptr) g_worldmapManager->flags |= Flags::AlwaysUpdated;
    g_gameStateSwitch.pause() = 1;
    PauseOnce(SceneBusMask);
    PauseOnce(VoiceMask);
    PauseOnce(MusicMask);
    Framework::ContextMenuInfo items[2];
    const bool skipLocked = g_eventFlow.pauseFlags[0] != 0;
    const i32 commands[2] = {SkipCommand, OptionsCommand};
    for (int i = 0; i < 2; ++i) {
        Framework::ContextMenuInfo& item = items[i];
        MenuCommandRow row;
        (void)GetMenuCommandRow(commands[i], row);
        item.label = GetMenuTextEntry(row.nameTextId);
        item.SetIconName(GetIconPartsName(row.iconRow));
        item.textId = -1;
        item.value = static_cast<u16>(commands[i]);
        item.enabled = 1;
        if (commands[i] == SkipCommand && skipLocked) {
            item.enabled = 0;
            item.disabledTextId = SkipLockedHelp;
        }
    }
    chosen = -1;
    menu->Popup(items, 2, px, py);
    menu->flags |= Flags::AlwaysUpdated;
    if (menu->subWindow != nullptr) menu->subWindow->flags |= Flags::AlwaysUpdated;
    state = MenuOpen;
    nn::diag::LogVerbose(1, "event pause: the pause menu opens at (%d, %d)%s", px, py,
                         skipLocked ? "; the skip is locked" : "");
}

void EventPause::HandleChoice(i32 command) {
    if (command == -1) {
        nn::diag::LogVerbose(1, "event pause: the menu closed without a choice; the scene resumes");
        Resume(false);
        return;
    }
    if (command == OptionsCommand) {
        ShowOptionWindow(false, false, OptionsPriority);
        // Locked to the paused game: the window runs on while the game is paused (flag 0x8000).
        if (g_menuOptionWindow != nullptr) g_menuOptionWindow->SetInputLock(true);
        nn::diag::LogVerbose(1, "event pause: the options window %s",
                             g_menuOptionWindow != nullptr ? "opens over the scene" : "is not there; the scene resumes");
        state = OptionsOpen;
        return;
    }
    if (command == SkipCommand) {
        nn::diag::LogVerbose(1, "event pause: the scene is skipped");
        Resume(true);
    }
}

void EventPause::Resume(bool skip) {
    MenuFilter::Pop(0);
    state = Idle;
    g_gameStateSwitch.pause() = 0;
    if (skip) {
        SkipEvent();
        Kivo::Graphics::SetScreenFadeAtOnce(2, 0xFF000000u);
        StopSoundBuses(SceneBuses, FramesToMilliseconds(SkipFadeFrames));
        Framework::StopStream(1, 0);
        g_eventSoundTable.music.fadeFrames = 0;
    } else {
        ResumeOnce(SceneBusMask);
    }
    ResumeOnce(VoiceMask);
    ResumeOnce(MusicMask);
}

void EventPause::Close() {
    if (state != MenuOpen) return;
    if (menu != nullptr) menu->StartClose(true);
    Resume(false);
}

} // namespace Kivo::Application
