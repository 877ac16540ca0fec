#include "ks/font/FontTexture.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ks/font/FontRenderingQueue.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/TextureDb.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/thread/JobProcessor.h"
#include "ks/thread/Runnable.h"
#include "nn/os/Thread.h"

namespace ks::text::font {

namespace {

constexpr u32 GlyphFormat = 17; // one 8-bit channel
constexpr u32 LinearFlag = 0x4;
constexpr i32 NoTexture = -1;
const char* const KindNames[FontTextureKinds] = {"face", "outline", "shadow"};

using JobList = ks::fnd::IntrusiveList<FontRenderingJob>;

// Copies every fifth present image of one kind (1-based count) into the destination.
class ResultCopyJob final : public ks::thread::Runnable {
public:
    const JobList* list = nullptr;
    u8* base = nullptr;
    u32 pitch = 0;
    u32 kind = 0;
    u32 slice = 0;
    u32 width = 0; // the texture's: images are clipped to it
    u32 height = 0;

    void run() override {
        u32 n = 0;
        for (const FontRenderingJob& job : *list) {
            const RenderedGlyphImage& image = job.getImage(kind);
            if (image.state == RenderedGlyphImage::None) continue;
            if (++n % FontTexture::Slices != slice) continue;
            const GlyphRect& r = image.target;
            if (image.pixels == nullptr || r.height == 0 || r.x >= width || r.y >= height) continue;
            const u32 w = r.width < width - r.x ? r.width : width - r.x;
            const u32 h = r.height < height - r.y ? r.height : height - r.y;
            for (u32 row = 0; row < h; ++row)
                std::memcpy(base + u64(r.y + row) * pitch + r.x, image.pixels + u64(row) * r.width, w);
        }
    }
};

// Copies every fifth listed rectangle from the staging image into an open buffer.
class CopyRectJob final : public ks::thread::Runnable {
public:
    u8* destination = nullptr;
    const u8* source = nullptr;
    const FontTexture::RectList* list = nullptr;
    u32 pitch = 0;
    u32 slice = 0;
    u32 width = 0;
    u32 height = 0;

    void run() override {
        for (u32 i = slice; i < list->count; i += FontTexture::Slices) {
            const GlyphRect& r = list->rects[i];
            if (r.height == 0 || r.x >= width || r.y >= height) continue;
            const u32 w = r.width < width - r.x ? r.width : width - r.x;
            const u32 h = r.height < height - r.y ? r.height : height - r.y;
            for (u32 row = 0; row < h; ++row) {
                const u64 at = u64(r.y + row) * pitch + r.x;
                std::memcpy(destination + at, source + at, w);
            }
        }
    }
};

class MemCopyJob final : public ks::thread::Runnable {
public:
    u8* destination = nullptr;
    const u8* source = nullptr;
    u64 length = 0;

