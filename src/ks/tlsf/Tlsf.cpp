#include "ks/tlsf/Tlsf.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ks/memory/PoolPoison.h"
#include "nn/diag/Log.h"

namespace ks::tlsf {
// The allocator reads and writes free blocks: under the address sanitizer they are poisoned.
KS_POOL_UNCHECKED_BEGIN

namespace {

using u32 = std::uint32_t;

// Sizes and classes.
constexpr unsigned kAlignSizeLog2 = 3;
constexpr size_t kAlignSize = size_t(1) << kAlignSizeLog2; // 8
constexpr unsigned kSlIndexCountLog2 = 5;
constexpr unsigned kSlIndexCount = 1u << kSlIndexCountLog2;            // 32 lists per class
constexpr unsigned kFlIndexMax = 32;                                   // pools up to 2^32 bytes
constexpr unsigned kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2; // 8
constexpr unsigned kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;    // 25 classes
constexpr size_t kSmallBlockSize = size_t(1) << kFlIndexShift;         // 256

// The header of a block. prevPhys belongs to the previous block's payload and is valid only while
// that block is free; nextFree/prevFree exist only in free blocks, at the start of the payload.
struct BlockHeader {
    BlockHeader* prevPhys;
    size_t size; // bits 2 and up: size; bit 0: this block free; bit 1: previous block free
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

constexpr size_t kBlockFreeBit = 1;
constexpr size_t kBlockPrevFreeBit = 2;
constexpr size_t kBlockFlagBits = kBlockFreeBit | kBlockPrevFreeBit;

// A used block costs only its size word; prevPhys overlaps the previous block.
constexpr size_t kBlockHeaderOverhead = sizeof(size_t);
constexpr size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
// A free block must hold its two list pointers and the next block's prevPhys.
constexpr size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
constexpr size_t kBlockSizeMax = size_t(1) << kFlIndexMax;
// The zero-size sentinel at the end of every pool.
constexpr size_t kPoolOverhead = 2 * kBlockHeaderOverhead;

static_assert(kBlockHeaderOverhead == 8 && kBlockStartOffset == 16 && kBlockSizeMin == 24);

struct Control {
    BlockHeader blockNull; // every empty list points here
    u32 flBitmap;
    u32 slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
};

static_assert(sizeof(Control) == 6536, "control structure size is part of the pool layout");
static_assert(sizeof(Control) % kAlignSize == 0);

constexpr const char* kSourcePath = "Kesto/src/tlsf/tlsf";

#define KS_TLSF_CHECK(cond, text, line, function)                                                                      \
    do {                                                                                                               \
        if (!(cond)) [[unlikely]]                                                                                      \
            tlsf_assert_fail(text, kSourcePath, line, function);                                                       \
    } while (0)

int ffs32(u32 word) {
    return word ? std::countr_zero(word) : -1;
}

int flsSize(size_t size) {
    return size ? static_cast<int>(std::bit_width(size)) - 1 : -1;
}

void printPoolSizeMessage() {
    nn::diag::LogVerbose(0, "tlsf_add_pool: Memory size must be between 0x%x and 0x%x00 bytes.",
                         static_cast<unsigned>(kPoolOverhead + kBlockSizeMin),
                         static_cast<unsigned>((kPoolOverhead + kBlockSizeMax) / 256));
}

// Block header access.

size_t block_size(const BlockHeader* block) {
    return block->size & ~kBlockFlagBits;
}

void block_set_size(BlockHeader* block, size_t size) {
    block->size = size | (block->size & kBlockFlagBits);
}

bool block_is_last(const BlockHeader* block) {
    return block_size(block) == 0;
}

bool block_is_free(const BlockHeader* block) {
    return (block->size & kBlockFreeBit) != 0;
}

void block_set_free(BlockHeader* block) {
    block->size |= kBlockFreeBit;
}

void block_set_used(BlockHeader* block) {
    block->size &= ~kBlockFreeBit;
}

bool block_is_prev_free(const BlockHeader* block) {
    return (block->size & kBlockPrevFreeBit) != 0;
}

void block_set_prev_free(BlockHeader* block) {
    block->size |= kBlockPrevFreeBit;
}

void block_set_prev_used(BlockHeader* block) {
    block->size &= ~kBlockPrevFreeBit;
}

BlockHeader* block_from_ptr(const void* ptr) {
    return reinterpret_cast<BlockHeader*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(ptr)) -
                                          kBlockStartOffset);
}

void* block_to_ptr(const BlockHeader* block) {
    return const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(block)) + kBlockStartOffset;
}

