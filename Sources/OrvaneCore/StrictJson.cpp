#include "OrvaneCore/StrictJson.hpp"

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
    throw DecodingError(std::string(document) +
                        " is not in the expected format: " + std::string(reason) + ".");
}

std::string quote(std::string_view name) {
    return "“" + std::string(name) + "”";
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
        fail(document, "it nests arrays and objects more than " + std::to_string(maximumDepth) +
                           " levels deep");
    } catch (const Duplicate& duplicate) {
        fail(document, "an object names the member " + quote(duplicate.name) + " twice");
    } catch (const nlohmann::json::parse_error& error) {
        if (text.empty()) {
            fail(document, "it is empty");
        }
        fail(document, "it is not valid JSON (error at byte " + std::to_string(error.byte) + ")");
    } catch (const nlohmann::json::exception&) {
        fail(document, "it is not valid JSON");
    }
    fail(document, "it is not valid JSON");
}

} // namespace orvane::json
