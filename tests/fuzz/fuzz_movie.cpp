// Opening a movie file from memory and presenting it over a few seconds of game frames.
#include <vector>

#include "FuzzSupport.h"
#include "kivo/framework/HostVideoDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Kivo::Framework::HostVideoDecoder movie(std::vector<u8>(data, data + size), "fuzz");
    for (i64 t = 0; t < 3000000 && !movie.HasReachedEnd(); t += 16667)
        movie.Present(t);
    const size_t pixels = static_cast<size_t>(movie.Width()) * movie.Height() * 4;
    if (movie.FramesShown() != 0 && movie.Pixels().size() != pixels) std::abort();
    return 0;
}
