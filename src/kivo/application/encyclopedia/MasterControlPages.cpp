// The encyclopedia's page windows as the controller sees them: what it calls on them, their back
// actions and the commands they send back. The pages' own contents come with their screens.
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/event/EventReplay.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/PageHelpers.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/title/TextSeqCaption.h"
#include <algorithm>

#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::HadrelReport {

u64 Page::Procedure(const WindowMsg& msg) {
    if (msg.id == CommandMsg) OnCommand(static_cast<u32>(msg.param1), msg.param2);
    return 0;
}

void Page::OnCommand(u32 command, u64 value) {
    switch (command) {
    case 22:
        argument = static_cast<i32>(value);
        break;
    case 39:
        Back();
        break;
    case 40:
        alpha = static_cast<i32>(value);
        break;
    default:
        break;
    }
}

void Page::Back() {
    SendMaster(17);
}

void EventPlayerMenu::SetEvent(i16 a, i16 b, u16 c) {
    eventA = a;
    eventB = b;
    eventC = c;
    state = 1;
    Kivo::Graphics::SetScreenFade(2, {0xFF000000u, 10, 128});
}

u64 EventPlayerMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        state = 0;
        flags |= Flags::CursorOwned;
        break;
    case Id::Destroy:
    case Id::CloseStarted:
        g_eventSceneState.eventReturn = 0;
        break;
    case Id::Update:
        Step();
        break;
    default:
        break;
    }
    return msg.id == CommandMsg ? Page::Procedure(msg) : 0;
}

void EventPlayerMenu::Step() {
    if (state != 1 || Kivo::Graphics::GetScreenFadeState(2) != 1) return;
    // Once: the frames after the hand-over, until the controller leaves, start nothing again.
    state = 2;
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the event player starts the replay (%d, %d, %u)", eventA, eventB,
                         static_cast<unsigned>(eventC));
    StartEventReplay(eventA, eventB, eventC);
    g_eventSceneState.eventReturn = 0;
    SendMaster(19);
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
}

void MoviePlayerMenu::SetMovie(u16 m) {
    state = 1;
    movie = m;
    Kivo::Graphics::SetScreenFade(2, {0xFF000000u, 30, 128});
}

u64 MoviePlayerMenu::Procedure(const WindowMsg& msg) {
    if (msg.id == Id::Create) state = 0;
    if (msg.id == Id::Update) Step();
    return msg.id == CommandMsg ? Page::Procedure(msg) : 0;
}

void MoviePlayerMenu::Step() {
    switch (state) {
    case 1:
        if (Kivo::Graphics::GetScreenFadeState(2) != 1) break;
        state = 2;
        countdown = 4;
        SendMaster(20);
        break;
    case 2:
        if (countdown-- > 0) break;
        // The black goes at once; the movie plays over the hidden encyclopedia.
        Kivo::Graphics::SetScreenFadeAtOnce(2, 0x00000000u, 128);
        state = 3;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the movie player starts caption sequence %u",
                             static_cast<unsigned>(movie));
        if (TextSeq::TextSeqCaption::Get() == nullptr) Title::OpenCaption(MovieSpace, static_cast<i16>(movie), false);
        break;
    case 3:
        if (TextSeq::TextSeqCaption::Get() != nullptr) break;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the movie player's sequence has ended");
        state = 4;
        countdown = 4;
        break;
    case 4:
        if (countdown-- > 0) break;
        state = 0;
        Framework::PlayStreamSound(0, 23, 1000, true);
        SendMaster(21);
        SendMaster(17);
        break;
    default:
        break;
    }
}

} // namespace Kivo::Application::HadrelReport
