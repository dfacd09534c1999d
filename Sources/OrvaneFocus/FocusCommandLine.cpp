/*
 * Turns the argument vector into one of four commands, carries it out against the bridge in the
 * context and reports the outcome as an exit code. Parsing ends before anything runs, so a
 * malformed option late in the list stops the whole command. Lists and the lookup of a preset's
 * name go through FocusPresetQuery, while perform goes straight to the filter. Failures travel as
 * exceptions up to the entry point, which prints their text.
 */
#include "OrvaneFocus/FocusCommandLine.hpp"

#include "OrvaneCore/Translation.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneFocus/FocusFilter.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <variant>

namespace orvane {

// Kept untranslated here; the text is looked up through _ when it is printed.
const char* const focusUsage = N_("Usage: OrvaneFocus suggested | entities UUID… | summary [UUID] "
                                  "| perform [--preset UUID] [--restore-previous true|false]");

namespace {

struct Suggested {};
struct Entities {
    std::vector<std::string> identifiers;
};
struct Summary {
    std::optional<std::string> identifier;
};
struct Perform {
    std::optional<std::string> identifier;
    bool restorePrevious = true;
};
using Command = std::variant<Suggested, Entities, Summary, Perform>;

// Reads options as name and value pairs, in either order and each at most once. No options at all
// is valid and gives the defaults. With {"--preset", X, "--restore-previous"} the second pair
// starts at 2, 2 + 1 equals the size, and the missing value makes the whole list malformed.
std::optional<Perform> parsePerform(const std::vector<std::string>& options) {
    Perform perform;
    bool presetGiven = false;
    bool restoreGiven = false;
    for (std::size_t i = 0; i < options.size(); i += 2) {
        if (i + 1 == options.size()) {
            return std::nullopt;
        }
        const std::string& value = options[i + 1];
        if (options[i] == "--preset" && !presetGiven) {
            presetGiven = true;
            // Any text is accepted here; the filter's perform refuses an identifier that is not a
            // UUID.
            perform.identifier = value;
        } else if (options[i] == "--restore-previous" && !restoreGiven &&
                   (value == "true" || value == "false")) {
            restoreGiven = true;
            perform.restorePrevious = value == "true";
        } else {
            return std::nullopt;
        }
    }
    return perform;
}

// The command `arguments` ask for; none when they are malformed.
std::optional<Command> parse(const std::vector<std::string>& arguments) {
    // Also keeps begin() + 2 below within the vector.
    if (arguments.size() < 2) {
        return std::nullopt;
    }
    const std::string& mode = arguments[1];
    const std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
    if (mode == "suggested" && rest.empty()) {
        return Suggested{};
    }
    // No identifiers is a valid request and prints an empty list.
    if (mode == "entities") {
        return Entities{rest};
    }
    if (mode == "summary" && rest.size() <= 1) {
        return Summary{rest.empty() ? std::nullopt : std::optional(rest.front())};
    }
    if (mode == "perform") {
        if (auto perform = parsePerform(rest)) {
            return *perform;
        }
    }
    return std::nullopt;
}

void printEntities(std::ostream& out, const std::vector<FocusPresetEntity>& entities) {
    // Made an array explicitly, so that no presets prints [] and not null.
    auto list = nlohmann::json::array();
    for (const auto& entity : entities) {
        list.push_back({{"id", entity.id}, {"name", entity.name}});
    }
    // Invalid UTF-8 in a name comes out as the replacement character; the default handler would
    // throw and lose the whole list.
    out << list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void run(const Command& command, const FocusCommandLineContext& context) {
    const FocusPresetQuery query(context.bridge);
    if (std::holds_alternative<Suggested>(command)) {
        printEntities(context.out, query.suggestedEntities());
    } else if (const auto* entities = std::get_if<Entities>(&command)) {
        printEntities(context.out, query.entities(entities->identifiers));
    } else if (const auto* summary = std::get_if<Summary>(&command)) {
        OrvaneFocusFilter filter;
        if (summary->identifier) {
            // A stored preset is shown as it resolves now; one that is gone has no name to show.
            const auto found = query.entities({*summary->identifier});
            if (found.empty()) {
                throw PresetError(_("Select an existing Orvane preset."));
            }
            filter.preset = found.front();
        }
        context.out << filter.displayRepresentation() << '\n';
    } else {
        const auto& perform = std::get<Perform>(command);
        OrvaneFocusFilter filter;
        if (perform.identifier) {
            // The identifier is not looked up and the name stays empty, so a preset absent from
            // the catalogue is no error here.
            filter.preset = FocusPresetEntity{*perform.identifier, {}};
        }
        filter.restorePrevious = perform.restorePrevious;
        filter.perform(context.bridge, context.now());
    }
}

} // namespace

int runFocusCommandLine(const std::vector<std::string>& arguments,
                        const FocusCommandLineContext& context) {
    const auto command = parse(arguments);
    if (!command) {
        context.err << _(focusUsage) << '\n' << std::flush;
        return 2;
    }
    try {
        run(*command, context);
        context.out << std::flush;
        return 0;
    } catch (const std::exception& failure) {
        context.err << failure.what() << '\n' << std::flush;
        return 1;
    }
}

} // namespace orvane
