#include "ks/memory/MemoryPoolDl.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ks/memory/PoolPoison.h"
#include "nn/diag/Log.h"

// Chunk format: [prevFoot][head][payload...]. prevFoot holds the previous chunk's size while
// that chunk is free (it overlaps the end of its payload); head holds the size with bit 0 set
// while the previous chunk is in use and bit 1 while this one is. Free chunks carry their
// links in the payload and their size again in the next chunk's prevFoot. Two free chunks are
// never neighbours. The state is an in-use chunk at the start of the range; the top chunk runs
// up to a fencepost at the end.
//
// Freed small chunks first go to a per-size cache, still marked in use (bit 2 tells them
// apart), and are handed out again by size; they are coalesced when the cache is full, before
// a walk, and before an allocation would fail, so the totals and the failure point stay those
// of the plain allocator while the common free-then-allocate-again pattern skips the bins.

namespace ks::memory {
KS_POOL_UNCHECKED_BEGIN
namespace {

constexpr u64 Align = 8;
constexpr u64 PInUse = 1;
constexpr u64 CInUse = 2;
constexpr u64 Flags = PInUse | CInUse;
constexpr u64 Cached = 4;
constexpr u64 Overhead = 8;
constexpr u64 MinChunk = 32;
constexpr u64 MinRequest = MinChunk - Overhead - 1;
constexpr u64 MaxRequest = ~u64(0) - 127; // 2^64 - 128
constexpr u64 StateChunkSize = 944;
constexpr u64 FencepostSize = 72;
constexpr u64 SmallBins = 32;
constexpr u64 TreeBins = 32;
constexpr u64 LargeMin = 256;
constexpr u32 TreeBinShift = 8;
// The cache holds at most this share of the range, and never more than CacheMaxBytes.
constexpr u64 CacheShareShift = 4;
constexpr u64 CacheMaxBytes = 1 << 20;

struct Chunk {
    u64 prevFoot;
    u64 head;
    Chunk* fd;
    Chunk* bk;
};

struct TreeChunk {
    u64 prevFoot;
    u64 head;
    TreeChunk* fd;
    TreeChunk* bk;
    TreeChunk* child[2];
    TreeChunk* parent;
    u32 index;
};

// Parent marker of a bin's root (a ring member outside the tree has a null parent).
TreeChunk* const RootParent = reinterpret_cast<TreeChunk*>(uintptr_t(1));

struct Segment {
    u8* base;
    u64 size;
    u32 flags; // 1: external, never released
};

struct State {
    u32 smallMap;
    u32 treeMap;
    u64 dvSize;
    u64 topSize;
    u8* leastAddr;
    Chunk* dv;
    Chunk* top;
    Chunk* smallBins[SmallBins];
    TreeChunk* treeBins[TreeBins];
    Segment seg;
    Chunk* cache[SmallBins]; // singly linked through fd
    u64 cachedBytes;
    u64 cacheLimit;
};
static_assert(sizeof(State) <= StateChunkSize - 2 * sizeof(u64));

// A chunk whose header or links do not hold: a double free, a block freed into the wrong pool,
// or a write past a block. Said before the end, so the run's log shows why it stopped.
[[noreturn]] void corrupted(const void* chunk = nullptr) {
    nn::diag::LogVerbose(0, "memory pool: a chunk's header or links are corrupt (chunk %p)", chunk);
    std::fflush(stderr);
    std::abort();
}

inline u64 chunkSize(const void* c) {
    return static_cast<const Chunk*>(c)->head & ~(Align - 1) & ~Flags;
}
inline bool cinuse(const Chunk* c) {
    return c->head & CInUse;
}
inline bool pinuse(const Chunk* c) {
    return c->head & PInUse;
}
inline Chunk* at(void* c, u64 off) {
    return reinterpret_cast<Chunk*>(static_cast<u8*>(c) + off);
}
inline Chunk* before(void* c, u64 off) {
    return reinterpret_cast<Chunk*>(static_cast<u8*>(c) - off);
}
inline void* toMem(void* c) {
    return static_cast<u8*>(c) + 16;
}
inline Chunk* toChunk(const void* m) {
    return reinterpret_cast<Chunk*>(const_cast<u8*>(static_cast<const u8*>(m)) - 16);
}

// What an owner of a block may touch: the payload, which runs into the next chunk's prevFoot.
inline u64 userBytesOf(const void* mem) {
    return chunkSize(toChunk(mem)) - Overhead;
}
// A block handed out: its header word (read by size queries) and its payload.
inline void handOut(void* mem) {
    unpoisonLiveBytes(static_cast<u8*>(mem) - 8, userBytesOf(mem) + 8);
}

inline u64 padRequest(u64 n) {
    return (n + Overhead + Align - 1) & ~(Align - 1);
}
inline u64 requestToSize(u64 n) {
    return n < MinRequest ? MinChunk : padRequest(n);
}
inline bool isSmall(u64 s) {
    return (s >> 3) < SmallBins;
}

inline void setFoot(Chunk* c, u64 s) {
    at(c, s)->prevFoot = s;
}
inline void setFreeWithPinuse(Chunk* c, u64 s) {
    c->head = s | PInUse;
    setFoot(c, s);
}
inline void setInuse(Chunk* c, u64 s) {
    c->head = (c->head & PInUse) | s | CInUse;
    at(c, s)->head |= PInUse;
}
inline void setInuseAndPinuse(Chunk* c, u64 s) {
    c->head = s | PInUse | CInUse;
    at(c, s)->head |= PInUse;
}
inline void setSizeAndPinuseOfInuse(Chunk* c, u64 s) {
    c->head = s | PInUse | CInUse;
}

u32 treeIndex(u64 s) {
    const u64 x = s >> TreeBinShift;
    if (x == 0) return 0;
    if (x > 0xFFFF) return TreeBins - 1;
    const u32 k = 63 - static_cast<u32>(__builtin_clzll(x));
    return (k << 1) + static_cast<u32>((s >> (k + TreeBinShift - 1)) & 1);
}

// Shift that brings the first size bit below a bin's leading bits to the top.
u32 treeKeyShift(u32 i) {
    return i == TreeBins - 1 ? 0 : 63 - ((i >> 1) + TreeBinShift - 2);
}

class Heap {
public:
    explicit Heap(State* s) : m(s) {}

