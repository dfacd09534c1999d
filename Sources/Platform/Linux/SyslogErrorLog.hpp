#pragma once

#include "OrvaneCore/ErrorLog.hpp"

#include <string>

namespace orvane {

// Writes error entries to the system log (syslog, read by the journal) at error priority,
// each as "<category>: <text>", under the process's own name.
class SyslogErrorLog : public ErrorLog {
public:
    explicit SyslogErrorLog(std::string category) : category_(std::move(category)) {}
    void error(std::string_view text) override;

private:
    std::string category_;
};

} // namespace orvane
