/*
 * Replaces the C allocator's public entry points with wrappers that call the library's own __libc_
 * functions and report each non-null block taken or given back to the two hooks. Blocks are
 * reported given back before the library releases them.
 */
#include "bench/HeapHooks.h"

#include <cerrno>
#include <cstddef>

using kq::bench::heap_block_given_back;
using kq::bench::heap_block_taken;

// The C library's own entry points, under the names it exports for wrappers like these.
extern "C" {
void* __libc_malloc(std::size_t n);
void __libc_free(void* p);
void* __libc_calloc(std::size_t count, std::size_t n);
void* __libc_realloc(void* p, std::size_t n);
void* __libc_memalign(std::size_t alignment, std::size_t n);

void* malloc(std::size_t n) noexcept {
    void* p = __libc_malloc(n);
    if (p) heap_block_taken(p);
    return p;
}
void free(void* p) noexcept {
    if (p) heap_block_given_back(p);
    __libc_free(p);
}
void* calloc(std::size_t count, std::size_t n) noexcept {
    void* p = __libc_calloc(count, n);
    if (p) heap_block_taken(p);
    return p;
}
void* realloc(void* p, std::size_t n) noexcept {
    // The old block counts as given back first; a null result with nonzero size restores it, while
    // null for size zero leaves it freed.
    if (p) heap_block_given_back(p);
    void* q = __libc_realloc(p, n);
    if (void* kept = q || n == 0 ? q : p) heap_block_taken(kept); // a failed realloc keeps the old block
    return q;
}
void* memalign(std::size_t alignment, std::size_t n) noexcept {
    void* p = __libc_memalign(alignment, n);
    if (p) heap_block_taken(p);
    return p;
}
// Routed through memalign, so each block is reported exactly once.
void* aligned_alloc(std::size_t alignment, std::size_t n) noexcept { return memalign(alignment, n); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) noexcept {
    void* p = memalign(alignment, n);
    // Every failure maps to ENOMEM, leaving *out untouched.
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