    void* malloc(u64 bytes);
    void* memalign(u64 alignment, u64 bytes);
    void* realloc(void* mem, u64 bytes);
    void free(void* mem);
    // Coalesces every cached chunk back into the bins.
    void flushCache();

private:
    Chunk* takeCached(u64 nb) {
        Chunk* c = m->cache[nb >> 3];
        if (c) {
            // The next chunk of this size is taken a few calls from now: start loading it.
            __builtin_prefetch(c->fd, 1);
            m->cache[nb >> 3] = c->fd;
            m->cachedBytes -= nb;
            c->head &= ~Cached;
        }
        return c;
    }
    void* mallocUncached(u64 bytes);
    void insertSmall(Chunk* c, u64 s) {
        const u64 i = s >> 3;
        Chunk* head = m->smallBins[i];
        c->fd = head;
        c->bk = nullptr;
        if (head) head->bk = c;
        m->smallBins[i] = c;
        m->smallMap |= 1u << i;
    }
    void unlinkSmall(Chunk* c, u64 s) {
        const u64 i = s >> 3;
        if (c->bk)
            c->bk->fd = c->fd;
        else if (m->smallBins[i] == c)
            m->smallBins[i] = c->fd;
        else
            corrupted();
        if (c->fd) c->fd->bk = c->bk;
        if (!m->smallBins[i]) m->smallMap &= ~(1u << i);
    }
    void insertLarge(TreeChunk* x, u64 s);
    void unlinkLarge(TreeChunk* x);
    void insertChunk(Chunk* c, u64 s) {
        if (isSmall(s))
            insertSmall(c, s);
        else
            insertLarge(reinterpret_cast<TreeChunk*>(c), s);
    }
    void unlinkChunk(Chunk* c, u64 s) {
        if (isSmall(s))
            unlinkSmall(c, s);
        else
            unlinkLarge(reinterpret_cast<TreeChunk*>(c));
    }
    // Makes `c` the designated victim, filing the old one in its bin.
    void replaceDv(Chunk* c, u64 s) {
        if (m->dvSize) insertChunk(m->dv, m->dvSize);
        m->dv = c;
        m->dvSize = s;
    }
    void* takeFromTreeForSmall(u64 nb);
    void* takeFromTreeForLarge(u64 nb);
    void* splitTop(u64 nb);
    // Frees a chunk that is marked in use, merging with its neighbours.
    void dispose(Chunk* p);
    bool okAddress(const void* p) const { return static_cast<const u8*>(p) >= m->leastAddr; }

