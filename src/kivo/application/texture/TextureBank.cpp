#include "kivo/application/texture/TextureBank.h"

#include <cstring>

#include "kivo/application/texture/ColorFilter.h"
#include "kivo/application/texture/PictureData.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

u8* UnitTextureBank::SlotBuffer(int half, int slot) const {
    if (half < 0 || half > 1 || slot < 0 || slot >= SlotsPerHalf || halfBuffers[half] == nullptr) return nullptr;
    return halfBuffers[half] + static_cast<u64>(slot) * SlotBufferSize;
}

bool UnitTextureBank::GetSpriteTexture(int entry, const u8* rawGraphic, u64 rawSize, i16 picture, int mode,
                                       Ov::Graphics::CommandContext* context) {
    if (entry < 0 || entry >= EntryCount || rawGraphic == nullptr) return false;
    Entry& e = entries[entry];
    // The raw graphic lives in the bank's own store, which the holder may mark (image offset).
    u8* raw = const_cast<u8*>(rawGraphic);

    if (mode == 0) {
        u32 ready = 0;
        if (!ReadLE32(raw, rawSize, 8, ready) || ready >= rawSize) return false;
        const bool ok = e.holder.SetData(raw + ready, rawSize - ready, nullptr, entry);
        if (e.holdCountdown == 1) {
            if (context != nullptr) e.holder.Bind(*context);
            e.holdCountdown = 0;
        }
        return ok;
    }
    if (mode != 1) return false;

    e.holdCountdown = 4;
    const int half = currentHalf & 1;
    for (int k = 0; k < SlotsPerHalf; ++k) {
        Slot& s = halves[half][k];
        if (s.rawGraphic != rawGraphic || s.picture != picture) continue;
        u8* buffer = SlotBuffer(half, k);
        if (buffer == nullptr) return false;
        s.inUse = 1;
        return e.holder.SetData(buffer + SlotHeaderSize, s.dataSize, nullptr, entry);
    }

    int free = -1;
    for (int k = 0; k < SlotsPerHalf && free < 0; ++k) {
        if (halves[half][k].inUse == 0) free = k;
    }
    if (free < 0) return false;
    u8* buffer = SlotBuffer(half, free);
    if (buffer == nullptr) return false;
    Slot& slot = halves[half][free];

    u32 blockStart = 0;
    u32 blockEnd = 0;
    if (!ReadLE32(raw, rawSize, 12, blockStart) || !ReadLE32(raw, rawSize, 16, blockEnd) || blockStart > blockEnd ||
        blockEnd > rawSize)
        return false;
    const u64 address = reinterpret_cast<uintptr_t>(rawGraphic);
    std::memcpy(buffer, &address, SlotHeaderSize);
    const PictureDecodeResult decoded = DecompressPicture(buffer + SlotHeaderSize, SlotBufferSize - SlotHeaderSize,
                                                          raw + blockStart, blockEnd - blockStart);
    if (!decoded.complete) {
        // The buffer no longer holds what the record said; forget it.
        slot = Slot{};
        return false;
    }
    slot.inUse = 1;
    slot.picture = picture;
    slot.rawGraphic = rawGraphic;
    slot.dataSize = static_cast<u32>(decoded.written);
    return e.holder.SetData(buffer + SlotHeaderSize, decoded.written, nullptr, entry);
}

void UnitTextureBank::Advance() {
    for (Entry& e : entries) {
        if (e.holdCountdown != 0) --e.holdCountdown;
    }
    currentHalf ^= 1;
    for (Slot& s : halves[currentHalf & 1])
        s.inUse = 0;
}

void UnitTextureBank::Release() {
    for (Entry& e : entries)
        e.holder.Release();
}

int UnitTextureBank::FindEntry(u16 unitGraphicId) const {
    if (unitGraphicId == 0) return -1;
    for (int i = 0; i < EntryCount; ++i) {
        if (entries[i].blockCount != 0 && entries[i].unitGraphicId == unitGraphicId) return i;
    }
    return -1;
}

const u8* UnitTextureBank::RawGraphic(int entry, u64* size) const {
    if (entry < 0 || entry >= EntryCount || rawGraphics == nullptr || entries[entry].blockCount == 0) return nullptr;
    if (size != nullptr) *size = entries[entry].rawSize;
    return rawGraphics + static_cast<u64>(entry) * RawBlockSize;
}

