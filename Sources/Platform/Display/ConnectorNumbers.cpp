/*
 * Hashes connector names to 32-bit numbers, and passes the numbers already given into each later
 * call so that those of one listing stay distinct.
 */
#include "Platform/Display/ConnectorNumbers.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace orvane::connector_numbers {

DisplayNumber numberFor(const std::string& connector, const std::vector<DisplayNumber>& taken) {
    // FNV-1a: small, and fixed for good, which is all a number that must survive restarts needs.
    std::uint32_t hash = 2166136261u;
    for (const char c : connector) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // Going past 0xFFFFFFFF wraps to 0, which the loop skips as well, so the search carries on
    // from 1.
    while (hash == 0 || std::find(taken.begin(), taken.end(), hash) != taken.end()) {
        ++hash;
    }
    return hash;
}

std::vector<DisplayNumber> numbersFor(const std::vector<std::string>& connectors) {
    // Indices are sorted instead of names, so results keep the input order: for {"B", "A"} this
    // becomes {1, 0}, and A is numbered first but stored at position 1.
    std::vector<std::size_t> byName(connectors.size());
    std::iota(byName.begin(), byName.end(), std::size_t{0});
    std::sort(byName.begin(), byName.end(),
              [&](std::size_t a, std::size_t b) { return connectors[a] < connectors[b]; });
    std::vector<DisplayNumber> numbers(connectors.size());
    std::vector<DisplayNumber> taken;
    for (const std::size_t i : byName) {
        numbers[i] = numberFor(connectors[i], taken);
        taken.push_back(numbers[i]);
    }
    return numbers;
}

} // namespace orvane::connector_numbers
