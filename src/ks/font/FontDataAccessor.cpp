#include "ks/font/FontDataAccessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include "ks/memory/MemoryPool.h"

namespace ks::font {

// ---- code map ----

void FontCodeMap::reset(u32 nodeCount) {
    buckets.assign(BucketCount, None);
    nodes.assign(nodeCount, Node{0, 0, None});
    used = 0;
}

void FontCodeMap::clear() {
    std::fill(buckets.begin(), buckets.end(), None);
    used = 0;
}

const FontCodeMap::Node* FontCodeMap::find(u32 code) const {
    if (buckets.empty()) return nullptr;
    for (u32 n = buckets[code % BucketCount]; n != None; n = nodes[n].next)
        if (nodes[n].code == code) return &nodes[n];
    return nullptr;
}

FontCodeMap::Insertion FontCodeMap::insert(u32 code, u16 index) {
    if (const Node* present = find(code)) return {present, false};
    if (used >= nodes.size()) return {nullptr, false};
    Node& node = nodes[used];
    node.code = code;
    node.index = index;
    node.next = buckets[code % BucketCount];
    buckets[code % BucketCount] = used++;
    return {&node, true};
}

namespace {

const FontGlyphMetrics kEmptyMetrics{};

} // namespace

// ---- bitmap accessor ----

FontDataAccessorBitmap::FontDataAccessorBitmap(const void* data, u64 size, u32 encoding) {
    if (view.open(data, size, encoding) != ks::text::font::BitmapFontError::None) {
        codes.reset(0);
        return;
    }
    // Glyph images are at most 255 texels a side; a cell far beyond that fits no glyph page and
    // its blank image alone could ask for gigabytes.
    if (view.getCellWidth() > MaxCellSide || view.getCellHeight() > MaxCellSide) {
        view = ks::text::font::BitmapFontData{};
        codes.reset(0);
        return;
    }
    const u32 n = view.getGlyphCount();
    metrics.resize(n);
    for (u32 g = 0; g < n; ++g) {
        const ks::text::font::BitmapFontGlyphMetrics m = view.getMetrics(g);
        metrics[g] =
            FontGlyphMetrics{m.imageOffset, m.bearing, m.advance, m.width, m.height, m.xOffset, m.yOffset, m.valid, 0};
    }
    codes.reset(n);
    for (u32 i = 0; i < view.getCodeCount(); ++i)
        codes.insert(view.getCode(i), view.getCodeGlyph(i));
    if (view.getDefaultCode() != 0) defaultGlyph = findGlyph(view.getDefaultCode());
    // The blank cell is ours: glyph 0's image need not cover a whole cell inside the file.
    blank.assign(static_cast<size_t>(view.getCellWidth()) * view.getCellHeight(), 0);
}

u16 FontDataAccessorBitmap::findGlyph(u32 code) {
    const FontCodeMap::Node* node = codes.find(code);
    return node != nullptr ? node->index : defaultGlyph;
}

const FontGlyphMetrics* FontDataAccessorBitmap::getMetrics(u32 glyph) const {
    return glyph < metrics.size() ? &metrics[glyph] : &kEmptyMetrics;
}

bool FontDataAccessorBitmap::selectGlyph(u32 glyph) {
    const FontGlyphMetrics* m = getMetrics(glyph);
    const u8* image = view.getImage(glyph);
    face.pixels = image;
    face.glyph = static_cast<u16>(glyph);
    face.xOffset = face.yOffset = 0;
    // A glyph outside the file gives an empty image.
    face.width = image != nullptr ? m->width : 0;
    face.height = image != nullptr ? m->height : 0;
    // Rows are packed: the uploads step by the width.
    face.pitch = face.width;
    return true;
}

// ---- FreeType accessor ----

namespace {

void* poolAlloc(FT_Memory memory, long size) {
    auto* pool = static_cast<ks::memory::MemoryPool*>(memory->user);
    if (size <= 0) return nullptr;
    return pool != nullptr ? pool->allocate(static_cast<u64>(size), 16) : std::malloc(static_cast<size_t>(size));
}

void poolFree(FT_Memory memory, void* block) {
    if (block == nullptr) return;
    auto* pool = static_cast<ks::memory::MemoryPool*>(memory->user);
    if (pool != nullptr)
        pool->free(block);
    else
        std::free(block);
}

void* poolRealloc(FT_Memory memory, long, long newSize, void* block) {
    auto* pool = static_cast<ks::memory::MemoryPool*>(memory->user);
    if (pool != nullptr) return pool->reallocate(block, static_cast<u64>(newSize));
    return std::realloc(block, static_cast<size_t>(newSize));
}

struct Library {
    FT_MemoryRec_ memory{};
    FT_Library library = nullptr;
    explicit Library(ks::memory::MemoryPool* pool) {
        memory.user = pool;
        memory.alloc = poolAlloc;
        memory.free = poolFree;
        memory.realloc = poolRealloc;
        if (FT_New_Library(&memory, &library) != 0)
            library = nullptr;
        else
            FT_Add_Default_Modules(library);
    }
    ~Library() {
        if (library != nullptr) FT_Done_Library(library);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

// The ink box of a coverage bitmap: up to 4 columns (rows) from each side count as empty while
// their sum stays below 12 per pixel of the other axis.
struct InkBox {
    u32 left = 0, right = 0, top = 0, bottom = 0;
    u32 leftSum = 0, rightSum = 0, topSum = 0, bottomSum = 0; // last measured edge sums
};

u32 columnSum(const FT_Bitmap& b, u32 x) {
    u32 s = 0;
    for (u32 y = 0; y < b.rows; ++y)
        s += b.buffer[static_cast<i64>(y) * b.pitch + x];
    return s;
}

u32 rowSum(const FT_Bitmap& b, u32 y) {
    u32 s = 0;
    for (u32 x = 0; x < b.width; ++x)
        s += b.buffer[static_cast<i64>(y) * b.pitch + x];
    return s;
}

InkBox measureInk(const FT_Bitmap& b) {
    InkBox box;
    if (b.buffer == nullptr || b.width == 0 || b.rows == 0) return box;
    const u32 colLimit = 12 * b.rows, rowLimit = 12 * b.width;
    auto count = [](u32 n, auto sumAt, u32 limit, u32& last) {
        u32 empty = 0;
        last = 0;
        while (empty < 4 && empty < n) {
            last = sumAt(empty);
            if (last >= limit) break;
            ++empty;
        }
        return empty;
    };
    box.left = count(
        b.width, [&](u32 i) { return columnSum(b, i); }, colLimit, box.leftSum);
    box.right = count(
        b.width - box.left, [&](u32 i) { return columnSum(b, b.width - 1 - i); }, colLimit, box.rightSum);
    box.top = count(
        b.rows, [&](u32 i) { return rowSum(b, i); }, rowLimit, box.topSum);
    box.bottom = count(
        b.rows - box.top, [&](u32 i) { return rowSum(b, b.rows - 1 - i); }, rowLimit, box.bottomSum);
    return box;
}

} // namespace

struct FontDataAccessorFreeType::FreeTypeState {
    explicit FreeTypeState(ks::memory::MemoryPool* pool) : lib(pool) {}
    Library lib;
    FT_Face face = nullptr;
    FT_Matrix shear{0x10000, 0, 0, 0x10000};
    FT_Bitmap faceBitmap{};
    FT_Bitmap outlineBitmap{};
};

FontDataAccessorFreeType::FontDataAccessorFreeType(const FreeTypeAccessorDesc& d) : desc(d) {
    const bool outlined = d.outline != 0;
    marginX = outlined ? static_cast<u16>(2 * d.outlineWidthX) : 0;
    marginY = outlined ? static_cast<u16>(2 * d.outlineWidthY) : 0;
    slantWidth = static_cast<i16>(d.slant * static_cast<f32>(2 * marginX + d.pixelWidth));
    cellWidth = static_cast<u16>(d.pixelWidth + 2 * marginX + slantWidth);
    cellHeight = static_cast<u16>(d.pixelHeight + 2 * marginY);
    blank.assign(static_cast<size_t>(cellWidth) * cellHeight, 0);
    codes.reset(0);
    if (d.data == nullptr || d.size == 0) return;

    auto* state = new FreeTypeState(d.allocator);
    state->shear.xy = static_cast<FT_Fixed>(d.slant * 65536.0f);
    if (state->lib.library == nullptr ||
        FT_New_Memory_Face(state->lib.library, static_cast<const FT_Byte*>(d.data), static_cast<FT_Long>(d.size),
                           d.faceIndex, &state->face) != 0) {
        delete state;
        return;
    }
    // Sizes below a pixel are clamped.
    const i32 w = std::max(1, i32{d.pixelWidth} - d.marginX);
    const i32 h = std::max(1, i32{d.pixelHeight} - d.marginY);
    if (FT_Set_Pixel_Sizes(state->face, static_cast<FT_UInt>(w), static_cast<FT_UInt>(h)) != 0) {
        FT_Done_Face(state->face);
        delete state;
        return;
    }
    ft = state;
    const f64 ascender = state->face->ascender;
    const f64 span = ascender - state->face->descender;
    ascent = static_cast<i32>((span > 0 ? static_cast<i32>(ascender / span * d.pixelHeight) : 0) + marginY);
    defaultGlyph = static_cast<u16>(FT_Get_Char_Index(state->face, d.defaultCode));
    glyphCount = static_cast<u32>(std::max<FT_Long>(0, state->face->num_glyphs));
    metrics.assign(glyphCount, FontGlyphMetrics{});
    glyphCodes.assign(glyphCount, 0);
    codes.reset(glyphCount);
    FT_Bitmap_Init(&state->faceBitmap);
    FT_Bitmap_Init(&state->outlineBitmap);

    // The common ASCII and Japanese sets never touch the character map again.
    static constexpr u16 kSymbols[] = {
        0x3000, 0x3001, 0x3002, 0xFF0C, 0xFF0E, 0x30FB, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF01, 0x309B, 0x309C, 0x00B4, 0xFF40,
        0x00A8, 0xFF3E, 0xFFE3, 0xFF3F, 0x30FD, 0x30FE, 0x309D, 0x309E, 0x3003, 0x4EDD, 0x3005, 0x3006, 0x3007, 0x30FC,
        0x2014, 0x2010, 0xFF0F, 0x005C, 0x301C, 0x2016, 0xFF5C, 0x2026, 0x2025, 0x2018, 0x2019, 0x201C, 0x201D, 0xFF08,
        0xFF09, 0x3014, 0x3015, 0xFF3B, 0xFF3D, 0xFF5B, 0xFF5D, 0x3008, 0x3009, 0x300A, 0x300B, 0x300C, 0x300D, 0x300E,
        0x300F, 0x3010, 0x3011, 0xFF0B, 0x2212, 0x00B1, 0x00D7, 0x00F7, 0xFF1D, 0x2260, 0xFF1C, 0xFF1E, 0x2266, 0x2267,
        0x221E, 0x2234, 0x2642, 0x2640, 0x00B0, 0x2032, 0x2033, 0x2103, 0xFFE5, 0xFF04, 0x00A2, 0x00A3, 0xFF05, 0xFF03,
        0xFF06, 0xFF0A, 0xFF20, 0x00A7, 0x2606, 0x2605, 0x25CB, 0x25CF, 0x25CE, 0x25C7, 0x25C6, 0x25A1, 0x25A0, 0x25B3,
        0x25B2, 0x25BD, 0x25BC, 0x203B, 0x3012, 0x2192, 0x2190, 0x2191, 0x2193, 0x3013};
    static_assert(sizeof kSymbols / sizeof kSymbols[0] == 108);
    for (u32 c = 0x20; c <= 0x7E; ++c)
        findGlyph(c);
    for (u16 c : kSymbols)
        findGlyph(c);
    for (u32 c = 0xFF10; c <= 0xFF19; ++c)
        findGlyph(c);
    for (u32 c = 0xFF21; c <= 0xFF3A; ++c)
        findGlyph(c);
    for (u32 c = 0xFF41; c <= 0xFF5A; ++c)
        findGlyph(c);
    for (u32 c = 0x3041; c <= 0x3093; ++c)
        findGlyph(c);
    for (u32 c = 0x30A1; c <= 0x30F6; ++c)
        findGlyph(c);
}

FontDataAccessorFreeType::~FontDataAccessorFreeType() {
    if (ft == nullptr) return;
    FT_Bitmap_Done(ft->lib.library, &ft->faceBitmap);
    FT_Bitmap_Done(ft->lib.library, &ft->outlineBitmap);
    codes.clear();
    FT_Done_Face(ft->face);
    delete ft;
}

bool FontDataAccessorFreeType::loadGlyph(u32 glyph) {
    if (desc.slant != 0) FT_Set_Transform(ft->face, &ft->shear, nullptr);
    return FT_Load_Glyph(ft->face, glyph, FT_LOAD_NO_BITMAP) == 0;
}

bool FontDataAccessorFreeType::measure(u32 glyph) {
    if (glyph >= glyphCount || !loadGlyph(glyph)) return false;
    const FT_GlyphSlot slot = ft->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    const i32 mx = marginX, my = marginY;
    const FT_Glyph_Metrics& gm = slot->metrics;
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    const i64 rawXMin = box.xMin;
    const i64 xMin = (box.xMin & ~63) - 64 * mx;
    const i64 xMax = ((box.xMax + 63) & ~63) + 64 * mx;
    const i64 yMin = (box.yMin & ~63) - 64 * my;
    const i64 yMax = ((box.yMax + 63) & ~63) + 64 * my;
    const i64 w = (gm.width + 63) / 64, h = (gm.height + 63) / 64;
    FontGlyphMetrics& m = metrics[glyph];
    m.offset = 0;
    m.bearing = static_cast<i8>(gm.horiBearingX / 64 - mx);
    m.advance = static_cast<u8>(std::clamp<i64>((gm.horiAdvance + 63) / 64, 0, 255));
    m.width = w != 0 ? static_cast<u8>(std::clamp<i64>((xMax - xMin) / 64, 0, 255)) : 0;
    m.height = h != 0 ? static_cast<u8>(std::clamp<i64>((yMax - yMin) / 64, 0, 255)) : 0;
    m.xOffset = static_cast<i8>(static_cast<i64>(std::floor(static_cast<f64>(rawXMin) / 64.0)) - mx);
    m.yOffset = static_cast<i8>(ascent - yMax / 64);
    m.valid = 1;
    return true;
}

u16 FontDataAccessorFreeType::findGlyph(u32 code) {
    if (ft == nullptr) return NoGlyph;
    if (const FontCodeMap::Node* node = codes.find(code)) return node->index;
    u32 index = FT_Get_Char_Index(ft->face, code);
    if (index == 0) index = defaultGlyph;
    if (!measure(index)) {
        measure(defaultGlyph);
        index = defaultGlyph;
    }
    codes.insert(code, static_cast<u16>(index));
    if (index < glyphCount) glyphCodes[index] = code;
    return static_cast<u16>(index);
}

const FontGlyphMetrics* FontDataAccessorFreeType::getMetrics(u32 glyph) const {
    return glyph < metrics.size() ? &metrics[glyph] : &kEmptyMetrics;
}

bool FontDataAccessorFreeType::selectGlyph(u32 glyph) {
    if (ft == nullptr || glyph >= glyphCount) return false;
    if (faceSelected && face.glyph == glyph) return true;
    FT_Library lib = ft->lib.library;
    FT_Bitmap_Done(lib, &ft->faceBitmap);
    FT_Bitmap_Done(lib, &ft->outlineBitmap);
    FT_Bitmap_Init(&ft->faceBitmap);
    FT_Bitmap_Init(&ft->outlineBitmap);
    face = Image{};
    outline = Image{};
    faceSelected = false;
    if (!loadGlyph(glyph) || FT_Render_Glyph(ft->face->glyph, FT_RENDER_MODE_NORMAL) != 0 ||
        FT_Bitmap_Copy(lib, &ft->face->glyph->bitmap, &ft->faceBitmap) != 0)
        return false;
    const FontGlyphMetrics& m = metrics[glyph];
    const FT_GlyphSlot slot = ft->face->glyph;
    face.pixels = ft->faceBitmap.buffer;
    face.width = static_cast<u16>(ft->faceBitmap.width);
    face.height = static_cast<u16>(ft->faceBitmap.rows);
    face.pitch = static_cast<u16>(std::abs(ft->faceBitmap.pitch));
    face.glyph = static_cast<u16>(glyph);
    face.xOffset = static_cast<i16>(slot->bitmap_left - m.xOffset);
    face.yOffset = static_cast<i16>(ascent - slot->bitmap_top - m.yOffset);
    faceSelected = true;
    if (face.pixels == nullptr || desc.outline == 0) return true;

    if (!loadGlyph(glyph)) return true;
    FT_Outline_EmboldenXY(&ft->face->glyph->outline, desc.outlineWidthX * 128, desc.outlineWidthY * 128);
    if (FT_Render_Glyph(ft->face->glyph, FT_RENDER_MODE_NORMAL) != 0 ||
        FT_Bitmap_Copy(lib, &ft->face->glyph->bitmap, &ft->outlineBitmap) != 0)
        return true;

    InkBox fi = measureInk(ft->faceBitmap);
    InkBox oi = measureInk(ft->outlineBitmap);
    const auto trimmed = [](u32 size, u32 a, u32 b) { return size >= a + b ? size - a - b : 0; };
    // The outline may exceed the face by its margin at most; the excess comes off its lighter side.
    auto trim = [&](u32 outSize, u32& a, u32& b, u32 aSum, u32 bSum, u32 faceTrim, u32 margin) {
        u32 over = trimmed(outSize, a, b);
        auto one = [&] {
            if (aSum < bSum)
                ++a;
            else
                ++b;
        };
        while (over > faceTrim + margin) {
            one();
            --over;
        }
        if (over > faceTrim && ((over - faceTrim) & 1) != 0) one();
    };
    trim(ft->outlineBitmap.width, oi.left, oi.right, oi.leftSum, oi.rightSum,
         trimmed(ft->faceBitmap.width, fi.left, fi.right), marginX);
    trim(ft->outlineBitmap.rows, oi.top, oi.bottom, oi.topSum, oi.bottomSum,
         trimmed(ft->faceBitmap.rows, fi.top, fi.bottom), marginY);
    const f32 faceCx = fi.left + trimmed(ft->faceBitmap.width, fi.left, fi.right) / 2.0f;
    const f32 faceCy = fi.top + trimmed(ft->faceBitmap.rows, fi.top, fi.bottom) / 2.0f;
    const f32 outCx = oi.left + trimmed(ft->outlineBitmap.width, oi.left, oi.right) / 2.0f;
    const f32 outCy = oi.top + trimmed(ft->outlineBitmap.rows, oi.top, oi.bottom) / 2.0f;
    const bool empty = face.width == 0 || face.height == 0;
    outline.pixels = ft->outlineBitmap.buffer;
    outline.width = empty ? 0 : static_cast<u16>(ft->outlineBitmap.width);
    outline.height = empty ? 0 : static_cast<u16>(ft->outlineBitmap.rows);
    outline.pitch = static_cast<u16>(std::abs(ft->outlineBitmap.pitch));
    outline.glyph = static_cast<u16>(glyph);
    outline.xOffset = static_cast<i16>(face.xOffset - static_cast<i32>(std::lround(outCx - faceCx)));
    outline.yOffset = static_cast<i16>(face.yOffset - static_cast<i32>(std::lround(outCy - faceCy)));
    return true;
}

// ---- face names ----

bool FontFaceNameList::read(const void* data, u64 size) {
    entries.clear();
    if (data == nullptr || size == 0 || size > 0x7FFFFFFF) return false;
    Library lib(nullptr);
    if (lib.library == nullptr) return false;
    FT_Face face = nullptr;
    const auto* bytes = static_cast<const FT_Byte*>(data);
    if (FT_New_Memory_Face(lib.library, bytes, static_cast<FT_Long>(size), -1, &face) != 0) return false;
    const FT_Long count = face->num_faces;
    FT_Done_Face(face);
    entries.reserve(static_cast<size_t>(std::clamp<FT_Long>(count, 0, 256)));
    for (FT_Long i = 0; i < count; ++i) {
        if (FT_New_Memory_Face(lib.library, bytes, static_cast<FT_Long>(size), i, &face) != 0) return false;
        Entry e;
        if (face->family_name != nullptr) e.family = face->family_name;
        if (face->style_name != nullptr) e.style = face->style_name;
        entries.push_back(std::move(e));
        FT_Done_Face(face);
    }
    return true;
}

} // namespace ks::font
