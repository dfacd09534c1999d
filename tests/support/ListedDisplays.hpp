#pragma once

#include "support/Processes.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// One line of scripts/display-uuids.sh: a display's number, UUID and name.
struct ListedDisplay {
    std::string number;
    std::string uuid;
    std::string name;
};

// What scripts/display-uuids.sh printed for the Orvane executable `orvane`, run with
// `environment`: the script's run itself (for failure messages) and its lines.
struct ListedDisplays {
    Finished run;
    std::vector<ListedDisplay> displays;

    // The first display named `name`, if any.
    std::optional<ListedDisplay> named(const std::string& name) const;
    // The display numbered `number`, if any.
    std::optional<ListedDisplay> numbered(const std::string& number) const;
    // The run's exit code, output and error, to say why a display was not found.
    std::string describe() const;
};

ListedDisplays listDisplays(const std::string& orvane,
                            const std::map<std::string, std::string>& environment);

} // namespace orvane::test
