#pragma once
// Load groups: a menu that needs several layout packages and their chip textures before it can
// open asks for them through a group; when every request of the closed group has finished, the
// owner window hears MenuLoadGroupDoneMsg. Loaded packages and textures stay in the parts-pack
// and chip-texture tables, so asking again for a loaded file finishes at once.
#include "common/Types.h"
#include "kivo/platform/FileTable.h"

namespace Kivo::Platform {
class FileDesc;
class FileSystem;
} // namespace Kivo::Platform

namespace Kivo::Framework {

class MenuWindow;
struct MenuLoadRequest;
struct PartsPack;
struct ChipTexture;

// Sent to a group's owner when its last request finished after it was closed (parameters 0).
inline constexpr u32 MenuLoadGroupDoneMsg = 3;
// The game file category of the layout packages.
inline constexpr u16 MenuLayoutFileId = 500;
inline constexpr int MenuLoadRequestCount = 32;

class MenuLoadGroup {
public:
    enum : u32 { Active = 0x1, Closed = 0x2 };

    // The static pool of groups for resources loaded by id (the title's layout resources): a
    // record's Active bit is its in-use bit, Closed its started bit, `issued` the entries added.
    static constexpr int PoolSize = 15;
    // The first free record, taken for `owner` with its counts at 0. With all 15 in use the
    // spare record is handed out without being marked.
    static MenuLoadGroup* Acquire(MenuWindow* owner);
    // Adds resource `id` of the menu file: nothing when the group is not in use, the file
    // tables do not list the id, or no request or resource slot is free. A resource not loaded
    // yet is read into memory area `area`; a loaded one completes at once. With `keep` the
    // read bytes stay in the resource slot, which counts one more use for the group's owner.
    static void AddResource(MenuLoadGroup* group, u32 id, bool keep, u32 area);
    // No more resources: the group completes (owner message, record freed) once all it added
    // have arrived, at once when they have. The spare record completes at once.
    static void Start(MenuLoadGroup* group);
    static void Check(MenuLoadGroup* group, bool countOne) {
        if (group != nullptr) group->NotifyDone(countOne);
    }
    // The owner is going: its records complete without telling anyone.
    static void ForgetOwner(const MenuWindow* owner);
    static MenuLoadGroup* PoolRecord(int i);

    // Ready to take requests for `owner`; the counts start again.
    void Begin(MenuWindow* owner);
    // The request while its file is being read; null when the request finished at once (the
    // package was loaded already) or could not be made (group not active, the layout is not in
    // the file tables, no cache entry or request slot free).
    MenuLoadRequest* RequestLayout(int layoutId, bool withTextures, u32 value);
    // The same for the chip texture `texture` (file id << 16 | index).
    MenuLoadRequest* RequestTexture(u32 texture);
    // No further requests will be issued: a group whose requests all finished completes now.
    void Close();
    void NotifyDone(bool oneFinished);

    bool IsActive() const { return (flags & Active) != 0; }

    MenuWindow* owner = nullptr;
    u32 flags = 0;
    i32 issued = 0;
    i32 completed = 0;
};

struct MenuLoadRequest {
    // WaitsForRead: another request reads the entry; this one finishes when that read does.
    enum : u32 { InUse = 0x1, FollowTextures = 0x2, ReadsFile = 0x4, KeepResource = 0x8, WaitsForRead = 0x10 };
    using Completion = void (*)(MenuLoadRequest* request);

    // Runs the completion, tells the group, gives back the file request and frees the slot.
    void Finish();

    Kivo::Platform::FileDesc* file = nullptr;
    // The file's bytes (area MENU); null when nothing was read or the read failed. A
    // completion that keeps the buffer clears this field.
    void* buffer = nullptr;
    u32 size = 0;
    MenuLoadGroup* group = nullptr;
    void* entry = nullptr; // PartsPack, ChipTexture or MenuResourceSlot
    Completion completion = nullptr;
    u32 flags = 0;
    u32 value = 0; // for a resource, the memory area of its bytes
};

// Makes a loaded chip file's texture (and sets its texel size); false when it cannot. The
// game installs the picture reader; without one, only the BTX loader is tried.
using ChipTextureBuilder = bool (*)(ChipTexture& chip, const u8* data, u64 size);
void SetChipTextureBuilder(ChipTextureBuilder builder);

// The first free request slot, cleared, in use and bound to `group`; null when all 32 are used.
MenuLoadRequest* AllocMenuLoadRequest(MenuLoadGroup* group);
// The used entry with that identifier, counted once more, or the first free one claimed for it;
// null when all 64 are used. A claimed entry keeps its reference count of 0 until released.
PartsPack* FindLayoutCacheEntry(int layoutId);
ChipTexture* FindTextureCacheEntry(u32 texture);
// The first mounted table in priority order that lists (category, id).
bool FindFileTableEntry(const Kivo::Platform::FileSystem* files, u16 category, u16 id,
                        Kivo::Platform::FileTable::Element* out);

} // namespace Kivo::Framework
