#include "kivo/application/title/TopMenuFlow.h"

#include "kivo/application/title/TitleMovie.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::Title {

namespace {

constexpr i32 LoadWaitFrames = 30;
constexpr i32 LeaveCountdownFrames = 4;
constexpr u32 MusicFadeMs = 500;
constexpr u32 LeaveMusicFadeMs = 1000;
constexpr i32 Sound2 = 2;
constexpr i32 LoadedSound = 60;

} // namespace

void TopMenuFlow::Reset(u32 type, const TitleSaves& titleSaves, bool gallery) {
    saves = titleSaves;
    galleryOpen = gallery;
    leaveCommand = CommandAttract;
    leavePhase = 0;
    introSkippable = skipRequested = 0;
    preselectCommand = type == 2 ? static_cast<i32>(EntryCredits) : type == 3 ? static_cast<i32>(EntryGallery) : -1;
    BuildList(false);
    menuShown = 0;
    host_.ShowMenu(false);
    introPhase = IntroNone;
    mode = ModeMenu;
    phase = 1;
    idleFrames = 0x7FFFFFFF;
    musicDelay = -1;
    musicStarted = 0;
    movieState = 0;
    firstShow = type == 0 ? 1 : 0;
    movieEndMs = host_.BackgroundFrames("MovieEndTime");
    movieNonSkipMs = host_.BackgroundFrames("MovieNonSkipTime");
}

void TopMenuFlow::BuildList(bool placeCursor) {
    list = BuildTopMenuList(saves, galleryOpen);
    if (placeCursor) cursorIndex = DefaultCursor(list, saves, preselectCommand);
}

void TopMenuFlow::LeaveWithFade(u32 frames, u32 command, bool stopMusic) {
    host_.StartFade(Black, static_cast<i32>(frames));
    leaveStopsMusic = stopMusic ? 1 : 0;
    leavePhase = 2;
    mode = ModeLeaving;
    leaveCommand = command;
}

void TopMenuFlow::LeaveWithDelayedFade(u32 frames, u32 command, bool stopMusic) {
    leaveColour = Black;
    leaveFrames = static_cast<i32>(frames);
    leaveStopsMusic = stopMusic ? 1 : 0;
    leavePhase = 1;
    leaveDelay = host_.MenuFrames("DelayFadeOut");
    mode = ModeLeaving;
    leaveCommand = command;
}

void TopMenuFlow::ReturnToMenu() {
    idleFrames = AttractIdleFrames;
    mode = ModeMenu;
    phase = 11;
}

void TopMenuFlow::Step() {
    MusicStepping();
    IntroStep();
    switch (mode) {
    case ModeMenu:
        MenuStep();
        break;
    case ModeLoad:
        LoadStep();
        break;
    case ModeContinue:
        ContinueStep();
        break;
    case ModeOptions:
        if (phase == 20 && !host_.OptionsOpen()) ReturnToMenu();
        break;
    case ModeLeaving:
        LeaveStep();
        break;
    default:
        break;
    }
}

void TopMenuFlow::MusicStepping() {
    if (musicStarted || musicDelay == -1) return;
    if (musicDelay-- <= 1) {
        host_.PlayMusic(TitleMusicCue);
        musicStarted = 1;
        musicDelay = -1;
        nn::diag::LogVerbose(1, "title: title music started");
    }
}

// A background layout without "MovieEndTime" leaves the movie to play to its own end.
bool TopMenuFlow::MovieEnded(i32 position) const {
    return position >= movieEndMs && (movieEndMs > 0 || movieState == 0);
}

void TopMenuFlow::IntroStep() {
    const i32 position = static_cast<i32>(host_.MoviePositionMs());
    auto backIn = [this] {
        const i32 n = host_.BackgroundFrames("TitleBackIn");
        host_.BackgroundIn();
        host_.StopMovie(static_cast<u32>(n));
        movieFrames = n;
        movieState = 3;
    };
    switch (introPhase) {
    case IntroMovie:
        if (MovieEnded(position)) {
            backIn();
            phase = 10;
            introPhase = IntroNone;
        } else if (skipRequested) {
            if (position < movieNonSkipMs) {
                // Too early to show the menu over the movie: cut it.
                movieFrames = CutFrames;
                movieState = 3;
                host_.StartFade(Black, CutFrames);
                introPhase = IntroCut;
            } else {
                phase = 10;
                introPhase = IntroMenuIn;
            }
        }
        break;
    case IntroCut:
        if (host_.FadeFinished() && host_.MovieStopped()) {
            host_.StartFade(0, CutFrames);
            host_.BackgroundStart(true);
            if (!musicStarted) musicDelay = 0;
            phase = 10;
            introPhase = IntroNone;
        }
        break;
    case IntroMenuIn:
        if (MovieEnded(position)) {
            backIn();
            introPhase = IntroNone;
        }
        break;
    default:
        break;
    }
}

