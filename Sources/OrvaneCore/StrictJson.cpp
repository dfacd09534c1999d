#include "OrvaneCore/StrictJson.hpp"

#include "OrvaneCore/Translation.hpp"

#include <set>
#include <vector>

namespace orvane::json {
namespace {

struct TooDeep {};
struct Duplicate {
    std::string name;
};

} // namespace

void fail(std::string_view document, std::string_view reason) {
    // TRANSLATORS: {document} is "The presets file" or another file's name; {reason} says what
    // is wrong, starting in lower case ("it is empty").
    throw DecodingError(formatText(_("{document} is not in the expected format: {reason}."),
                                   {{"document", document}, {"reason", reason}}));
}

nlohmann::json parseStrict(std::string_view text, std::string_view document) {
    using Event = nlohmann::json::parse_event_t;
    std::vector<std::set<std::string>> members;
    int depth = 0;
    const auto watch = [&](int, Event event, nlohmann::json& parsed) {
        switch (event) {
        case Event::object_start:
            members.emplace_back();
            [[fallthrough]];
        case Event::array_start:
            if (++depth > maximumDepth) {
                throw TooDeep{};
            }
            break;
        case Event::object_end:
            members.pop_back();
            [[fallthrough]];
        case Event::array_end:
            --depth;
            break;
        case Event::key:
            if (!members.back().insert(parsed.get<std::string>()).second) {
                throw Duplicate{parsed.get<std::string>()};
            }
            break;
        case Event::value:
            break;
        }
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), watch, true, false);
    } catch (const TooDeep&) {
        fail(document, formatText(_("it nests arrays and objects more than {count} levels deep"),
                                  {{"count", std::to_string(maximumDepth)}}));
    } catch (const Duplicate& duplicate) {
        fail(document, formatText(_("an object names the member “{member}” twice"),
                                  {{"member", duplicate.name}}));
    } catch (const nlohmann::json::parse_error& error) {
        if (text.empty()) {
            fail(document, _("it is empty"));
        }
        fail(document, formatText(_("it is not valid JSON (error at byte {offset})"),
                                  {{"offset", std::to_string(error.byte)}}));
    } catch (const nlohmann::json::exception&) {
        fail(document, _("it is not valid JSON"));
    }
    fail(document, _("it is not valid JSON"));
}

} // namespace orvane::json
