#pragma once
// The engine font: one glyph source, a fixed number of glyph pages (textures cut into a grid of
// cells, one glyph a cell), two shader instances and a buffer of this frame's draw requests.
// Glyphs enter a page when a request needs them, are written into the page once a frame, and
// leave at the end of the frame after one in which nothing used them. Every font is on one
// global list that the font module walks each frame: reset at frame begin, then draw and upload.
#include <memory>
#include <string>
#include <vector>

#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/util/IncrementalBuffer.h"
#include "ks/util/StringParser.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::gfx {
class FilterDrawable;
class MutableTexture;
class Screen;
class Texture;
class TextureDb;
} // namespace ks::gfx

namespace ks::font {

class FontDataAccessor;
class Font;

// Moves each glyph's outline image within its cell when the page is written (a drop-shadow
// look, for one).
class FontOutlineOffsetProvider {
public:
    virtual ~FontOutlineOffsetProvider() = default;
    virtual void getOutlineOffset(u32 code, f32 offset[2]) const = 0;
};

struct FontConstructInfo {
    static constexpr u32 FlagUnfiltered = 0x1;
    static constexpr u32 FlagNoCellSpacing = 0x2;
    static constexpr u32 FlagOutline = 0x100;
    static constexpr u32 FlagBlurredOutline = 0x400;

    const void* data = nullptr; // must outlive the font
    u32 size = 0;
    u32 type = 0; // 0 bitmap font file, 1 FreeType
    i32 faceIndex = 0;
    u32 encoding = 0; // 0 Shift_JIS, 1 UTF-16, 2 UTF-8
    u16 pageWidth = 0;
    u16 pageHeight = 0;
    u32 pageCount = 0;
    ks::memory::MemoryPool* allocator = nullptr;
    ks::memory::MemoryPool* textureAllocator = nullptr;
    u32 requestBufferSize = 0;
    f32 letterSpacing = 0;
    u32 pageUsageBits = 0;
    u32 flags = 0;
    u16 pixelWidth = 0;
    u16 pixelHeight = 0;
    u32 defaultCode = 0;
    u8 marginX = 0;
    u8 marginY = 0;
    u16 outlineWidthX = 0;
    u16 outlineWidthY = 0;
    f32 slant = 0;
    const FontOutlineOffsetProvider* outlineOffsetProvider = nullptr; // must outlive the font
};

struct FontCell {
    enum State : i32 { Free = 0, Expiring = 1, InUse = 2, Pinned = 3 };
    i32 prev = -1, next = -1; // free or used list
    i32 mapNext = -1;         // glyph map chain
    u32 number = 0;
    u16 x = 0, y = 0; // top-left texel
    u16 glyph = 0;
    u16 useCount = 0;
    u8 uploaded = 0;
    i32 state = Free;
};

class FontPage {
public:
    static constexpr u32 MapBuckets = 128;
    static constexpr u32 NoTexture = 0xFFFFFFFFu;
    struct Setup {
        u16 width = 0, height = 0;
        u16 cellWidth = 0, cellHeight = 0;
        i16 borderX = 0, borderY = 0;
        u16 spacing = 1;
        u32 paletteFormat = 5;
        u16 paletteCount = 0;
        const u8* palette = nullptr;
        ks::memory::MemoryPool* allocator = nullptr;
        ks::memory::MemoryPool* textureAllocator = nullptr;
        u32 usageBit = 0;
        bool unfiltered = false;
        bool outline = false;
        bool blur = false;
        const FontOutlineOffsetProvider* outlineOffsetProvider = nullptr;
    };
    struct Cached {
        u32 cell;
        bool ok;
    };
    struct List {
        i32 head = -1, tail = -1;
        u32 count = 0;
    };

    FontPage() = default;
    ~FontPage();
    FontPage(const FontPage&) = delete;
    FontPage& operator=(const FontPage&) = delete;

    void setup(const Setup& s, ks::gfx::TextureDb* db);
    static Cached cacheGlyph(FontPage& page, u16 glyph);
    static void upload(FontPage& page, FontDataAccessor& accessor);
    static void age(FontPage& page);
    // Entries of four bytes b0..b3 become b2 | b1 << 8 | b0 << 16 | b3 << 24.
    static void setPalette(FontPage& page, u16 count, const u8* entries);