    void run() override {
        if (length != 0) std::memcpy(destination, source, length);
    }
};

// Posts a job, yielding while the processor's queue is full; runs it here when the processor
// can take nothing at all.
void post(ks::thread::JobProcessor& processor, ks::thread::Runnable& job) {
    if (processor.getJobCapacity() == 0 || processor.getWorkerCount() == 0) {
        job.run();
        return;
    }
    while (!processor.submit(&job))
        nn::os::YieldThread();
}

void settle(ks::thread::JobProcessor& processor) {
    if (processor.getJobCapacity() == 0 || processor.getWorkerCount() == 0) return;
    processor.waitIdle();
    processor.dispatch();
}

} // namespace

void FontTexture::operator delete(void* p) {
    ks::memory::free(p);
}

FontTexture* FontTexture::make(ks::memory::MemoryPool* pool) {
    if (pool == nullptr) return nullptr;
    void* memory = pool->allocate(sizeof(FontTexture), 16);
    if (memory == nullptr) return nullptr;
    auto* t = ::new (memory) FontTexture(pool);
    t->addReference();
    return t;
}

FontTexture::FontTexture(ks::memory::MemoryPool* pool_) : pool(pool_) {
    for (Plane& p : planes) {
        p.current = 0;
        p.count = 0;
        p.dirty = 0;
        for (u32 b = 0; b < MaxBuffers; ++b) {
            p.owned[b] = NoTexture;
            p.ids[b] = NoTexture;
            p.lists[b].count = 0;
        }
        p.staging = nullptr;
        p.mapped = nullptr;
    }
}

FontTexture::~FontTexture() {
    while (FontRenderingJob* job = pending.popFront())
        delete job;
    releaseBuffers();
}

ks::gfx::TextureDb* FontTexture::registryOf() const {
    if (registry != nullptr) return registry;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    return gfx != nullptr ? gfx->getTextureDb() : nullptr;
}

ks::gfx::MutableTexture* FontTexture::textureOf(i32 id) const {
    ks::gfx::TextureDb* db = registryOf();
    if (id == NoTexture || db == nullptr) return nullptr;
    return dynamic_cast<ks::gfx::MutableTexture*>(db->findInstanceTexture(static_cast<u32>(id)));
}

ks::gfx::MutableTexture* FontTexture::getCurrentTexture(u32 kind) const {
    if (kind >= FontTextureKinds || planes[kind].count == 0) return nullptr;
    return textureOf(planes[kind].ids[planes[kind].current]);
}

bool FontTexture::hasTexture(u32 kind) const {
    const Plane& p = planes[kind];
    if (p.count == 0 || p.ids[p.current] == NoTexture) return false;
    ks::gfx::TextureDb* db = registryOf();
    return db != nullptr && db->findInstanceTexture(static_cast<u32>(p.ids[p.current])) != nullptr;
}

void FontTexture::releaseBuffers() {
    ks::gfx::TextureDb* db = registryOf();
    for (Plane& p : planes) {
        for (u32 b = 0; b < MaxBuffers; ++b) {
            if (p.owned[b] != NoTexture && db != nullptr) {
                // An open buffer is closed before it goes.
                if (p.mapped != nullptr && b == p.current)
                    if (ks::gfx::MutableTexture* t = textureOf(p.owned[b])) t->createNvnTexture();
                ks::gfx::releaseTextureInstanceIn(*db, static_cast<i32>(p.owned[b]), 1);
            }
            p.owned[b] = NoTexture;
            p.ids[b] = NoTexture;
            p.lists[b].count = 0;
        }
        p.current = 0;
        p.count = 0;
        p.dirty = 0;
        p.staging = nullptr;
        p.mapped = nullptr;
    }
    ks::memory::free(staging);
    staging = nullptr;
    stagingSize = 0;
}

bool FontTexture::create(u32 w, u32 h, const FontTextureDesc& d) {
    releaseBuffers();
    registry = d.registry;
    ks::gfx::TextureDb* db = registryOf();
    const u32 count = d.bufferCount == 0 ? 1 : (d.bufferCount > MaxBuffers ? MaxBuffers : d.bufferCount);
    if (db == nullptr || d.objectPool == nullptr || w == 0 || h == 0) return false;
    width = w;
    height = h;
    const bool wanted[FontTextureKinds] = {true, d.outline != 0, d.shadow != 0};
    u32 pitch = 0;
    for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
        if (!wanted[kind]) continue;
        Plane& p = planes[kind];
        for (u32 b = 0; b < count; ++b) {
            char name[32];
            std::snprintf(name, sizeof(name), "_text_font_%s_%u", KindNames[kind], b);
            ks::gfx::MutableTextureDesc td;
            td.name = name;
            td.width = w;
            td.height = h;
            td.format = GlyphFormat;
            td.flags = u32(d.usage) | LinearFlag;
            td.sampler.minFilter = td.sampler.magFilter = d.unfiltered != 0 ? 0 : 1;
            td.sampler.wrap[0] = td.sampler.wrap[1] = 1;
            void* memory = d.objectPool->allocate(sizeof(ks::gfx::MutableTexture), 16);
            if (memory == nullptr) return false;
            auto* texture =
                ::new (memory) ks::gfx::MutableTexture(td, d.storagePool != nullptr ? d.storagePool : d.objectPool);
            texture->addReference();
            const i32 size[2] = {static_cast<i32>(w), static_cast<i32>(h)};
            const u32 id = texture->isCreated() ? db->addInstance(texture, name, size) : ks::gfx::kInvalidTextureId;
            pitch = texture->getRowPitch();
            texture->releaseReference(); // the registry holds it now, or it is gone
            if (id == ks::gfx::kInvalidTextureId) return false;
            p.owned[b] = static_cast<i32>(id);
            p.ids[b] = static_cast<i32>(id);
            // The kind counts what it has, so a failure later leaves it consistent.
            p.count = b + 1;
            p.dirty = 0xFFFFFFFFu;
        }
    }
    if (count < 2) return true;
    // The staging images, one per multi-buffered kind, at the textures' row pitch.
    const u64 image = (u64(pitch) * h + 63) & ~u64(63);
    u64 total = 0;
    for (u32 kind = 0; kind < FontTextureKinds; ++kind)
        if (planes[kind].count >= 2) total += image;
    staging = static_cast<u8*>(d.objectPool->allocateZeroed(total, 64));
    if (staging == nullptr) return false;
    stagingSize = total;
    u64 offset = 0;
    for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
        if (planes[kind].count < 2) continue;
        planes[kind].staging = staging + offset;
        offset += image;
    }
    return true;
}

