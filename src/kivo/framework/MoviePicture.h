#pragma once
// The movie's picture on screen: the playback controller's current picture is kept in a texture
// of the graphics manager (rewritten only when a new picture shows) and drawn over the whole
// screen, under the menus, while the movie plays.
#include <memory>

#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
} // namespace Ov::Graphics

namespace Kivo::Framework {

class MovieDecoder;

// The textures of the movie picture on show. The host decoder converts to RGBA, so one
// texture holds the whole picture (`second` stays empty: no separate chroma plane).
struct MovieTextureSet {
    std::shared_ptr<Ov::Graphics::Texture> first;
    std::shared_ptr<Ov::Graphics::Texture> second;
    i32 width = 0;
    i32 height = 0;
    // The decoder's picture count when `first` was written, and the decoder it came from.
    u32 framesShown = 0;
    const void* source = nullptr;
};

const MovieTextureSet& GetFrameTextures();

// Whether `player` has a picture to show: a movie opened, started and not yet closing down.
bool MoviePictureOnShow(const MovieDecoder* player);

// Brings the textures up to date with the controller's picture and records a full-screen quad
// of it into `commands`. False (nothing recorded) when no picture is on show or no texture
// could be had.
bool DrawMovieFrame(Ov::Graphics::CommandContext& commands);

// Drops the textures (at the end of the program, or when the graphics manager goes).
void ReleaseMovieTextures();

} // namespace Kivo::Framework
