#pragma once
// Glyph sources of the engine font (ks::font::Font): a character code becomes a glyph index,
// each glyph has a metrics record, and one glyph at a time is produced as an 8-bit coverage
// image (plus an outline image for outlined FreeType fonts). The bitmap source reads a
// pre-rendered bitmap font file in place; the FreeType source rasterises an outline font with a
// FreeType library of its own. FreeType stays out of this header.
#include <string>
#include <vector>

#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/font/BitmapFontData.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::font {

// Same layout in memory and in the bitmap font file.
struct FontGlyphMetrics {
    u32 offset = 0; // bitmap fonts: from the image area; FreeType: 0
    i8 bearing = 0;
    u8 advance = 0;
    u8 width = 0;
    u8 height = 0;
    i8 xOffset = 0; // image inside the cell
    i8 yOffset = 0; // from the cell top
    u8 valid = 0;
    u8 zero = 0;
};
static_assert(sizeof(FontGlyphMetrics) == 12);

// Code -> glyph index: 1024 buckets over a pool of nodes sized once. A full pool or a code
// already present inserts nothing.
class FontCodeMap {
public:
    static constexpr u32 BucketCount = 1024;
    static constexpr u32 None = 0xFFFFFFFFu;
    struct Node {
        u32 code;
        u16 index;
        u32 next;
    };
    struct Insertion {
        const Node* node;
        bool inserted;
    };

    void reset(u32 nodeCount);
    void clear();
    Insertion insert(u32 code, u16 index);
    // Null when absent.
    const Node* find(u32 code) const;
    u32 size() const { return used; }

private:
    std::vector<u32> buckets;
    std::vector<Node> nodes;
    u32 used = 0;
};

class FontDataAccessor : public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u16 NoGlyph = 0xFFFF;
    struct Image {
        const u8* pixels = nullptr;
        u16 glyph = 0;
        i16 xOffset = 0;
        i16 yOffset = 0;
        u16 width = 0;
        u16 height = 0;
        u16 pitch = 0;
    };

    virtual u16 findGlyph(u32 code) = 0;
    // Never null: a glyph outside the font reads an empty record.
    virtual const FontGlyphMetrics* getMetrics(u32 glyph) const = 0;
    virtual u32 getGlyphCount() const = 0;
    virtual u16 getCellWidth() const = 0;
    virtual u16 getCellHeight() const = 0;
    f32 getCellWidthF() const { return static_cast<f32>(getCellWidth()); }
    f32 getCellHeightF() const { return static_cast<f32>(getCellHeight()); }
    virtual u16 getSlantWidth() const { return 0; }
    virtual u8 getPaletteFormat() const { return 0; }
    virtual u16 getPaletteCount() const { return 0; }
    virtual const u8* getPalette() const { return nullptr; }
    virtual u32 getGlyphCode(u32) const { return 0; }
    virtual bool selectGlyph(u32 glyph) = 0;
    // Cell width x cell height bytes of coverage 0.
    virtual const u8* getBlankImage() const = 0;

    const Image& getFaceImage() const { return face; }
    const Image& getOutlineImage() const { return outline; }

protected:
    Image face;
    Image outline;
};

class FontDataAccessorBitmap final : public FontDataAccessor {
public:
    static constexpr u16 MaxCellSide = 1024;
    // The bytes are read in place and must outlive the accessor. A file that does not check out,
    // or whose cell is larger than MaxCellSide a side, gives an accessor without glyphs.
    FontDataAccessorBitmap(const void* data, u64 size, u32 encoding);

    bool isOpen() const { return view.isOpen(); }
    u16 findGlyph(u32 code) override;
    const FontGlyphMetrics* getMetrics(u32 glyph) const override;
    u32 getGlyphCount() const override { return view.getGlyphCount(); }
    u16 getCellWidth() const override { return view.getCellWidth(); }
    u16 getCellHeight() const override { return view.getCellHeight(); }
    u8 getPaletteFormat() const override { return view.getPaletteFormat(); }
    u16 getPaletteCount() const override { return view.getPaletteCount(); }
    const u8* getPalette() const override { return view.getPalette(); }
    bool selectGlyph(u32 glyph) override;
    const u8* getBlankImage() const override { return blank.data(); }

private:
    ks::text::font::BitmapFontData view;
    std::vector<FontGlyphMetrics> metrics;
    FontCodeMap codes;
    std::vector<u8> blank;
    u16 defaultGlyph = NoGlyph;
};

struct FreeTypeAccessorDesc {
    const void* data = nullptr;
    u32 size = 0;
    i32 faceIndex = 0;
    ks::memory::MemoryPool* allocator = nullptr; // null: the C heap
    u16 pixelWidth = 0;
    u16 pixelHeight = 0;
    u8 marginX = 0;
    u8 marginY = 0;
    u8 outline = 0;
    u32 defaultCode = 0;
    u16 outlineWidthX = 0;
    u16 outlineWidthY = 0;
    f32 slant = 0;
};

class FontDataAccessorFreeType final : public FontDataAccessor {
public:
    // A face FreeType cannot open gives an accessor without glyphs that renders nothing.
    explicit FontDataAccessorFreeType(const FreeTypeAccessorDesc& desc);
    ~FontDataAccessorFreeType() override;

    bool isOpen() const { return ft != nullptr; }
    u16 findGlyph(u32 code) override;
    const FontGlyphMetrics* getMetrics(u32 glyph) const override;
    u32 getGlyphCount() const override { return glyphCount; }
    u16 getCellWidth() const override { return cellWidth; }
    u16 getCellHeight() const override { return cellHeight; }
    u16 getSlantWidth() const override { return static_cast<u16>(slantWidth); }
    u32 getGlyphCode(u32 glyph) const override { return glyph < glyphCount ? glyphCodes[glyph] : 0; }
    bool selectGlyph(u32 glyph) override;
    const u8* getBlankImage() const override { return blank.data(); }

    i32 getAscent() const { return ascent; }
    u16 getOutlineMarginX() const { return marginX; }
    u16 getOutlineMarginY() const { return marginY; }

private:
    bool measure(u32 glyph);
    bool loadGlyph(u32 glyph);

    struct FreeTypeState;
    FreeTypeState* ft = nullptr;
    FreeTypeAccessorDesc desc;
    u32 glyphCount = 0;
    FontCodeMap codes;
    std::vector<u32> glyphCodes;
    std::vector<FontGlyphMetrics> metrics;
    std::vector<u8> blank;
    u16 defaultGlyph = 0;
    u16 marginX = 0; // outline margins: twice the outline widths when outlined
    u16 marginY = 0;
    i16 slantWidth = 0;
    u16 cellWidth = 0;
    u16 cellHeight = 0;
    i32 ascent = 0;
    bool faceSelected = false;
};

// Family and style names of each face of a font file or collection.
class FontFaceNameList {
public:
    struct Entry {
        std::string family;
        std::string style;
    };
    // Empties the list first. False for empty input or when a face cannot be opened; the faces
    // read before the failure stay listed.
    bool read(const void* data, u64 size);
    const std::vector<Entry>& getEntries() const { return entries; }
    u32 getCount() const { return static_cast<u32>(entries.size()); }

private:
    std::vector<Entry> entries;
};

} // namespace ks::font
