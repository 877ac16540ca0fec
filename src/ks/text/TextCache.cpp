#include "ks/text/TextCache.h"

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/text/TextObject.h"

namespace ks::text {

void TextCache::operator delete(void* p) {
    ks::memory::free(p);
}

TextCache::TextCache(ks::memory::MemoryPool* pool_, u32 entryCount_, u8 mode_) : pool(pool_), mode(mode_) {
    if (pool == nullptr || entryCount_ == 0) return;
    entries = static_cast<Entry*>(pool->allocateZeroed(u64(entryCount_) * sizeof(Entry), 8));
    if (entries != nullptr) entryCount = entryCount_;
}

TextCache::~TextCache() {
    clear();
    if (entries != nullptr) pool->free(entries);
}

void TextCache::drop(Entry& e) {
    TextObject* t = e.text;
    e = Entry{0, nullptr, 0};
    if (t != nullptr) t->releaseReference();
}

ks::fnd::RefPtr<TextObject> TextCache::find(u64 key) {
    for (u32 i = 0; i < entryCount; ++i) {
        Entry& e = entries[i];
        if (e.text == nullptr || e.key != key) continue;
        e.lastUsedFrame = frame;
        return ks::fnd::RefPtr<TextObject>(e.text);
    }
    return {};
}

bool TextCache::insert(u64 key, TextObject* text) {
    if (entries == nullptr || text == nullptr) return false;
    Entry* target = nullptr;
    Entry* oldest = nullptr;
    for (u32 i = 0; i < entryCount && target == nullptr; ++i) {
        Entry& e = entries[i];
        if (e.text != nullptr && e.key == key) target = &e;
    }
    for (u32 i = 0; i < entryCount && target == nullptr; ++i) {
        Entry& e = entries[i];
        if (e.text == nullptr)
            target = &e;
        else if (oldest == nullptr || frame - e.lastUsedFrame > frame - oldest->lastUsedFrame)
            oldest = &e;
    }
    if (target == nullptr) target = oldest;
    text->addReference();
    drop(*target);
    *target = Entry{key, text, frame};
    return true;
}

void TextCache::advance() {
    const u32 keep = mode == 0 ? RetainFrames : 1;
    for (u32 i = 0; i < entryCount; ++i) {
        Entry& e = entries[i];
        if (e.text != nullptr && frame - e.lastUsedFrame >= keep) drop(e);
    }
    ++frame;
}

void TextCache::clear() {
    for (u32 i = 0; i < entryCount; ++i)
        drop(entries[i]);
}

u32 TextCache::getUsedCount() const {
    u32 n = 0;
    for (u32 i = 0; i < entryCount; ++i)
        if (entries[i].text != nullptr) ++n;
    return n;
}

} // namespace ks::text