    // -1 when the glyph is not on the page.
    i32 findCell(u16 glyph) const;
    FontCell& getCell(u32 n) { return cells[n]; }
    const FontCell& getCell(u32 n) const { return cells[n]; }
    u32 getCellCount() const { return static_cast<u32>(cells.size()); }
    const List& getFreeList() const { return freeList; }
    const List& getUsedList() const { return usedList; }
    u32 getFaceTexture() const { return faceTexture; }
    u32 getOutlineTexture() const { return outlineTexture; }
    // The outline blurred by the page's filter, drawn in place of the outline; NoTexture when
    // the page has no blur pass.
    u32 getBlurTexture() const { return blurTexture; }
    bool hasBlurPass() const { return hasBlur != 0; }
    bool isBlurSubmitted() const { return blurSubmitted != 0; }
    ks::gfx::Screen* getBlurScreen() const { return blurScreen; }
    ks::gfx::FilterDrawable* getBlurFilter() const { return blurFilter; }
    bool isLocked() const { return locked != 0; }
    void lock() { locked = 1; }
    bool isDirty() const { return dirty != 0; }
    // Frame begin: nothing used yet this frame.
    void resetUseCounts();

private:
    void pushBack(List& list, i32 n);
    void unlink(List& list, i32 n);
    void mapRemove(i32 n);
    u32 makeTexture(const char* name);
    void makeTextures();
    void makeBlurPass();
    void releaseBlurPass();
    // Files the blur filter on its screen for this frame.
    void submitBlur();
    ks::gfx::MutableTexture* textureOf(u32 id) const;

    std::vector<FontCell> cells;
    List freeList, usedList;
    std::vector<i32> buckets;
    u16 columns = 0;
    u16 cellWidth = 0, cellHeight = 0;
    u32 faceTexture = NoTexture;
    u32 outlineTexture = NoTexture;
    u32 blurTexture = NoTexture;
    ks::gfx::Texture* blurTarget = nullptr;
    ks::gfx::Screen* blurScreen = nullptr; // the screen manager's
    i32 blurScreenId = -1;
    ks::gfx::FilterDrawable* blurFilter = nullptr;
    Setup desc;
    ks::gfx::TextureDb* db = nullptr;
    std::vector<u8> scratch; // one cell, composed before it is written
    std::vector<u32> paletteValues;
    u8 dirty = 0;
    u8 locked = 0;
    u8 hasBlur = 0;
    u8 blurSubmitted = 0;
};

// One string to draw this frame, with its glyph entries after it in the request buffer.
struct FontDrawRequest {
    static constexpr u32 FlagProportional = 0x1;
    static constexpr u32 FlagSizeRequested = 0x2; // a text block asked for its own glyph size
    static constexpr u32 FlagOutline = 0x4;
    struct Entry {
        u16 page;
        i16 cell; // -1: not drawn
    };

    FontDrawRequest* next = nullptr;
    FontDrawRequest* prev = nullptr;
    f32 x = 0, y = 0, z = 0;
    u32 color = 0xFFFFFFFFu; // RGBA8, R in the low byte
    u8 outlineColor[4] = {0, 0, 0, 255};
    u32 flags = 0;
    f32 glyphWidth = 0, glyphHeight = 0; // 0: the font's nominal size
    f32 scaleX = 1, scaleY = 1;
    f32 letterSpacing = 0;
    u32 batchValue = 0;
    f32 rotation = 0; // degrees about the anchor
    f32 boxWidth = 0, boxHeight = 0;
    f32 blockWidth = 0, blockHeight = 0; // a text block's lines: the whole block
    f32 lineSpacing = 0;
    const u8* commands = nullptr; // per-glyph inline commands, or null
    Entry* entries = nullptr;
    u16* glyphs = nullptr; // the glyph of each entry; 0 ends the string
    i32 screen = -1;
    u8 layer = 0, subLayer = 0;
    u8 renderState[8] = {};
    u16 entryCount = 0;
    u8 renderCode = 0;
    u8 alignX = 0; // 0 left, 1 centre, 2 right
    u8 alignY = 0; // 0 top, 1 middle, 2 bottom
};

// What a user asks of a string: the request's header fields.
struct FontDrawSettings {
    f32 x = 0, y = 0, z = 0;
    u32 color = 0xFFFFFFFFu;
    u8 outlineColor[4] = {0, 0, 0, 255};
    bool proportional = true;
    f32 glyphWidth = 0, glyphHeight = 0;
    f32 scaleX = 1, scaleY = 1;
    f32 letterSpacing = 0;
    f32 rotation = 0;
    const u8* commands = nullptr;
    i32 screen = 0;
    u8 layer = 0, subLayer = 0;
    u8 renderCode = 0;
    u8 alignX = 0, alignY = 0;
};

// Moves a cursor over a glyph's inline commands: the header's 16-bit offset from itself, and
// its first byte the count.
struct FontCommandCursor {
    const u8* at = nullptr;
    u32 count = 0;
};
void positionCommandCursor(FontCommandCursor& cursor, const u8* header);

class Font : public ks::fnd::IntrusiveRefCounter {
public:
    explicit Font(const FontConstructInfo& info);
    ~Font() override;
    // Fonts made with pool placement new go back by address.
    static void operator delete(void* p);

