#pragma once
// The picture cache: unit pictures of up to 0x28000 bytes kept between their file loads and
// the panels that show them. Entries are reference counted; a new picture takes the next entry
// without references, searched cyclically from where the last one was taken, and a cache whose
// entries are all referenced refuses it. Pictures are shown through two channels, one per
// alternate frame, of two display buffers each, so a picture on screen is decoded once.
#include "common/Types.h"
#include "kivo/application/texture/MenuDynamicTexture.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

class PictureCache {
public:
    static constexpr int EntryCount = 105;
    static constexpr u32 EntryBytes = 0x28000;
    static constexpr u64 DisplayBytes = 0x48000; // one decoded picture
    static constexpr i16 NoPicture = -1;

    struct Entry {
        i16 id = NoPicture;
        u16 refs = 0;
        u32 size = 0;
    };
    struct DisplayBuffer {
        u8 inUse = 0;
        i16 id = NoPicture;
        u8 optionA = 0;
        u8 optionB = 0;
        MenuDynamicTexture holder;
    };

    PictureCache();
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // Empty entries and display buffers, no memory, and the global pointer set to this cache.
    void Init();
    // Clears the global pointer and empties the four display buffers' holders.
    void Destroy();
    // The start-up's allocations in the "OBJECT" area: the data block of all entries and the
    // two channel buffers; false (nothing kept) when memory is short. Without them the entries
    // still count references and sizes.
    bool AllocateMemory();
    void ReleaseMemory();

    // Shows picture `id` (its cached `bytes`) in image draw object `object`: a display buffer
    // of the current channel that holds it with the same options is taken again, else the
    // picture is decoded into a free one (the toggle names which to try first) and converted
    // by option B (sepia) then A (grey). False when both display buffers are busy or the bytes
    // do not decode into one.
    bool ShowPicture(Kivo::Framework::MenuDrawObject* object, i16 id, const u8* bytes, u32 size, i32 palette,
                     bool optionA, bool optionB);
    // The game frame's flip: the other channel, with both its display buffers free.
    void FlipChannel();
    const DisplayBuffer& Display(int channel, int k) const { return channels_[channel & 1][k & 1]; }
    u8 CurrentChannel() const { return channel_; }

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
    DisplayBuffer channels_[2][2];
    u8* channelBuffers_[2] = {}; // per channel the decoded pictures of display buffers 0 and 1
    u8 toggle_ = 0;
    u8 channel_ = 0;
};

// The game's cache (null before the start-up makes it).
PictureCache* GetPictureCache();
void SetPictureCache(PictureCache* cache);

bool IsPictureCached(const PictureCache* cache, i16 id);

// Finds `id` in the global cache and shows it in `object` with palette `a`, option B from `b`
// (sepia) and option A from `c` (grey); 0 when the picture is absent or empty or not shown.
int ApplyCachedPicture(Kivo::Framework::MenuDrawObject* object, i16 id, int a, bool b, bool c);
int ApplyCachedPictureIfAny(Kivo::Framework::MenuDrawObject* object, i16 id, int a);

} // namespace Kivo::Application
