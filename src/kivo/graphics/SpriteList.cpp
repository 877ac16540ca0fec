#include "kivo/graphics/SpriteList.h"

#include <cstdlib>

namespace Kivo::Graphics {

bool SpriteList::Append(const SpriteEntry& entry) {
    if (closed != 0) return false;
    if (refusedCount != 0 || count >= Capacity) {
        ++refusedCount;
        return false;
    }
    entries[count] = entry;
    entries[count].order = count;
    ++count;
    return true;
}

bool SpriteList::AppendExtra(u8 request) {
    if (closed != 0) return false;
    if (extraCount >= ExtraCapacity) {
        ++refusedCount;
        return false;
    }
    extraRequests[extraCount++] = request;
    return true;
}

void SpriteList::Open() {
    count = 0;
    extraCount = 0;
    refusedCount = 0;
    closed = 0;
}

void SpriteList::DrawAndClose(Ov::Graphics::CommandContext& context) {
    std::qsort(entries, count, sizeof entries[0], CompareSpriteEntries);
    for (u32 i = 0; i < count; ++i) {
        const SpriteEntry& e = entries[i];
        if (SpriteHandler h = g_spriteHandlers[e.Kind()][e.Column()]) h(context, e);
    }
    if (g_extraRequestDraw != nullptr)
        for (u32 i = 0; i < extraCount; ++i)
            g_extraRequestDraw(context, extraRequests[i]);
    closed = 1;
}

int CompareSpriteEntries(const void* a, const void* b) {
    const SpriteEntry& x = *static_cast<const SpriteEntry*>(a);
    const SpriteEntry& y = *static_cast<const SpriteEntry*>(b);
    if (x.key != y.key) return x.key > y.key ? -1 : 1;
    if (x.depth != y.depth) return x.depth < y.depth ? -1 : 1;
    if (x.order != y.order) return x.order < y.order ? -1 : 1;
    return 0;
}

} // namespace Kivo::Graphics
