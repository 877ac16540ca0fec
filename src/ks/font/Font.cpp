#include "ks/font/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/font/FontDataAccessor.h"
#include "ks/font/FontGeometryRenderer.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/TextureDb.h"
#include "ks/memory/Allocation.h"

namespace ks::font {

namespace {

Font* gFirst = nullptr;
Font* gLast = nullptr;

u32 roundUpPow2(u32 v) {
    u32 p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

ks::gfx::TextureDb* currentTextureDb() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    return gfx != nullptr ? gfx->getTextureDb() : nullptr;
}

// The 8-bit coverage pages, or the paletted formats of a bitmap font with a palette.
constexpr u32 CoverageFormat = 17;
// The blurred outline is coverage too: a single-channel target the filter can draw into.
constexpr u32 BlurFormat = 16;

} // namespace

// ---- pages ----

FontPage::~FontPage() {
    releaseBlurPass();
    if (db == nullptr) return;
    for (u32 id : {outlineTexture, faceTexture})
        if (id != NoTexture) ks::gfx::releaseTextureInstanceIn(*db, static_cast<i32>(id), 1);
}

void FontPage::pushBack(List& list, i32 n) {
    FontCell& c = cells[n];
    c.prev = list.tail;
    c.next = -1;
    if (list.tail >= 0)
        cells[list.tail].next = n;
    else
        list.head = n;
    list.tail = n;
    ++list.count;
}

void FontPage::unlink(List& list, i32 n) {
    FontCell& c = cells[n];
    if (c.prev >= 0)
        cells[c.prev].next = c.next;
    else
        list.head = c.next;
    if (c.next >= 0)
        cells[c.next].prev = c.prev;
    else
        list.tail = c.prev;
    c.prev = c.next = -1;
    --list.count;
}

i32 FontPage::findCell(u16 glyph) const {
    if (buckets.empty()) return -1;
    for (i32 n = buckets[glyph % MapBuckets]; n >= 0; n = cells[n].mapNext)
        if (cells[n].glyph == glyph) return n;
    return -1;
}

void FontPage::mapRemove(i32 n) {
    i32* link = &buckets[cells[n].glyph % MapBuckets];
    while (*link >= 0) {
        if (*link == n) {
            *link = cells[n].mapNext;
            cells[n].mapNext = -1;
            return;
        }
        link = &cells[*link].mapNext;
    }
}

ks::gfx::MutableTexture* FontPage::textureOf(u32 id) const {
    if (db == nullptr || id == NoTexture) return nullptr;
    return dynamic_cast<ks::gfx::MutableTexture*>(db->findInstanceTexture(id));
}

u32 FontPage::makeTexture(const char* name) {
    if (db == nullptr || desc.allocator == nullptr) return NoTexture;
    ks::gfx::MutableTextureDesc td;
    td.name = name;
    td.width = desc.width;
    td.height = desc.height;
    td.format = desc.paletteCount != 0 ? desc.paletteFormat : CoverageFormat;
    td.paletteCount = desc.paletteCount;
    td.paletteFormat = 0;
    td.paletteData = paletteValues.empty() ? nullptr : paletteValues.data();
    td.flags = desc.usageBit | 4;
    if (desc.unfiltered) td.sampler.minFilter = td.sampler.magFilter = 0;
    td.sampler.wrap[0] = td.sampler.wrap[1] = 2; // clamp: neighbouring cells stay out
    void* memory = desc.allocator->allocate(sizeof(ks::gfx::MutableTexture), 16);
    if (memory == nullptr) return NoTexture;
    ks::memory::MemoryPool* storage = desc.textureAllocator != nullptr ? desc.textureAllocator : desc.allocator;
    auto* texture = ::new (memory) ks::gfx::MutableTexture(td, storage);
    texture->addReference();
    const i32 size[2] = {desc.width, desc.height};
    const u32 id = texture->isCreated() ? db->addInstance(texture, name, size) : ks::gfx::kInvalidTextureId;
    texture->releaseReference(); // the database holds it now, or it is gone
    return id == ks::gfx::kInvalidTextureId ? NoTexture : id;
}

void FontPage::setup(const Setup& s, ks::gfx::TextureDb* textures) {
    desc = s;
    db = textures;
    cellWidth = s.cellWidth;
    cellHeight = s.cellHeight;
    const u32 sx = u32{s.cellWidth} + s.spacing, sy = u32{s.cellHeight} + s.spacing;
    const i32 w = i32{s.width} - s.borderX, h = i32{s.height} - s.borderY;
    const u32 cols = sx != 0 && w > 0 ? static_cast<u32>(w) / sx : 0;
    const u32 rows = sy != 0 && h > 0 ? static_cast<u32>(h) / sy : 0;
    columns = static_cast<u16>(cols);
    cells.assign(static_cast<size_t>(cols) * rows, FontCell{});
    buckets.assign(MapBuckets, -1);
    freeList = usedList = List{};
    for (u32 n = 0; n < cells.size(); ++n) {
        FontCell& c = cells[n];
        c.number = n;
        c.x = static_cast<u16>(s.borderX + s.spacing + sx * (n % cols));
        c.y = static_cast<u16>(s.borderY + s.spacing + sy * (n / cols));
        pushBack(freeList, static_cast<i32>(n));
    }
    scratch.assign(static_cast<size_t>(cellWidth) * cellHeight, 0);
    if (s.paletteCount != 0 && s.palette != nullptr)
        setPalette(*this, s.paletteCount, s.palette);
    else
        makeTextures();
}

void FontPage::makeTextures() {
    if (db == nullptr) return;
    for (u32* id : {&faceTexture, &outlineTexture})
        if (*id != NoTexture) ks::gfx::releaseTextureInstanceIn(*db, static_cast<i32>(*id), 1);
    faceTexture = outlineTexture = NoTexture;
    faceTexture = makeTexture("_font");
    if (desc.outline) outlineTexture = makeTexture("_font_outline");
    releaseBlurPass();
    if (outlineTexture != NoTexture && desc.blur) makeBlurPass();
}

void FontPage::makeBlurPass() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    ks::gfx::Texture* outline = ks::gfx::resolveTextureInstance(outlineTexture);
    if (screens == nullptr || gfx->getPool() == nullptr || desc.allocator == nullptr || outline == nullptr) return;
    ks::gfx::RenderTextureDesc rd;
    rd.width = desc.width;
    rd.height = desc.height;
    rd.colorFormat = BlurFormat;
    rd.flags = ks::gfx::RenderTexture::FlagNoDepthStencil;
    rd.name = "_font_outline_blur";
    const ks::gfx::RenderTextureResult made =
        ks::gfx::createRenderTexture(rd, desc.textureAllocator != nullptr ? desc.textureAllocator : desc.allocator);
    if (!made.ok) return;
    blurTexture = made.id;
    blurTarget = ks::gfx::resolveTextureInstance(made.id);
    auto* surface = dynamic_cast<ks::gfx::Surface*>(blurTarget);
    void* screenMemory = surface != nullptr ? gfx->getPool()->allocate(sizeof(ks::gfx::Screen), 16) : nullptr;
    if (screenMemory == nullptr) {
        releaseBlurPass();
        return;
    }
    std::fill(surface->clearColor, surface->clearColor + 4, 0.0f);
    blurScreen = ::new (screenMemory) ks::gfx::Screen(gfx->getPool(), surface, 0);
    blurScreen->addReference(); // ours: kept when the manager has no slot for it
    blurScreen->enabled = 0;
    // Drawn before the screens whose text samples it.
    blurScreen->priority = 1;
    blurScreenId = screens->addScreen(blurScreen).value;
    void* filterMemory = blurScreenId >= 0 ? desc.allocator->allocate(sizeof(ks::gfx::FilterDrawable), 16) : nullptr;
    if (filterMemory == nullptr) {
        releaseBlurPass();
        return;
    }
    blurFilter = ::new (filterMemory) ks::gfx::FilterDrawable("font_blur", desc.allocator);
    blurFilter->setOutput(surface);
    blurFilter->setTexture(0, outline);
    const f32 rcp[4] = {1.0f / desc.width, 1.0f / desc.height, 0.0f, 0.0f};
    (void)blurFilter->setFirstParameter("rcpFrame", rcp);
    (void)blurFilter->setSecondParameter("rcpFrame", rcp);
    blurFilter->applyFirstParameters();
    blurFilter->applySecondParameters();
    hasBlur = 1;
}

