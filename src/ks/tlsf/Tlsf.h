#pragma once
// Two-level segregated fit allocator: constant-time allocation and release over caller memory.
// Blocks are 8-aligned; 32 second-level lists per first-level class; sizes below 256 bytes share
// class 0 in 8-byte steps; the largest pool is 2^32 bytes. The control structure and the pools
// live inside the memory given to tlsf_create / tlsf_add_pool; nothing else is allocated.
#include <cstddef>

namespace ks::tlsf {

using tlsf_t = void*;
using pool_t = void*;

// Called for every block of a pool: payload pointer, block size, whether the block is in use.
using tlsf_walker = void (*)(void* ptr, size_t size, int used, void* user);

// Bytes taken by the control structure (6,536).
size_t tlsf_size();
// Alignment of blocks and of the memory given (8).
size_t tlsf_align_size();
// Smallest and largest block sizes (24 and 2^32).
size_t tlsf_block_size_min();
size_t tlsf_block_size_max();
// Bytes a pool loses to its end sentinel (16).
size_t tlsf_pool_overhead();
// Bytes a used block carries besides its payload (8).
size_t tlsf_alloc_overhead();

// Builds a control structure at mem (tlsf_size() bytes, 8-aligned). Null, with a message on stdout,
// when mem is misaligned.
tlsf_t tlsf_create(void* mem);
// Control structure at mem followed by one pool of the remaining bytes - tlsf_size(). Returns the
// control structure even when the pool could not be added (see tlsf_add_pool); *pool (when given)
// receives the pool or null. Null, with the size message, when not even the control structure fits.
tlsf_t tlsf_create_with_pool(void* mem, size_t bytes, pool_t* pool = nullptr);
// The pool that tlsf_create_with_pool placed after the control structure.
pool_t tlsf_get_pool(tlsf_t tlsf);

// Adds bytes at mem as one free block followed by a zero-size sentinel. Null, with a message on
// stdout, when mem is misaligned or the usable size is out of range; the pool then stays empty.
pool_t tlsf_add_pool(tlsf_t tlsf, void* mem, size_t bytes);

void* tlsf_malloc(tlsf_t tlsf, size_t bytes);
// align must be a power of two.
void* tlsf_memalign(tlsf_t tlsf, size_t align, size_t bytes);
// Null ptr allocates; size 0 frees and returns null; otherwise grows or shrinks in place when it
// can, else moves. A size that can never fit returns null and leaves the block as it was.
void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t size);
void tlsf_free(tlsf_t tlsf, void* ptr);

// Payload size of a block handed out by this allocator; 0 for null.
size_t tlsf_block_size(void* ptr);

// Visits every block of a pool up to its sentinel. A null walker prints each block on stdout.
void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void* user);

// Consistency checks: 0 when sound, otherwise minus the number of problems found. They report,
// they do not stop the program.
int tlsf_check(tlsf_t tlsf);
int tlsf_check_pool(pool_t pool);

// Where failed internal checks go: prints "<file>:<line>: <function>: Assertion `<expression>'
// failed." on stderr and ends the process.
[[noreturn]] void tlsf_assert_fail(const char* expression, const char* file, unsigned line, const char* function);

} // namespace ks::tlsf
