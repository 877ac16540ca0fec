#include "kivo/application/menu/BattleGameOver.h"

#include <cstring>

#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/effect/ScreenEffectSlots.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/result/BattleResultManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

constexpr const char* LayoutName = "mn_bt_gameover";
constexpr u32 MenuRootPane = 0x8A707622u, TextFramePane = 0xFA1A82ADu, ListPane = 0x483E80D4u,
              MeasurePane = 0x13792798u, ItemButtonPane = 0xFD7746B4u;
// Inside each row: its label and the cursor's highlight.
constexpr u32 RowLabelPane = 0x647E170Eu, RowHighlightPane = 0x8D1DB23Bu;
constexpr i32 FirstText = 6312, FirstTextAgain = 6279, RestartText = 6278, TitleText = 6280;
constexpr i32 HoldRow = 21;
constexpr i32 DecideSe = 2;
constexpr u32 FadeFrames = 12;

MenuDrawObject* ObjectOf(const MenuWindow* w, const ks::lyt::PaneBase* pane) {
    return FindByPane(w->drawObjects, pane);
}

bool RootAnimPlays(MenuDrawObject* root, const char* name) {
    return root != nullptr && !root->IsDummy() && IsPaneAnimPlaying(root, name);
}

const char* Text(i32 id) {
    const char* t = GetMenuTextEntry(id);
    return t != nullptr ? t : "";
}

// The game-over mode byte and 16-bit field 148 of the flag work are kept in its trailing
// fields; neither is written by the sample game yet, so they read 0.
u16 Field148() {
    u16 v = 0;
    static_assert(sizeof(GAME_FLAG_WORK) >= 150);
    std::memcpy(&v, reinterpret_cast<const u8*>(&g_gameFlagWork) + 148, sizeof v);
    return v;
}

} // namespace

int BattleGameOver::BuildEntries(bool gameOverMode, u16 field148, bool hasRestart, Entry (&out)[MaxEntries]) {
    int n = 0;
    const i32 first = field148 == 1 ? FirstTextAgain : FirstText;
    out[n++] = {gameOverMode ? 4 : 2, first, first};
    if (hasRestart) out[n++] = {0, RestartText, RestartText};
    out[n++] = {3, TitleText, TitleText};
    return n;
}

BattleGameOver* BattleGameOver::GetOrCreate() {
    if (g_battleGameOver != nullptr) return g_battleGameOver;
    // The lost battle's HUD leaves the screen to the game over.
    PutAwayBattleHud(HudPutAway::GameOver);
    auto* w = Framework::NewMenuWindow<BattleGameOver>();
    if (w == nullptr) return nullptr;
    g_battleGameOver = w;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(0, &create);
    w->flags |= Flags::FromFactory;
    return w;
}

bool BattleGameOver::IsFinished() {
    return g_battleGameOver->state == 11;
}

i32 BattleGameOver::TakeChoice() {
    BattleGameOver* w = g_battleGameOver;
    const i32 kind = w->chosenKind;
    g_battleGameOver = nullptr;
    MenuWindow::Destroy(w);
    return kind;
}

BattleGameOver::~BattleGameOver() {
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    if (g_battleGameOver == this) g_battleGameOver = nullptr;
}

void BattleGameOver::FillRows() {
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(list);
    if (lo == nullptr) return;
    if (lo->table != nullptr) lo->table->SetItemCount(entryCount);
    lo->SetVisibleItemCount(1, static_cast<u32>(entryCount));
    for (i32 r = 0; r < entryCount; ++r) {
        Framework::SetDrawObjectText(ObjectOf(this, lo->FindItemChild(static_cast<u32>(r), RowLabelPane)),
                                     Text(entries[r].labelText));
        ObjectOf(this, lo->FindItemChild(static_cast<u32>(r), RowHighlightPane))->SetVisible(r == cursor, false);
    }
}