int UnitTextureBank::RegisterRawGraphic(const void* bytes, u64 size, u16 unitNumber) {
    if (unitNumber == 0) return -1;
    const int present = FindEntry(unitNumber);
    if (present >= 0) {
        Entry& e = entries[present];
        if (e.useCount != 0xFFFF) ++e.useCount;
        return present;
    }
    if (bytes == nullptr || size == 0 || rawGraphics == nullptr) return -1;
    const u64 need = (size + RawBlockSize - 1) / RawBlockSize;
    if (need > static_cast<u64>(EntryCount)) return -1;

    // Which blocks the graphics already registered cover.
    bool taken[EntryCount] = {};
    for (int i = 0; i < EntryCount; ++i) {
        for (int k = 0; k < entries[i].blockCount && i + k < EntryCount; ++k)
            taken[i + k] = true;
    }
    int first = -1;
    for (int i = 0; i + static_cast<int>(need) <= EntryCount && first < 0; ++i) {
        bool free = true;
        for (int k = 0; k < static_cast<int>(need) && free; ++k)
            free = !taken[i + k];
        if (free) first = i;
    }
    if (first < 0) return -1;

    u8* at = rawGraphics + static_cast<u64>(first) * RawBlockSize;
    std::memcpy(at, bytes, size);
    // Decoded slots and cached textures of an earlier graphic in these blocks no longer match.
    for (auto& half : halves) {
        for (Slot& s : half) {
            if (s.rawGraphic >= at && s.rawGraphic < at + need * RawBlockSize) {
                s.rawGraphic = nullptr;
                s.picture = 0;
            }
        }
    }
    Entry& e = entries[first];
    e.Clear();
    e.unitGraphicId = unitNumber;
    e.useCount = 1;
    e.blockCount = static_cast<u16>(need);
    e.rawSize = size;
    return first;
}

void UnitTextureBank::ReleaseRawGraphic(u16 unitNumber) {
    const int i = FindEntry(unitNumber);
    if (i < 0) return;
    Entry& e = entries[i];
    if (e.useCount > 1) {
        --e.useCount;
        return;
    }
    e.Clear();
}

void UnitTextureBank::Entry::Clear() {
    holder.Release();
    holdCountdown = 0;
    unitGraphicId = 0;
    useCount = 0;
    blockCount = 0;
    rawSize = 0;
}

bool UnitTextureBank::AllocateStore() {
    if (rawGraphics != nullptr) return true;
    static constexpr const char* Tag = "Kivo/Application/Unit/UnitImage";
    u8* store =
        static_cast<u8*>(Ov::Memory::Allocate(RawBlockSize * EntryCount, 16, Ov::Memory::MS_OBJECT, Tag, __LINE__));
    u8* half0 =
        static_cast<u8*>(Ov::Memory::Allocate(SlotBufferSize * SlotsPerHalf, 16, Ov::Memory::MS_OBJECT, Tag, __LINE__));
    u8* half1 =
        static_cast<u8*>(Ov::Memory::Allocate(SlotBufferSize * SlotsPerHalf, 16, Ov::Memory::MS_OBJECT, Tag, __LINE__));
    if (store == nullptr || half0 == nullptr || half1 == nullptr) {
        Ov::Memory::Free(store);
        Ov::Memory::Free(half0);
        Ov::Memory::Free(half1);
        return false;
    }
    rawGraphics = store;
    halfBuffers[0] = half0;
    halfBuffers[1] = half1;
    ownsStore = 1;
    return true;
}

void UnitTextureBank::FreeStore() {
    for (Entry& e : entries)
        e.Clear();
    for (auto& half : halves) {
        for (Slot& s : half)
            s = Slot{};
    }
    if (ownsStore != 0) {
        Ov::Memory::Free(rawGraphics);
        Ov::Memory::Free(halfBuffers[0]);
        Ov::Memory::Free(halfBuffers[1]);
    }
    rawGraphics = nullptr;
    halfBuffers[0] = halfBuffers[1] = nullptr;
    ownsStore = 0;
}

u8* RotatingTextureBankB::PictureBuffer(int half, int k) const {
    if (half < 0 || half > 1 || k < 0 || k > 1 || halfBuffers[half] == nullptr) return nullptr;
    return halfBuffers[half] + static_cast<u64>(k) * PictureBufferSize;
}