void FontPage::releaseBlurPass() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    if (blurScreenId >= 0 && screens != nullptr) screens->removeScreen(ks::gfx::makeScreenId(blurScreenId));
    blurScreenId = -1;
    if (blurScreen != nullptr) {
        // The screen's memory is the graphics pool's.
        if (blurScreen->getReferenceCount() != 1) {
            blurScreen->releaseReference();
        } else if (gfx != nullptr) {
            blurScreen->~Screen();
            gfx->getPool()->free(blurScreen);
        } // else the graphics system and its pool are gone already
        blurScreen = nullptr;
    }
    if (blurFilter != nullptr) {
        blurFilter->~FilterDrawable();
        desc.allocator->free(blurFilter);
        blurFilter = nullptr;
    }
    if (blurTexture != NoTexture && db != nullptr) ks::gfx::releaseTextureInstanceIn(*db, static_cast<i32>(blurTexture), 1);
    blurTexture = NoTexture;
    blurTarget = nullptr;
    hasBlur = blurSubmitted = 0;
}

void FontPage::submitBlur() {
    if (hasBlur == 0 || blurScreen == nullptr || blurFilter == nullptr) return;
    ks::gfx::FilterRenderer* r = ks::gfx::FilterRenderer::create();
    if (r == nullptr) return;
    blurScreen->enabled = 1;
    blurSubmitted = 1;
    r->addFilter(blurFilter);
    ks::gfx::submitDrawingBatch(r, {1, 0}, ks::gfx::makeScreenId(blurScreenId));
}

