#include "ks/efx/EffectLoader.h"

#include <cstring>

#include "ks/efx/ByteLoad.h"
#include "ks/efx/Curve.h"
#include "ks/efx/Records.h"
#include "ks/efx/TextureUnit.h"
#include "ks/timeline/Timeline.h"

namespace ks::efx {

namespace {

u32 swap32(u32 v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

constexpr u32 tag4(char a, char b, char c, char d) {
    return u32(u8(a)) | (u32(u8(b)) << 8) | (u32(u8(c)) << 16) | (u32(u8(d)) << 24);
}
constexpr u32 TagKsbn = tag4('K', 'S', 'B', 'N');
constexpr u32 TagSym = tag4('S', 'Y', 'M', 0);
constexpr u32 TagPof0 = tag4('P', 'O', 'F', '0');

// The bounds every address of a loaded payload is checked against.
struct Range {
    const u8* begin;
    const u8* end;

    bool holds(const void* p, u64 bytes) const {
        const u8* b = static_cast<const u8*>(p);
        return b >= begin && b <= end && static_cast<u64>(end - b) >= bytes;
    }
    bool holdsString(const char* s) const {
        if (!holds(s, 1)) return false;
        return std::memchr(s, 0, static_cast<std::size_t>(end - reinterpret_cast<const u8*>(s))) != nullptr;
    }
};

bool aligned8(const void* p) {
    return (reinterpret_cast<u64>(p) & 7u) == 0;
}

const char* checkResourceLists(const EffectRecord* effect, const Range& r) {
    const ResourceList* lists = effect->resourceLists();
    for (u32 i = 0; i < EffectRecord::ResourceListCount; ++i) {
        const ResourceList& l = lists[i];
        if (l.total < 0 || l.directCount < 0 || l.directCount > l.total) return "a resource list's counts disagree";
        if (l.directCount > 0 && (!r.holds(l.direct, 8ull * u64(l.directCount)) || !aligned8(l.direct)))
            return "a resource list's direct table lies outside the payload";
        for (i32 k = 0; k < l.directCount; ++k)
            if (!r.holds(l.direct[k], 16)) return "a resource entry lies outside the payload";
        const u8* e = static_cast<const u8*>(l.first);
        for (i32 k = 0; k < l.total; ++k) {
            if (!r.holds(e, 16)) return "a resource list is shorter than its count";
            e = reinterpret_cast<const u8*>(load64(e + 8));
        }
    }
    return nullptr;
}

const char* checkRecord(const NodeRecord* rec, u32 minimum, const Range& r) {
    if (!r.holds(rec, NodeRecord::Size) || !aligned8(rec)) return "a node record lies outside the payload";
    const u32 size = rec->size();
    if (size < minimum || !r.holds(rec, size)) return "a node record is too small or runs past the payload";
    if (!r.holds(rec->header(), NodeHeader::Size)) return "a node header lies outside the payload";
    if (load64(rec->bytes() + NodeRecord::OffName) != 0 && !r.holdsString(rec->name()))
        return "a node name lies outside the payload";
    if (rec->timelineBlock() != nullptr) {
        if (!r.holds(rec->timelineBlock(), rec->timelineSize())) return "a timeline block lies outside the payload";
        if (!ks::timeline::isValidTimelineBlock(rec->timelineBlock(), rec->timelineSize()))
            return "a timeline block is damaged";
    }
    return nullptr;
}

// The curve block of an emitter record: every key and sample inside the payload; then the
// table over them is built afresh.
const char* checkCurves(const NodeRecord* rec, const Range& r) {
    auto* block = reinterpret_cast<CurveBlock*>(load64(rec->bytes() + EmitterCurveOffset));
    if (block == nullptr) return nullptr;
    if (!r.holds(block, sizeof(CurveBlock)) || !aligned8(block)) return "a curve block lies outside the payload";
    const u32 n = block->count;
    if (n > 4096 || !r.holds(block, sizeof(CurveBlock) + u64{n} * sizeof(Curve)))
        return "a curve block runs past the payload";
    Curve* curves = block->curves();
    for (u32 i = 0; i < n; ++i) {
        const Curve& c = curves[i];
        const u8* begin = reinterpret_cast<const u8*>(c.keysBegin);
        const u8* end = reinterpret_cast<const u8*>(c.keysEnd);
        if (begin == nullptr || end <= begin || (end - begin) % sizeof(CurveKey) != 0 ||
            (reinterpret_cast<u64>(begin) & 3u) != 0 || !r.holds(begin, static_cast<u64>(end - begin)))
            return "a curve's keys lie outside the payload";
        if (c.bakedCount < 0 || c.bakedCount > 65535) return "a curve's sample count is implausible";
        if (c.bakedCount > 0 &&
            ((reinterpret_cast<u64>(c.baked) & 3u) != 0 || !r.holds(c.baked, (u64(c.bakedCount) + 1) * sizeof(f32))))
            return "a curve's samples lie outside the payload";
    }
    block->table = CurveTable{};
    for (u32 i = 0; i < n; ++i)
        block->table.add(curves[i]);
    return nullptr;
}

u32 minimumSize(u32 kind) {
    switch (kind) {
    case KindGroupId:
        return NodeRecord::GroupSize;
    case KindEmitterId:
        return EmitterRecordSize;
    case KindParticleId:
        return NodeRecord::Size;
    default:
        return 0;
    }
}

} // namespace

u32 containerNameHash(const char* name) {
    u32 h = 0;
    for (const char* p = name; *p != 0; ++p)
        h = h * 33u + static_cast<u32>(static_cast<i32>(static_cast<signed char>(*p)));
    return h + (h >> 5);
}

bool walkContainer(u8* container, u64 size, bool (*fn)(void* user, const ChunkView& chunk), void* user) {
    u64 pos = 0;
    for (;;) {
        if (size < 12 || pos > size - 12) return false;
        u8* c = container + pos;
        u32 tag = load32(c);
        u32 chunkSize = load32(c + 4);
        u32 align = load16(c + 10);
        if ((c[9] & 1) != 0) {
            chunkSize = swap32(chunkSize);
            align = ((align & 0xFF) << 8) | (align >> 8);
        }
        if (tag == 0 && chunkSize == 0) return true;
        if (align == 0) align = 1;
        const u64 at = reinterpret_cast<u64>(c + 12);
        const u64 payloadAt = (at + align - 1) / align * align - reinterpret_cast<u64>(container);
        if (payloadAt > size || size - payloadAt < chunkSize) return false;
        if (!fn(user, ChunkView{tag, chunkSize, c, container + payloadAt})) return true;
        pos = (payloadAt + chunkSize + 3) & ~u64(3);
    }
}

const char* relocateContainer(u8* container, u64 size) {
    if (size < 12 || load32(container) != TagKsbn) return "not a KSBN container";
    if ((container[8] & 1) != 0) return nullptr;
    struct Check {
        u64 size;
        const char* error = nullptr;
        bool apply = false;
        u8* base = nullptr;
    } check{size};
    auto visit = [](void* user, const ChunkView& chunk) -> bool {
        auto& k = *static_cast<Check*>(user);
        if (chunk.tag != TagPof0) return true;
        if (chunk.size < 4) {
            k.error = "a relocation list is too short";
            return false;
        }
        const u32 n = load32(chunk.payload);
        if (n == 0 || u64(n - 1) * 4 > chunk.size - 4) {
            k.error = "a relocation list runs past its chunk";
            return false;
        }
        for (u32 i = 0; i + 1 < n; ++i) {
            const u32 offset = load32(chunk.payload + 4 + 4ull * i);
            if (u64(offset) + 8 > k.size) {
                k.error = "a relocated field lies outside the container";
                return false;
            }
            u8* field = k.base + offset;
            const u64 value = load64(field);
            if (value == 0) continue;
            if (value >= k.size) {
                k.error = "a relocated value lies outside the container";
                return false;
            }
            if (k.apply) {
                const u64 address = reinterpret_cast<u64>(k.base) + value;
                std::memcpy(field, &address, 8);
            }
        }
        return true;
    };
    check.base = container;
    if (!walkContainer(container, size, visit, &check))
        return check.error != nullptr ? check.error : "a chunk runs past the container";
    if (check.error != nullptr) return check.error;
    // A field named twice would be relocated twice: the second pass refuses what the first
    // one already turned into an address.
    check.apply = true;
    walkContainer(container, size, visit, &check);
    if (check.error != nullptr) return "a relocated field is named twice";
    container[8] |= 1;
    return nullptr;
}

const u8* findContainerSymbol(u8* container, u64 size, const char* name, u32* dataSize) {
    if (name == nullptr) return nullptr;
    struct Find {
        const char* name;
        u32 hash;
        Range range;
        const u8* data = nullptr;
        u32 size = 0;
    } find{name, containerNameHash(name), Range{container, container + size}};
    walkContainer(
        container, size,
        [](void* user, const ChunkView& chunk) -> bool {
            auto& f = *static_cast<Find*>(user);
            if (chunk.tag != TagSym || chunk.size < 24) return true;
            if (load32(chunk.payload + 16) != f.hash) return true;
            const char* stored = reinterpret_cast<const char*>(load64(chunk.payload + 8));
            if (!f.range.holdsString(stored) || std::strcmp(stored, f.name) != 0) return true;
            const u8* data = reinterpret_cast<const u8*>(load64(chunk.payload));
            const u32 bytes = load32(chunk.payload + 20);
            if (!f.range.holds(data, bytes)) return true;
            f.data = data;
            f.size = bytes;
            return false;
        },
        &find);
    if (dataSize != nullptr) *dataSize = find.size;
    return find.data;
}

LoadResult loadEffectPayload(u8* payload, u64 size, NodeCallback* callback) {
    LoadResult result;
    if (payload == nullptr) {
        result.error = "no payload";
        return result;
    }
    if (const char* why = relocateContainer(payload, size)) {
        result.error = why;
        return result;
    }
    const Range r{payload, payload + size};
    u32 effectSize = 0;
    auto* effect = reinterpret_cast<const EffectRecord*>(findContainerSymbol(payload, size, "effect", &effectSize));
    if (effect == nullptr) {
        result.error = "no effect symbol";
        return result;
    }
    if (effectSize < EffectRecord::Size || effect->kind() != KindRootId) {
        result.error = "the effect record is too small or not a root";
        return result;
    }
    if (const char* why = checkRecord(effect, EffectRecord::Size, r)) {
        result.error = why;
        return result;
    }
    if (const char* why = checkResourceLists(effect, r)) {
        result.error = why;
        return result;
    }
    const i32 levels = effect->levelCount();
    if (levels < 0 || levels > 4) {
        result.error = "the level count is outside 0-4";
        return result;
    }

    // Depth-first over the tree with an explicit stack; every record takes at least its node
    // part of the payload, so a tree with more records than fit is a cycle.
    const u64 budget = size / NodeRecord::Size;
    const NodeRecord* stack[64];
    u32 depth = 0;
    stack[depth++] = effect;
    u64 visited = 0;
    while (depth > 0) {
        const NodeRecord* rec = stack[--depth];
        u8* writable = const_cast<u8*>(rec->bytes());
        std::memcpy(writable + NodeRecord::OffCallback, &callback, 8);
        const i32 count = rec->childCount();
        if (count < 0) {
            result.error = "a child count is negative";
            return result;
        }
        const NodeRecord* child = rec->firstChild();
        for (i32 i = 0; i < count; ++i) {
            if (++visited > budget) {
                result.error = "the node tree does not end";
                return result;
            }
            const u32 kind = r.holds(child, NodeRecord::Size) ? child->kind() : 0;
            if (kind == KindRootId || kind > KindGroupId) {
                result.error = "a node record has no known kind";
                return result;
            }
            if (const char* why = checkRecord(child, minimumSize(kind), r)) {
                result.error = why;
                return result;
            }
            if (kind == KindEmitterId)
                if (const char* why = checkCurves(child, r)) {
                    result.error = why;
                    return result;
                }
            if (kind == KindEmitterId)
                if (const char* why =
                        checkTextureLayerBlock(child->bytes(), child->size(), EmitterTextureLayerOffset)) {
                    result.error = why;
                    return result;
                }
            if (child->effect() != effect) {
                result.error = "a node record names another effect";
                return result;
            }
            if (depth == 64) {
                result.error = "the node tree is deeper than 64";
                return result;
            }
            stack[depth++] = child;
            child = child->next();
        }
        if (child != nullptr) {
            result.error = "a child list is longer than its count";
            return result;
        }
    }
    result.effect = effect;
    result.nodeCount = static_cast<u32>(visited);
    return result;
}

} // namespace ks::efx