void BattleGameOver::OnCreate() {
    savedMusic = g_eventSoundTable.music.currentMusic;
    if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), 0))
        nn::diag::LogVerbose(2, "menu: no layout %s; the game over runs without its panes", LayoutName);
    menuRoot = FindByPaneHash(drawObjects, MenuRootPane);
    textFrame = FindByPaneHash(drawObjects, TextFramePane);
    list = FindByPaneHash(drawObjects, ListPane);
    measure = FindByPaneHash(drawObjects, MeasurePane);
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(list);
    if (lo != nullptr && lo->table != nullptr) {
        lo->table->flags &= ~(Framework::ListFlag::HandlesInput | Framework::ListFlag::DrivesMenuCursor |
                              Framework::ListFlag::CancelSound);
        lo->table->flags |= Framework::ListFlag::ScrolledThisFrame;
        if (lo->table->listWindow != nullptr) MenuWindow::SetEnable(lo->table->listWindow, true);
    }
    // The restart entry offers going on from the fortune ring's moments, which the battle menu's
    // flag opens to the player.
    const bool restart = BattleMenuFlag1172() && HasChildBattleRecord();
    entryCount = BuildEntries(false, Field148(), restart, entries);
    cursor = 0;
    FillRows();
    // Laid out one row high for three rows; fewer rows make it shorter by the missing ones.
    if (lo != nullptr && !lo->IsDummy()) {
        const f32 pitch = lo->GetItemPitch();
        const f32 full = static_cast<f32>(lo->GetHeight()) + static_cast<f32>(MaxEntries - 1) * pitch;
        listHeight = full - static_cast<f32>(MaxEntries - entryCount) * pitch;
        lo->SetHeight(listHeight);
    }
    // The frame and the list widen to the widest label, centred in the menu root.
    f32 widest = 0;
    for (i32 i = 0; i < entryCount; ++i) {
        Framework::SetDrawObjectText(measure, Text(entries[i].labelText));
        const f32 w = Framework::GetDrawObjectTextWidth(measure);
        if (w > widest) widest = w;
    }
    if (!textFrame->IsDummy() && widest > textFrame->GetPaneRect(false).w) {
        const f32 excess = widest - textFrame->GetPaneRect(false).w;
        textFrame->SetWidth(widest);
        if (!list->IsDummy()) list->SetWidth(list->GetPaneRect(false).w + excess);
        if (!menuRoot->IsDummy())
            textFrame->SetPositionXRaw(static_cast<f32>(static_cast<i32>((menuRoot->GetPaneRect(false).w - widest) / 2)));
    }
    menuRoot->SetVisible(false, true);
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    stateFlags &= static_cast<u8>(~Framework::MenuWindowState::Parked);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow::OpenWithParam(root != nullptr ? root->root : nullptr, this, nullptr);
    state = 0;
    nn::diag::LogVerbose(1, "game over: the window opens with %d choices", entryCount);
}

void BattleGameOver::OnUpdate() {
    switch (state) {
    case 0:
        if (!IsStream0Stopped(false)) return;
        Framework::PlayStreamSound(0, MusicCue, 0, true);
        state = 1;
        return;
    case 1:
        (void)CreateScreenEffect(EffectSlot, EffectId, nullptr);
        state = 2;
        return;
    case 2:
        if (ScreenEffectState(EffectSlot) != 2 && ScreenEffectState(EffectSlot) != 0) return;
        StartScreenEffect(EffectSlot, false);
        PlayScreenEffectEntry(EffectSlot, 9, false);
        countdown = GameTimingRow(HoldRow);
        state = 3;
        return;
    case 3:
        if (countdown-- <= 1) {
            state = 4;
            nn::diag::LogVerbose(1, "game over: waiting for a button");
        }
        return;
    case 5:
        if (RootAnimPlays(menuRoot, "MenuOpen")) return;
        state = 6;
        list->SetVisible(true, true);
        if (pointerStart == 0) ShowHelpFor(cursor);
        nn::diag::LogVerbose(1, "game over: the choices show");
        return;
    case 7:
        if (RootAnimPlays(menuRoot, "MenuClose")) return;
        PlayScreenEffectEntry(EffectSlot, 10, false);
        Framework::StopStream(0, MusicFadeMs);
        state = 10;
        if (chosenKind != 0) Kivo::Graphics::SetScreenFade(0, {0xFF000000u, FadeFrames, Kivo::Graphics::ScreenFadeDefaultPriority});
        return;
    case 8: {
        if (GetConfirmWindowState() != MenuConfirmWindow::Finished) return;
        const i32 answer = GetConfirmWindowCursor();
        CloseConfirmWindow();
        if (answer == 0) {
            nn::diag::LogVerbose(1, "game over: kind %d confirmed", chosenKind);
            CloseMenu();
        } else {
            nn::diag::LogVerbose(1, "game over: kind %d not confirmed; back to the choices", chosenKind);
            state = 6;
        }
        return;
    }
    case 10: {
        const int fx = ScreenEffectState(EffectSlot);
        if (fx == 3 || !IsStream0Stopped(false)) return;
        if (chosenKind != 0) {
            if (Kivo::Graphics::GetScreenFadeState(0) != 1) return;
        } else if (savedMusic >= 0) {
            Framework::PlayStreamSound(0, savedMusic, 0, true);
        }
        ReleaseScreenEffect(EffectSlot);
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        state = 11;
        nn::diag::LogVerbose(1, "game over: finished with kind %d (entry %d)", chosenKind, chosenIndex);
        return;
    }
    default:
        return;
    }
}

