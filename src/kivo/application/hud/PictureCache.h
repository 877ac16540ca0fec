#pragma once
// The picture cache: unit pictures of up to 0x28000 bytes kept between their file loads and
// the panels that show them. Entries are reference counted; a new picture takes the next entry
// without references, searched cyclically from where the last one was taken, and a cache whose
// entries are all referenced refuses it.
#include "common/Types.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

class PictureCache {
public:
    static constexpr int EntryCount = 106;
    static constexpr u32 EntryBytes = 0x28000;
    static constexpr i16 NoPicture = -1;

    struct Entry {
        i16 id = NoPicture;
        u16 refs = 0;
        u32 size = 0;
    };

    PictureCache();
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // The data area of all entries ("OBJECT" area); false when it has no room. Without it the
    // entries still count references and sizes.
    bool AllocateData();
    void ReleaseMemory();

    // Adds a reference to picture `id`, copying its bytes into a free entry when it is new.
    // False when the picture is larger than an entry or no entry is free.
    bool Add(const u8* bytes, u32 size, i16 id);
    bool Contains(i16 id) const { return Find(id) >= 0; }
    // Drops one reference (nothing at 0); the entry keeps its picture until it is taken.
    void Release(i16 id);
    // Every entry's references to 0 (the pictures stay).
    void ResetRefs();
    // The index of the entry holding `id`, -1 when none.
    int Find(i16 id) const;
    const Entry& At(int index) const { return entries_[index]; }
    const u8* EntryData(int index) const;

private:
    Entry entries_[EntryCount];
    u8* data_ = nullptr;
    int nextStart_ = 0;
};

// The game's cache (null before the start-up makes it).
PictureCache* GetPictureCache();
void SetPictureCache(PictureCache* cache);

bool IsPictureCached(const PictureCache* cache, i16 id);

// Builds a cached picture into an image draw object; the unit picture decoder installs it.
using CachedPictureBuilder = bool (*)(Kivo::Framework::MenuDrawObject* object, const u8* bytes, u32 size, u32 flags);
void SetCachedPictureBuilder(CachedPictureBuilder builder);
inline constexpr u32 PictureFlagB = 512, PictureFlagC = 1024;
// Finds `id` in the global cache and builds its picture into `object` (flags 512 from `b`,
// 1024 from `c`); 0 when the picture is absent, empty or no builder is installed.
int ApplyCachedPicture(Kivo::Framework::MenuDrawObject* object, i16 id, int a, bool b, bool c);
int ApplyCachedPictureIfAny(Kivo::Framework::MenuDrawObject* object, i16 id, int a);

} // namespace Kivo::Application
