#pragma once
// The framework's fonts: a loaded font file with its metrics record, and the text fonts the
// game draws with (a provider of numbered font assets and of fonts, each an ordered list of
// asset numbers searched for the asset that has a glyph). The back-ends implement them.
#include <array>
#include <istream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Types.h"

namespace Ov::Graphics {

class Texture;

// The metrics of a bitmap font: the font size, two font-wide values, the glyph index of each
// code, kerning by code pair and ten-word glyph records.
struct FontMeta {
    f32 valueA = 0.0f;
    u32 valueB = 0;
    u32 valueC = 0;
    std::unordered_map<u32, u16> glyphIndex;
    std::unordered_map<u16, std::unordered_map<u16, i32>> kerning;
    std::vector<std::array<u32, 10>> glyphs;
};

// Reads a ".fontmeta" stream into `meta` (later entries replace earlier ones). Reading stops
// at the stream's first failure, and no count reads more entries than the bytes its stream
// buffer still holds; false when the data ended early (`meta` keeps what was read).
bool ReadFontMeta(std::istream& in, FontMeta& meta);

class Font {
public:
    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    virtual ~Font() = default;

    std::shared_ptr<Texture> texture;
    std::shared_ptr<FontMeta> meta;
};

// The bytes of a font file, shared by the font that read them and the assets made over them.
using FontData = std::shared_ptr<std::vector<u8>>;

struct TextFontProviderDescription {
    u32 fontCapacity = 64;    // font assets and fonts
    u32 textureCapacity = 28; // glyph textures
    u32 reserved2 = 64;
    u32 width = 4096; // the glyph cache texture
    u32 height = 2048;
    u32 reserved5 = 8;
    u32 reserved6 = 8;
    u16 reserved7 = 1;
};

class TextFontAsset {
public:
    virtual ~TextFontAsset() = default;
    virtual void AddCodePair(int first, int second, int value) = 0;
    // The asset reports no glyph for a code of the first set.
    virtual void AddCodeToFirstSet(u32 code) = 0;
    virtual void AddCodeToSecondSet(u32 code) = 0;
};

class TextBitmapFontAsset : public TextFontAsset {
public:
    virtual void SetOptionFlag(bool on) = 0;
    // values: texture x, y, width, height, offset x, offset y, advance, baseline.
    virtual void SetGlyph(int glyphIndex, int code, const i16 values[8]) = 0;
};

// A size and flags override of SetRenderParams for the assets whose flags word matches.
struct RenderParamOverride {
    u32 size = 0;
    u32 matchValue = 0;
    u32 reserved[2] = {};
    f32 words[4] = {};
    u32 matchMode = 0; // 1: all bits of the value set, 2: any bit shared, else equal
    u32 tail[3] = {};
};
static_assert(sizeof(RenderParamOverride) == 48);

class TextFont {
public:
    static constexpr u32 MaxOverrides = 4;

    virtual ~TextFont() = default;
    // An asset added after the first whose flags word is 0 becomes a fallback (flags word 1).
    virtual void AddFontAsset(u32 assetNumber) = 0;
    virtual void InsertFontAssetFirst(u32 assetNumber) = 0;
    // The number of the asset that draws the code, -1 for none.
    virtual i32 GetFontAssetForCode(u32 code) = 0;
    virtual u32 GetKerning(u32 first, u32 second) = 0;
    virtual bool HasGlyph(u32 code, bool includeFallbacks) = 0;
    // The advance of the code's glyph, rounded up; 0 for none.
    virtual u32 GetGlyphMetric(u32 code) = 0;
    virtual void SetRenderParams(i32 x, i32 y, u8 outline, u8 blur, bool shadow, bool bold,
                                 const RenderParamOverride* overrides, f32 reduction, u32 overrideCount) = 0;

    u32 value0 = 0;
    f32 scale = 1.0f;
};

class TextFontProvider {
public:
    virtual ~TextFontProvider() = default;
    // An outline-font asset over one face of the data, registered at the asset number.
    virtual std::shared_ptr<TextFontAsset> CreateFontAsset(u32 assetNumber, u32 flags, const FontData& data,
                                                           u32 faceIndex, u8 option) = 0;
    // A bitmap asset over the glyph texture, which is registered at the texture number.
    virtual std::shared_ptr<TextBitmapFontAsset> CreateBitmapFontAsset(u32 assetNumber, u32 flags,
                                                                       const std::shared_ptr<Texture>& texture,
                                                                       u32 textureNumber, u32 lineHeight,
                                                                       u32 glyphWidth, u32 glyphHeight, u32 glyphCount,
                                                                       bool option1, bool option2, u32 style) = 0;
    // A font registered at the number, its name registered with the layouts' font names.
    virtual std::shared_ptr<TextFont> CreateFont(const char* name, u32 fontNumber) = 0;
    virtual void ReleaseFontAsset(u32 assetNumber) = 0;
    virtual void ReleaseFont(u32 fontNumber) = 0;
    // Clears the asset's fallback bit; the asset goes when nothing holds it any more.
    virtual void DropFontAsset(u32 assetNumber) = 0;
};

} // namespace Ov::Graphics