    State* m;
};

void Heap::insertLarge(TreeChunk* x, u64 s) {
    const u32 i = treeIndex(s);
    TreeChunk** h = &m->treeBins[i];
    x->index = i;
    x->child[0] = x->child[1] = nullptr;
    if (!(m->treeMap & (1u << i))) {
        m->treeMap |= 1u << i;
        *h = x;
        x->parent = RootParent;
        x->fd = x->bk = x;
        return;
    }
    TreeChunk* t = *h;
    u64 k = s << treeKeyShift(i);
    for (;;) {
        if (chunkSize(t) != s) {
            TreeChunk** c = &t->child[(k >> 63) & 1];
            k <<= 1;
            if (*c) {
                t = *c;
            } else {
                *c = x;
                x->parent = t;
                x->fd = x->bk = x;
                return;
            }
        } else {
            // Same size: join the ring after t, outside the tree.
            TreeChunk* f = t->fd;
            t->fd = f->bk = x;
            x->fd = f;
            x->bk = t;
            x->parent = nullptr;
            return;
        }
    }
}

void Heap::unlinkLarge(TreeChunk* x) {
    TreeChunk* xp = x->parent;
    TreeChunk* r;
    if (x->bk != x) {
        TreeChunk* f = x->fd;
        r = x->bk;
        if (f->bk != x || r->fd != x) corrupted();
        f->bk = r;
        r->fd = f;
    } else {
        TreeChunk** rp = x->child[1] ? &x->child[1] : (x->child[0] ? &x->child[0] : nullptr);
        r = rp ? *rp : nullptr;
        if (rp) {
            // Detach the leaf at the end of a descent.
            for (;;) {
                TreeChunk** cp = r->child[1] ? &r->child[1] : (r->child[0] ? &r->child[0] : nullptr);
                if (!cp) break;
                rp = cp;
                r = *cp;
            }
            *rp = nullptr;
        }
    }
    if (!xp) return; // a ring member outside the tree
    TreeChunk** h = &m->treeBins[x->index];
    if (x == *h) {
        *h = r;
        if (!r) m->treeMap &= ~(1u << x->index);
    } else if (xp->child[0] == x) {
        xp->child[0] = r;
    } else if (xp->child[1] == x) {
        xp->child[1] = r;
    } else {
        corrupted();
    }
    if (r) {
        r->parent = xp;
        r->index = x->index;
        for (int k = 0; k < 2; ++k) {
            TreeChunk* c = x->child[k];
            r->child[k] = c;
            if (c) c->parent = r;
        }
    }
}

void* Heap::takeFromTreeForSmall(u64 nb) {
    const u32 i = static_cast<u32>(__builtin_ctz(m->treeMap));
    TreeChunk* t = m->treeBins[i];
    TreeChunk* v = t;
    u64 rsize = chunkSize(t) - nb;
    while ((t = t->child[0] ? t->child[0] : t->child[1]) != nullptr) {
        const u64 trem = chunkSize(t) - nb;
        if (trem < rsize) {
            rsize = trem;
            v = t;
        }
    }
    Chunk* c = reinterpret_cast<Chunk*>(v);
    unlinkLarge(v);
    if (rsize < MinChunk) {
        setInuseAndPinuse(c, rsize + nb);
    } else {
        Chunk* r = at(c, nb);
        setSizeAndPinuseOfInuse(c, nb);
        setFreeWithPinuse(r, rsize);
        replaceDv(r, rsize);
    }
    return toMem(c);
}

void* Heap::takeFromTreeForLarge(u64 nb) {
    TreeChunk* v = nullptr;
    u64 rsize = ~u64(0);
    const u32 idx = treeIndex(nb);
    TreeChunk* t = m->treeBins[idx];
    if (t) {
        u64 sizebits = nb << treeKeyShift(idx);
        TreeChunk* rst = nullptr; // deepest right subtree not taken
        for (;;) {
            const u64 cs = chunkSize(t);
            if (cs >= nb && cs - nb < rsize) {
                v = t;
                rsize = cs - nb;
                if (rsize == 0) break;
            }
            TreeChunk* rt = t->child[1];
            t = t->child[(sizebits >> 63) & 1];
            if (rt && rt != t) rst = rt;
            if (!t) {
                t = rst;
                break;
            }
            sizebits <<= 1;
        }
    }
    if (!t && !v) {
        const u32 higher = m->treeMap & ~((2u << idx) - 1u) & (idx == 31 ? 0u : ~0u);
        if (higher) t = m->treeBins[__builtin_ctz(higher)];
    }
    while (t) {
        const u64 cs = chunkSize(t);
        if (cs >= nb && cs - nb < rsize) {
            rsize = cs - nb;
            v = t;
        }
        t = t->child[0] ? t->child[0] : t->child[1];
    }
    // Prefer the designated victim when it fits at least as well.
    if (!v || (m->dvSize >= nb && rsize >= m->dvSize - nb)) return nullptr;
    Chunk* c = reinterpret_cast<Chunk*>(v);
    unlinkLarge(v);
    if (rsize < MinChunk) {
        setInuseAndPinuse(c, rsize + nb);
    } else {
        Chunk* r = at(c, nb);
        setSizeAndPinuseOfInuse(c, nb);
        setFreeWithPinuse(r, rsize);
        insertChunk(r, rsize);
    }
    return toMem(c);
}

void* Heap::splitTop(u64 nb) {
    if (nb >= m->topSize) return nullptr;
    Chunk* p = m->top;
    const u64 rsize = m->topSize - nb;
    Chunk* r = at(p, nb);
    m->top = r;
    m->topSize = rsize;
    r->head = rsize | PInUse;
    setSizeAndPinuseOfInuse(p, nb);
    return toMem(p);
}

void* Heap::malloc(u64 bytes) {
    if (bytes < LargeMin - Overhead - Align + 1 && m->cachedBytes) {
        if (Chunk* c = takeCached(requestToSize(bytes))) return toMem(c);
    }
    const int savedErrno = errno;
    void* mem = mallocUncached(bytes);
    if (!mem && m->cachedBytes) {
        flushCache();
        mem = mallocUncached(bytes);
        if (mem) errno = savedErrno;
    }
    return mem;
}

void Heap::flushCache() {
    for (u64 i = 0; i < SmallBins; ++i) {
        while (Chunk* c = m->cache[i]) {
            m->cache[i] = c->fd;
            c->head &= ~Cached;
            dispose(c);
        }
    }
    m->cachedBytes = 0;
}

void* Heap::mallocUncached(u64 bytes) {
    u64 nb;
    if (bytes >= MaxRequest) {
        errno = ENOMEM;
        return nullptr;
    }
    if (bytes < LargeMin - Overhead - Align + 1 && requestToSize(bytes) < LargeMin) {
        nb = requestToSize(bytes);
        u32 idx = static_cast<u32>(nb >> 3);
        u32 smallbits = m->smallMap >> idx;
        if (smallbits & 3u) {
            // An exact fit, or the next size up (its remainder would be too small to split).
            idx += ~smallbits & 1u;
            Chunk* c = m->smallBins[idx];
            unlinkSmall(c, u64(idx) << 3);
            setInuseAndPinuse(c, u64(idx) << 3);
            return toMem(c);
        }
        if (nb > m->dvSize) {
            if (smallbits != 0) {
                const u32 j = idx + static_cast<u32>(__builtin_ctz(smallbits));
                Chunk* c = m->smallBins[j];
                const u64 cs = u64(j) << 3;
                unlinkSmall(c, cs);
                const u64 rsize = cs - nb;
                if (rsize < MinChunk) {
                    setInuseAndPinuse(c, cs);
                } else {
                    setSizeAndPinuseOfInuse(c, nb);
                    Chunk* r = at(c, nb);
                    setFreeWithPinuse(r, rsize);
                    replaceDv(r, rsize);
                }
                return toMem(c);
            }
            if (m->treeMap) return takeFromTreeForSmall(nb);
        }
    } else {
        nb = padRequest(bytes);
        if (m->treeMap) {
            if (void* mem = takeFromTreeForLarge(nb)) return mem;
        }
    }

    if (nb <= m->dvSize) {
        const u64 rsize = m->dvSize - nb;
        Chunk* p = m->dv;
        if (rsize >= MinChunk) {
            Chunk* r = at(p, nb);
            m->dv = r;
            m->dvSize = rsize;
            setFreeWithPinuse(r, rsize);
            setSizeAndPinuseOfInuse(p, nb);
        } else {
            const u64 dvs = m->dvSize;
            m->dvSize = 0;
            m->dv = nullptr;
            setInuseAndPinuse(p, dvs);
        }
        return toMem(p);
    }
    if (void* mem = splitTop(nb)) return mem;
    errno = ENOMEM;
    return nullptr;
}

void Heap::dispose(Chunk* p) {
    u64 psize = chunkSize(p);
    Chunk* next = at(p, psize);
    if (!pinuse(p)) {
        const u64 prevsize = p->prevFoot;
        Chunk* prev = before(p, prevsize);
        if (!okAddress(prev)) corrupted();
        psize += prevsize;
        p = prev;
        if (p != m->dv) {
            unlinkChunk(p, prevsize);
        } else if ((next->head & Flags) == Flags) {
            m->dvSize = psize;
            next->head &= ~PInUse;
            setFreeWithPinuse(p, psize);
            return;
        }
    }
    if (!pinuse(next)) corrupted();
    if (!cinuse(next)) {
        if (next == m->top) {
            const u64 tsize = m->topSize += psize;
            m->top = p;
            p->head = tsize | PInUse;
            if (p == m->dv) {
                m->dv = nullptr;
                m->dvSize = 0;
            }
            return;
        }
        if (next == m->dv) {
            const u64 dsize = m->dvSize += psize;
            m->dv = p;
            setFreeWithPinuse(p, dsize);
            return;
        }
        const u64 nsize = chunkSize(next);
        psize += nsize;
        unlinkChunk(next, nsize);
        setFreeWithPinuse(p, psize);
        if (p == m->dv) {
            m->dvSize = psize;
            return;
        }
    } else {
        next->head &= ~PInUse;
        setFreeWithPinuse(p, psize);
    }
    insertChunk(p, psize);
}

void Heap::free(void* mem) {
    Chunk* p = toChunk(mem);
    if (!okAddress(p) || (p->head & (CInUse | Cached)) != CInUse) corrupted(p);
    const u64 s = chunkSize(p);
    if (isSmall(s) && m->cachedBytes + s <= m->cacheLimit) {
        p->head |= Cached;
        p->fd = m->cache[s >> 3];
        m->cache[s >> 3] = p;
        m->cachedBytes += s;
        return;
    }
    dispose(p);
}

void* Heap::memalign(u64 alignment, u64 bytes) {
    if (alignment < MinChunk) alignment = MinChunk;
    if (alignment & (alignment - 1)) {
        u64 a = MinChunk << 1;
        while (a < alignment)
            a <<= 1;
        alignment = a;
    }
    if (bytes >= MaxRequest - alignment) {
        errno = ENOMEM;
        return nullptr;
    }
    const u64 nb = requestToSize(bytes);
    if (isSmall(nb)) {
        const Chunk* c = m->cache[nb >> 3];
        if (c && reinterpret_cast<uintptr_t>(toMem(const_cast<Chunk*>(c))) % alignment == 0)
            return toMem(takeCached(nb));
    }
    const u64 req = nb + alignment + MinChunk - Overhead;
    u8* mem = static_cast<u8*>(malloc(req));
    if (!mem) return nullptr;
    Chunk* p = toChunk(mem);
    if (reinterpret_cast<uintptr_t>(mem) % alignment != 0) {
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(mem) + alignment - 1) & ~(uintptr_t(alignment) - 1);
        u8* br = reinterpret_cast<u8*>(aligned) - 16;
        u8* pos = (br - reinterpret_cast<u8*>(p) >= static_cast<std::ptrdiff_t>(MinChunk)) ? br : br + alignment;
        Chunk* np = reinterpret_cast<Chunk*>(pos);
        const u64 lead = static_cast<u64>(pos - reinterpret_cast<u8*>(p));
        const u64 newsize = chunkSize(p) - lead;
        setInuse(np, newsize);
        setInuse(p, lead);
        dispose(p);
        p = np;
    }
    const u64 size = chunkSize(p);
    if (size > nb + MinChunk) {
        const u64 rem = size - nb;
        Chunk* r = at(p, nb);
        setInuse(p, nb);
        setInuse(r, rem);
        dispose(r);
    }
    return toMem(p);
}

void* Heap::realloc(void* mem, u64 bytes) {
    if (bytes >= MaxRequest) {
        errno = ENOMEM;
        return nullptr;
    }
    Chunk* p = toChunk(mem);
    if (!okAddress(p) || (p->head & (CInUse | Cached)) != CInUse) corrupted(p);
    const u64 nb = requestToSize(bytes);
    const u64 oldsize = chunkSize(p);
    Chunk* next = at(p, oldsize);
    if (oldsize >= nb) {
        const u64 rsize = oldsize - nb;
        if (rsize >= MinChunk) {
            Chunk* r = at(p, nb);
            setInuse(p, nb);
            setInuse(r, rsize);
            dispose(r);
        }
        return mem;
    }
    if (next == m->top) {
        if (oldsize + m->topSize > nb) {
            const u64 newtop = oldsize + m->topSize - nb;
            Chunk* t = at(p, nb);
            setInuse(p, nb);
            t->head = newtop | PInUse;
            m->top = t;
            m->topSize = newtop;
            return mem;
        }
    } else if (next == m->dv) {
        if (oldsize + m->dvSize >= nb) {
            const u64 dsize = oldsize + m->dvSize - nb;
            if (dsize >= MinChunk) {
                Chunk* r = at(p, nb);
                setInuse(p, nb);
                setFreeWithPinuse(r, dsize);
                at(r, dsize)->head &= ~PInUse;
                m->dv = r;
                m->dvSize = dsize;
            } else {
                const u64 newsize = oldsize + m->dvSize;
                m->dv = nullptr;
                m->dvSize = 0;
                setInuse(p, newsize);
            }
            return mem;
        }
    } else if (!cinuse(next)) {
        const u64 nextsize = chunkSize(next);
        if (oldsize + nextsize >= nb) {
            unlinkChunk(next, nextsize);
            const u64 total = oldsize + nextsize;
            const u64 rsize = total - nb;
            if (rsize < MinChunk) {
                setInuse(p, total);
            } else {
                Chunk* r = at(p, nb);
                setInuse(p, nb);
                setInuse(r, rsize);
                dispose(r);
            }
            return mem;
        }
    }
    void* fresh = malloc(bytes);
    if (!fresh) return nullptr;
    handOut(fresh);
    const u64 oldPayload = oldsize - Overhead;
    std::memcpy(fresh, mem, oldPayload < bytes ? oldPayload : bytes);
    free(mem);
    return fresh;
}

State* stateOf(void* backend) {
    return static_cast<State*>(backend);
}

template <class F> void walkChunks(const State* s, F&& visit) {
    if (!s) return;
    const Chunk* c = reinterpret_cast<const Chunk*>(reinterpret_cast<const u8*>(s) - 16);
    const Chunk* const top = s->top;
    while (c <= top) {
        const u64 size = chunkSize(c);
        visit(c, size, c == top || !cinuse(c));
        if (c == top || size == 0) break;
        c = reinterpret_cast<const Chunk*>(reinterpret_cast<const u8*>(c) + size);
    }
}

u64 usableOfFree(u64 size) {
    const u64 overhead = size < LargeMin ? 32 : 64;
    return size > overhead ? size - overhead : 0;
}

} // namespace
KS_POOL_UNCHECKED_END