BlockHeader* offset_to_block(const void* ptr, std::ptrdiff_t offset) {
    return reinterpret_cast<BlockHeader*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(ptr)) + offset);
}

// Only meaningful while the previous block is free.
BlockHeader* block_prev(const BlockHeader* block) {
    return block->prevPhys;
}

// The next block without the last-block check, for the consistency walks.
BlockHeader* block_next_raw(const BlockHeader* block) {
    return offset_to_block(block_to_ptr(block), static_cast<std::ptrdiff_t>(block_size(block) - kBlockHeaderOverhead));
}

BlockHeader* block_next(const BlockHeader* block) {
    KS_TLSF_CHECK(!block_is_last(block), "!block_is_last(block)", 441, "block_next");
    return block_next_raw(block);
}

BlockHeader* block_link_next(BlockHeader* block) {
    BlockHeader* next = block_next(block);
    next->prevPhys = block;
    return next;
}

void block_mark_as_free(BlockHeader* block) {
    BlockHeader* next = block_link_next(block);
    block_set_prev_free(next);
    block_set_free(block);
}

void block_mark_as_used(BlockHeader* block) {
    BlockHeader* next = block_next(block);
    block_set_prev_used(next);
    block_set_used(block);
}

// Alignment.

size_t align_up(size_t x, size_t align) {
    KS_TLSF_CHECK(0 == (align & (align - 1)), "0 == (align & (align - 1)) && \"must align to a power of two\"", 470,
                  "align_up");
    return (x + (align - 1)) & ~(align - 1);
}

size_t align_down(size_t x, size_t align) {
    return x - (x & (align - 1));
}

void* align_ptr(const void* ptr, size_t align) {
    KS_TLSF_CHECK(0 == (align & (align - 1)), "0 == (align & (align - 1)) && \"must align to a power of two\"", 484,
                  "align_ptr");
    const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(ptr) + (align - 1)) & ~(align - 1);
    return reinterpret_cast<void*>(aligned);
}

bool is_aligned(const void* ptr) {
    return reinterpret_cast<std::uintptr_t>(ptr) % kAlignSize == 0;
}