void TopMenuFlow::MenuStep() {
    if (host_.ActivityLaunchPending()) {
        LeaveWithFade(static_cast<u32>(host_.MenuFrames("FadeOutFrame")), CommandActivityLaunch, true);
        movieState = 3;
        movieFrames = 0;
        phase = 0;
        musicDelay = -1;
        return;
    }
    if (musicStarted && host_.MusicStopped() && idleFrames-- <= 0) {
        LeaveWithFade(static_cast<u32>(host_.MenuFrames("FadeOutFrame")), CommandAttract, true);
        host_.StopMovie(0);
        nn::diag::LogVerbose(1, "title: attract");
        return;
    }
    switch (phase) {
    case 1:
        phase = 2;
        break;
    case 2:
        if (host_.MusicSlotsEmpty()) phase = 3;
        break;
    case 3:
        musicStarted = 0;
        replyReceived = 0;
        idleFrames = AttractIdleFrames;
        if (!firstShow) {
            introSkippable = skipRequested = 0;
            host_.BackgroundStart(true);
            musicDelay = 0;
            phase = 10;
        } else {
            host_.PlayTitleMovie();
            movieState = 1;
            musicDelay = TitleMusicDelay;
            phase = 5;
            introSkippable = 1;
            introPhase = IntroMovie;
        }
        host_.StartFade(0, 30);
        break;
    case 10:
        BuildList(true);
        menuShown = 1;
        host_.ShowMenu(true);
        phase = 11;
        nn::diag::LogVerbose(1, "title: top menu in (%u entries)", list.count);
        break;
    case 13:
        host_.PlayTitleBankSe();
        phase = 16;
        break;
    case 16:
        LeaveWithDelayedFade(static_cast<u32>(host_.MenuFrames("FadeOutFrame")), CommandNewGameStart, true);
        host_.SendCommand(CommandNewGameChosen, 0);
        phase = 0;
        break;
    default:
        break;
    }
}

void TopMenuFlow::LoadStep() {
    switch (phase) {
    case 1:
        host_.StopMusic(MusicFadeMs);
        phase = 4;
        break;
    case 4:
        host_.PlayMusic(SaveLoadMusicCue);
        replyReceived = 0;
        host_.SendCommand(CommandOpenLoad, 1);
        phase = 28;
        break;
    case 28:
        if (!replyReceived) break;
        if (loadResult != 0) {
            LeaveWithFade(static_cast<u32>(host_.MenuFrames("FadeOutFrame")), CommandGameLoaded, false);
            phase = 0;
        } else {
            host_.StopMusic(MusicFadeMs);
            phase = 29;
            waitFrames = LoadWaitFrames;
            preselectCommand = EntryLoad;
            BuildList(true);
            host_.HideLoadWindow();
        }
        break;
    case 29:
        idleFrames = AttractIdleFrames;
        if (waitFrames > 0) --waitFrames;
        if (waitFrames == 0 && host_.PollLoadWindow() == 0) {
            host_.PlayMusic(TitleMusicCue);
            ReturnToMenu();
        }
        break;
    default:
        break;
    }
}

void TopMenuFlow::ContinueStep() {
    if (phase == 1) {
        host_.OpenContinue();
        phase = 28;
        return;
    }
    if (phase != 28) return;
    const int answer = host_.PollContinue();
    if (answer == 0) return;
    if (answer == 1) {
        LeaveWithDelayedFade(static_cast<u32>(host_.MenuFrames("FadeOutFrame")), CommandGameLoaded, false);
        phase = 0;
        host_.PlaySe(LoadedSound);
    } else {
        ReturnToMenu();
    }
}

void TopMenuFlow::LeaveStep() {
    switch (leavePhase) {
    case 1:
        if (leaveDelay <= 0 || --leaveDelay == 0) {
            host_.StartFade(leaveColour, leaveFrames);
            leavePhase = 2;
        }
        break;
    case 2:
        leavePhase = 3;
        if (leaveStopsMusic) host_.StopMusic(LeaveMusicFadeMs);
        break;
    case 3:
        if (host_.AllFadesFinished() && movieState == 0) {
            leavePhase = 4;
            movieState = 3;
            movieFrames = 0;
            host_.BackgroundHide();
            leaveCountdown = LeaveCountdownFrames;
        }
        break;
    case 4:
        if (leaveCountdown-- <= 0) {
            leavePhase = 5;
            host_.SendCommand(leaveCommand, 0);
        }
        break;
    default:
        break;
    }
}

void TopMenuFlow::MovieStep() {
    switch (movieState) {
    case 3:
        if (host_.MovieBusy()) break;
        if (movieFrames-- <= 1) {
            host_.StopMovie(0);
            movieState = 2;
        }
        break;
    case 2:
        (void)host_.UpdateMovie();
        if (!firstShow || host_.MovieStopped()) movieState = 0;
        break;
    case 1: {
        // A movie that could not play counts as ended, or the menu would wait for it forever.
        const int status = host_.UpdateMovie();
        if (status == MovieAtEnd || status == MovieNone) movieState = 0;
        break;
    }
    default:
        break;
    }
}

void TopMenuFlow::OnPress() {
    if (introSkippable) {
        skipRequested = 1;
        introSkippable = 0;
    }
}

void TopMenuFlow::OnDecide(i32 index) {
    idleFrames = AttractIdleFrames;
    if (mode != ModeMenu || phase != 11 || index < 0 || static_cast<u32>(index) >= list.count) return;
    cursorIndex = index;
    switch (list.commands[index]) {
    case EntryNewGame:
        phase = 13;
        break;
    case EntryLoad:
        mode = ModeLoad;
        phase = 1;
        host_.PlaySe(Sound2);
        break;
    case EntryContinue:
        mode = ModeContinue;
        phase = 1;
        host_.PlaySe(Sound2);
        break;
    case EntryOptions:
        mode = ModeOptions;
        phase = 20;
        host_.PlaySe(Sound2);
        host_.ShowOptions();
        break;
    case EntryCredits:
    case EntryGallery:
        LeaveWithDelayedFade(static_cast<u32>(host_.MenuFrames("FadeOutFrame")),
                             list.commands[index] == EntryCredits ? CommandCredits : CommandGallery, true);
        phase = 0;
        host_.PlaySe(Sound2);
        break;
    default:
        break;
    }
}

void TopMenuFlow::OnReply(u64 result) {
    replyReceived = 1;
    loadResult = static_cast<i32>(result);
}

} // namespace Kivo::Application::Title