void FontPage::setPalette(FontPage& page, u16 count, const u8* entries) {
    page.paletteValues.assign(count, 0);
    for (u32 i = 0; i < count; ++i) {
        const u8* b = entries + 4 * i;
        page.paletteValues[i] = u32{b[2]} | u32{b[1]} << 8 | u32{b[0]} << 16 | u32{b[3]} << 24;
    }
    // The palette is part of a texture's making: both are made again over it.
    page.desc.paletteCount = count;
    page.makeTextures();
}

FontPage::Cached FontPage::cacheGlyph(FontPage& page, u16 glyph) {
    const i32 n = page.freeList.head;
    if (n < 0) return {0, false};
    FontCell& c = page.cells[n];
    c.state = FontCell::InUse;
    c.glyph = glyph;
    c.useCount = 0;
    c.uploaded = 0;
    if (page.findCell(glyph) < 0) {
        c.mapNext = page.buckets[glyph % MapBuckets];
        page.buckets[glyph % MapBuckets] = n;
    }
    page.dirty = 1;
    page.unlink(page.freeList, n);
    page.pushBack(page.usedList, n);
    return {c.number, true};
}

void FontPage::resetUseCounts() {
    if (locked != 0) return;
    for (i32 n = usedList.head; n >= 0; n = cells[n].next)
        cells[n].useCount = 0;
}

namespace {

// Copies `image` into a cell-sized plane at (dx, dy), cut to the plane.
void blit(u8* plane, u32 cw, u32 ch, const FontDataAccessor::Image& image, i32 dx, i32 dy) {
    if (image.pixels == nullptr) return;
    const u32 pitch = image.pitch != 0 ? image.pitch : image.width;
    for (u32 y = 0; y < image.height; ++y) {
        const i32 ty = dy + static_cast<i32>(y);
        if (ty < 0 || ty >= static_cast<i32>(ch)) continue;
        const i32 x0 = std::max(0, dx), x1 = std::min(static_cast<i32>(cw), dx + static_cast<i32>(image.width));
        if (x1 <= x0) continue;
        std::memcpy(plane + static_cast<size_t>(ty) * cw + x0,
                    image.pixels + static_cast<size_t>(y) * pitch + (x0 - dx), static_cast<size_t>(x1 - x0));
    }
}

} // namespace

