#pragma once

#include <stdexcept>
#include <string>

namespace orvane {

// Every failure that reaches the user is an exception carrying one complete sentence.
// Layers pass these through unchanged; `what()` and `message()` are the same text.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// Failures of the display layer (enumeration, switching, verification).
class DisplayError : public Error {
public:
    using Error::Error;
};

// Failures of the preset rules, files and everything built on them.
class PresetError : public Error {
public:
    using Error::Error;
};

} // namespace orvane
