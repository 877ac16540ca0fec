// Travelling back in time from the story chart: deciding a travel point zooms onto it and asks
// (twice when the game has changes since it was saved); yes plays the light-and-sound effect,
// fades the page to white and hands the point to the event system, and the encyclopedia closes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kivo/application/encyclopedia/ChartCommon.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/PageHelpers.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/menu/MenuBgPicture.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/worldmap/MenuZoomSlider.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SoundBanks.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/platform/FileCache.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::HadrelReport {

namespace Button = Framework::MenuButton;

namespace {

constexpr int ChartLayout = 15, QuestionVariant = 2;
constexpr u32 MessagePane = 0xFC6E6391u, FadePane = 0x0D717969u, IconBoxPane = 0xE90FDC96u, YesPane = 0x3537DF38u,
              NoPane = 0x2B412A60u, FooterPane = 0x8B695307u;
constexpr int AskLabel = 102, AskAgainLabel = 103, RefusedLabel = 104;
// The progress record's byte that is set while the game has changes since it was saved.
constexpr u32 ChangedByte = 23664;
constexpr f32 Pi = 3.14159265f;

// The byte lies past the end of the progress record the save keeps, so no game reads as changed
// until the record holds it.
bool GameChanged() {
    const u8* progress = reinterpret_cast<const u8*>(&GetProgressRecord());
    return ChangedByte < sizeof(GAME_PROGRESS_RECORD) && progress[ChangedByte] != 0;
}

const char* Label(int row) {
    const HRCommon* shared = HRCommon::Get();
    return shared != nullptr ? shared->GetLabel(row) : "";
}

} // namespace

int CountBlockingUnits() {
    // Which roster units hold the army back is not given yet: none do.
    static bool logged = false;
    if (!logged) {
        logged = true;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: no unit keeps the army from travelling (no rule is given)");
    }
    return 0;
}

// ---- the question ----

u8 InvokeTimemachineMenu::ButtonAlpha(i32 c) {
    return static_cast<u8>(std::clamp(8 * c - 2240, 0, 255));
}

u64 InvokeTimemachineMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create: {
        if (!LoadLayout(ChartLayout, QuestionVariant))
            nn::diag::LogVerbose(0, "kivo: encyclopedia: no chart layout %d variant %d", ChartLayout, QuestionVariant);
        message = Find(this, MessagePane);
        fadePart = Find(this, FadePane);
        iconBox = Find(this, IconBoxPane);
        yesButton = Find(this, YesPane);
        noButton = Find(this, NoPane);
        footer = Find(this, FooterPane);
        footerGap = static_cast<f32>(footer->GetPositionY() - message->GetPositionY());
        SetShown(fadePart, false);
        yesButton->SetDecideCallback(
            [](unsigned long o, unsigned long) { reinterpret_cast<InvokeTimemachineMenu*>(o)->Choose(true); }, this, 0);
        noButton->SetDecideCallback(
            [](unsigned long o, unsigned long) { reinterpret_cast<InvokeTimemachineMenu*>(o)->Choose(false); }, this,
            0);
        for (MenuDrawObject* b : {yesButton, noButton})
            b->SetSelectCallback([](unsigned long, unsigned long) { PlaySound(101); }, this, 0);
        flags &= ~Flags::CursorOwned;
        // The buttons answer the pointer through the layout.
        flags |= Flags::LayoutPointer;
        break;
    }
    case Id::Update:
        counter = std::min(counter + 4, 1024);
        yesButton->SetAlpha(ButtonAlpha(counter));
        noButton->SetAlpha(ButtonAlpha(counter));
        message->SetAlpha(static_cast<u8>(std::min(counter, 255)));
        break;
    case Id::OpenStarted:
        flags |= Flags::Active;
        MenuWindow::SetInputEnable(this, true);
        break;
    case Id::Input: {
        if (counter <= InputAfter || done != 0) break;
        const Framework::MenuInputState& in = InputOf(this);
        if ((in.trigger & Button::Decide) != 0)
            Choose(true);
        else if ((in.trigger & Button::Cancel) != 0)
            Choose(false);
        break;
    }
    default:
        break;
    }
    return 0;
}

void InvokeTimemachineMenu::SetMessage(const char* text) {
    Framework::SetDrawObjectText(message, text != nullptr ? text : "");
    // The footer sits under the text, however many lines it takes.
    footer->SetPosition(static_cast<f32>(footer->GetPositionX()),
                        static_cast<f32>(message->GetPositionY()) +
                            std::max(footerGap, static_cast<f32>(message->GetHeight())));
    message->SetAlpha(0);
    yesButton->SetAlpha(0);
    noButton->SetAlpha(0);
    counter = 0;
    done = yes = 0;
}

void InvokeTimemachineMenu::Choose(bool answer) {
    if (done != 0) return;
    done = 1;
    yes = answer ? 1 : 0;
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the travel question is answered %s", answer ? "yes" : "no");
    MenuWindow::SetInputEnable(this, false);
    (void)MenuWindow::SoftClose(this, false);
}

void InvokeTimemachineMenu::DrawTravelPoint(Ov::Graphics::CommandContext& c, Framework::MenuDrawState&,
                                            Framework::MenuDrawObject*, u64 user) {
    auto* chart = reinterpret_cast<ChartMenu*>(user);
    if (chart == nullptr || chart->model.cursor < 0 || chart->fadeValue <= 0) return;
    chart->DrawTravelNode(c);
}

// ---- the sequence ----

i32 ChartMenu::AfterAnswer(i32 question, bool yes, bool changed) {
    if (!yes) return TravelBack;
    return question == FirstQuestion && changed ? SecondQuestion : TravelEffect;
}