void FontPage::upload(FontPage& page, FontDataAccessor& accessor) {
    if (page.dirty != 0) {
        ks::gfx::MutableTexture* face = page.textureOf(page.faceTexture);
        ks::gfx::MutableTexture* outline = page.textureOf(page.outlineTexture);
        const bool faceOpen = face != nullptr && face->prepareStorage().ok;
        const bool outlineOpen = faceOpen && outline != nullptr && outline->prepareStorage().ok;
        const u32 cw = page.cellWidth, ch = page.cellHeight;
        const u8* blank = accessor.getBlankImage();
        for (i32 n = page.usedList.head; faceOpen && n >= 0; n = page.cells[n].next) {
            FontCell& c = page.cells[n];
            if (c.state != FontCell::InUse || c.uploaded != 0) continue;
            // Each write is composed in a cell of its own first: nothing reaches a neighbour,
            // and a glyph that cannot be selected leaves a blank cell, not the old one.
            const bool selected = accessor.selectGlyph(c.glyph);
            std::memcpy(page.scratch.data(), blank, page.scratch.size());
            if (selected) {
                const FontDataAccessor::Image& img = accessor.getFaceImage();
                blit(page.scratch.data(), cw, ch, img, img.xOffset, img.yOffset);
            }
            face->writePixels(c.x, c.y, 0, cw, ch, page.scratch.data());
            if (outlineOpen) {
                std::memcpy(page.scratch.data(), blank, page.scratch.size());
                const FontDataAccessor::Image& img = accessor.getOutlineImage();
                if (selected && img.glyph == c.glyph) {
                    f32 extra[2] = {0, 0};
                    if (page.desc.outlineOffsetProvider != nullptr)
                        page.desc.outlineOffsetProvider->getOutlineOffset(accessor.getGlyphCode(c.glyph), extra);
                    const i32 dx = static_cast<i32>(static_cast<f32>(img.xOffset) + extra[0]);
                    const i32 dy = static_cast<i32>(static_cast<f32>(img.yOffset) + extra[1]);
                    blit(page.scratch.data(), cw, ch, img, dx, dy);
                }
                outline->writePixels(c.x, c.y, 0, cw, ch, page.scratch.data());
            }
            c.uploaded = 1;
            if (page.locked != 0) c.state = FontCell::Pinned;
        }
        if (faceOpen) {
            face->createNvnTexture();
            if (outlineOpen) {
                outline->createNvnTexture();
                page.submitBlur();
            }
            page.dirty = 0;
        } else if (face == nullptr) {
            // Without a texture (no graphics system) the cells are done all the same.
            for (i32 n = page.usedList.head; n >= 0; n = page.cells[n].next) {
                FontCell& c = page.cells[n];
                if (c.state != FontCell::InUse || c.uploaded != 0) continue;
                c.uploaded = 1;
                if (page.locked != 0) c.state = FontCell::Pinned;
            }
            page.dirty = 0;
        }
    } else if (page.blurSubmitted != 0 && page.hasBlur != 0) {
        // Last frame's blur is in its target: the screen rests until new glyphs come.
        page.blurScreen->enabled = 0;
        page.blurSubmitted = 0;
    }
    age(page);
}

void FontPage::age(FontPage& page) {
    if (page.locked != 0) return;
    for (i32 n = page.usedList.head; n >= 0;) {
        FontCell& c = page.cells[n];
        const i32 next = c.next;
        if (c.state == FontCell::InUse && c.useCount == 0) {
            c.state = FontCell::Expiring;
        } else if (c.state == FontCell::Expiring) {
            page.mapRemove(n);
            c.glyph = 0;
            c.state = FontCell::Free;
        } else if (c.state == FontCell::Free) {
            page.unlink(page.usedList, n);
            page.pushBack(page.freeList, n);
        }
        n = next;
    }
}

// ---- font ----

Font* Font::first() {
    return gFirst;
}