MemoryPoolDl::MemoryPoolDl(const char* name, void* base, u64 size, u32 attributes, MemoryPool* parent)
    : MemoryPoolBase(name, base, size, attributes, parent) {}

MemoryPoolDl::~MemoryPoolDl() {
    // The range goes back to its owner as plain memory (a parent poisons it again on release).
    unpoisonLiveBytes(base, size);
    discardBackend();
}

void* MemoryPoolDl::doAllocate(u64 size, u32 alignment) {
    if (!backend) return nullptr;
    Heap heap(stateOf(backend));
    void* p = alignment <= Align ? heap.malloc(size) : heap.memalign(alignment, size);
    if (p) {
        ++allocationCount;
        handOut(p);
    }
    return p;
}

void* MemoryPoolDl::allocate(u64 size, u32 alignment) {
    lockPool();
    void* p = MemoryPoolDl::doAllocate(size, alignment);
    unlockPool();
    return p;
}

bool MemoryPoolDl::free(void* ptr) {
    lockPool();
    MemoryPoolDl::doFree(ptr);
    unlockPool();
    return ptr != nullptr;
}

void* MemoryPoolDl::doReallocate(void* ptr, u64 size) {
    if (!backend) return nullptr;
    Heap heap(stateOf(backend));
    if (!ptr) {
        void* p = heap.malloc(size);
        if (p) {
            ++allocationCount;
            handOut(p);
        }
        return p;
    }
    const u64 before = userBytesOf(ptr);
    void* p = heap.realloc(ptr, size);
    if (!p) return nullptr;
    if (p != ptr) {
        poisonFreeBytes(ptr, before);
        return p;
    }
    // In place: grown into free space, or the tail split off and freed.
    const u64 after = userBytesOf(p);
    if (after > before)
        handOut(p);
    else
        poisonFreeBytes(static_cast<u8*>(p) + after, before - after);
    return p;
}

