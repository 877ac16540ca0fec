#pragma once
// Font assets of the text layer: one source of glyphs each (a face rendered on demand, or glyphs
// pre-rendered into a font texture), answering presence, metrics, cache keys, kerning and where
// a glyph's image lies in the glyph texture. Fonts pick among them by table index.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/font/FontDatabase.h"
#include "ks/font/PoolHashMap.h"
#include "ks/text/BlurKernel.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::text::font {

class FontCache;
class FontTexture;

struct FontStyle {
    i32 width = 0;  // 0: take the height
    i32 height = 0; // 0: take the width
    f32 spacing[4] = {};
    f32 reduction = 1.0f;
    u8 outlineWidth = 0;
    u8 blurRadius = 0;
    u8 shadow = 0;
    u8 bold = 0;
};

// A rendered glyph image's identity; the second word is 0 for the assets here.
struct GlyphKey {
    u64 word[2] = {0, 0};

    static constexpr u32 GlyphIndexShift = 0, CellWidthShift = 16, CellHeightShift = 24, OutlineShift = 32,
                         AssetShift = 36, BlurShift = 44, ShadowBit = 48, BoldBit = 49, HintingShift = 50;

    u32 glyphIndex() const { return u32(word[0] & 0xFFFF); }
    u32 cellWidth() const { return u32(word[0] >> CellWidthShift) & 0xFF; }
    u32 cellHeight() const { return u32(word[0] >> CellHeightShift) & 0xFF; }
    u32 outlineWidth() const { return u32(word[0] >> OutlineShift) & 0xF; }
    u32 assetIndex() const { return u32(word[0] >> AssetShift) & 0xFF; }
    u32 blurRadius() const { return u32(word[0] >> BlurShift) & 0xF; }
    bool shadow() const { return ((word[0] >> ShadowBit) & 1) != 0; }
    bool bold() const { return ((word[0] >> BoldBit) & 1) != 0; }
    u32 hinting() const { return u32(word[0] >> HintingShift) & 0x7; }

    bool operator==(const GlyphKey& o) const { return word[0] == o.word[0] && word[1] == o.word[1]; }
};

// The glyph's place inside its reserved cell.
struct GlyphCellLayout {
    i16 imageX, imageY, imageWidth, imageHeight;
    i16 paddedX, paddedY, paddedWidth, paddedHeight;
    i16 originX, originY;
    i16 cellWidth, cellHeight;
};

// The current glyph's metrics, in pixels of the drawn size.
struct GlyphMetrics {
    f32 imageWidth, imageHeight;
    f32 advance;
    f32 lineHeight;
    f32 extent;
    f32 lineHeight2;
    f32 ascent;
    f32 left;
    f32 top;
    f32 cellImageWidth, cellImageHeight;
    i16 texel[4]; // x, y, width, height
    GlyphCellLayout layout;
    u16 glyphRecord;
    u8 noImage;
};

struct Kerning {
    f32 x;
    f32 y;
};

struct KerningHash {
    u64 operator()(u64 key) const { return key + key / 8; }
};
struct CodeHash {
    u64 operator()(u32 code) const { return code; }
};

class FontAssetDatabase;

class FontAsset : public ks::fnd::IntrusiveRefCounter, public ks::fnd::UnCopyable, public database_entity_t<FontAsset> {
public:
    static constexpr u32 KerningBuckets = 64;

    ~FontAsset() override;
    static void operator delete(void* p);

    virtual f32 getLineHeight() = 0;
    // Copies the four spacing words.
    virtual void setStyle(const FontStyle& style);
    virtual const GlyphMetrics* getGlyphMetrics(u32 code) = 0;
    virtual const GlyphKey* getGlyphKey(u32 code) = 0;
    virtual u32 getTextureId() = 0;
    virtual Kerning getKerning(u32 left, u32 right) = 0;
    virtual void getGlyphData(void*& data, u32& count) = 0;
    virtual bool hasGlyph(u32 code, bool allowReplacement, bool useCache) = 0;
    virtual bool renderGlyph(u32 cell[2], const GlyphKey& key, const GlyphCellLayout& layout, bool pin) = 0;

    // A pair already present keeps its first value.
    bool addKerningPair(u32 left, u32 right, i32 pixels);
    bool addExcludedCode(u32 code) { return excluded.insert(code, 0); }
    bool isExcluded(u32 code) const { return excluded.find(code) != nullptr; }
    // The shared code set the porting framework fills: the text parser kerns a pair of
    // characters from two assets through the asset whose set holds one of them.
    bool addSecondSetCode(u32 code) { return spare.insert(code, 0); }
    bool inSecondSet(u32 code) const { return spare.find(code) != nullptr; }