bool FontTexture::initialize(const u32& faceId, const u32& outlineId, const u32& shadowId,
                             ks::gfx::TextureDb* textureRegistry) {
    releaseBuffers();
    registry = textureRegistry;
    const u32 ids[FontTextureKinds] = {faceId, outlineId, shadowId};
    for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
        Plane& p = planes[kind];
        p.current = 0;
        p.count = 1;
        p.ids[0] = static_cast<i32>(ids[kind]);
    }
    ks::gfx::TextureDb* db = registryOf();
    ks::gfx::TextureRef* face =
        db != nullptr && faceId != ks::gfx::kInvalidTextureId ? db->findInstanceTexture(faceId) : nullptr;
    auto* mutableFace = dynamic_cast<ks::gfx::MutableTexture*>(face);
    externalStorage = mutableFace != nullptr && mutableFace->getStorageMode() > 1 ? 1 : 0;
    if (auto* t = dynamic_cast<ks::gfx::Texture*>(face)) {
        width = t->getWidth();
        height = t->getHeight();
    }
    return true;
}

void FontTexture::addPending(FontRenderingJob* job) {
    if (job != nullptr) pending.pushBack(job);
}

u32 FontTexture::update(ks::thread::JobProcessor& processor) {
    u32 result = 0;
    bool multi[FontTextureKinds];
    ks::gfx::MutableTexture* current[FontTextureKinds];
    u32 pitch[FontTextureKinds] = {};
    for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
        Plane& p = planes[kind];
        p.mapped = nullptr;
        multi[kind] = p.count > 1;
        current[kind] = nullptr;
    }
    // Jobs whose images some buffer could not take yet stay for the next update.
    JobList kept;

    if (!pending.empty()) {
        u32 available = 0;
        for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
            current[kind] = getCurrentTexture(kind);
            if (current[kind] != nullptr) {
                available |= 1u << kind;
                pitch[kind] = current[kind]->getRowPitch();
            }
        }
        u8* destination[FontTextureKinds] = {};
        u32 marked = 0;
        u32 unopened = 0;
        for (const FontRenderingJob& job : pending) {
            for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
                if ((marked & (1u << kind)) != 0 || current[kind] == nullptr) continue;
                if (job.getImage(kind).state == RenderedGlyphImage::None) continue;
                if (multi[kind]) {
                    destination[kind] = planes[kind].staging;
                } else {
                    destination[kind] = current[kind]->isOpen() ? planes[kind].mapped : current[kind]->prepareStorage().data;
                    if (destination[kind] != nullptr) planes[kind].mapped = destination[kind];
                }
                if (destination[kind] != nullptr)
                    marked |= 1u << kind;
                else
                    unopened |= 1u << kind;
            }
            if (marked == available) break;
        }
        unopened &= ~marked;

        ResultCopyJob copies[FontTextureKinds][Slices];
        for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
            if ((marked & (1u << kind)) == 0) continue;
            for (u32 s = 0; s < Slices; ++s) {
                ResultCopyJob& c = copies[kind][s];
                c.list = &pending;
                c.base = destination[kind];
                c.pitch = pitch[kind];
                c.kind = kind;
                c.slice = s;
                c.width = width;
                c.height = height;
                if (s != 0) post(processor, c);
            }
        }

        if ((planes[0].count | planes[1].count | planes[2].count) >= 2) {
            // The rectangles go behind every buffer's list, or overflow it to a whole copy.
            GlyphRect collected[FontTextureKinds][RectCapacity];
            u32 collectedCount[FontTextureKinds] = {};
            for (const FontRenderingJob& job : pending)
                for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
                    const RenderedGlyphImage& image = job.getImage(kind);
                    if (image.state != RenderedGlyphImage::None && collectedCount[kind] < RectCapacity)
                        collected[kind][collectedCount[kind]++] = image.target;
                }
            for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
                if ((marked & (1u << kind)) == 0) continue;
                for (RectList& list : planes[kind].lists) {
                    if (list.count + collectedCount[kind] < RectCapacity) {
                        std::memcpy(list.rects + list.count, collected[kind], collectedCount[kind] * sizeof(GlyphRect));
                        list.count += collectedCount[kind];
                    } else {
                        list.count = RectCapacity;
                    }
                }
            }
        }
        for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
            if ((marked & (1u << kind)) == 0) continue;
            if (multi[kind]) planes[kind].mapped = nullptr;
            planes[kind].dirty = 0xFFFFFFFFu;
        }
        for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
            Plane& p = planes[kind];
            if (!multi[kind] || (p.dirty & (1u << p.current)) == 0 || current[kind] == nullptr) continue;
            if (p.mapped == nullptr) p.mapped = current[kind]->prepareStorage().data;
        }
        for (u32 kind = 0; kind < FontTextureKinds; ++kind)
            if ((marked & (1u << kind)) != 0) copies[kind][0].run();
        settle(processor);

        // A copied image is done with; a job keeps only what a buffer could not take yet.
        while (FontRenderingJob* job = pending.popFront()) {
            bool keep = false;
            for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
                RenderedGlyphImage& image = job->images[kind];
                if (image.state == RenderedGlyphImage::None) continue;
                if ((unopened & (1u << kind)) != 0)
                    keep = true;
                else
                    image.state = RenderedGlyphImage::None;
            }
            if (keep)
                kept.pushBack(job);
            else
                delete job;
        }
        result = marked;
    }

    CopyRectJob rectCopies[FontTextureKinds][Slices];
    MemCopyJob wholeCopies[FontTextureKinds][Slices];
    bool rects[FontTextureKinds] = {};
    bool whole[FontTextureKinds] = {};
    bool built = false;
    for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
        Plane& p = planes[kind];
        if (p.count < 2 || (p.dirty & (1u << p.current)) == 0) continue;
        p.dirty &= ~(1u << p.current);
        if (current[kind] == nullptr) current[kind] = getCurrentTexture(kind);
        if (p.mapped == nullptr && current[kind] != nullptr) p.mapped = current[kind]->prepareStorage().data;
        if (p.mapped == nullptr) continue;
        result |= 1u << kind;
        built = true;
        const RectList& list = p.lists[p.current];
        if (list.count < RectCapacity) {
            rects[kind] = true;
            for (u32 s = 0; s < Slices; ++s) {
                CopyRectJob& c = rectCopies[kind][s];
                c.destination = p.mapped;
                c.source = p.staging;
                c.list = &list;
                c.pitch = current[kind]->getRowPitch();
                c.slice = s;
                c.width = width;
                c.height = height;
                if (s != 0) post(processor, c);
            }
        } else {
            whole[kind] = true;
        }
    }
    for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
        if (!whole[kind]) continue;
        const Plane& p = planes[kind];
        u64 size = current[kind]->getLevelSize();
        const u64 limit = u64(current[kind]->getRowPitch()) * height;
        if (size > limit) size = limit;
        const u64 chunk = size / Slices;
        u64 offset = 0;
        for (u32 s = 0; s < Slices; ++s) {
            MemCopyJob& c = wholeCopies[kind][s];
            const u64 left = size - offset;
            c.length = s + 1 < Slices ? (chunk < left ? chunk : left) : left;
            c.destination = p.mapped + offset;
            c.source = p.staging + offset;
            offset += c.length;
            if (s != 1) post(processor, c);
        }
    }
    for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
        if (rects[kind]) rectCopies[kind][0].run();
        if (whole[kind]) wholeCopies[kind][1].run();
    }
    if (built) settle(processor);

    for (u32 kind = 0; kind < FontTextureKinds; ++kind) {
        Plane& p = planes[kind];
        const u32 valid = p.count >= 32 ? 0xFFFFFFFFu : (1u << p.count) - 1;
        if ((p.dirty & valid) == 0)
            for (RectList& list : p.lists)
                list.count = 0;
        if (p.mapped != nullptr) {
            if (ks::gfx::MutableTexture* t = current[kind] != nullptr ? current[kind] : getCurrentTexture(kind))
                t->createNvnTexture();
            p.mapped = nullptr;
        }
    }
    for (Plane& p : planes)
        p.current = p.count != 0 ? (p.current + 1) % p.count : 0;
    while (FontRenderingJob* job = kept.popFront())
        pending.pushBack(job);
    return result;
}

} // namespace ks::text::font
