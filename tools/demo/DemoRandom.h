#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <random>
#include <vector>

namespace velmora::demo {

// Draws for the demo data. Built on the raw mt19937 stream rather than the standard
// distributions, whose output differs between standard libraries: the same seed must give
// the same folder everywhere.
class DemoRandom {
public:
    explicit DemoRandom(std::uint32_t seed) : m_engine(seed) {}

    // Uniform in [0, n); n > 0.
    std::uint32_t below(std::uint32_t n) { return std::uint32_t((std::uint64_t(m_engine()) * n) >> 32); }
    // Uniform in [lo, hi]; hi >= lo.
    int between(int lo, int hi) { return lo + int(below(std::uint32_t(hi - lo + 1))); }
    // True with probability p.
    bool chance(double p) { return double(m_engine()) < p * 4294967296.0; }

    template <class T>
    const T& pick(const QList<T>& items) { return items[qsizetype(below(std::uint32_t(items.size())))]; }

    // Index drawn in proportion to the weights; -1 when they add up to 0.
    int weighted(const std::vector<int>& weights)
    {
        std::uint32_t total = 0;
        for (int w : weights)
            total += std::uint32_t(w > 0 ? w : 0);
        if (total == 0)
            return -1;
        std::uint32_t r = below(total);
        for (std::size_t i = 0; i < weights.size(); ++i) {
            const std::uint32_t w = std::uint32_t(weights[i] > 0 ? weights[i] : 0);
            if (r < w)
                return int(i);
            r -= w;
        }
        return int(weights.size()) - 1;
    }

private:
    std::mt19937 m_engine;
};

} // namespace velmora::demo
