#pragma once

// Large arrays of rows and sort keys: mapped on huge-page boundaries, never copied to grow.

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace velmora {

inline constexpr size_t kHugePage = size_t(2) << 20;

// Anonymous memory of at least `bytes` on huge-page boundaries, or nullptr; `*mapped` gets the
// size to unmap. Filled at once when `populate`, else page by page as it is first written.
uint8_t* mapHuge(size_t bytes, bool populate, size_t* mapped);

// A sort's scratch array: large ones mapped as the row blocks are, never copied to grow.
template <class T>
class ScratchArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit ScratchArray(size_t n)
    {
        const size_t bytes = std::max<size_t>(n, 1) * sizeof(T);
        if (bytes >= kHugePage)
            m_data = reinterpret_cast<T*>(mapHuge(bytes, false, &m_mapped));
        if (!m_data) {
            m_heap.reset(new T[std::max<size_t>(n, 1)]);
            m_data = m_heap.get();
        }
    }
    ~ScratchArray()
    {
        if (m_mapped)
            munmap(m_data, m_mapped);
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    T* data() { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }

private:
    T* m_data = nullptr;
    size_t m_mapped = 0;
    std::unique_ptr<T[]> m_heap;
};

} // namespace velmora
