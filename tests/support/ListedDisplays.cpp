/*
 * Runs the listing script once through bash, splits its tab-separated output into records and
 * answers lookups from those stored records. The script's run is kept beside them, so a test whose
 * lookup comes back empty can print the exit code and both streams.
 */
#include "support/ListedDisplays.hpp"

#include <sstream>

namespace orvane::test {

std::optional<ListedDisplay> ListedDisplays::named(const std::string& name) const {
    for (const ListedDisplay& display : displays) {
        if (display.name == name) {
            return display;
        }
    }
    return std::nullopt;
}

std::optional<ListedDisplay> ListedDisplays::numbered(const std::string& number) const {
    for (const ListedDisplay& display : displays) {
        if (display.number == number) {
            return display;
        }
    }
    return std::nullopt;
}

std::string ListedDisplays::describe() const {
    return "scripts/display-uuids.sh exit code " + std::to_string(run.exitCode) + ", output \"" +
           run.out + "\", error \"" + run.err + "\"";
}

ListedDisplays listDisplays(const std::string& orvane,
                            const std::map<std::string, std::string>& environment) {
    ListedDisplays listing;
    listing.run =
        test::run({"bash", sourceDir() + "/scripts/display-uuids.sh", orvane}, environment);
    std::istringstream lines(listing.run.out);
    ListedDisplay display;
    // The order of the reads matters: number and UUID end at a tab, the name at the line break, so
    // "1\tab-cd\tLeft Screen" keeps the space in its name. A trailing incomplete record is
    // dropped.
    while (std::getline(lines, display.number, '\t') && std::getline(lines, display.uuid, '\t') &&
           std::getline(lines, display.name)) {
        listing.displays.push_back(display);
    }
    return listing;
}

} // namespace orvane::test
