#include "kivo/application/texture/UnitGraphicTable.h"

#include <cstring>

#include "kivo/application/texture/PictureData.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {
constexpr const char* UnitImageTag = "Application/Unit/UnitImage";
}

int UnitGraphicTable::Find(u16 id) const {
    if (id == NoGraphic) return -1;
    for (int i = 0; i < EntryCount; ++i) {
        if (entries[i].id == id) return i;
    }
    return -1;
}

const u8* UnitGraphicTable::EntryData(int i, u64* size) const {
    if (i < 0 || i >= EntryCount || data == nullptr || entries[i].id == NoGraphic) return nullptr;
    if (size != nullptr) *size = entries[i].size;
    return data + static_cast<u64>(i) * EntryBytes;
}

u8* UnitGraphicTable::SlotBuffer(int half, int slot) const {
    if (half < 0 || half > 1 || slot < 0 || slot >= SlotsPerHalf || halfBuffers[half] == nullptr) return nullptr;
    return halfBuffers[half] + static_cast<u64>(slot) * SlotBufferSize;
}

void UnitGraphicTable::Vacate(Entry& e) {
    e.holder.Release();
    e.useCountdown = 0;
}

// Decoded slots name their graphic by address; once those bytes change they match nothing.
void UnitGraphicTable::ForgetSlotsOver(const u8* from, u64 bytes) {
    for (auto& half : decode.halves) {
        for (Slot& s : half) {
            if (s.rawGraphic >= from && s.rawGraphic < from + bytes) s = Slot{};
        }
    }
}

void UnitGraphicTable::Add(const void* bytes, u64 size, u16 id) {
    if (id == NoGraphic) return;
    const u64 n = (size + EntryBytes - 1) / EntryBytes;
    if (size >= 1 && size <= EntryBytes) {
        if (Find(id) >= 0) {
            AddReference(id);
            return;
        }
        if (data == nullptr || bytes == nullptr) return;
        for (int k = 0; k < EntryCount; ++k) {
            const int i = static_cast<int>((nextStart + k) % EntryCount);
            Entry& e = entries[i];
            if (e.refs != 0) continue;
            u8* at = data + static_cast<u64>(i) * EntryBytes;
            ForgetSlotsOver(at, EntryBytes);
            Vacate(e);
            std::memcpy(at, bytes, size);
            e.id = id;
            e.refs = 1;
            e.spare = 0;
            e.size = size;
            nextStart = static_cast<u32>((i + 1) % EntryCount);
            return;
        }
        return;
    }

    // Large or empty: an earlier copy goes whatever its references.
    for (Entry& e : entries) {
        if (e.id != id) continue;
        e.refs = 0;
        e.id = NoGraphic;
        Vacate(e);
    }
    Compact();
    if (data == nullptr || n > static_cast<u64>(EntryCount)) return;
    const int need = n == 0 ? 1 : static_cast<int>(n);
    int first = -1;
    for (int i = 0; i + need <= EntryCount && first < 0; ++i) {
        bool free = true;
        for (int k = 0; k < need && free; ++k)
            free = entries[i + k].refs == 0;
        if (free) first = i;
    }
    if (first < 0) return;
    u8* at = data + static_cast<u64>(first) * EntryBytes;
    ForgetSlotsOver(at, static_cast<u64>(need) * EntryBytes);
    if (size != 0 && bytes != nullptr) std::memcpy(at, bytes, size);
    if (size >= 1 && bytes != nullptr) {
        for (int k = 0; k < need; ++k) {
            Entry& e = entries[first + k];
            Vacate(e);
            e.id = id;
            e.refs = 1;
            e.spare = 0;
            e.size = size - static_cast<u64>(k) * EntryBytes;
        }
    }
    nextStart = static_cast<u32>((first + static_cast<int>(n)) % EntryCount);
}

void UnitGraphicTable::AddReference(u16 id) {
    if (id == NoGraphic) return;
    for (Entry& e : entries) {
        if (e.id == id && e.refs != 0xFFFF) ++e.refs;
    }
}

void UnitGraphicTable::Release(u16 id) {
    if (id == NoGraphic) return;
    for (Entry& e : entries) {
        if (e.id != id || e.refs == 0) continue;
        if (--e.refs == 0) Vacate(e);
    }
}

void UnitGraphicTable::ResetRefs() {
    for (Entry& e : entries)
        e.refs = 0;
}

