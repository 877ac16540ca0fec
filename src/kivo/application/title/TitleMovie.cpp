#include "kivo/application/title/TitleMovie.h"

#include "kivo/framework/MovieDecoder.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::Title {

namespace {

using Kivo::Framework::MovieDecoder;

MovieDecoder* Player() {
    return MovieDecoder::GetInstance();
}

} // namespace

void PrepareMovie(u32 space, u16 file, u16 index) {
    MovieDecoder* player = Player();
    if (player == nullptr) return;
    (void)space;
    const bool opened = player->Play(0, file, index);
    nn::diag::LogVerbose(1, "title: movie %u/%u prepared (%s)", file, index,
                         opened ? (player->soundCue != 0 ? "with its sound cue" : "without a sound cue")
                                : "does not open");
}

void StartMovie() {
    if (MovieDecoder* player = Player()) player->Start();
}

int UpdateMovie() {
    MovieDecoder* player = Player();
    if (player == nullptr || player->IsStopDone() || (player->decoder == nullptr && !player->IsStopping()))
        return MovieNone;
    player->Update();
    if (!player->IsStopping()) return player->IsFinished() ? MovieAtEnd : MoviePlaying;
    return player->UpdateStop() ? MovieStoppedDone : MovieStopping;
}

bool IsMovieStopped() {
    const MovieDecoder* player = Player();
    return player != nullptr && player->IsStopDone();
}

bool IsMovieBusy() {
    const MovieDecoder* player = Player();
    return player != nullptr && player->decoder != nullptr && player->active && player->decoder->IsOpening();
}

u32 GetMoviePosition() {
    MovieDecoder* player = Player();
    return player != nullptr ? player->GetPlaybackTimeMs() : 0u;
}

void StopMovie(u32 fadeMs) {
    if (MovieDecoder* player = Player()) player->RequestStop(static_cast<i32>(fadeMs));
}

} // namespace Kivo::Application::Title
