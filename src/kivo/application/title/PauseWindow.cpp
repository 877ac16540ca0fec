#include "kivo/application/title/PauseWindow.h"

#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundPause.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::TextSeq {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;

namespace {

constexpr const char* LayoutName = "mn_event";
// Every sound group the menu's opening paused: the banks and both streams.
constexpr u32 MenuSoundGroups = 0x1FE;

struct PauseEntry {
    i32 commandRow;
    i32 command;
    i32 unused;
};
constexpr PauseEntry Kind0[] = {{410, PauseWindow::SkipCommand, 0}, {0, -1, 0}};
constexpr PauseEntry Kind1[] = {{430, PauseWindow::SkipCommand, 0}, {0, -1, 0}};
constexpr PauseEntry Kind2[] = {{516, PauseWindow::SkipCommand, 0}, {0, -1, 0}};

const PauseEntry* EntriesOf(i32 kind) {
    switch (kind) {
    case 1:
        return Kind1;
    case 2:
        return Kind2;
    default:
        return Kind0;
    }
}

bool FadesFinished() {
    for (int channel = 0; channel <= 2; ++channel)
        if (Kivo::Graphics::GetScreenFadeState(channel) != 1) return false;
    return true;
}

} // namespace

PauseWindow* PauseWindow::Create(i32 kind, u64 owner) {
    auto* w = Framework::NewMenuWindow<PauseWindow>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, static_cast<u64>(static_cast<u32>(kind)), 0};
    w->Open(owner, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

void PauseWindow::Show(MenuWindow* parent) {
    flags |= Framework::MenuWindowFlags::StopWhenClosed;
    stateFlags &= u8(~Framework::MenuWindowState::Parked);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow::OpenWithParam(parent != nullptr ? parent : root != nullptr ? root->root : nullptr, this, nullptr);
}

u64 PauseWindow::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        if (Framework::GetLayoutIdByName(LayoutName) < 0)
            nn::diag::LogVerbose(2, "menu: no layout %s; the pause menu opens at the window's corner", LayoutName);
        MenuWindow::SetPriority(static_cast<u8>(Priority));
        menuKind = static_cast<i32>(static_cast<u32>(msg.param1));
        menu = Framework::CreateContextMenuWindow(reinterpret_cast<u64>(this), nullptr);
        menuRef = menu;
        if (menu != nullptr) menu->onSelect = [this](i16 value) { OnSelect(value); };
        menuState = NotReady;
        break;
    case Id::OpenStarted:
        menuState = Ready;
        // The help lines keep updating under the menu.
        if (MenuHelp::GetCurrent() != nullptr) {
            if (g_helpWindows.main != nullptr) g_helpWindows.main->flags |= Framework::MenuWindowFlags::AlwaysUpdated;
            if (g_helpWindows.systemMenu != nullptr)
                g_helpWindows.systemMenu->flags |= Framework::MenuWindowFlags::AlwaysUpdated;
        }
        break;
    case Id::Destroy:
        callbacks = nullptr;
        // A menu that was never shown is in no tree; a shown one may have gone with its tree.
        if (menu != nullptr && (menuShownOnce == 0 || menuRef.Get() == menu)) {
            menu->onSelect = nullptr;
            MenuWindow::Destroy(menu);
        }
        menu = nullptr;
        break;
    case Id::Update:
        if (menuState == MenuShown) StepMenu();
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

void PauseWindow::OnSelect(long value) {
    selected = static_cast<i32>(value);
    if (menu != nullptr) menu->StartClose(false);
}

void PauseWindow::HandleInput(const Framework::MenuInputState& input) {
    if (menuState == MenuShown) {
        StepMenu();
        return;
    }
    if (menuState != Ready || !FadesFinished()) return;
    if (input.source == Framework::InputSourcePointer) {
        if ((input.pointer.trigger & Framework::PointerButton::Right) != 0)
            OpenMenu(static_cast<i32>(input.pointer.x), static_cast<i32>(input.pointer.y));
    } else if ((input.trigger & MenuButton) != 0) {
        Framework::MenuDrawObject* anchor = FindDrawObject(AnchorPane);
        const Framework::MenuVec2 at = anchor != nullptr ? anchor->GetLocalPosition() : Framework::MenuVec2{};
        OpenMenu(static_cast<i32>(x + at.x), static_cast<i32>(y + at.y));
    }
}

void PauseWindow::OpenMenu(i32 px, i32 py) {
    if (menu == nullptr) return;
    menuState = MenuShown;
    if (callbacks != nullptr && callbacks->onMenuOpened) callbacks->onMenuOpened();
    Framework::ContextMenuInfo items[4];
    i16 count = 0;
    for (const PauseEntry* e = EntriesOf(menuKind); e->command >= 0 && count < 4; ++e) {
        Framework::ContextMenuInfo& item = items[count++];
        MenuCommandRow row;
        (void)GetMenuCommandRow(e->commandRow, row);
        item.label = GetMenuTextEntry(row.nameTextId);
        item.SetIconName(GetIconPartsName(row.iconRow));
        item.textId = -1;
        item.value = static_cast<u16>(e->command);
        item.enabled = 1;
    }
    selected = -1;
    menuShownOnce = 1;
    menu->Popup(items, count, px, py);
    menu->flags |= Framework::MenuWindowFlags::AlwaysUpdated;
}

void PauseWindow::StepMenu() {
    // The context menu is done once it has finished its close (it then leaves the screen).
    if (menu == nullptr || menu->state != Framework::MenuContextMenu::Closed) return;
    if (selected == -1) {
        CloseMenu();
    } else if (selected == SkipCommand) {
        CloseMenu();
        if (callbacks != nullptr && callbacks->onSkip) callbacks->onSkip();
    }
}

void PauseWindow::CloseMenu() {
    menuState = Ready;
    Framework::ReleaseSoundPause(MenuSoundGroups);
    if (callbacks != nullptr && callbacks->onMenuClosed) callbacks->onMenuClosed(false);
}

} // namespace Kivo::Application::TextSeq
