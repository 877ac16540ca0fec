#include "kivo/application/title/TitleMovie.h"

#include <cstring>

#include "kivo/framework/HostVideoDecoder.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/MovieSound.h"
#include "ov/memory/Memory.h"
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
    if (file != Kivo::Framework::MovieFileId) {
        nn::diag::LogVerbose(0, "movie: file %u index %u is not a movie file", file, index);
        player->Open(new Kivo::Framework::HostVideoDecoder({}, "file " + std::to_string(file)), nullptr, nullptr, 0);
        return;
    }
    Kivo::Framework::MovieSoundTrack sound;
    Kivo::Framework::HostVideoDecoder* movie = Kivo::Framework::OpenMovieFile(index, &sound).release();
    // The movie's own sound track plays on stream 0, in step with the picture.
    const std::vector<u8> bank = Kivo::Framework::BuildMovieSoundBank(sound);
    void* data = nullptr;
    if (!bank.empty()) {
        data = Ov::Memory::Allocate(bank.size(), 16, Ov::Memory::MS_movie, "Title/TitleMovie", __LINE__);
        if (data != nullptr)
            std::memcpy(data, bank.data(), bank.size());
        else
            nn::diag::LogVerbose(0, "movie: file %u index %u: no memory for its sound; it plays silently", file, index);
    }
    player->OpenWithTrackSound(movie, data, data != nullptr ? bank.size() : 0);
    nn::diag::LogVerbose(1, "title: movie %u/%u prepared (%s)", file, index, data != nullptr ? "with sound" : "silent");
}

void StartMovie() {
    if (MovieDecoder* player = Player()) player->framesShown = 0;
}

int UpdateMovie() {
    MovieDecoder* player = Player();
    if (player == nullptr || player->decoder == nullptr || player->closeState == MovieDecoder::CloseClosed)
        return MovieNone;
    player->Update();
    if (player->closeState == MovieDecoder::ClosePlaying) return player->finished ? MovieAtEnd : MoviePlaying;
    return player->StepClose() ? MovieStoppedDone : MovieStopping;
}

bool IsMovieStopped() {
    const MovieDecoder* player = Player();
    return player != nullptr && player->closeState == MovieDecoder::CloseClosed;
}

bool IsMovieBusy() {
    const MovieDecoder* player = Player();
    return player != nullptr && player->decoder != nullptr && player->active && player->decoder->IsPreparing();
}

u32 GetMoviePosition() {
    const MovieDecoder* player = Player();
    if (player == nullptr) return 0;
    // With a sound cue the picture follows the sound's clock; else (its own track too) the game clock.
    const f32 ns = player->hasSound && !player->soundFollowsPicture ? player->videoTime : player->presentTime;
    return ns > 0.0f ? static_cast<u32>(ns / 1000000.0f) : 0u;
}

void StopMovie(u32 fadeMs) {
    MovieDecoder* player = Player();
    if (player == nullptr) return;
    player->Stop(fadeMs != 0);
}

} // namespace Kivo::Application::Title
