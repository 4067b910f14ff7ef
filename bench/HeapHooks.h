#pragma once
// Every heap block of a benchmark program, whoever takes it (operator new, a library's own malloc calls,
// stream buffers): HeapHooks.cpp wraps the C allocator's entry points and reports each block to these
// two, which the program that links it defines. Both see real blocks only, never null.

namespace kq::bench {

void heap_block_taken(void* block);
void heap_block_given_back(void* block);

} // namespace kq::bench
