#include "kivo/framework/MenuLoadGroup.h"

#include <cstdio>
#include <cstring>

#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuResourceSlot.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/platform/FileSystem.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/PixelTexture.h"
#include "ks/gfx/BtxImage.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Framework {

namespace {

constexpr const char* SourceFile = "Framework/Menu/MenuLoad";
constexpr u32 ReadFlags = 32;

MenuLoadRequest g_requests[MenuLoadRequestCount];
// The pool's records, and the spare one handed out when all are in use.
MenuLoadGroup g_groupPool[MenuLoadGroup::PoolSize + 1];
ChipTextureBuilder g_chipBuilder = nullptr;

void OnReadDone(Kivo::Platform::FileDesc* desc, void* user) {
    auto* request = static_cast<MenuLoadRequest*>(user);
    if (request == nullptr || request->file != desc) return;
    if ((desc->state.load() & (Kivo::Platform::FileFailed | Kivo::Platform::FileCancelled)) != 0) {
        Ov::Memory::Free(request->buffer);
        request->buffer = nullptr;
        request->size = 0;
    }
    request->Finish();
}

// Starts the read of (fileId, index), a packed entry, into a menu buffer of its unpacked size;
// false, with nothing held, when the file cannot be read.
bool StartRead(MenuLoadRequest* request, u16 fileId, u16 index, u32 area = Ov::Memory::MS_MENU) {
    using Kivo::Platform::g_fileSystem;
    if (g_fileSystem == nullptr) return false;
    Kivo::Platform::FileDesc* desc = g_fileSystem->Read(fileId, index, ReadFlags);
    if (desc == nullptr) return false;
    if (desc->file == nullptr || desc->size <= 0) {
        desc->Release();
        return false;
    }
    request->file = desc;
    desc->SetCallback(&OnReadDone, request);
    desc->Setup(
        [request, area](unsigned long size) -> void* {
            if (request->buffer != nullptr || size == 0) return nullptr;
            request->buffer =
                Ov::Memory::Allocate(size, 16, static_cast<Ov::Memory::MemorySpaces>(area), SourceFile, 61);
            request->size = request->buffer != nullptr ? static_cast<u32>(size) : 0;
            return request->buffer;
        },
        [](void*, unsigned long) {}, Kivo::Platform::FormatZip);
    return true;
}

// The requests that waited for the read of `entry` finish with it; with `lost` (nothing was
// read) they finish without the entry.
void FinishWaiters(const void* entry, bool lost) {
    for (MenuLoadRequest& r : g_requests) {
        if ((r.flags & (MenuLoadRequest::InUse | MenuLoadRequest::WaitsForRead)) !=
                (MenuLoadRequest::InUse | MenuLoadRequest::WaitsForRead) ||
            r.entry != entry)
            continue;
        r.flags &= ~MenuLoadRequest::WaitsForRead;
        if (lost) r.entry = nullptr;
        r.Finish();
    }
}

// A first load that brought nothing leaves no entry behind: the next request reads again.
void DropUnloadedLayout(PartsPack& pack) {
    nn::diag::LogVerbose(0, "kivo: menu layout package %d could not be read", static_cast<int>(pack.code));
    Ov::Memory::Free(pack.data);
    pack = PartsPack{};
}

void LayoutCompletion(MenuLoadRequest* request) {
    auto* pack = static_cast<PartsPack*>(request->entry);
    if (pack == nullptr) return;
    // The request that read the file stores it, even when later requests for the same package
    // have counted themselves in while it was reading.
    if ((request->flags & MenuLoadRequest::ReadsFile) != 0) {
        if (request->buffer == nullptr) {
            DropUnloadedLayout(*pack);
            FinishWaiters(pack, true);
            return;
        }
        pack->data = static_cast<u8*>(request->buffer);
        pack->size = request->size;
        request->buffer = nullptr;
        pack->flags &= static_cast<u8>(~PartsPack::Loading);
        if (!pack->parts.Parse(pack->data, pack->size))
            nn::diag::LogVerbose(0, "kivo: menu layout package %d is damaged; it shows nothing",
                                 static_cast<int>(pack->code));
        if (pack->parts.HasChipList()) pack->flags |= PartsPack::HasChips;
        if (pack->parts.HasSpriteTables()) pack->flags |= PartsPack::HasSprites;
        FinishWaiters(pack, false);
    }
    if ((request->flags & MenuLoadRequest::FollowTextures) == 0 || request->group == nullptr) return;
    ++pack->chipUseCount;
    if ((pack->flags & PartsPack::HasChips) == 0) return;
    for (u32 i = 0; i < pack->parts.GetChipCount(); ++i) {
        i16 id = 0;
        u16 number = 0;
        if (!pack->parts.GetChip(i, id, number)) break;
        request->group->RequestTexture(pack->parts.ChipCode(number));
    }
}

// The texture of a chip file: a BTX block, sized by its header when it carries one.
void BuildChipTexture(ChipTexture& chip, u8* buffer, u64 size) {
    chip.buffer = buffer;
    chip.bufferSize = size;
    chip.flags &= static_cast<u8>(~ChipTexture::LoadPending);
    if (g_chipBuilder != nullptr && g_chipBuilder(chip, buffer, size)) return;
    const Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    char name[32];
    std::snprintf(name, sizeof name, "chip(%u,%u)", chip.code >> 16, chip.code & 0xFFFF);
    if (graphics != nullptr) chip.texture = graphics->CreateBtxBlockTexture(name, buffer, size);
    ks::gfx::BtxImage image;
    if (image.parse(buffer, size, nullptr)) {
        chip.width = static_cast<u16>(image.levelWidth(0));
        chip.height = static_cast<u16>(image.levelHeight(0));
    }
}

void TextureCompletion(MenuLoadRequest* request) {
    auto* chip = static_cast<ChipTexture*>(request->entry);
    if (chip == nullptr || (request->flags & MenuLoadRequest::ReadsFile) == 0) return;
    if (request->buffer == nullptr) {
        nn::diag::LogVerbose(0, "kivo: menu chip texture %u/%u could not be read", chip->code >> 16,
                             chip->code & 0xFFFF);
        ClearChipTexture(*chip);
        FinishWaiters(chip, true);
        return;
    }
    BuildChipTexture(*chip, static_cast<u8*>(request->buffer), request->size);
    request->buffer = nullptr;
    FinishWaiters(chip, false);
}

// A resource read for a group: the first read to arrive fills the slot; with the keep flag the
// slot counts a use for the group's owner. A slot left with nothing is given back.
void ResourceCompletion(MenuLoadRequest* request) {
    auto* slot = static_cast<MenuResourceSlot*>(request->entry);
    if (slot == nullptr) return;
    if ((request->flags & MenuLoadRequest::ReadsFile) != 0) {
        if (slot->pendingReads > 0) --slot->pendingReads;
        if (request->buffer == nullptr)
            nn::diag::LogVerbose(0, "kivo: menu resource %08x could not be read", slot->id);
        else if (slot->data == nullptr && (request->flags & MenuLoadRequest::KeepResource) != 0) {
            slot->data = request->buffer;
            slot->size = request->size;
            slot->area = request->value;
            slot->keep = 1;
            request->buffer = nullptr;
        }
    }
    if ((request->flags & MenuLoadRequest::KeepResource) != 0 && slot->data != nullptr) ++slot->useCount;
    if (slot->useCount <= 0 && slot->data == nullptr && slot->pendingReads == 0) *slot = MenuResourceSlot{};
}

} // namespace

