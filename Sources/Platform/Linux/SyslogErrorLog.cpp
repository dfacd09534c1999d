#include "Platform/Linux/SyslogErrorLog.hpp"

#include <syslog.h>

namespace orvane {

void SyslogErrorLog::error(std::string_view text) {
    // The text goes in as an argument, never as the format: it may hold '%'.
    syslog(LOG_USER | LOG_ERR, "%s: %.*s", category_.c_str(), static_cast<int>(text.size()),
           text.data());
}

} // namespace orvane