// A request rounded to the block grain; 0 means it can never be served. The range test comes
// before the rounding so that sizes near the top of size_t cannot wrap to a small block.
size_t adjust_request_size(size_t size, size_t align) {
    if (size == 0 || size >= kBlockSizeMax) return 0;
    const size_t aligned = align_up(size, align);
    if (aligned >= kBlockSizeMax) return 0;
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

// Size classes.

void mapping_insert(size_t size, int* fli, int* sli) {
    int fl;
    int sl;
    if (size < kSmallBlockSize) {
        fl = 0;
        sl = static_cast<int>(size / (kSmallBlockSize / kSlIndexCount));
    } else {
        fl = flsSize(size);
        sl = static_cast<int>((size >> (fl - static_cast<int>(kSlIndexCountLog2))) ^ (size_t(1) << kSlIndexCountLog2));
        fl -= static_cast<int>(kFlIndexShift - 1);
    }
    *fli = fl;
    *sli = sl;
}

// Rounds up to the next list boundary so that every block of the found list fits.
void mapping_search(size_t size, int* fli, int* sli) {
    if (size >= kSmallBlockSize) {
        const size_t round = (size_t(1) << (flsSize(size) - static_cast<int>(kSlIndexCountLog2))) - 1;
        size += round;
    }
    mapping_insert(size, fli, sli);
}

BlockHeader* search_suitable_block(Control* control, int* fli, int* sli) {
    int fl = *fli;
    int sl = *sli;

    u32 slMap = control->slBitmap[fl] & (~0u << sl);
    if (!slMap) {
        const u32 flMap = (fl + 1 < 32) ? control->flBitmap & (~0u << (fl + 1)) : 0u;
        if (!flMap) return nullptr;
        fl = ffs32(flMap);
        *fli = fl;
        slMap = control->slBitmap[fl];
    }
    KS_TLSF_CHECK(slMap, "sl_map && \"internal error - second level bitmap is null\"", 562, "search_suitable_block");
    sl = ffs32(slMap);
    *sli = sl;
    return control->blocks[fl][sl];
}

// Free lists.

void remove_free_block(Control* control, BlockHeader* block, int fl, int sl) {
    BlockHeader* prev = block->prevFree;
    BlockHeader* next = block->nextFree;
    KS_TLSF_CHECK(prev, "prev && \"prev_free field can not be null\"", 575, "remove_free_block");
    KS_TLSF_CHECK(next, "next && \"next_free field can not be null\"", 576, "remove_free_block");
    next->prevFree = prev;
    prev->nextFree = next;

    if (control->blocks[fl][sl] == block) {
        control->blocks[fl][sl] = next;
        if (next == &control->blockNull) {
            control->slBitmap[fl] &= ~(1u << sl);
            if (!control->slBitmap[fl]) control->flBitmap &= ~(1u << fl);
        }
    }
}

void insert_free_block(Control* control, BlockHeader* block, int fl, int sl) {
    BlockHeader* current = control->blocks[fl][sl];
    KS_TLSF_CHECK(current, "current && \"free list cannot have a null entry\"", 603, "insert_free_block");
    KS_TLSF_CHECK(block, "block && \"cannot insert a null entry into the free list\"", 604, "insert_free_block");
    block->nextFree = current;
    block->prevFree = &control->blockNull;
    current->prevFree = block;
    KS_TLSF_CHECK(block_to_ptr(block) == align_ptr(block_to_ptr(block), kAlignSize),
                  "block_to_ptr(block) == align_ptr(block_to_ptr(block), ALIGN_SIZE) && \"block not aligned properly\"",
                  610, "insert_free_block");
    control->blocks[fl][sl] = block;
    control->flBitmap |= 1u << fl;
    control->slBitmap[fl] |= 1u << sl;
}

void block_remove(Control* control, BlockHeader* block) {
    int fl;
    int sl;
    mapping_insert(block_size(block), &fl, &sl);
    remove_free_block(control, block, fl, sl);
}

void block_insert(Control* control, BlockHeader* block) {
    int fl;
    int sl;
    mapping_insert(block_size(block), &fl, &sl);
    insert_free_block(control, block, fl, sl);
}

// Splitting and merging.

bool block_can_split(const BlockHeader* block, size_t size) {
    return block_size(block) >= sizeof(BlockHeader) + size;
}

BlockHeader* block_split(BlockHeader* block, size_t size) {
    BlockHeader* remaining =
        offset_to_block(block_to_ptr(block), static_cast<std::ptrdiff_t>(size - kBlockHeaderOverhead));
    const size_t remainSize = block_size(block) - (size + kBlockHeaderOverhead);

    KS_TLSF_CHECK(block_to_ptr(remaining) == align_ptr(block_to_ptr(remaining), kAlignSize),
                  "block_to_ptr(remaining) == align_ptr(block_to_ptr(remaining), ALIGN_SIZE) && \"remaining block not "
                  "aligned properly\"",
                  651, "block_split");
    block_set_size(remaining, remainSize);
    KS_TLSF_CHECK(block_size(remaining) >= kBlockSizeMin,
                  "block_size(remaining) >= block_size_min && \"block split with invalid size\"", 655, "block_split");

    block_set_size(block, size);
    block_mark_as_free(remaining);
    return remaining;
}

BlockHeader* block_absorb(BlockHeader* prev, BlockHeader* block) {
    KS_TLSF_CHECK(!block_is_last(prev), "!block_is_last(prev) && \"previous block can't be last\"", 666,
                  "block_absorb");
    prev->size += block_size(block) + kBlockHeaderOverhead;
    block_link_next(prev);
    return prev;
}

BlockHeader* block_merge_prev(Control* control, BlockHeader* block) {
    if (block_is_prev_free(block)) {
        BlockHeader* prev = block_prev(block);
        KS_TLSF_CHECK(prev, "prev && \"prev physical block can't be null\"", 679, "block_merge_prev");
        KS_TLSF_CHECK(block_is_free(prev), "block_is_free(prev) && \"prev block is not free though marked as such\"",
                      680, "block_merge_prev");
        block_remove(control, prev);
        block = block_absorb(prev, block);
    }
    return block;
}

BlockHeader* block_merge_next(Control* control, BlockHeader* block) {
    BlockHeader* next = block_next(block);
    KS_TLSF_CHECK(next, "next && \"next physical block can't be null\"", 692, "block_merge_next");
    if (block_is_free(next)) {
        KS_TLSF_CHECK(!block_is_last(block), "!block_is_last(block) && \"previous block can't be last\"", 696,
                      "block_merge_next");
        block_remove(control, next);
        block = block_absorb(block, next);
    }
    return block;
}

// Gives the tail of a free block back to the free lists.
void block_trim_free(Control* control, BlockHeader* block, size_t size) {
    KS_TLSF_CHECK(block_is_free(block), "block_is_free(block) && \"block must be free\"", 707, "block_trim_free");
    if (block_can_split(block, size)) {
        BlockHeader* remaining = block_split(block, size);
        block_link_next(block);
        block_set_prev_free(remaining);
        block_insert(control, remaining);
    }
}

// Gives the tail of a used block back, merged with a free successor.
void block_trim_used(Control* control, BlockHeader* block, size_t size) {
    KS_TLSF_CHECK(!block_is_free(block), "!block_is_free(block) && \"block must be used\"", 720, "block_trim_used");
    if (block_can_split(block, size)) {
        BlockHeader* remaining = block_split(block, size);
        block_set_prev_used(remaining);
        remaining = block_merge_next(control, remaining);
        block_insert(control, remaining);
    }
}

// Splits `size` bytes off the front of a free block as a free block of their own; returns the rest.
BlockHeader* block_trim_free_leading(Control* control, BlockHeader* block, size_t size) {
    BlockHeader* remaining = block;
    if (block_can_split(block, size)) {
        remaining = block_split(block, size - kBlockHeaderOverhead);
        block_set_prev_free(remaining);
        block_link_next(block);
        block_insert(control, block);
    }
    return remaining;
}

BlockHeader* block_locate_free(Control* control, size_t size) {
    int fl = 0;
    int sl = 0;
    BlockHeader* block = nullptr;

    if (size) {
        mapping_search(size, &fl, &sl);
        // Requests just under the largest size round up past the last class.
        if (fl < static_cast<int>(kFlIndexCount)) block = search_suitable_block(control, &fl, &sl);
    }

    if (block) {
        KS_TLSF_CHECK(block_size(block) >= size, "block_size(block) >= size", 761, "block_locate_free");
        remove_free_block(control, block, fl, sl);
    }
    return block;
}

void* block_prepare_used(Control* control, BlockHeader* block, size_t size) {
    if (!block) return nullptr;
    KS_TLSF_CHECK(size, "size && \"size must be non-zero\"", 773, "block_prepare_used");
    block_trim_free(control, block, size);
    block_mark_as_used(block);
    return block_to_ptr(block);
}

void control_construct(Control* control) {
    control->blockNull.prevPhys = nullptr;
    control->blockNull.size = 0;
    control->blockNull.nextFree = &control->blockNull;
    control->blockNull.prevFree = &control->blockNull;
    control->flBitmap = 0;
    for (unsigned i = 0; i < kFlIndexCount; ++i) {
        control->slBitmap[i] = 0;
        for (unsigned j = 0; j < kSlIndexCount; ++j)
            control->blocks[i][j] = &control->blockNull;
    }
}

void default_walker(void* ptr, size_t size, int used, void*) {
    nn::diag::LogVerbose(0, "\t%p %s size: %x (%p)", ptr, used ? "used" : "free", static_cast<unsigned>(size),
                         static_cast<void*>(block_from_ptr(ptr)));
}

} // namespace

