#include "kivo/application/hud/PictureCache.h"

#include <cstring>

#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {
PictureCache* g_pictureCache = nullptr;
CachedPictureBuilder g_pictureBuilder = nullptr;
} // namespace

PictureCache::PictureCache() = default;

PictureCache::~PictureCache() {
    ReleaseMemory();
    if (g_pictureCache == this) g_pictureCache = nullptr;
}

bool PictureCache::AllocateData() {
    if (data_ != nullptr) return true;
    data_ = static_cast<u8*>(Ov::Memory::Allocate(u64(EntryCount) * EntryBytes, 16, Ov::Memory::MS_OBJECT,
                                                  "Application/Hud/PictureCache", __LINE__));
    return data_ != nullptr;
}

void PictureCache::ReleaseMemory() {
    if (data_ != nullptr) Ov::Memory::Free(data_);
    data_ = nullptr;
    for (Entry& e : entries_)
        e.size = 0;
}

int PictureCache::Find(i16 id) const {
    if (id == NoPicture) return -1;
    for (int i = 0; i < EntryCount; ++i)
        if (entries_[i].id == id) return i;
    return -1;
}

bool PictureCache::Add(const u8* bytes, u32 size, i16 id) {
    if (size > EntryBytes || id == NoPicture) return false;
    const int held = Find(id);
    if (held >= 0) {
        if (entries_[held].refs != 0xFFFF) ++entries_[held].refs;
        return true;
    }
    const int start = nextStart_;
    for (int n = 0; n < EntryCount; ++n) {
        const int i = (start + n) % EntryCount;
        if (entries_[i].refs != 0) continue;
        // Without the cache's memory the entry is held but has no bytes to hand out.
        const bool copied = data_ != nullptr && bytes != nullptr && size != 0;
        if (copied) std::memcpy(data_ + u64(i) * EntryBytes, bytes, size);
        entries_[i] = Entry{id, 1, copied ? size : 0u};
        nextStart_ = (start + 1) % EntryCount;
        return true;
    }
    return false;
}

void PictureCache::Release(i16 id) {
    const int i = Find(id);
    if (i >= 0 && entries_[i].refs > 0) --entries_[i].refs;
}

void PictureCache::ResetRefs() {
    for (Entry& e : entries_)
        e.refs = 0;
}

const u8* PictureCache::EntryData(int index) const {
    if (data_ == nullptr || index < 0 || index >= EntryCount) return nullptr;
    return data_ + u64(index) * EntryBytes;
}

PictureCache* GetPictureCache() {
    return g_pictureCache;
}
void SetPictureCache(PictureCache* cache) {
    g_pictureCache = cache;
}

bool IsPictureCached(const PictureCache* cache, i16 id) {
    return cache != nullptr && cache->Contains(id);
}

void SetCachedPictureBuilder(CachedPictureBuilder builder) {
    g_pictureBuilder = builder;
}

int ApplyCachedPicture(Kivo::Framework::MenuDrawObject* object, i16 id, int, bool b, bool c) {
    const PictureCache* cache = g_pictureCache;
    if (cache == nullptr || object == nullptr || g_pictureBuilder == nullptr) return 0;
    const int i = cache->Find(id);
    if (i < 0 || cache->At(i).size == 0) return 0;
    const u8* bytes = cache->EntryData(i);
    if (bytes == nullptr) return 0;
    const u32 flags = (b ? PictureFlagB : 0u) | (c ? PictureFlagC : 0u);
    return g_pictureBuilder(object, bytes, cache->At(i).size, flags) ? 1 : 0;
}

int ApplyCachedPictureIfAny(Kivo::Framework::MenuDrawObject* object, i16 id, int a) {
    if (id == 0) return 0;
    return ApplyCachedPicture(object, id, a, false, false);
}

} // namespace Kivo::Application