Font::Font(const FontConstructInfo& i) : info(i) {
    listPrev = gLast;
    if (gLast != nullptr)
        gLast->listNext = this;
    else
        gFirst = this;
    gLast = this;
    for (u32 stage : {ks::gfx::ShaderInstance::StageVertex, ks::gfx::ShaderInstance::StageFragment}) {
        faceShader.setupFromDb(stage, "font", true, 8);
        outlineShader.setupFromDb(stage, "font_outline", true, 8);
    }
    requests = std::make_unique<ks::util::IncrementalBuffer>(info.requestBufferSize, info.allocator);
    scratch.assign(1024, 0);
    i16 borderX = static_cast<i16>(info.marginX / 2), borderY = static_cast<i16>(info.marginY / 2);
    if (info.type == 1) {
        outline = (info.flags & FontConstructInfo::FlagOutline) != 0;
        blur = outline != 0 && (info.flags & FontConstructInfo::FlagBlurredOutline) != 0;
        FreeTypeAccessorDesc d;
        d.data = info.data;
        d.size = info.size;
        d.faceIndex = info.faceIndex;
        d.allocator = info.allocator;
        d.pixelWidth = info.pixelWidth;
        d.pixelHeight = info.pixelHeight;
        d.marginX = info.marginX;
        d.marginY = info.marginY;
        d.outline = outline;
        d.defaultCode = info.defaultCode;
        d.outlineWidthX = info.outlineWidthX;
        d.outlineWidthY = info.outlineWidthY;
        d.slant = info.slant;
        accessor = new FontDataAccessorFreeType(d);
    } else {
        accessor = new FontDataAccessorBitmap(info.data, info.size, info.encoding);
        borderX = borderY = 0;
    }
    accessor->addReference();
    cellWidth = accessor->getCellWidthF();
    cellHeight = accessor->getCellHeightF();
    roundedWidth = static_cast<f32>(roundUpPow2(info.pageWidth));
    roundedHeight = static_cast<f32>(roundUpPow2(info.pageHeight));
    boxWidth = cellWidth - (outline != 0 ? 4.0f * info.outlineWidthX : 0.0f);
    boxHeight = cellHeight - (outline != 0 ? 4.0f * info.outlineWidthY : 0.0f);
    nominalWidth = boxWidth - accessor->getSlantWidth();
    nominalHeight = boxHeight;
    switch (info.encoding) {
    case 0:
        parser = &sjis;
        break;
    case 1:
        parser = &utf16;
        break;
    case 2:
        parser = info.type == 1 ? static_cast<ks::util::StringParser*>(&utf8) : &packedUtf8;
        break;
    default:
        parser = nullptr;
        break;
    }

    ks::gfx::TextureDb* db = currentTextureDb();
    const u8 paletteFormat = accessor->getPaletteFormat();
    for (u32 p = 0; p < info.pageCount; ++p) {
        auto page = std::make_unique<FontPage>();
        FontPage::Setup s;
        s.width = info.pageWidth;
        s.height = info.pageHeight;
        s.cellWidth = accessor->getCellWidth();
        s.cellHeight = accessor->getCellHeight();
        s.borderX = borderX;
        s.borderY = borderY;
        s.spacing = (info.flags & FontConstructInfo::FlagNoCellSpacing) != 0 ? 0 : 1;
        s.paletteFormat = paletteFormat != 0 ? 6 : 5;
        s.paletteCount = accessor->getPaletteCount();
        s.palette = accessor->getPalette();
        s.allocator = info.allocator;
        s.textureAllocator = info.textureAllocator;
        s.usageBit = p < 32 ? info.pageUsageBits & (1u << p) : 0;
        s.unfiltered = (info.flags & FontConstructInfo::FlagUnfiltered) != 0;
        s.outline = outline != 0;
        s.blur = blur != 0;
        s.outlineOffsetProvider = info.outlineOffsetProvider;
        page->setup(s, db);
        pages.push_back(std::move(page));
    }
    // A font whose every glyph fits is filled once and never ages.
    const u32 glyphs = accessor->getGlyphCount();
    if (!pages.empty() && glyphs != 0 && glyphs <= pages.size() * pages[0]->getCellCount()) {
        for (u32 g = 0; g < glyphs; ++g)
            for (auto& page : pages)
                if (FontPage::cacheGlyph(*page, static_cast<u16>(g)).ok) break;
        for (auto& page : pages) {
            page->lock();
            FontPage::upload(*page, *accessor);
        }
    }
}

void Font::operator delete(void* p) {
    ks::memory::free(p);
}

Font::~Font() {
    if (listPrev != nullptr)
        listPrev->listNext = listNext;
    else
        gFirst = listNext;
    if (listNext != nullptr)
        listNext->listPrev = listPrev;
    else
        gLast = listPrev;
    while (!pages.empty())
        pages.pop_back();
    requests.reset();
    if (accessor != nullptr) accessor->releaseReference();
}