    // The global list, in construction order.
    static Font* first();
    Font* nextFont() const { return listNext; }

    // Takes a request from the buffer, caches its glyphs and links it at the list's tail; null
    // when the buffer is full or the string is empty (nothing is drawn).
    FontDrawRequest* buildRequest(const char* text, const FontDrawSettings& settings);
    // A string drawn at once: one request of this frame.
    FontDrawRequest* drawText(const char* text, const FontDrawSettings& settings) {
        return buildRequest(text, settings);
    }

    // A request of `count` glyphs from the buffer (its entries after it), not yet queued; null
    // when the buffer is full.
    FontDrawRequest* allocateRequest(u32 count);
    // Resolves `glyphs` to page cells (caching what no page holds), ends the arrays and links
    // the request at the list's tail.
    void queueRequest(FontDrawRequest* request, const u16* glyphs, u32 count);
    ks::util::StringParser* getParser() const { return parser; }
    // Glyph indices of one line, as the builders collect them.
    std::vector<u16>& getScratch() { return scratch; }
    f32 getDefaultLetterSpacing() const { return info.letterSpacing; }

    // This frame's requests, as geometry batches on their screens.
    void draw();
    struct Streams {
        u8* vertices;
        u16* indices;
        u32 vertex; // written so far
        u32 index;
        u32 quadCapacity;
    };
    void drawRequest(const FontDrawRequest& request, Streams& streams);
    // Where the request's local origin (the box's centre) lands.
    void anchorOf(const FontDrawRequest& request, f32 out[2]) const;
    // Frame begin: empties the request buffer and list and resets the pages' use counts.
    void resetFrame();
    // Page work after drawing: writes new glyphs, then ages the cells.
    void uploadPages();

    FontDataAccessor* getAccessor() const { return accessor; }
    u32 getPageCount() const { return static_cast<u32>(pages.size()); }
    FontPage& getPage(u32 i) { return *pages[i]; }
    u32 getQuadCount() const { return quadCount; }
    u32 getRequestCount() const { return requestCount; }
    FontDrawRequest* getFirstRequest() const { return head; }
    f32 getNominalWidth() const { return nominalWidth; }
    f32 getNominalHeight() const { return nominalHeight; }
    f32 getRoundedPageWidth() const { return roundedWidth; }
    f32 getRoundedPageHeight() const { return roundedHeight; }
    bool hasOutline() const { return outline != 0; }
    ks::gfx::ShaderInstance* getFaceShader() { return &faceShader; }
    ks::gfx::ShaderInstance* getOutlineShader() { return &outlineShader; }

private:
    Font* listPrev = nullptr;
    Font* listNext = nullptr;
    FontConstructInfo info;
    FontDataAccessor* accessor = nullptr;
    ks::gfx::ShaderInstance faceShader;
    ks::gfx::ShaderInstance outlineShader;
    f32 cellWidth = 0, cellHeight = 0;
    f32 roundedWidth = 0, roundedHeight = 0;
    f32 boxWidth = 0, boxHeight = 0;
    f32 nominalWidth = 0, nominalHeight = 0;
    std::unique_ptr<ks::util::IncrementalBuffer> requests;
    std::vector<u16> scratch;
    u32 quadCount = 0;
    FontDrawRequest* head = nullptr;
    FontDrawRequest* tail = nullptr;
    u32 requestCount = 0;
    std::vector<std::unique_ptr<FontPage>> pages;
    u8 outline = 0;
    u8 blur = 0;
    ks::util::SJISParser sjis;
    ks::util::UTF16Parser utf16;
    ks::util::UTF8Parser utf8;
    ks::util::PackedUTF8Parser packedUtf8;
    ks::util::StringParser* parser = nullptr;
};

} // namespace ks::font
