#include "kivo/framework/MenuChipTexture.h"

#include <cstring>

#include "ov/graphics/Texture.h"
#include "ov/memory/Memory.h"

namespace Kivo::Framework {

namespace {

constexpr const char* SourceFile = "Framework/Menu/MenuResource";

ChipTexture g_chips[ChipTextureCount];
PartsPack g_packs[PartsPackCount];
u32 g_residentCodes[ResidentPackCount];
ChipTexture g_emptyChip;
PartsPack g_emptyPack;

} // namespace

const ChipTexture::Block* ChipTexture::FindPalette(u32 number) const {
    auto it = blocks.find(number);
    return it != blocks.end() ? &it->second : nullptr;
}

ChipTexture& EmptyChipTexture() {
    return g_emptyChip;
}
PartsPack& EmptyPartsPack() {
    return g_emptyPack;
}
ChipTexture& ChipTextureAt(int i) {
    return i >= 0 && i < ChipTextureCount ? g_chips[i] : g_emptyChip;
}
PartsPack& PartsPackAt(int i) {
    return i >= 0 && i < PartsPackCount ? g_packs[i] : g_emptyPack;
}
u32 GetResidentPackCode(int i) {
    return i >= 0 && i < ResidentPackCount ? g_residentCodes[i] : 0;
}
void SetResidentPackCode(int i, u32 code) {
    if (i >= 0 && i < ResidentPackCount) g_residentCodes[i] = code;
}

ChipTexture* FindChipTexture(u32 code) {
    for (ChipTexture& c : g_chips)
        if (c.IsLoaded() && c.code == code) return &c;
    return &g_emptyChip;
}

PartsPack* FindPartsPack(u32 code) {
    for (PartsPack& p : g_packs)
        if (p.IsUsed() && p.code == code) return &p;
    return &g_emptyPack;
}

bool GetChipRecord(const PartsPack& resource, i32 id, int index, int sub, PartsSprite& out) {
    return resource.IsUsed() && GetChipRecord(resource.parts, id, index, sub, out);
}

PartsPack* AddPartsPack(u32 code, u8* block, u64 size) {
    PartsPack* free = nullptr;
    for (PartsPack& p : g_packs)
        if (!p.IsUsed()) {
            free = &p;
            break;
        }
    PartsData parts;
    if (free == nullptr || !parts.Parse(block, size)) {
        Ov::Memory::Free(block);
        return &g_emptyPack;
    }
    *free = PartsPack{};
    free->data = block;
    free->size = size;
    free->parts = parts;
    free->code = code;
    free->flags = PartsPack::InUse | (parts.HasChipList() ? PartsPack::HasChips : 0) |
                  (parts.HasSpriteTables() ? PartsPack::HasSprites : 0);
    return free;
}

ChipTexture* AddChipTexture(u32 code, std::shared_ptr<Ov::Graphics::Texture> texture, u16 width, u16 height, u8 kind) {
    ChipTexture* loaded = FindChipTexture(code);
    if (loaded != &g_emptyChip) {
        ++loaded->refCount;
        return loaded;
    }
    for (ChipTexture& c : g_chips)
        if (c.flags == 0 && !c.texture) {
            ClearChipTexture(c);
            c.texture = std::move(texture);
            c.code = code;
            c.refCount = 0;
            c.flags = ChipTexture::Loaded;
            c.palette = 0;
            c.width = width;
            c.height = height;
            c.kind = kind;
            return &c;
        }
    return &g_emptyChip;
}

bool AddChipPalette(ChipTexture& chip, u32 number, const u32* words, u32 count) {
    if (&chip == &g_emptyChip || words == nullptr || count == 0) return false;
    auto* copy = static_cast<u32*>(Ov::Memory::Allocate(4 * u64(count), 16, Ov::Memory::MS_MENU, SourceFile, 0));
    if (copy == nullptr) return false;
    std::memcpy(copy, words, 4 * u64(count));
    auto it = chip.blocks.find(number);
    if (it != chip.blocks.end()) {
        Ov::Memory::Free(it->second.words);
        it->second = {copy, count};
    } else {
        chip.blocks.emplace(number, ChipTexture::Block{copy, count});
    }
    return true;
}

void ClearChipTexture(ChipTexture& chip) {
    chip.texture.reset();
    for (auto& [number, block] : chip.blocks)
        Ov::Memory::Free(block.words);
    chip.blocks.clear();
    Ov::Memory::Free(chip.buffer);
    chip.buffer = nullptr;
    chip.bufferSize = 0;
    chip.code = 0;
    chip.refCount = 0;
    chip.flags = 0;
    chip.palette = 0;
    chip.width = chip.height = 0;
    chip.kind = 0;
}

void ReleasePackChips(PartsPack& pack, bool force) {
    if ((pack.flags & PartsPack::HasChips) == 0) return;
    for (u32 i = 0; i < pack.parts.GetChipCount(); ++i) {
        i16 id = 0;
        u16 number = 0;
        if (!pack.parts.GetChip(i, id, number)) break;
        const u32 code = pack.parts.ChipCode(number);
        for (ChipTexture& c : g_chips) {
            if (c.code != code || c.flags == 0) continue;
            if (force) {
                if ((c.flags & ChipTexture::LoadPending) != 0) ClearChipTexture(c);
            } else if (--c.refCount < 0) {
                ClearChipTexture(c);
            }
            break;
        }
    }
}

bool ReleasePartsPack(PartsPack& pack) {
    if (&pack == &g_emptyPack || !pack.IsUsed()) return false;
    if (pack.chipUseCount > 0) {
        ReleasePackChips(pack, false);
        --pack.chipUseCount;
    }
    if (--pack.refCount >= 0) return false;
    Ov::Memory::Free(pack.data);
    pack = PartsPack{};
    return true;
}

void ReleaseMenuTables() {
    for (ChipTexture& c : g_chips)
        ClearChipTexture(c);
    for (PartsPack& p : g_packs) {
        Ov::Memory::Free(p.data);
        p = PartsPack{};
    }
    for (u32& code : g_residentCodes)
        code = 0;
}

} // namespace Kivo::Framework
