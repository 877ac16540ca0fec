#include "kivo/application/hud/PictureCache.h"

#include <cstring>

#include "kivo/application/texture/PictureData.h"
#include "kivo/application/texture/TextureBank.h"
#include "kivo/framework/MenuDrawObject.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {
PictureCache* g_pictureCache = nullptr;
constexpr const char* FaceTag = "Application/Unit/Face";
} // namespace

PictureCache::PictureCache() = default;

PictureCache::~PictureCache() {
    ReleaseMemory();
    if (g_pictureCache == this) g_pictureCache = nullptr;
}

void PictureCache::Init() {
    ReleaseMemory();
    for (Entry& e : entries_)
        e = Entry{};
    nextStart_ = 0;
    for (auto& channel : channels_) {
        for (DisplayBuffer& d : channel)
            d = DisplayBuffer{};
    }
    toggle_ = 0;
    channel_ = 0;
    g_pictureCache = this;
}

void PictureCache::Destroy() {
    if (g_pictureCache == this) g_pictureCache = nullptr;
    for (auto& channel : channels_) {
        for (DisplayBuffer& d : channel)
            d.holder.Release();
    }
}

bool PictureCache::AllocateMemory() {
    if (data_ != nullptr) return true;
    u8* block = static_cast<u8*>(
        Ov::Memory::Allocate(u64(EntryCount) * EntryBytes, 16, Ov::Memory::MS_OBJECT, FaceTag, 73));
    u8* first = static_cast<u8*>(Ov::Memory::Allocate(2 * DisplayBytes, 16, Ov::Memory::MS_OBJECT, FaceTag, 76));
    u8* second = static_cast<u8*>(Ov::Memory::Allocate(2 * DisplayBytes, 16, Ov::Memory::MS_OBJECT, FaceTag, 79));
    if (block == nullptr || first == nullptr || second == nullptr) {
        Ov::Memory::Free(block);
        Ov::Memory::Free(first);
        Ov::Memory::Free(second);
        return false;
    }
    data_ = block;
    channelBuffers_[0] = first;
    channelBuffers_[1] = second;
    return true;
}

void PictureCache::ReleaseMemory() {
    for (auto& channel : channels_) {
        for (DisplayBuffer& d : channel)
            d = DisplayBuffer{};
    }
    Ov::Memory::Free(data_);
    Ov::Memory::Free(channelBuffers_[0]);
    Ov::Memory::Free(channelBuffers_[1]);
    data_ = nullptr;
    channelBuffers_[0] = channelBuffers_[1] = nullptr;
    for (Entry& e : entries_)
        e.size = 0;
}

void PictureCache::FlipChannel() {
    channel_ ^= 1;
    for (DisplayBuffer& d : channels_[channel_])
        d.inUse = 0;
}

namespace {

// The image draw object takes the holder's texture in place of its chip.
void GiveTexture(Kivo::Framework::MenuDrawObject* object, const MenuDynamicTexture& holder) {
    auto* image = dynamic_cast<Kivo::Framework::MenuImageDrawObject*>(object);
    if (image == nullptr) return;
    image->texture = holder.BackEndTexture();
    image->textureId = -1;
}

} // namespace

bool PictureCache::ShowPicture(Kivo::Framework::MenuDrawObject* object, i16 id, const u8* bytes, u32 size, i32 palette,
                               bool optionA, bool optionB) {
    // The layout engine has no palette for image panes: the palette index is not used.
    (void)palette;
    const u8 a = optionA ? 1 : 0;
    const u8 b = optionB ? 1 : 0;
    DisplayBuffer* channel = channels_[channel_ & 1];
    for (int k = 0; k < 2; ++k) {
        DisplayBuffer& d = channel[k];
        if (d.id != id || d.optionA != a || d.optionB != b || !d.holder.texture) continue;
        d.inUse = 1;
        GiveTexture(object, d.holder);
        return true;
    }
    int t = toggle_ & 1;
    if (channel[t].inUse != 0) t ^= 1;
    if (channel[t].inUse != 0) return false;
    toggle_ ^= 1;
    DisplayBuffer& d = channel[t];
    u8* buffer = channelBuffers_[channel_ & 1] != nullptr ? channelBuffers_[channel_ & 1] + t * DisplayBytes : nullptr;
    if (buffer == nullptr || bytes == nullptr) return false;
    // The buffer is overwritten from here on: whatever it showed is gone.
    d.holder.Release();
    d.id = NoPicture;
    // The decompressor stops at the buffer's end; a picture that would pass it is not shown.
    const PictureDecodeResult decoded = DecompressPicture(buffer, DisplayBytes, bytes, size);
    if (!decoded.complete || !d.holder.SetData(buffer, decoded.written, nullptr, id) || !d.holder.texture) {
        d.holder.Release();
        return false;
    }
    if (d.holder.texture->layerKind == Ov::Graphics::TextureLayerPlain)
        ConvertPicturePalette(d.holder, optionB, optionA);
    GiveTexture(object, d.holder);
    nn::diag::LogVerbose(1, "picture cache: picture %d decoded into display buffer %d of channel %d", id, t, channel_);
    d.id = id;
    d.optionA = a;
    d.optionB = b;
    d.inUse = 1;
    return true;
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

int ApplyCachedPicture(Kivo::Framework::MenuDrawObject* object, i16 id, int a, bool b, bool c) {
    PictureCache* cache = g_pictureCache;
    if (cache == nullptr || object == nullptr) return 0;
    const int i = cache->Find(id);
    if (i < 0 || cache->At(i).size == 0) return 0;
    const u8* bytes = cache->EntryData(i);
    if (bytes == nullptr) return 0;
    return cache->ShowPicture(object, id, bytes, cache->At(i).size, a, c, b) ? 1 : 0;
}

int ApplyCachedPictureIfAny(Kivo::Framework::MenuDrawObject* object, i16 id, int a) {
    if (id == 0) return 0;
    return ApplyCachedPicture(object, id, a, false, false);
}

} // namespace Kivo::Application
