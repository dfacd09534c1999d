/*
 * Feeds a recorded Wayland protocol trace into kwin::Outputs, as if the compositor were sending
 * the events. Each line is split into direction, interface, object id, event and arguments, and
 * the matching method of the outputs is called; lines and events without a branch are passed over.
 * Of the requests only the registry bind of an output device counts, since it ties the global's
 * name to the object id that later events use. Replay can stop after a chosen line, to look at a
 * state half-way.
 */
#include "support/KwinTrace.hpp"

#include "support/Processes.hpp"

#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>

namespace orvane::test {
namespace {

// The arguments between the parentheses, strings without their quotes.
std::vector<std::string> arguments(const std::string& text) {
    // In 7, "a, b" the quoted comma and space are kept, giving 7 and then a, b. Spaces outside
    // quotes are dropped, so new id x@5 becomes newidx@5, which objectId() still reads.
    std::vector<std::string> result;
    std::string current;
    bool quoted = false;
    bool any = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ',' && !quoted) {
            result.push_back(current);
            current.clear();
            any = false;
        } else if (c != ' ' || quoted) {
            current += c;
            any = true;
        }
    }
    // The flag tells an empty string argument from no argument: "" gives one empty entry, while
    // empty text gives an empty list. After a comma the last entry is added even when blank.
    if (any || !result.empty()) {
        result.push_back(current);
    }
    return result;
}

// "kde_output_device_mode_v2@4278190080" or "new id kde_output_device_mode_v2@4278190080": the id.
std::uint32_t objectId(const std::string& text) {
    // Without an @, rfind gives npos, npos + 1 wraps to 0 and the whole text is read as the
    // number. Parsing is unsigned because ids such as 4278190080 do not fit a signed 32-bit
    // integer.
    return static_cast<std::uint32_t>(std::stoul(text.substr(text.rfind('@') + 1)));
}

std::int32_t integer(const std::string& text) {
    return static_cast<std::int32_t>(std::stol(text));
}

} // namespace

std::vector<std::string> traceLines(const std::string& name) {
    const std::string path = sourceDir() + "/tests/fixtures/kwin/" + name;
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("Cannot read " + path);
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void replay(kwin::Outputs& outputs, const std::string& fixture, const std::string& until) {
    replayLines(outputs, traceLines(fixture), until);
}

void replayLines(kwin::Outputs& outputs, const std::vector<std::string>& lines,
                 const std::string& until) {
    static const std::regex call(R"(^(-> )?(\w+)@(\d+)\.(\w+)\((.*)\)$)");
    // Maps a global's name, kept as text, to the device's object id, because global_remove carries
    // only the name. It starts empty on each call, so a removal counts only if its bind is among
    // the same lines.
    std::map<std::string, kwin::DeviceId> globals;
    for (const std::string& line : lines) {
        std::smatch match;
        if (!line.starts_with("#") && std::regex_match(line, match, call)) {
            const bool request = match[1].matched;
            const std::string interface = match[2];
            const std::uint32_t id = static_cast<std::uint32_t>(std::stoul(match[3]));
            const std::string event = match[4];
            const auto args = arguments(match[5]);
            if (request && interface == "wl_registry" && event == "bind" && args.size() == 4 &&
                args[1] == "kde_output_device_v2") {
                globals[args[0]] = objectId(args[3]);
                outputs.deviceAdded(objectId(args[3]));
            } else if (!request && interface == "wl_registry" && event == "global_remove") {
                if (const auto found = globals.find(args.at(0)); found != globals.end()) {
                    outputs.deviceRemoved(found->second);
                    globals.erase(found);
                }
            } else if (!request && interface == "kde_output_device_v2") {
                if (event == "geometry") {
                    // Arguments 2 to 4 are skipped; at() throws std::out_of_range when the line
                    // has fewer than eight.
                    outputs.geometry(id, integer(args.at(0)), integer(args.at(1)), args.at(5),
                                     args.at(6), integer(args.at(7)));
                } else if (event == "mode") {
                    outputs.mode(id, objectId(args.at(0)));
                } else if (event == "current_mode") {
                    outputs.currentMode(id, objectId(args.at(0)));
                } else if (event == "scale") {
                    outputs.scale(id, std::stod(args.at(0)));
                } else if (event == "edid") {
                    outputs.edid(id, args.empty() ? "" : args[0]);
                } else if (event == "enabled") {
                    outputs.enabled(id, integer(args.at(0)) != 0);
                } else if (event == "uuid") {
                    outputs.uuid(id, args.empty() ? "" : args[0]);
                } else if (event == "serial_number") {
                    outputs.serialNumber(id, args.empty() ? "" : args[0]);
                } else if (event == "eisa_id") {
                    outputs.eisaId(id, args.empty() ? "" : args[0]);
                } else if (event == "name") {
                    outputs.name(id, args.empty() ? "" : args[0]);
                } else if (event == "done") {
                    outputs.done(id);
                }
            } else if (!request && interface == "kde_output_device_mode_v2") {
                if (event == "size") {
                    outputs.modeSize(id, integer(args.at(0)), integer(args.at(1)));
                } else if (event == "refresh") {
                    outputs.modeRefresh(id, integer(args.at(0)));
                } else if (event == "preferred") {
                    outputs.modePreferred(id);
                } else if (event == "removed") {
                    outputs.modeRemoved(id);
                }
            } else if (!request && interface == "kde_output_order_v1") {
                if (event == "output") {
                    outputs.orderOutput(args.empty() ? "" : args[0]);
                } else if (event == "done") {
                    outputs.orderDone();
                }
            } else if (!request && interface == "kde_output_configuration_v2") {
                if (event == "applied") {
                    outputs.configurationApplied(id);
                } else if (event == "failed") {
                    outputs.configurationFailed(id);
                }
            }
        }
        // Checked after the line was applied, so the matching line still takes effect; a comment
        // line can match too.
        if (!until.empty() && line.find(until) != std::string::npos) {
            return;
        }
    }
    // Ending without the marker is an error, so a mistyped one does not pass as a full replay.
    if (!until.empty()) {
        throw std::runtime_error("The trace has no line with " + until);
    }
}

} // namespace orvane::test