void BattleGameOver::CloseMenu() {
    list->SetVisible(false, true);
    PlayPaneAnim(menuRoot, "MenuClose");
    state = 7;
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
}

void BattleGameOver::OnChoice(i32 index) {
    if (state != 6 || index < 0 || index >= entryCount) return;
    chosenIndex = index;
    chosenKind = entries[index].kind;
    nn::diag::LogVerbose(1, "game over: choice %d (kind %d)", index, chosenKind);
    if (AsksFirst(chosenKind)) {
        state = 8;
        ConfirmParam p = DefaultConfirmDescription();
        SetConfirmTexts(&p, Text(ConfirmText), 0, 60);
        OpenConfirmWindow(&p);
        return;
    }
    (void)Framework::PlaySe(DecideSe, 0, false, 1.0f);
    CloseMenu();
}

void BattleGameOver::ShowHelpFor(i32 index) {
    if (index < 0 || index >= entryCount || entries[index].helpText == shownHelp) return;
    shownHelp = entries[index].helpText;
    MenuHelp::SetText(this, 0, Text(shownHelp), 255, false);
}

void BattleGameOver::OnInput() {
    const auto* own = static_cast<const Framework::MenuInputState*>(inputContext[1]);
    const Framework::MenuInputState* in = own != nullptr ? own : Framework::GetMenuInputState();
    if (in == nullptr) return;
    const bool pointer = in->source == Framework::InputSourcePointer;
    if (state == 4) {
        if ((in->trigger & 0x3u) == 0 && (in->pointer.release & 0x1u) == 0) return;
        pointerStart = pointer ? 1 : 0;
        menuRoot->SetVisible(true, true);
        PlayPaneAnim(menuRoot, "MenuOpen");
        state = 5;
        return;
    }
    if (state != 6) return;
    i32 moved = cursor;
    if ((in->trigger & Framework::MenuButton::Up) != 0) moved = cursor > 0 ? cursor - 1 : entryCount - 1;
    if ((in->trigger & Framework::MenuButton::Down) != 0) moved = cursor + 1 < entryCount ? cursor + 1 : 0;
    if (moved != cursor) {
        cursor = moved;
        FillRows();
        ShowHelpFor(cursor);
    }
    if ((in->trigger & Framework::MenuButton::Decide) != 0) OnChoice(cursor);
}

u64 BattleGameOver::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate();
        break;
    case Id::OpenStarted:
        // The lost battle's own menus stay up under the screen (the battle is not suspended
        // here), so the screen takes the input over them until it has finished.
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        MenuSystemButton::Close(nullptr, false);
        Framework::StopStream(0, MusicFadeMs);
        break;
    case Id::Update:
        OnUpdate();
        break;
    case Id::Input:
        OnInput();
        break;
    case Id::ListEvent:
        if (msg.param1 == Framework::ListEvent::Decide) OnChoice(static_cast<i32>(msg.param2));
        if (msg.param1 == Framework::ListEvent::CursorMoved) ShowHelpFor(static_cast<i32>(msg.param2));
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
