#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::delegate_text {

// The parts one after another with `separator` between them, as the alerts list names.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

} // namespace orvane::delegate_text
