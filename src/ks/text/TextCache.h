#pragma once
// Parsed texts kept by key so that a text shown frame after frame is parsed once. Mode 0 keeps
// an entry while it is used at least once every RetainFrames frames; mode 1 (the alternative
// mode, for texts rebuilt often) drops it after the first frame it was not used in.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::text {

class TextObject;

class TextCache : public ks::fnd::UnCopyable {
public:
    static constexpr u32 RetainFrames = 60;

    struct Entry {
        u64 key;
        TextObject* text; // one counted reference; null while the entry is free
        u32 lastUsedFrame;
    };

    TextCache(ks::memory::MemoryPool* pool, u32 entryCount, u8 mode);
    // Destroys the entries, then the entry array.
    ~TextCache();
    static void operator delete(void* p);

    bool isValid() const { return entries != nullptr; }

    // The text under the key (counted as used this frame), or null.
    ks::fnd::RefPtr<TextObject> find(u64 key);
    // Keeps a reference under the key (replacing an older text there); with no free entry the
    // least recently used one gives way. False without entries or text.
    bool insert(u64 key, TextObject* text);
    // Once a frame: drops the entries the mode no longer keeps.
    void advance();
    void clear();

    u8 getMode() const { return mode; }
    u32 getEntryCount() const { return entryCount; }
    u32 getUsedCount() const;
    u32 getFrame() const { return frame; }

private:
    void drop(Entry& e);

    ks::memory::MemoryPool* pool;
    Entry* entries = nullptr;
    u32 entryCount = 0;
    u8 mode;
    u32 frame = 0;
};

} // namespace ks::text