void tlsf_assert_fail(const char* expression, const char* file, unsigned line, const char* function) {
    std::fflush(stdout);
    nn::diag::LogVerbose(0, "%s:%u: %s: Assertion `%s' failed.", file, line, function, expression);
    std::fflush(stderr);
    std::abort();
}

size_t tlsf_size() {
    return sizeof(Control);
}

size_t tlsf_align_size() {
    return kAlignSize;
}

size_t tlsf_block_size_min() {
    return kBlockSizeMin;
}

size_t tlsf_block_size_max() {
    return kBlockSizeMax;
}

size_t tlsf_pool_overhead() {
    return kPoolOverhead;
}

size_t tlsf_alloc_overhead() {
    return kBlockHeaderOverhead;
}

tlsf_t tlsf_create(void* mem) {
    if (!is_aligned(mem)) {
        nn::diag::LogVerbose(0, "tlsf_create: Memory must be aligned to %u bytes.", static_cast<unsigned>(kAlignSize));
        return nullptr;
    }
    control_construct(static_cast<Control*>(mem));
    return mem;
}

tlsf_t tlsf_create_with_pool(void* mem, size_t bytes, pool_t* pool) {
    if (pool) *pool = nullptr;
    if (!is_aligned(mem)) return tlsf_create(mem); // prints the alignment message
    if (bytes < tlsf_size()) {
        // The control structure itself would not fit: build nothing rather than write past the end.
        printPoolSizeMessage();
        return nullptr;
    }
    tlsf_t tlsf = tlsf_create(mem);
    pool_t added = tlsf_add_pool(tlsf, static_cast<unsigned char*>(mem) + tlsf_size(), bytes - tlsf_size());
    if (pool) *pool = added;
    return tlsf;
}