void UnitGraphicTable::Compact() {
    for (int i = 0; i < EntryCount; ++i) {
        if (entries[i].refs != 0) continue;
        int j = i + 1;
        while (j < EntryCount && entries[j].refs == 0)
            ++j;
        if (j == EntryCount) return;
        Entry& to = entries[i];
        Entry& from = entries[j];
        to.id = from.id;
        to.refs = from.refs;
        to.spare = from.spare;
        to.useCountdown = from.useCountdown;
        to.size = from.size;
        // The holder's palettes point into the old place: it is rebuilt on its next use.
        to.holder.Release();
        from.holder.Release();
        if (data != nullptr) {
            u8* dst = data + static_cast<u64>(i) * EntryBytes;
            u8* src = data + static_cast<u64>(j) * EntryBytes;
            ForgetSlotsOver(dst, EntryBytes);
            ForgetSlotsOver(src, EntryBytes);
            std::memcpy(dst, src, EntryBytes);
            std::memset(src, 0, EntryBytes);
        }
        from.id = NoGraphic;
        from.refs = 0;
        from.useCountdown = 0;
        from.size = 0;
    }
}

MenuDynamicTexture* UnitGraphicTable::FindTexture(u16 id, int mode, Ov::Graphics::CommandContext* context) {
    const int i = Find(id);
    if (i < 0 || !BuildTexture(i, mode, context)) return nullptr;
    return &entries[i].holder;
}

bool UnitGraphicTable::BuildTexture(int entry, int mode, Ov::Graphics::CommandContext* context) {
    u64 rawSize = 0;
    const u8* rawGraphic = EntryData(entry, &rawSize);
    if (rawGraphic == nullptr) return false;
    Entry& e = entries[entry];
    // The raw graphic lives in the table's own block, which the holder may mark (image offset).
    u8* raw = const_cast<u8*>(rawGraphic);
    const i16 picture = static_cast<i16>(e.id);

    if (mode == 0) {
        u32 ready = 0;
        if (!ReadLE32(raw, rawSize, 8, ready) || ready >= rawSize) return false;
        const bool ok = e.holder.SetData(raw + ready, rawSize - ready, nullptr, entry);
        if (e.useCountdown == 1) {
            if (context != nullptr) e.holder.Bind(*context);
            e.useCountdown = 0;
        }
        return ok;
    }
    if (mode != 1) return false;

    e.useCountdown = UseCountdown;
    const int half = decode.currentHalf & 1;
    for (int k = 0; k < SlotsPerHalf; ++k) {
        Slot& s = decode.halves[half][k];
        if (s.rawGraphic != rawGraphic || s.picture != picture) continue;
        u8* buffer = SlotBuffer(half, k);
        if (buffer == nullptr) return false;
        s.inUse = 1;
        return e.holder.SetData(buffer + SlotHeaderSize, s.dataSize, nullptr, entry);
    }

    int free = -1;
    for (int k = 0; k < SlotsPerHalf && free < 0; ++k) {
        if (decode.halves[half][k].inUse == 0) free = k;
    }
    if (free < 0) return false;
    u8* buffer = SlotBuffer(half, free);
    if (buffer == nullptr) return false;
    Slot& slot = decode.halves[half][free];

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

void UnitGraphicTable::Advance() {
    for (Entry& e : entries) {
        if (e.useCountdown != 0) --e.useCountdown;
    }
    decode.currentHalf ^= 1;
    for (Slot& s : decode.halves[decode.currentHalf & 1])
        s.inUse = 0;
}

void UnitGraphicTable::Destroy() {
    if (g_unitGraphicTable == this) g_unitGraphicTable = nullptr;
    for (Entry& e : entries)
        e.holder.Release();
}

bool UnitGraphicTable::AllocateMemory() {
    if (data != nullptr) return true;
    u8* block = static_cast<u8*>(
        Ov::Memory::Allocate(EntryBytes * EntryCount, 16, Ov::Memory::MS_OBJECT, UnitImageTag, 45));
    u8* half0 = static_cast<u8*>(
        Ov::Memory::Allocate(SlotBufferSize * SlotsPerHalf, 16, Ov::Memory::MS_OBJECT, UnitImageTag, 48));
    u8* half1 = static_cast<u8*>(
        Ov::Memory::Allocate(SlotBufferSize * SlotsPerHalf, 16, Ov::Memory::MS_OBJECT, UnitImageTag, 51));
    if (block == nullptr || half0 == nullptr || half1 == nullptr) {
        Ov::Memory::Free(block);
        Ov::Memory::Free(half0);
        Ov::Memory::Free(half1);
        return false;
    }
    data = block;
    halfBuffers[0] = half0;
    halfBuffers[1] = half1;
    for (Entry& e : entries)
        e = Entry{};
    nextStart = 0;
    decode = DecodeState{};
    ownsMemory = 1;
    return true;
}

void UnitGraphicTable::ReleaseMemory() {
    for (Entry& e : entries)
        e = Entry{};
    decode = DecodeState{};
    if (ownsMemory != 0) {
        Ov::Memory::Free(data);
        Ov::Memory::Free(halfBuffers[0]);
        Ov::Memory::Free(halfBuffers[1]);
    }
    ownsMemory = 0;
    data = nullptr;
    halfBuffers[0] = halfBuffers[1] = nullptr;
}

} // namespace Kivo::Application