void MemoryPoolDl::doFree(void* ptr) {
    if (!ptr || !backend) return;
    --allocationCount;
    const u64 bytes = userBytesOf(ptr);
    Heap(stateOf(backend)).free(ptr);
    poisonFreeBytes(ptr, bytes);
}

void MemoryPoolDl::doFreeAll() {
    backend = nullptr;
    unpoisonLiveBytes(base, size);
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    const uintptr_t end = start + size;
    if (size <= StateChunkSize + FencepostSize) return;
    const uintptr_t aligned = (start + Align - 1) & ~(Align - 1);
    if (end - aligned <= StateChunkSize + FencepostSize) return;

    Chunk* sc = reinterpret_cast<Chunk*>(aligned);
    std::memset(sc, 0, StateChunkSize);
    sc->head = StateChunkSize | PInUse | CInUse;
    State* s = ::new (toMem(sc)) State();
    s->leastAddr = reinterpret_cast<u8*>(start);
    s->seg = Segment{reinterpret_cast<u8*>(start), size, 1};

    const u64 topSize = end - aligned - StateChunkSize - FencepostSize;
    Chunk* top = at(sc, StateChunkSize);
    s->top = top;
    s->topSize = topSize;
    top->head = topSize | PInUse;
    at(top, topSize)->head = FencepostSize;
    s->cacheLimit = topSize >> CacheShareShift < CacheMaxBytes ? topSize >> CacheShareShift : CacheMaxBytes;
    poisonFreeBytes(toMem(top), topSize - 16);
    backend = s;
}

void MemoryPoolDl::doWalk() {
    if (backend) Heap(stateOf(backend)).flushCache();
    walkChunks(stateOf(backend), [](const void*, u64, bool) {});
}

u64 MemoryPoolDl::getMaxFreeSize() const {
    u64 best = 0;
    lockPool();
    if (backend) Heap(stateOf(backend)).flushCache();
    walkChunks(stateOf(backend), [&best](const void*, u64 size, bool isFree) {
        if (isFree && usableOfFree(size) > best) best = usableOfFree(size);
    });
    unlockPool();
    return best;
}

u64 MemoryPoolDl::getTotalFreeSize() const {
    u64 sum = 0;
    lockPool();
    if (backend) Heap(stateOf(backend)).flushCache();
    walkChunks(stateOf(backend), [&sum](const void*, u64 size, bool isFree) {
        if (isFree) sum += usableOfFree(size);
    });
    unlockPool();
    return sum;
}

KS_POOL_UNCHECKED u64 MemoryPoolDl::chunkSizeOf(const void* block) {
    return block ? chunkSize(toChunk(block)) : 0;
}

u64 MemoryPoolDl::getTopSize() const {
    return backend ? stateOf(backend)->topSize : 0;
}

} // namespace ks::memory