    ks::memory::MemoryPool* getPool() const { return pool; }
    const BlurKernel* getBlurTable(u32 table) const { return table < 2 ? blurTables[table] : nullptr; }
    u8 getDefaultGlyphByte() const { return defaultGlyphByte; }
    bool isEnabled() const { return enabled != 0; }
    void setEnabled(bool on) { enabled = on ? 1 : 0; }
    i32 ownerId = -1;
    u32 ownerFlags = 0;
    f32 getSpaceBefore() const { return spacing[0]; }
    f32 getSpaceAfter() const { return spacing[2]; }
    const f32* getSpacing() const { return spacing; }

protected:
    FontAsset(ks::memory::MemoryPool* pool, u8 defaultGlyphByte);
    // The kerning table's value for the pair (native pixels), if any.
    const i32* findKerning(u32 left, u32 right) const { return kerning.find(kerningKey(left, right)); }
    static u64 kerningKey(u32 left, u32 right) { return u64(left) | (u64(right) << 32); }

    ks::memory::MemoryPool* pool;
    f32 spacing[4] = {};
    BlurKernel blurTables[2][BlurKernelCount];
    u8 defaultGlyphByte;
    u8 enabled = 1;

private:
    PoolHashMap<u64, i32, KerningHash> kerning;
    PoolHashMap<u32, u8, CodeHash> excluded;
    PoolHashMap<u32, u8, CodeHash> spare;
};

// An asset whose glyph images are rendered at run time into its glyph cache's texture.
class DynamicFontAsset : public FontAsset {
public:
    ~DynamicFontAsset() override;
    FontCache* getFontCache() const { return fontCache; }

protected:
    DynamicFontAsset(ks::memory::MemoryPool* pool, u8 defaultGlyphByte, FontCache* cache);
    FontCache* fontCache; // one reference
};

// One pre-rendered glyph, native pixels.
struct BitmapGlyph {
    i16 textureX, textureY, width, height, left, top, advance, ascent;
};

struct BitmapFontAssetDesc {
    FontTexture* texture = nullptr; // the asset takes a reference
    ks::memory::MemoryPool* pool = nullptr;
    u32 lineHeight = 0;
    u32 glyphWidth = 0;
    u32 glyphHeight = 0;
    u32 glyphCount = 0;
    u8 defaultGlyphByte = 0;
};

class BitmapFontAsset final : public FontAsset {
public:
    explicit BitmapFontAsset(const BitmapFontAssetDesc& desc);
    ~BitmapFontAsset() override;

    // False when the pool could not hold the glyph table or its map.
    bool isValid() const { return glyphs != nullptr && glyphMap.isValid(); }

    f32 getLineHeight() override { return scaleY * f32(lineHeight); }
    void setStyle(const FontStyle& style) override;
    const GlyphMetrics* getGlyphMetrics(u32 code) override;
    const GlyphKey* getGlyphKey(u32 code) override;
    u32 getTextureId() override;
    Kerning getKerning(u32 left, u32 right) override;
    void getGlyphData(void*& data, u32& count) override {
        data = glyphData;
        count = glyphCount;
    }
    bool hasGlyph(u32 code, bool allowReplacement, bool useCache) override;
    bool renderGlyph(u32 cell[2], const GlyphKey& key, const GlyphCellLayout& layout, bool pin) override;

    // Stores the record at the low 16 bits of `index` and maps the code to it (a mapped code
    // keeps its first index). False past the glyph count.
    bool setGlyph(u32 index, u32 code, const BitmapGlyph& glyph);
    void setGlyphData(void* data) { glyphData = data; }
    void setBoldVariant(bool on) { boldVariant = on ? 1 : 0; }
    u32 getGlyphCount() const { return glyphCount; }
    f32 getScaleX() const { return scaleX; }
    f32 getScaleY() const { return scaleY; }
    FontTexture* getTexture() const { return texture; }

private:
    void select(u32 code);
    void invalidate();

    void* glyphData = nullptr;
    PoolHashMap<u32, u32, CodeHash> glyphMap;
    BitmapGlyph* glyphs = nullptr;
    FontTexture* texture;
    u32 glyphCount;
    i32 nativeWidth;
    i32 nativeHeight;
    f32 scaleX = 1.0f;
    f32 scaleY = 1.0f;
    u32 currentCode = 0;
    GlyphMetrics metrics{};
    GlyphKey key{};
    u8 selectionInvalid = 1;
    u32 lineHeight;
    u8 outlined = 0;
    u8 shadow = 0;
    u8 boldVariant = 0;
};

} // namespace ks::text::font
