#pragma once
// The text fonts of the console back-end over the engine's font provider: outline and bitmap
// font assets, fonts as ordered asset lists, and the provider that numbers them. Everything the
// wrappers make in the engine comes from the font pool (the "FONT" area).
#include <string>

#include "ov/graphics/Font.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::gfx {
class TextureDb;
}
namespace ks::font {
class Font;
}
namespace ks::text::font {
class BitmapFontAsset;
class Font;
class FontAsset;
class FontCache;
class FontProvider;
} // namespace ks::text::font

namespace Ov::Graphics::ksGraphics {

// A font file as LoadFont reads it: its bytes, shared with the font assets made over them, and
// how many faces it holds (0: FreeType cannot read it). `meta` is empty but for the font size.
class FontKesto final : public Font {
public:
    FontKesto() = default;
    ~FontKesto() override;
    FontKesto(const FontKesto&) = delete;
    FontKesto& operator=(const FontKesto&) = delete;

    // The engine font that draws this file's direct texts: 64-pixel glyphs of an outline font,
    // or the glyphs of a bitmap font file as they are. Made the first time it is asked for (a
    // file that is neither gives none); it reads `bytes` in place.
    ks::font::Font* GetEngineFont(ks::memory::MemoryPool* pool);

    FontData bytes;
    std::string path;
    u32 faceCount = 0;
    bool bitmap = false; // the bytes are a bitmap font file

private:
    ks::font::Font* engineFont = nullptr;
    bool engineFontTried = false;
};

// The default outline font of "Data/Fonts/".
inline constexpr const char* DefaultFontFileName = "Meiryo_Regular.ttf";
// The path LoadFont reads for a name: the data root, "Data/Fonts/", then the name, where a name
// that does not begin with '/' is replaced by the default font's.
std::string FontFilePath(const std::string& dataRoot, const std::string& name);
// Reads the font file through the program's file manager and logs its name and face count (or
// that it could not be read). A missing file or manager gives a font without bytes.
std::shared_ptr<FontKesto> LoadFontFile(const std::string& name);

class TextFontAssetKesto final : public TextFontAsset {
public:
    // Takes one reference to the asset.
    TextFontAssetKesto(FontData source, ks::text::font::FontAsset* asset);
    ~TextFontAssetKesto() override;
    void AddCodePair(int first, int second, int value) override;
    void AddCodeToFirstSet(u32 code) override;
    void AddCodeToSecondSet(u32 code) override;
    ks::text::font::FontAsset* GetEngineAsset() const { return asset; }

private:
    FontData source;
    ks::text::font::FontAsset* asset;
};

class TextBitmapFontAssetKesto final : public TextBitmapFontAsset {
public:
    TextBitmapFontAssetKesto(std::shared_ptr<Texture> source, ks::text::font::BitmapFontAsset* asset);
    ~TextBitmapFontAssetKesto() override;
    void AddCodePair(int first, int second, int value) override;
    void AddCodeToFirstSet(u32 code) override;
    void AddCodeToSecondSet(u32 code) override;
    // The asset stands for the bold face of its font.
    void SetOptionFlag(bool on) override;
    void SetGlyph(int glyphIndex, int code, const i16 values[8]) override;
    ks::text::font::BitmapFontAsset* GetEngineAsset() const { return asset; }

private:
    std::shared_ptr<Texture> source;
    ks::text::font::BitmapFontAsset* asset;
};

class TextFontKesto final : public TextFont {
public:
    explicit TextFontKesto(ks::text::font::Font* font);
    ~TextFontKesto() override;
    void AddFontAsset(u32 assetNumber) override;
    void InsertFontAssetFirst(u32 assetNumber) override;
    i32 GetFontAssetForCode(u32 code) override;
    u32 GetKerning(u32 first, u32 second) override;
    bool HasGlyph(u32 code, bool includeFallbacks) override;
    u32 GetGlyphMetric(u32 code) override;
    void SetRenderParams(i32 x, i32 y, u8 outline, u8 blur, bool shadow, bool bold,
                         const RenderParamOverride* overrides, f32 reduction, u32 overrideCount) override;
    ks::text::font::Font* GetEngineFont() const { return font; }

private:
    ks::text::font::Font* font;
};

class TextFontProviderKesto final : public TextFontProvider {
public:
    // Takes one reference to each; `cache` may be null (outline assets then draw nothing).
    // Bitmap fonts find their textures in `registry` (null: the graphics system's).
    TextFontProviderKesto(ks::text::font::FontProvider* provider, ks::text::font::FontCache* cache,
                          ks::memory::MemoryPool* fontPool, ks::gfx::TextureDb* registry = nullptr);
    ~TextFontProviderKesto() override;

    std::shared_ptr<TextFontAsset> CreateFontAsset(u32 assetNumber, u32 flags, const FontData& data, u32 faceIndex,
                                                   u8 option) override;
    std::shared_ptr<TextBitmapFontAsset> CreateBitmapFontAsset(u32 assetNumber, u32 flags,
                                                               const std::shared_ptr<Texture>& texture,
                                                               u32 textureNumber, u32 lineHeight, u32 glyphWidth,
                                                               u32 glyphHeight, u32 glyphCount, bool option1,
                                                               bool option2, u32 style) override;
    std::shared_ptr<TextFont> CreateFont(const char* name, u32 fontNumber) override;
    void ReleaseFontAsset(u32 assetNumber) override;
    void ReleaseFont(u32 fontNumber) override;
    void DropFontAsset(u32 assetNumber) override;

    ks::text::font::FontProvider* GetEngineProvider() const { return provider; }
    ks::text::font::FontCache* GetFontCache() const { return cache; }
    ks::memory::MemoryPool* GetFontPool() const { return pool; }

private:
    ks::text::font::FontProvider* provider;
    ks::text::font::FontCache* cache;
    ks::memory::MemoryPool* pool;
    ks::gfx::TextureDb* registry;
};

// What the graphics manager's CreateTextFontProvider makes: the engine provider, an
// 8192 x 4096 glyph texture and the description-sized glyph cache texture (face, outline and
// shadow planes) with its 32 x 32 partition cache, in `fontPool` with texels in
// `storagePool`. The layouts' text font provider is given the engine provider. A texture that
// cannot be made leaves the provider without it (and, for the second, without a cache); null
// only when the provider itself cannot be made.
std::shared_ptr<TextFontProviderKesto> MakeTextFontProvider(const TextFontProviderDescription& desc,
                                                            ks::memory::MemoryPool* fontPool,
                                                            ks::memory::MemoryPool* storagePool,
                                                            ks::gfx::TextureDb* registry = nullptr);

// The bitmap font file `fileName` of "Data/Fonts/" (read through the program's file manager) made into a
// font: its glyph page (the glyph images in a grid of BitmapFontColumns cells a row, one 8-bit
// plane registered in `registry`, null: the graphics system's), the bitmap asset over it at
// `number` with its glyph texture at `textureNumber`, and the font of that number, named `name`
// for the layouts. Empty, after one log line, when the file cannot be read, is not a bitmap
// font, or its page cannot be made.
struct BitmapFontLoad {
    std::shared_ptr<Texture> page;
    std::shared_ptr<TextBitmapFontAsset> asset;
    std::shared_ptr<TextFont> font;
};
inline constexpr u32 BitmapFontColumns = 16;
BitmapFontLoad LoadBitmapFont(TextFontProvider& provider, const std::string& fileName, u32 number, u32 textureNumber,
                              const char* name, ks::gfx::TextureDb* registry = nullptr);

} // namespace Ov::Graphics::ksGraphics
