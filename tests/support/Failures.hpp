#pragma once

#include "OrvaneCore/Errors.hpp"

#include <functional>
#include <string>

namespace orvane::test {

// The sentence a call fails with, or "(no failure)" when it succeeds: lets a table of cases
// compare refusals as plain text.
inline std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.message();
    }
    return "(no failure)";
}

} // namespace orvane::test
