#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

namespace orvane::test {

// An XID no server hands out: RandR answers BadRROutput for it.
inline constexpr unsigned long unknownOutput = 0x1ffffff0;

// The XID to send for `output` in a request of `kind` ("info" or "property"): an unknown one
// when the environment asks for that output to vanish from requests of that kind.
template <typename Xid> Xid vanishing(Xid output, const char* kind) {
    const char* target = std::getenv("ORVANE_TEST_VANISHING_OUTPUT");
    const char* kinds = std::getenv("ORVANE_TEST_VANISHING_REQUESTS");
    if (target == nullptr || kinds == nullptr || std::strtoul(target, nullptr, 10) != output ||
        std::string(kinds) != kind) {
        return output;
    }
    return static_cast<Xid>(unknownOutput);
}

} // namespace orvane::test
