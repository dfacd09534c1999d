#pragma once

#include <string_view>

namespace orvane {

// Where a component writes its error entries (the system log in the application). One call
// writes one entry; the text is complete and needs no formatting.
class ErrorLog {
public:
    virtual ~ErrorLog() = default;
    virtual void error(std::string_view text) = 0;
};

} // namespace orvane
