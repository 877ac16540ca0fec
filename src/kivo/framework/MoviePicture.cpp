#include "kivo/framework/MoviePicture.h"

#include <cstring>

#include "kivo/framework/HostVideoDecoder.h"
#include "kivo/framework/MovieDecoder.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Framework {

namespace {

MovieTextureSet g_movieTextures;

// Brings `first` up to the decoder's picture; false without a picture or a texture.
bool UpdateTextures(const HostVideoDecoder& movie) {
    MovieTextureSet& set = g_movieTextures;
    const std::vector<u8>& pixels = movie.Pixels();
    const i32 w = movie.Width(), h = movie.Height();
    if (pixels.empty() || w <= 0 || h <= 0 || pixels.size() < static_cast<size_t>(w) * h * 4) return false;
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    if (g == nullptr) return false;
    const bool sameMovie = set.first != nullptr && set.source == &movie && set.width == w && set.height == h;
    if (sameMovie && set.framesShown == movie.FramesShown()) return true;
    if (set.first == nullptr || set.width != w || set.height != h) {
        Ov::Graphics::TextureDescription d;
        d.name = "movie_picture";
        d.width = static_cast<u32>(w);
        d.height = static_cast<u32>(h);
        set.first = g->CreateRenderTexture(d);
        set.second.reset();
        if (set.first == nullptr) {
            set = {};
            return false;
        }
        set.width = w;
        set.height = h;
    }
    Ov::Graphics::ImageRecord image;
    image.width = static_cast<u32>(w);
    image.height = static_cast<u32>(h);
    image.external = pixels.data();
    image.externalSize = pixels.size();
    g->WriteTexturePixels(set.first, image);
    set.framesShown = movie.FramesShown();
    set.source = &movie;
    return true;
}

} // namespace

const MovieTextureSet& GetFrameTextures() {
    return g_movieTextures;
}

bool MoviePictureOnShow(const MovieDecoder* player) {
    return player != nullptr && player->active != 0 && player->decoder != nullptr && player->started != 0 &&
           player->closeState < MovieDecoder::CloseStopped;
}

bool DrawMovieFrame(Ov::Graphics::CommandContext& commands) {
    const MovieDecoder* player = MovieDecoder::GetInstance();
    if (!MoviePictureOnShow(player)) return false;
    const auto* movie = dynamic_cast<const HostVideoDecoder*>(player->decoder);
    if (movie == nullptr || !UpdateTextures(*movie)) return false;

    // The picture stretched over the whole menu space (480 x 270), no depth test, opaque.
    struct UvVertex {
        f32 uv[2];
        f32 position[3];
    };
    constexpr f32 w = 480.0f, h = 270.0f;
    static constexpr f32 ortho[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    static constexpr f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const UvVertex quad[4] = {{{0, 0}, {0, 0, 0}}, {{1, 0}, {w, 0, 0}}, {{0, 1}, {0, h, 0}}, {{1, 1}, {w, h, 0}}};
    u8* block = commands.AllocateRaw(sizeof quad);
    if (block == nullptr) return false;
    std::memcpy(block, quad, sizeof quad);
    commands.PushStateMask(511);
    commands.SetState13(0, 0);
    commands.PushMatrixA(ortho);
    commands.PushMatrixB(identity);
    commands.SetMatrix(identity);
    commands.SetColor(0xFFFFFFFFu);
    commands.PushTextureSlot(0, g_movieTextures.first.get());
    commands.SetStateFlag(0x08, true);
    commands.SetState2A(0x22);
    commands.SetVertexData(block);
    commands.Draw(4, 4);
    // The lens goes back to the one the menu layouts are drawn through: the screen camera keeps
    // the last lens set, and the layouts over the movie (its captions) would take the movie's.
    commands.PushMatrixA(identity);
    commands.PushMatrixB(identity);
    commands.PopStateMask();
    return true;
}

void ReleaseMovieTextures() {
    g_movieTextures = {};
}

} // namespace Kivo::Framework