MenuLoadGroup* MenuLoadGroup::Acquire(MenuWindow* window) {
    for (int i = 0; i < PoolSize; ++i) {
        MenuLoadGroup& g = g_groupPool[i];
        if (g.IsActive()) continue;
        g.Begin(window);
        return &g;
    }
    // The spare: its counts start again, but it stays free for the next caller as well.
    MenuLoadGroup& spare = g_groupPool[PoolSize];
    spare.owner = window;
    spare.flags = 0;
    spare.issued = spare.completed = 0;
    return &spare;
}

void MenuLoadGroup::AddResource(MenuLoadGroup* group, u32 id, bool keep, u32 area) {
    if (group == nullptr || !group->IsActive()) return;
    Kivo::Platform::FileTable::HashRecord where;
    if (!FindMenuResourceEntry(Kivo::Platform::g_fileSystem, MenuLayoutFileId, id, &where)) return;
    MenuLoadRequest* request = AllocMenuLoadRequest(group);
    if (request == nullptr) return;
    MenuResourceSlot* slot = GetMenuResourceSlot(id);
    if (slot == nullptr) {
        *request = MenuLoadRequest{};
        return;
    }
    ++group->issued;
    request->entry = slot;
    request->completion = &ResourceCompletion;
    if (keep) request->flags |= MenuLoadRequest::KeepResource;
    request->value = area;
    if (slot->useCount <= 0 && slot->data == nullptr) {
        request->flags |= MenuLoadRequest::ReadsFile;
        ++slot->pendingReads;
        if (StartRead(request, where.fileId, where.index, area)) return;
    }
    request->Finish();
}

