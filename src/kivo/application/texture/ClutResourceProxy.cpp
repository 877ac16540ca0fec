#include "kivo/application/texture/ClutResourceProxy.h"

#include <cstring>

#include "kivo/application/texture/ColorFilter.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Framework {

namespace {

constexpr const char* Tag = "Framework/Common/Resource/ClutResourceProxy";
constexpr u32 HeaderSize = 12;

// The colour range [offset, offset + 4 count) of a blob of `limit` readable bytes.
bool ColourRange(const u8* blob, u32 limit, u32* offset, u32* count) {
    if (blob == nullptr || limit < HeaderSize) return false;
    const u32 length = ks::util::loadLE32(blob + 4);
    const u32 at = ks::util::loadLE32(blob + 8);
    if (at < HeaderSize || at >= limit) return false;
    const u32 room = (limit - at) / 4;
    *offset = at;
    *count = length / 4 < room ? length / 4 : room;
    return *count > 0;
}

u32 BlobLimit(const u8* blob) {
    const u32 total = ks::util::loadLE32(blob);
    return total < ClutResourceProxy::BufferSize ? total : ClutResourceProxy::BufferSize;
}

} // namespace

ClutResourceProxy::~ClutResourceProxy() {
    if (buffer != nullptr) Ov::Memory::Free(buffer);
}

void ClutResourceProxy::Release() {
    if (buffer != nullptr) Ov::Memory::Free(buffer);
    buffer = data = nullptr;
    changed = secondFlag = 0;
}

void ClutResourceProxy::Allocate(Ov::Memory::MemorySpaces area) {
    if (buffer != nullptr) Ov::Memory::Free(buffer);
    buffer = static_cast<u8*>(Ov::Memory::Allocate(BufferSize, 16, area, Tag, __LINE__));
    if (buffer != nullptr) std::memset(buffer, 0, BufferSize);
    data = buffer;
    changed = 0;
    secondFlag = 0;
}

bool ClutResourceProxy::Colours(u32* offset, u32* count) const {
    return data != nullptr && ColourRange(data, BlobLimit(data), offset, count);
}

u32 ClutResourceProxy::ColourCount() const {
    u32 offset = 0;
    u32 count = 0;
    return Colours(&offset, &count) ? count : 0;
}

u32 ClutResourceProxy::Colour(u32 i) const {
    u32 offset = 0;
    u32 count = 0;
    if (!Colours(&offset, &count) || i >= count) return 0;
    return ks::util::loadLE32(data + offset + 4 * i);
}

void ClutResourceProxy::Set(const u8* const* palettes, u32 count, u32 index, int type) {
    if (palettes == nullptr || index >= count || palettes[index] == nullptr || buffer == nullptr) return;
    const u8* blob = palettes[index];
    const u32 total = ks::util::loadLE32(blob);
    if (total == 0) return;
    changed = 1;
    const u32 copied = total < BufferSize ? total : BufferSize;
    std::memcpy(buffer, blob, copied);
    data = buffer;
    u32 offset = 0;
    u32 colours = 0;
    if (!Colours(&offset, &colours)) return;
    for (u32 i = 0; i < colours; ++i) {
        u8* at = buffer + offset + 4 * i;
        u32 c = ks::util::loadLE32(at);
        switch (type) {
        case TypeGrey:
        case TypeGreyAlso: c = 0xFF808080u; break;
        case TypeFiltered: c = Kivo::Application::ApplyColorFilter(c); break;
        case TypeWhite: c = 0xFFFFFFFFu; break; // a colour range exists only from 4 bytes on
        case TypeBlack: c = 0xFF000000u; break;
        default: break;
        }
        ks::util::storeLE32(at, c);
    }
}

void ClutResourceProxy::Blend(const u8* other, f32 t) {
    u32 offset = 0;
    u32 colours = 0;
    u32 otherOffset = 0;
    u32 otherColours = 0;
    if (other == nullptr || !Colours(&offset, &colours) ||
        !ColourRange(other, ks::util::loadLE32(other), &otherOffset, &otherColours))
        return;
    changed = 1;
    const u32 n = colours < otherColours ? colours : otherColours;
    for (u32 i = 0; i < n; ++i) {
        u8* at = data + offset + 4 * i;
        ks::util::storeLE32(at, Kivo::Application::LerpColor(ks::util::loadLE32(at),
                                                              ks::util::loadLE32(other + otherOffset + 4 * i), t));
    }
}

} // namespace Kivo::Framework
