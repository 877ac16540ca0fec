#include "kivo/application/title/TitleScreen.h"

#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/title/TitleMovie.h"
#include "kivo/framework/HostVideoDecoder.h"
#include "kivo/framework/MovieDecoder.h"
#include "nn/host/HostOptions.h"

namespace Kivo::Application::Title {

namespace {

constexpr u16 TitleMovieBase = 10;
constexpr u32 TitleMovieSpace = 3;

enum class Stage { Idle, Playing, Stopping };
Stage g_stage = Stage::Idle;
u32 g_frames = 0;

} // namespace

void OpenTitleScreen() {
    if (g_stage != Stage::Idle || Kivo::Framework::MovieDecoder::GetInstance() == nullptr) return;
    const int language = GetLanguage();
    const u16 index = static_cast<u16>(TitleMovieBase + (language >= 0 && language < 8 ? language : 0));
    PrepareMovie(TitleMovieSpace, Kivo::Framework::MovieFileId, index);
    StartMovie();
    g_stage = Stage::Playing;
    g_frames = 0;
    nn::host::LogVerbose(1, "title: opening movie %u started", index);
}

void StepTitleScreen() {
    switch (g_stage) {
    case Stage::Playing:
        ++g_frames;
        if (UpdateMovie() == MovieAtEnd) {
            nn::host::LogVerbose(1, "title: opening movie ended after %u frames at %u ms", g_frames,
                                 GetMoviePosition());
            StopMovie(0);
            g_stage = Stage::Stopping;
        }
        break;
    case Stage::Stopping:
        if (UpdateMovie() == MovieStoppedDone || IsMovieStopped()) {
            nn::host::LogVerbose(1, "title: opening movie stopped");
            g_stage = Stage::Idle;
        }
        break;
    default:
        break;
    }
}

void CloseTitleScreen() {
    if (g_stage != Stage::Idle) StopMovie(0);
    g_stage = Stage::Idle;
}

} // namespace Kivo::Application::Title