void MenuLoadGroup::Start(MenuLoadGroup* group) {
    if (group == nullptr) return;
    if (group == &g_groupPool[PoolSize]) {
        // The spare loads nothing; its owner hears at once instead of waiting for ever.
        nn::diag::LogVerbose(0, "kivo: all %d menu load groups are in use; a group completes without its resources",
                             PoolSize);
        if (group->owner != nullptr) group->owner->Send(MenuLoadGroupDoneMsg, 0, 0);
        return;
    }
    group->Close();
}

void MenuLoadGroup::ForgetOwner(const MenuWindow* window) {
    if (window == nullptr) return;
    for (MenuLoadGroup& g : g_groupPool)
        if (g.owner == window) g.owner = nullptr;
}

MenuLoadGroup* MenuLoadGroup::PoolRecord(int i) {
    return i >= 0 && i <= PoolSize ? &g_groupPool[i] : nullptr;
}

void SetChipTextureBuilder(ChipTextureBuilder builder) {
    g_chipBuilder = builder;
}

void MenuLoadGroup::Begin(MenuWindow* window) {
    owner = window;
    flags = Active;
    issued = 0;
    completed = 0;
}

MenuLoadRequest* MenuLoadGroup::RequestLayout(int layoutId, bool withTextures, u32 value) {
    if (!IsActive() || layoutId < 0 || layoutId > 0xFFFF) return nullptr;
    Kivo::Platform::FileTable::Element element;
    if (!FindFileTableEntry(Kivo::Platform::g_fileSystem, MenuLayoutFileId, static_cast<u16>(layoutId), &element))
        return nullptr;
    PartsPack* pack = FindLayoutCacheEntry(layoutId);
    if (pack == nullptr) return nullptr;
    MenuLoadRequest* request = AllocMenuLoadRequest(this);
    if (request == nullptr) {
        // The look-up counted one more user (or claimed the entry) for a request never made.
        if (--pack->refCount < 0) *pack = PartsPack{};
        return nullptr;
    }
    ++issued;
    request->entry = pack;
    request->completion = &LayoutCompletion;
    if (withTextures) request->flags |= MenuLoadRequest::FollowTextures;
    request->value = value;
    if (pack->refCount <= 0 && (pack->flags & PartsPack::Loading) == 0 && pack->data == nullptr) {
        pack->flags |= PartsPack::Loading;
        request->flags |= MenuLoadRequest::ReadsFile;
        if (StartRead(request, MenuLayoutFileId, static_cast<u16>(layoutId))) return request;
    } else if ((pack->flags & PartsPack::Loading) != 0) {
        // Its first read still runs: this one completes with it, not before its data exists.
        request->flags |= MenuLoadRequest::WaitsForRead;
        return request;
    }
    request->Finish();
    return nullptr;
}