void positionCommandCursor(FontCommandCursor& cursor, const u8* header) {
    u16 offset;
    std::memcpy(&offset, header + 2, 2);
    cursor.at = header + offset;
    cursor.count = header[0];
}

FontDrawRequest* Font::buildRequest(const char* text, const FontDrawSettings& s) {
    if (text == nullptr || parser == nullptr || accessor == nullptr || pages.empty()) return nullptr;
    // The glyphs first, into the scratch array: a carriage return starts the width again, a line
    // feed ends the string (a request is one line).
    const f32 gw = s.glyphWidth != 0 ? s.glyphWidth : nominalWidth;
    const f32 gh = s.glyphHeight != 0 ? s.glyphHeight : nominalHeight;
    const f32 sx = s.glyphWidth != 0 && nominalWidth != 0 ? s.glyphWidth / nominalWidth : 1.0f;
    u32 count = 0;
    f32 width = 0, widest = 0;
    const void* at = text;
    for (;;) {
        const u32 code = parser->decode(at);
        if (code == 0 || code == '\n') break;
        if (code == '\r') {
            width = 0;
            continue;
        }
        if (count + 1 >= scratch.size()) break;
        const u16 g = accessor->findGlyph(code);
        scratch[count++] = g;
        const FontGlyphMetrics* m = accessor->getMetrics(g);
        width += (s.proportional ? sx * (info.letterSpacing + m->advance) : gw) + s.letterSpacing;
        widest = std::max(widest, width);
    }
    if (count == 0) return nullptr;
    FontDrawRequest* r = allocateRequest(count);
    if (r == nullptr) return nullptr;
    r->x = s.x;
    r->y = s.y;
    r->z = s.z;
    r->color = s.color;
    std::memcpy(r->outlineColor, s.outlineColor, 4);
    r->flags =
        (s.proportional ? FontDrawRequest::FlagProportional : 0) | (outline != 0 ? FontDrawRequest::FlagOutline : 0);
    r->glyphWidth = s.glyphWidth;
    r->glyphHeight = s.glyphHeight;
    r->scaleX = s.scaleX;
    r->scaleY = s.scaleY;
    r->letterSpacing = s.letterSpacing;
    r->rotation = s.rotation;
    r->boxWidth = widest;
    r->boxHeight = gh;
    r->commands = s.commands;
    r->screen = s.screen;
    r->layer = s.layer;
    r->subLayer = s.subLayer;
    r->renderCode = s.renderCode;
    r->alignX = s.alignX;
    r->alignY = s.alignY;
    queueRequest(r, scratch.data(), count);
    return r;
}

FontDrawRequest* Font::allocateRequest(u32 count) {
    const u32 entries = (count + 1 + 3) & ~3u;
    const u64 bytes = sizeof(FontDrawRequest) + u64{entries} * (sizeof(FontDrawRequest::Entry) + sizeof(u16));
    void* memory = requests->allocate(bytes, 4);
    if (memory == nullptr) return nullptr;
    auto* r = ::new (memory) FontDrawRequest();
    r->entries = reinterpret_cast<FontDrawRequest::Entry*>(static_cast<u8*>(memory) + sizeof(FontDrawRequest));
    r->glyphs = reinterpret_cast<u16*>(r->entries + entries);
    r->entryCount = static_cast<u16>(count + 1);
    return r;
}

void Font::queueRequest(FontDrawRequest* r, const u16* glyphs, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        const u16 g = glyphs[i];
        i32 page = -1, cell = -1;
        // Index 0 ends a string and the absent glyph has no image: neither takes a cell.
        const bool drawable = g != 0 && g != FontDataAccessor::NoGlyph;
        for (u32 p = 0; drawable && p < pages.size() && cell < 0; ++p)
            if ((cell = pages[p]->findCell(g)) >= 0) page = static_cast<i32>(p);
        for (u32 p = 0; drawable && p < pages.size() && cell < 0; ++p) {
            const FontPage::Cached c = FontPage::cacheGlyph(*pages[p], g);
            if (c.ok) {
                cell = static_cast<i32>(c.cell);
                page = static_cast<i32>(p);
            }
        }
        if (cell >= 0) {
            FontCell& fc = pages[page]->getCell(static_cast<u32>(cell));
            if (fc.state != FontCell::Pinned && fc.useCount != 0xFFFF) ++fc.useCount;
        }
        r->entries[i] = {static_cast<u16>(page < 0 ? 0 : page), static_cast<i16>(cell)};
        r->glyphs[i] = drawable ? g : FontDataAccessor::NoGlyph;
    }
    r->entries[count] = {0, -1};
    r->glyphs[count] = 0;
    quadCount += count;
    r->prev = tail;
    if (tail != nullptr)
        tail->next = r;
    else
        head = r;
    tail = r;
    ++requestCount;
}