void ChartMenu::DecideTravel(u32 node, int blocking) {
    const u8* entry = model.EntryRecord(model.EntryOf(node));
    if (entry == nullptr) return;
    travelTarget = static_cast<u16>(entry[6] | entry[7] << 8);
    if (blocking != 0) {
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the chart's travel point %u is refused (%d units)", node,
                             blocking);
        PlaySound(4);
        SendMaster(16, reinterpret_cast<u64>(Label(RefusedLabel)));
        return;
    }
    travelDone = 0;
    travelNode = static_cast<i32>(node);
    PlaySound(2);
    savedView[0] = viewX;
    savedView[1] = viewY;
    travelState = TravelZoom;
    travelCounter = 0;
    SendMaster(33, 0);
    if (g_menuZoomSlider != nullptr) {
        g_menuZoomSlider->flags &= ~Flags::Active;
        MenuWindow::SetInputEnable(g_menuZoomSlider, false);
    }
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the chart travels from node %u (story point %u)", node, travelTarget);
}

void ChartMenu::AskTravel(int label) {
    if (confirmation == nullptr) return;
    confirmation->SetMessage(Label(label));
    confirmation->SetActive(true);
    MenuWindow::SetInputEnable(confirmation, true);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow* parent = confirmation->parent != nullptr ? confirmation->parent
                         : root != nullptr               ? root->root
                                                         : nullptr;
    if (parent != nullptr) MenuWindow::Open(parent, confirmation, nullptr);
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), confirmation);
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the travel question asks \"%s\" (label %d)", Label(label), label);
}

void ChartMenu::TravelZoomStep(int k) {
    if (travelNode < 0 || static_cast<u32>(travelNode) >= model.nodeCount) return;
    const f32 t = 0.5f - 0.5f * std::cos(static_cast<f32>(k) * Pi / TravelZoomFrames);
    const ChartNodeState& n = model.states[travelNode];
    fadeValue = static_cast<i32>(t * static_cast<f32>(windowAlpha));
    viewX = savedView[0] - t * (savedView[0] + n.x);
    viewY = savedView[1] - t * (savedView[1] + n.y + 32.0f - 64.0f * (zoom - 1.0f));
    travelIconScale = 1.0f + t * (iconScale - 1.0f);
    pointX = n.x;
    pointY = n.y;
    model.SetView(viewX, viewY);
    model.UpdateLayout(true, pointerMode == 0, n.x, n.y);
}

void ChartMenu::TravelUpdate() {
    HRCommon* shared = HRCommon::Get();
    void* sound = shared != nullptr ? shared->cacheSlots[0].Request(TravelSoundFile, TravelSoundIndex, 0) : nullptr;
    Framework::MenuFocusStack& focus = Framework::CurrentFocusStack();
    switch (travelState) {
    case TravelZoom:
        if (sound != nullptr && travelCounter > 31) {
            travelState = FirstQuestion;
            AskTravel(AskLabel);
        } else {
            travelCounter = std::min(travelCounter + 1, TravelZoomFrames);
            TravelZoomStep(travelCounter);
        }
        break;
    case FirstQuestion:
    case SecondQuestion: {
        if (confirmation == nullptr || confirmation->done == 0) break;
        Framework::PopMenuFocus(focus, confirmation);
        const i32 next = AfterAnswer(travelState, confirmation->yes != 0, GameChanged());
        PlaySound(next == TravelBack ? 3 : 2);
        if (next == TravelBack) travelCounter = TravelZoomFrames;
        travelState = next;
        if (next == SecondQuestion) AskTravel(AskAgainLabel);
        break;
    }
    case TravelBack:
        if (travelCounter-- == 0) {
            travelCounter = 0;
            travelState = NoTravel;
            fadeValue = 0;
            SendMaster(33, 1);
            nn::diag::LogVerbose(0, "kivo: encyclopedia: the chart is back from the travel point");
        } else {
            TravelZoomStep(travelCounter);
        }
        break;
    case TravelEffect:
        travelState = TravelRunning;
        travelWait = TravelEffectFrames;
        ResetBgPictureFx();
        SetBgPictureFxAngle(-0.004f);
        SetBgPictureFxZoom(6.0f);
        SetBgPictureFxColor(32, 32, 32);
        SetBgPictureFxTargetColor(255, 255, 255);
        SetBgPictureFxColorFrames(20, 64, 36);
        SetBgPictureFxBrightness(64, 0.0f, 255, 255, 55.0f);
        SetBgPictureFxShake(2, 2.0f, 2.0f, 1.0f);
        StartBgPictureFx();
        travelBank = sound != nullptr ? Framework::LoadSoundBank(sound, 32, -1) : -1;
        travelPlay = travelBank >= 0 ? Framework::PlaySe(travelBank, 0, true, 1.0f) : -1;
        Framework::StopStream(0, 500);
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the travel effect starts (sound bank %d, play %d)", travelBank,
                             travelPlay);
        break;
    case TravelRunning: {
        if (travelDone != 0) break;
        if (travelWait > 0) {
            --travelWait;
            break;
        }
        // The sound plays to its end and its bank goes before the travel is handed on.
        if (travelPlay >= 0 && Framework::FindPlayingSound(travelPlay) != nullptr) break;
        if (travelBank >= 0 && !Framework::UnloadSoundBank(travelBank, false)) break;
        travelBank = travelPlay = -1;
        OnLeave();
        travelDone = 1;
        StartTimeTravel(travelTarget);
        g_eventSystemBytes.travelPending = 1;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the travel to story point %u is carried out", travelTarget);
        if (MasterControl::Get() != nullptr) {
            SendMaster(30);
            SendMaster(18);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace Kivo::Application::HadrelReport