MenuLoadRequest* MenuLoadGroup::RequestTexture(u32 texture) {
    if (!IsActive()) return nullptr;
    ChipTexture* chip = FindTextureCacheEntry(texture);
    if (chip == nullptr) return nullptr;
    MenuLoadRequest* request = AllocMenuLoadRequest(this);
    if (request == nullptr) {
        if (--chip->refCount < 0) ClearChipTexture(*chip);
        return nullptr;
    }
    ++issued;
    request->entry = chip;
    request->completion = &TextureCompletion;
    if (chip->refCount <= 0 && (chip->flags & ChipTexture::LoadPending) == 0 && !chip->texture &&
        chip->buffer == nullptr) {
        chip->flags |= ChipTexture::LoadPending;
        request->flags |= MenuLoadRequest::ReadsFile;
        if (StartRead(request, static_cast<u16>(texture >> 16), static_cast<u16>(texture & 0xFFFF))) return request;
    } else if ((chip->flags & ChipTexture::LoadPending) != 0) {
        request->flags |= MenuLoadRequest::WaitsForRead;
        return request;
    }
    request->Finish();
    return nullptr;
}

void MenuLoadGroup::Close() {
    flags |= Closed;
    NotifyDone(false);
}

void MenuLoadGroup::NotifyDone(bool oneFinished) {
    if (!IsActive()) return;
    if (oneFinished) ++completed;
    if ((flags & Closed) == 0 || completed != issued) return;
    flags &= ~Active;
    if (owner != nullptr) owner->Send(MenuLoadGroupDoneMsg, 0, 0);
}

void MenuLoadRequest::Finish() {
    if (completion != nullptr) completion(this);
    // A completion that did not take the bytes leaves them to be freed here.
    Ov::Memory::Free(buffer);
    if (group != nullptr) group->NotifyDone(true);
    if (file != nullptr) {
        file->SetCallback(nullptr, nullptr);
        file->Release();
    }
    *this = MenuLoadRequest{};
}

MenuLoadRequest* AllocMenuLoadRequest(MenuLoadGroup* group) {
    for (MenuLoadRequest& r : g_requests) {
        if ((r.flags & MenuLoadRequest::InUse) != 0) continue;
        r = MenuLoadRequest{};
        r.flags = MenuLoadRequest::InUse;
        r.group = group;
        return &r;
    }
    return nullptr;
}

PartsPack* FindLayoutCacheEntry(int layoutId) {
    const u32 code = static_cast<u32>(layoutId);
    for (int i = 0; i < PartsPackCount; ++i) {
        PartsPack& p = PartsPackAt(i);
        if (p.IsUsed() && p.code == code) {
            ++p.refCount;
            return &p;
        }
    }
    for (int i = 0; i < PartsPackCount; ++i) {
        PartsPack& p = PartsPackAt(i);
        if (p.IsUsed()) continue;
        p = PartsPack{};
        p.code = code;
        p.flags = PartsPack::InUse;
        p.chipUseCount = 0;
        return &p;
    }
    return nullptr;
}

ChipTexture* FindTextureCacheEntry(u32 texture) {
    for (int i = 0; i < ChipTextureCount; ++i) {
        ChipTexture& c = ChipTextureAt(i);
        if (c.flags != 0 && c.code == texture) {
            ++c.refCount;
            return &c;
        }
    }
    for (int i = 0; i < ChipTextureCount; ++i) {
        ChipTexture& c = ChipTextureAt(i);
        if (c.flags != 0 || c.texture) continue;
        ClearChipTexture(c);
        c.code = texture;
        c.flags = ChipTexture::Loaded;
        return &c;
    }
    return nullptr;
}

bool FindFileTableEntry(const Kivo::Platform::FileSystem* files, u16 category, u16 id,
                        Kivo::Platform::FileTable::Element* out) {
    Kivo::Platform::FileTable::Element element;
    if (files == nullptr || !files->Resolve(category, id, &element)) return false;
    if (out != nullptr) *out = element;
    return true;
}

} // namespace Kivo::Framework