namespace {

// Copies the holder's first palette into the frame's memory and records its upload.
void UploadPalette(const MenuDynamicTexture& holder, Ov::Graphics::CommandContext& context) {
    u8* colors = nullptr;
    u32 bytes = 0;
    if (!holder.GetPalette(0, colors, bytes) || bytes < 4) return;
    u8* copy = context.AllocateRaw(bytes);
    if (copy == nullptr) return;
    std::memcpy(copy, colors, bytes);
    context.SetUniformData(copy, static_cast<i32>(bytes / 4));
}

void TransformPalette(MenuDynamicTexture& holder, bool sepia, bool greyed) {
    u8* colors = nullptr;
    u32 bytes = 0;
    if (!holder.GetPalette(0, colors, bytes)) return;
    for (u32 at = 0; at + 4 <= bytes; at += 4) {
        u32 c = 0;
        ReadLE32(colors, bytes, at, c);
        if (sepia) c = ApplyColorFilter(c);
        if (greyed) c = GreyColor(c);
        WriteLE32(colors, at, c);
    }
}

u32 ScaleByte(u32 value, u32 scale) { return value * scale / 255; }

} // namespace

bool RotatingTextureBankB::DrawMenuUnitPicture(MenuUnitPictureDraw& object, u8 windowAlpha, f32 sepiaValue,
                                               Ov::Graphics::CommandContext& context) {
    int found = -1;
    for (int i = 0; i < IndexCount && found < 0; ++i) {
        if (index[i].picture == object.picture) found = i;
    }
    if (found < 0 || index[found].storedSize == 0 || pictures == nullptr) return false;
    const u8* block = pictures + static_cast<u64>(found) * PictureBlockSize;
    const u64 storeLeft = static_cast<u64>(IndexCount - found) * PictureBlockSize;
    const u64 blockBytes = index[found].storedSize < storeLeft ? index[found].storedSize : storeLeft;

    const u8 greyed = (object.flags & 0x60) != 0 ? 1 : 0;
    const u8 sepia = sepiaValue == 1.0f ? 1 : 0;
    auto recordSwitches = [&]() {
        if (greyed) context.SetStateFlag(PictureStateGreyed, true);
        if (sepia) context.SetStateFlag(PictureStateSepia, true);
    };

    const int base = (currentHalf & 1) * 2;
    bool drawn = false;
    for (int k = 0; k < 2 && !drawn; ++k) {
        DrawEntry& d = entries[base + k];
        if (d.picture != object.picture || d.greyed != greyed || d.sepia != sepia || !d.holder.texture) continue;
        recordSwitches();
        UploadPalette(d.holder, context);
        d.holder.Bind(context);
        d.inUse = 1;
        drawn = true;
    }

    if (!drawn) {
        int k = toggle & 1;
        if (entries[base + k].inUse != 0) k ^= 1;
        if (entries[base + k].inUse != 0) return false;
        toggle ^= 1;
        DrawEntry& d = entries[base + k];
        u8* buffer = PictureBuffer(currentHalf & 1, k);
        if (buffer == nullptr) return false;
        const PictureDecodeResult decoded = DecompressPicture(buffer, PictureBufferSize, block, blockBytes);
        // The buffer is overwritten now: whatever the entry held is gone.
        d.holder.texture.reset();
        if (!decoded.complete || !d.holder.SetData(buffer, decoded.written, nullptr, object.picture) ||
            !d.holder.texture) {
            d.holder.texture.reset();
            return false;
        }
        recordSwitches();
        if (d.holder.texture->layerKind == Kivo::Platform::TextureLayerPlain) {
            TransformPalette(d.holder, sepia != 0, greyed != 0);
            UploadPalette(d.holder, context);
        }
        d.holder.Bind(context);
        d.picture = object.picture;
        d.greyed = greyed;
        d.sepia = sepia;
        d.inUse = 1;
    }

    const u32 alpha = (static_cast<u32>(object.alpha) * windowAlpha * 129) >> 15;
    object.alpha = static_cast<u8>(alpha);
    if (!(object.alpha2 == 255 && alpha == 255)) {
        const u32 c = object.color;
        object.color = ScaleByte(c & 0xFF, alpha) | (ScaleByte((c >> 8) & 0xFF, alpha) << 8) |
                       (ScaleByte((c >> 16) & 0xFF, alpha) << 16) | (ScaleByte(c >> 24, object.alpha2) << 24);
    }
    return true;
}

} // namespace Kivo::Application
