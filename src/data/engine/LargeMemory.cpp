#include "data/engine/LargeMemory.h"

namespace velmora {

// Anonymous memory of at least `bytes` on huge-page boundaries, or nullptr; `*mapped` gets the
// size to unmap. Filled at once when `populate`, else page by page as it is first written.
uint8_t* mapHuge(size_t bytes, bool populate, size_t* mapped)
{
    const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto* const start = static_cast<uint8_t*>(raw);
    auto* const aligned =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    if (const size_t tail = size_t(start + size + kHugePage - (aligned + size)))
        munmap(aligned + size, tail);
#ifdef MADV_HUGEPAGE
    madvise(aligned, size, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    if (populate)
        madvise(aligned, size, MADV_POPULATE_WRITE); // older kernels refuse: pages come on touch
#else
    (void)populate;
#endif
    *mapped = size;
    return aligned;
}

} // namespace velmora