pool_t tlsf_get_pool(tlsf_t tlsf) {
    return static_cast<unsigned char*>(tlsf) + tlsf_size();
}

pool_t tlsf_add_pool(tlsf_t tlsf, void* mem, size_t bytes) {
    Control* control = static_cast<Control*>(tlsf);
    const size_t poolBytes = align_down(bytes - kPoolOverhead, kAlignSize);

    if (!is_aligned(mem)) {
        nn::diag::LogVerbose(0, "tlsf_add_pool: Memory must be aligned by %u bytes.",
                             static_cast<unsigned>(kAlignSize));
        return nullptr;
    }
    // A block of exactly 2^32 bytes would map past the last class, so the top is exclusive.
    if (bytes < kPoolOverhead || poolBytes < kBlockSizeMin || poolBytes >= kBlockSizeMax) {
        printPoolSizeMessage();
        return nullptr;
    }

    // The first block's header starts 8 bytes before mem: its prevPhys is never used, since no
    // block precedes it, so the pool's first size word lies at mem.
    BlockHeader* block = offset_to_block(mem, -static_cast<std::ptrdiff_t>(kBlockHeaderOverhead));
    block->size = poolBytes;
    block_set_free(block);
    block_set_prev_used(block);
    block_insert(control, block);

    BlockHeader* next = block_link_next(block);
    next->size = 0;
    block_set_used(next);
    block_set_prev_free(next);
    return mem;
}

void* tlsf_malloc(tlsf_t tlsf, size_t size) {
    Control* control = static_cast<Control*>(tlsf);
    const size_t adjust = adjust_request_size(size, kAlignSize);
    BlockHeader* block = block_locate_free(control, adjust);
    return block_prepare_used(control, block, adjust);
}

void* tlsf_memalign(tlsf_t tlsf, size_t align, size_t size) {
    Control* control = static_cast<Control*>(tlsf);
    const size_t adjust = adjust_request_size(size, kAlignSize);

    // Room for the alignment plus a leading gap big enough to become a free block of its own.
    const size_t gapMinimum = sizeof(BlockHeader);
    const size_t sizeWithGap = adjust ? adjust_request_size(adjust + align + gapMinimum, align) : 0;
    const size_t alignedSize = (adjust && align > kAlignSize) ? sizeWithGap : adjust;

    BlockHeader* block = block_locate_free(control, alignedSize);
    if (block) {
        void* ptr = block_to_ptr(block);
        void* aligned = align_ptr(ptr, align);
        size_t gap = static_cast<size_t>(static_cast<unsigned char*>(aligned) - static_cast<unsigned char*>(ptr));

        if (gap && gap < gapMinimum) {
            const size_t gapRemain = gapMinimum - gap;
            const size_t offset = gapRemain > align ? gapRemain : align;
            const void* nextAligned = static_cast<unsigned char*>(aligned) + offset;
            aligned = align_ptr(nextAligned, align);
            gap = static_cast<size_t>(static_cast<unsigned char*>(aligned) - static_cast<unsigned char*>(ptr));
        }

        if (gap) {
            KS_TLSF_CHECK(gap >= gapMinimum, "gap >= gap_minimum && \"gap size too small\"", 1157, "tlsf_memalign");
            block = block_trim_free_leading(control, block, gap);
        }
    }
    return block_prepare_used(control, block, adjust);
}

void tlsf_free(tlsf_t tlsf, void* ptr) {
    if (!ptr) return;
    Control* control = static_cast<Control*>(tlsf);
    BlockHeader* block = block_from_ptr(ptr);
    KS_TLSF_CHECK(!block_is_free(block), "!block_is_free(block) && \"block already marked as free\"", 1172,
                  "tlsf_free");
    block_mark_as_free(block);
    block = block_merge_prev(control, block);
    block = block_merge_next(control, block);
    block_insert(control, block);
}