void Font::resetFrame() {
    requests->reset();
    head = tail = nullptr;
    requestCount = 0;
    quadCount = 0;
    for (auto& page : pages)
        page->resetUseCounts();
}

void Font::uploadPages() {
    for (auto& page : pages)
        FontPage::upload(*page, *accessor);
}

void Font::draw() {
    if (quadCount == 0) return;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (gfx == nullptr) return;
    Streams s{};
    s.quadCapacity = quadCount;
    s.vertices =
        static_cast<u8*>(gfx->allocatePrimitiveMemory(u64{4} * quadCount * sizeof(ks::gfx::StandardVertex), 128));
    s.indices = static_cast<u16*>(gfx->allocatePrimitiveMemory(u64{6} * quadCount * sizeof(u16), 128));
    if (s.vertices == nullptr || s.indices == nullptr) return;
    for (const FontDrawRequest* r = head; r != nullptr; r = r->next)
        if (r->entryCount != 0) drawRequest(*r, s);
}

void Font::anchorOf(const FontDrawRequest& r, f32 out[2]) const {
    const f32 sx = r.glyphWidth != 0 && nominalWidth != 0 ? r.glyphWidth / nominalWidth : 1.0f;
    const f32 slant = accessor->getSlantWidth();
    f32 ax = r.x, ay = r.y;
    if (r.alignY == 0) ay += r.boxHeight / 2 * r.scaleY;
    if (r.alignY == 2) ay -= r.boxHeight / 2 * r.scaleY;
    if (r.alignX == 0) ax += r.boxWidth / 2 * r.scaleX;
    if (r.alignX == 1) ax -= 0.25f * sx * slant * r.scaleX;
    if (r.alignX == 2) ax -= r.boxWidth / 2 * r.scaleX + 0.5f * sx * slant * r.scaleX;
    out[0] = ax;
    out[1] = ay;
}

