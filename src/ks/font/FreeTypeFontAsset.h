#pragma once
// The font asset over one face of a TrueType/OpenType image in memory, rasterised on demand by
// FreeType. Metrics and keys come from its own cache of 512 glyph records; a drawn glyph gets a
// place in the asset's FontCache and its images are rendered by the glyph rendering queue, each
// processor on its own face slot so glyphs of one asset render on several threads at once.
// FreeType stays out of this header.
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/font/FontAsset.h"
#include "ks/font/FontCache.h"
#include "ks/font/FontRenderingQueue.h"
#include "ks/font/PoolHashMap.h"

struct FT_FaceRec_;
struct FT_StrokerRec_;
struct FT_LibraryRec_;
struct FT_MemoryRec_;

namespace ks::text::font {

struct FreeTypeFontAssetDesc {
    FontCache* fontCache = nullptr;         // the asset takes a reference
    ks::memory::MemoryPool* pool = nullptr; // must be thread-safe: the renderings allocate too
    u8 defaultGlyphByte = 0;
};

struct FreeTypeFaceSource {
    const void* data = nullptr; // stays valid for the asset's life
    u32 size = 0;
    u32 faceIndex = 0;
    i32 padding = 4;
    u32 replacementCode = 0x3F;
    const char* name = nullptr; // names the font in the log line of a face that cannot be opened
};

class FreeTypeFontAsset final : public DynamicFontAsset, public ks::fnd::IntrusiveList<FreeTypeFontAsset>::Node {
public:
    static constexpr u32 GlyphRecords = 512;
    static constexpr u32 KeyBuckets = 1024;

    struct FaceSlot {
        FT_FaceRec_* face;
        FT_StrokerRec_* stroker;
        i32 cellWidth;
        i32 cellHeight;
        i32 pixelWidth;
        i32 pixelHeight;
        i32 boldStrength;
        i32 padding;
    };

    enum RecordState : u32 { Free = 0, UsedLastFrame = 1, UsedThisFrame = 2, Idle = 3 };

    struct GlyphCacheItem {
        GlyphCacheItem* next;
        GlyphKey key;
        u32 state;
        u32 useCount;
        GlyphMetrics scaled;
        GlyphMetrics unscaled; // rendered pixels, spacing not included
    };

    // One face slot for the calling thread plus one per rendering processor of the queue in
    // place. A face FreeType cannot open leaves an asset without glyphs.
    FreeTypeFontAsset(const FreeTypeFontAssetDesc& desc, const FreeTypeFaceSource& source);
    ~FreeTypeFontAsset() override;

    // FreeType opened the face.
    bool hasFace() const { return slots != nullptr && slotCount != 0 && slots[0].face != nullptr; }

    f32 getLineHeight() override { return scaleY * f32(slotCount != 0 ? slots[0].cellHeight : 0); }
    void setStyle(const FontStyle& style) override;
    const GlyphMetrics* getGlyphMetrics(u32 code) override;
    const GlyphKey* getGlyphKey(u32 code) override;
    u32 getTextureId() override;
    Kerning getKerning(u32 left, u32 right) override;
    void getGlyphData(void*& data, u32& count) override {
        data = nullptr;
        count = 0;
    }
    bool hasGlyph(u32 code, bool allowReplacement, bool useCache) override;
    bool renderGlyph(u32 cell[2], const GlyphKey& key, const GlyphCellLayout& layout, bool pin) override;

    // Sets face slot 0 up for a cell (padding included) and the scale that draws it at the
    // asked size.
    void setCellSize(u32 width, u32 height, f32 reduction);
    void resetGlyphCache();
    // The text module's per-frame pass over the in-use records.
    void ageGlyphCache();
    static void ageAll();
    static const ks::fnd::IntrusiveList<FreeTypeFontAsset>& getList();

    // Face slot `k + 1` belongs to rendering processor k; it is set up for the key's cell.
    FaceSlot* prepareSlot(u32 slot, const GlyphKey& key);
    u32 getSlotCount() const { return slotCount; }
    const FaceSlot& getSlot(u32 i) const { return slots[i]; }
    u32 getReplacementGlyph() const { return replacementGlyph; }
    f32 getScaleX() const { return scaleX; }
    f32 getScaleY() const { return scaleY; }
    f32 getAscent() const { return ascent; }
    u8 getOutlineWidth() const { return outlineWidth; }
    u8 getBlurRadius() const { return blurRadius; }
    bool isEnlarged() const { return enlarged != 0; }
    // The record of the current glyph's metrics, unscaled (rendered pixels).
    const GlyphMetrics& getUnscaledMetrics() const { return current.unscaled; }
    const GlyphCacheItem* getRecords() const { return records; }

    // The FreeType load flags of a key's hinting mode.
    static i32 loadFlags(u32 hinting);

private:
    struct CodeCache {
        u32 code = 0;
        u32 glyph = 0;
        u8 invalid = 1;
    };
    struct KeyHash {
        u64 operator()(const GlyphKey& key) const { return hashGlyphKey(key); }
    };

    void select(u32 code);
    u32 glyphIndex(CodeCache& cache, u32 code);
    GlyphCacheItem* findOrCreate(const GlyphKey& key);
    u32 evictRecords(u32 limit);
    GlyphCacheItem* takeRecord();
    void setSlotCell(FaceSlot& slot, i32 width, i32 height);

    u32 replacementGlyph = 0;
    FT_MemoryRec_* memory = nullptr;
    FT_LibraryRec_* library = nullptr;
    FaceSlot* slots = nullptr;
    u32 slotCount = 0;
    f32 scaleX = 1.0f;
    f32 scaleY = 1.0f;
    f32 ascent = 0.0f;
    CodeCache presenceCache, selectionCache, leftCache, rightCache;
    u32 currentCode = 0;
    struct {
        GlyphMetrics scaled;
        GlyphMetrics unscaled;
    } current{};
    GlyphKey currentKey{};
    u8 selectionInvalid = 1;
    GlyphCacheItem* records = nullptr;
    GlyphCacheItem* freeRecords = nullptr;
    GlyphCacheItem* usedRecords = nullptr;
    PoolHashMap<GlyphKey, GlyphCacheItem*, KeyHash> recordMap;
    u8 outlineWidth = 0;
    u8 blurRadius = 0;
    u8 bold = 0;
    u8 shadow = 0;
    u8 enlarged = 0;
};

// The rendering of one glyph's face, outline and shadow images, on face slot k + 1 of its asset.
class FreeTypeRenderingJob final : public FontRenderingJob {
public:
    FreeTypeRenderingJob(FreeTypeFontAsset* asset, FontTexture* texture, const GlyphKey& key,
                         const GlyphCellLayout& layout, u32 cellX, u32 cellY, bool outline, bool shadow);

    // Bytes of scratch memory a processor needs for a cell of that size.
    static u64 scratchNeeded(u32 cellWidth, u32 cellHeight);

protected:
    void render(u8* scratch, u32 scratchSize) override;

private:
    void blur(u8* accumulator, u8* intermediate);

    GlyphKey key;
    GlyphCellLayout layout;
    u32 cellX;
    u32 cellY;
    u8 outlineWanted;
    u8 shadowWanted;
    FreeTypeFontAsset* fontAsset;
};

} // namespace ks::text::font