void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t size) {
    Control* control = static_cast<Control*>(tlsf);

    if (ptr && size == 0) {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }
    if (!ptr) return tlsf_malloc(tlsf, size);

    BlockHeader* block = block_from_ptr(ptr);
    KS_TLSF_CHECK(!block_is_free(block), "!block_is_free(block) && \"block already marked as free\"", 1217,
                  "tlsf_realloc");

    const size_t adjust = adjust_request_size(size, kAlignSize);
    // A size that no block can have fails like an exhausted pool: the old block stays valid.
    if (adjust == 0) return nullptr;

    BlockHeader* next = block_next(block);
    const size_t cursize = block_size(block);
    const size_t combined = cursize + block_size(next) + kBlockHeaderOverhead;

    if (adjust > cursize && (!block_is_free(next) || adjust > combined)) {
        void* p = tlsf_malloc(tlsf, size);
        if (p) {
            ks::memory::unpoisonLiveBytes(p, cursize < size ? cursize : size);
            std::memcpy(p, ptr, cursize < size ? cursize : size);
            tlsf_free(tlsf, ptr);
        }
        return p;
    }

    if (adjust > cursize) {
        block_merge_next(control, block);
        block_mark_as_used(block);
    }
    block_trim_used(control, block, adjust);
    return ptr;
}

size_t tlsf_block_size(void* ptr) {
    return ptr ? block_size(block_from_ptr(ptr)) : 0;
}

void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void* user) {
    if (!pool) return;
    if (!walker) walker = default_walker;
    BlockHeader* block = offset_to_block(pool, -static_cast<std::ptrdiff_t>(kBlockHeaderOverhead));
    while (block && !block_is_last(block)) {
        walker(block_to_ptr(block), block_size(block), !block_is_free(block), user);
        block = block_next(block);
    }
}

int tlsf_check(tlsf_t tlsf) {
    Control* control = static_cast<Control*>(tlsf);
    int status = 0;

    for (int i = 0; i < static_cast<int>(kFlIndexCount); ++i) {
        const bool flBit = (control->flBitmap & (1u << i)) != 0;
        const u32 slMap = control->slBitmap[i];
        if (!flBit && slMap) --status;
        if (flBit && !slMap) --status;

        for (int j = 0; j < static_cast<int>(kSlIndexCount); ++j) {
            const bool slBit = (slMap & (1u << j)) != 0;
            BlockHeader* block = control->blocks[i][j];
            if (!slBit) {
                if (block != &control->blockNull) --status;
                continue;
            }
            if (block == &control->blockNull) {
                --status;
                continue;
            }
            if (block->prevFree != &control->blockNull) --status;

            // The slow pointer catches a list that loops back on itself.
            BlockHeader* slow = block;
            bool advanceSlow = false;
            while (block != &control->blockNull) {
                if (!block || !block_is_free(block) || block_size(block) < kBlockSizeMin) {
                    --status;
                    break;
                }
                if (block_is_prev_free(block)) --status; // should have merged with its predecessor
                const BlockHeader* next = block_next_raw(block);
                if (block_is_free(next)) --status; // should have merged with its successor
                if (!block_is_prev_free(next)) --status;
                int fl;
                int sl;
                mapping_insert(block_size(block), &fl, &sl);
                if (fl != i || sl != j) --status;
                if (block->nextFree && block->nextFree != &control->blockNull && block->nextFree->prevFree != block)
                    --status;

                block = block->nextFree;
                if (advanceSlow) slow = slow->nextFree;
                advanceSlow = !advanceSlow;
                if (block == slow) {
                    --status;
                    break;
                }
            }
        }
    }
    return status;
}

int tlsf_check_pool(pool_t pool) {
    if (!pool) return 0;
    int status = 0;
    const BlockHeader* prev = nullptr;
    bool prevFree = false;
    const BlockHeader* block = offset_to_block(pool, -static_cast<std::ptrdiff_t>(kBlockHeaderOverhead));

    for (;;) {
        if (block_is_prev_free(block) != prevFree) --status;
        if (prevFree && block->prevPhys != prev) --status;
        if (block_is_last(block)) {
            if (block_is_free(block)) --status; // the sentinel is always used
            break;
        }
        const size_t size = block_size(block);
        if (size % kAlignSize != 0 || size < kBlockSizeMin || size >= kBlockSizeMax) {
            --status;
            break; // the walk cannot go on safely
        }
        if (prevFree && block_is_free(block)) --status; // two free neighbours
        prevFree = block_is_free(block);
        prev = block;
        block = block_next_raw(block);
    }
    return status;
}

KS_POOL_UNCHECKED_END
} // namespace ks::tlsf
