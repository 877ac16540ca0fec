#pragma once
// Drawing a laid-out text with its effects: a text whose style asks for a blurred shadow (or a
// glow, a shadow without offset) is drawn once into a cell of a text cache, blurred there and
// composited from the cache in every frame it stays unchanged; every other text is drawn
// straight through the text renderer.
#include "common/Types.h"
#include "ks/text/TextRenderer.h"

namespace ks::text {

class Text;
class TextEffectWorkSet;

// The next value of the process-wide text serial counter.
u64 nextTextSerial();

class TextDrawer {
public:
    static constexpr f32 CacheMargin = 64.0f;
    static constexpr f32 CacheThreshold = 2048.0f;
    // Texels the cached picture is inset by.
    static constexpr f32 PictureInset = 10.0f;

    // 0 the small cache, 1 the large: the large when width x scale + 2 x margin is above 2048.
    static u32 chooseCache(f32 width, f32 scaleX);
    // The texture-coordinate size of a cache's image.
    static void cacheImageSize(u32 cache, f32 out[2]);
    // int(widest glyph quad x 0.3) + 10.
    static i32 cacheMargin(const Text& text);
    // ceil(scale x ceil(extent)) + 2 x margin, both axes.
    static void cellSize(const Text& text, const f32 scale[2], i32 margin, i32 out[2]);
    static bool hasBlurredShadow(const Text& text, const TextDrawState& style);
    // Whether the style and the text ask for the cache: a blurred shadow, or the cache switch
    // (the text drawn as one picture).
    static bool needsCache(const Text& text, const TextDrawState& style);

    // The two caches the text module made; null entries draw every text directly.
    static void setCaches(TextEffectWorkSet* small, TextEffectWorkSet* large);
    static TextEffectWorkSet* getCache(u32 i) { return i < 2 ? caches[i] : nullptr; }

    // Makes the text and style current (their scale, layer position and parameter block copied
    // in), draws and clears them; nothing for a text without a font.
    void drawText(Text& text, const TextDrawState& style);
    // Chooses the cache and the way of drawing the current text.
    void draw();

    f32 scale[2] = {1, 1};
    u8 position[2] = {0, 0};
    // The style's modifier and add colours and its colour adjustment factors.
    u8 parameters[16] = {};

protected:
    void drawCached(TextEffectWorkSet& cache);
    void drawDirect(const TextDrawState& style);
    // Files the composite of the slot's blurred picture at the text's place.
    void drawBlurred(TextEffectWorkSet& cache, u32 slot, const i32 cell[2], i32 margin);
    void drawPicture(TextEffectWorkSet& cache, u32 slot, const i32 cell[2], i32 margin);

    Text* text = nullptr;
    const TextDrawState* style = nullptr;

private:
    static inline TextEffectWorkSet* caches[2] = {};
};

} // namespace ks::text