void Font::drawRequest(const FontDrawRequest& r, Streams& s) {
    const f32 sx = r.glyphWidth != 0 && nominalWidth != 0 ? r.glyphWidth / nominalWidth : 1.0f;
    const f32 sy = r.glyphHeight != 0 && nominalHeight != 0 ? r.glyphHeight / nominalHeight : 1.0f;
    f32 anchor[2];
    anchorOf(r, anchor);
    const f32 ax = anchor[0], ay = anchor[1];
    const f32 glyphHeight = r.glyphHeight != 0 ? r.glyphHeight : nominalHeight;
    f32 cursor = -(r.boxWidth / 2);

    u32 batchVertex = s.vertex, batchIndex = s.index;
    u32 pendingFace = FontPage::NoTexture, pendingOutline = FontPage::NoTexture;
    auto flush = [&] {
        const u32 vertices = s.vertex - batchVertex, indices = s.index - batchIndex;
        if (vertices != 0) {
            FontGeometryRenderer* g = FontGeometryRenderer::create(this, r.flags);
            if (g != nullptr) {
                FontGeometryRenderer::Batch b;
                b.vertices = s.vertices + u64{batchVertex} * sizeof(ks::gfx::StandardVertex);
                b.vertexCount = vertices;
                b.indices = s.indices + batchIndex;
                b.indexCount = indices;
                b.faceTexture = pendingFace;
                b.outlineTexture = pendingOutline;
                b.anchor[0] = ax;
                b.anchor[1] = ay;
                b.anchor[2] = r.z;
                g->setup(r, b);
                ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
                ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
                const ks::gfx::ScreenId id = ks::gfx::makeScreenId(r.screen);
                if (screens != nullptr && r.screen >= 0 &&
                    r.screen < static_cast<i32>(ks::gfx::ScreenManager::SlotCount) && screens->getScreen(id) != nullptr)
                    ks::gfx::submitDrawingBatch(g, {r.layer, r.subLayer}, id);
            }
        }
        batchVertex = s.vertex;
        batchIndex = s.index;
    };

    for (u32 i = 0; i < r.entryCount; ++i) {
        const FontDrawRequest::Entry e = r.entries[i];
        const u16 g = r.glyphs[i];
        FontPage* page = e.page < pages.size() ? pages[e.page].get() : nullptr;
        const u32 face = page != nullptr ? page->getFaceTexture() : FontPage::NoTexture;
        if (s.vertex != batchVertex && (face != pendingFace || g == 0)) flush();
        if (g == 0) break;
        if (e.cell < 0 || page == nullptr || static_cast<u32>(e.cell) >= page->getCellCount()) continue;
        // The streams were sized for the quads the builder counted: nothing is written past them.
        if (s.vertex + 4 > 4 * s.quadCapacity) continue;
        pendingFace = face;
        pendingOutline = page->hasBlurPass() ? page->getBlurTexture() : page->getOutlineTexture();

        u32 color = r.color;
        f32 gsx = sx, gsy = sy;
        if (r.commands != nullptr) {
            FontCommandCursor c;
            positionCommandCursor(c, r.commands + 4 * i);
            for (u32 k = 0; k < c.count; ++k) {
                const u8* cmd = c.at + 8 * k;
                u32 value;
                std::memcpy(&value, cmd + 4, 4);
                if (cmd[0] == 0) {
                    const u32 alpha = (value >> 24) == 255 ? (r.color & 0xFF000000u) : 0;
                    color = (value & 0x00FFFFFFu) | alpha;
                } else if (cmd[0] == 1) {
                    gsx = value == 0 || nominalWidth == 0 ? 1.0f : static_cast<f32>(value) / nominalWidth;
                    gsy = value == 0 || nominalHeight == 0 ? 1.0f : static_cast<f32>(value) / nominalHeight;
                }
            }
        }
        const f32 top =
            r.boxHeight / 2 - glyphHeight - (outline != 0 ? gsy * 2.0f * static_cast<f32>(info.outlineWidthY) : 0.0f);
        const FontGlyphMetrics* m = accessor->getMetrics(g);
        f32 left, step;
        if ((r.flags & FontDrawRequest::FlagProportional) == 0) {
            left = cursor + gsx * (cellWidth - m->advance) / 2;
            step = r.glyphWidth;
        } else {
            left = cursor;
            step = gsx * (info.letterSpacing + m->advance);
        }
        const f32 x0 = left + gsx * m->xOffset, y0 = top + gsy * m->yOffset;
        const f32 x1 = x0 + gsx * m->width, y1 = y0 + gsy * m->height;
        const FontCell& cell = page->getCell(static_cast<u32>(e.cell));
        const f32 ru = 1.0f / roundedWidth + 0.0000001f;
        const f32 tu0 = cell.x * ru, tv0 = cell.y / roundedHeight;
        const f32 tu1 = (cell.x + m->width) * ru, tv1 = (cell.y + m->height) / roundedHeight;
        const u32 b = s.vertex - batchVertex;
        u16* idx = s.indices + s.index;
        const u16 base = static_cast<u16>(b);
        idx[0] = base;
        idx[1] = static_cast<u16>(base + 1);
        idx[2] = static_cast<u16>(base + 2);
        idx[3] = static_cast<u16>(base + 1);
        idx[4] = static_cast<u16>(base + 3);
        idx[5] = static_cast<u16>(base + 2);
        auto* v = reinterpret_cast<ks::gfx::StandardVertex*>(s.vertices) + s.vertex;
        const f32 corners[4][4] = {{x0, y0, tu0, tv0}, {x1, y0, tu1, tv0}, {x0, y1, tu0, tv1}, {x1, y1, tu1, tv1}};
        for (u32 k = 0; k < 4; ++k) {
            v[k] = ks::gfx::StandardVertex{};
            v[k].position[0] = corners[k][0];
            v[k].position[1] = corners[k][1];
            std::memcpy(v[k].color, &color, 4);
            v[k].texCoord[0] = corners[k][2];
            v[k].texCoord[1] = corners[k][3];
        }
        s.vertex += 4;
        s.index += 6;
        cursor += step + r.letterSpacing;
    }
}

} // namespace ks::font
