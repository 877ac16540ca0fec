#pragma once
// Writes a small movie file of generated pictures and a tone: VP8 pictures and Opus sound in a
// WebM container, encoded by FFmpeg's libraries. Frame 0 is one flat colour; later frames move
// a bright bar across a background that brightens over time, so tests can tell frames apart.
#include <string>
#include <vector>

#include "common/Types.h"

namespace kivo::tools {

struct SampleMovieSpec {
    int width = 160;
    int height = 90;
    int framesPerSecond = 30;
    int frames = 60;
    // 0 for a movie without sound.
    double toneHz = 440.0;
};

// The colour of pixel (x, y) of frame `frame` before encoding.
void SampleMoviePixel(const SampleMovieSpec& spec, int frame, int x, int y, u8 rgb[3]);

// The movie file; empty with `error` set when the encoders are missing or refuse the settings.
std::vector<u8> WriteSampleMovie(const SampleMovieSpec& spec, std::string* error);

} // namespace kivo::tools
