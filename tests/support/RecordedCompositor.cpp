/*
 * Plays a compositor from lines of text. A table turns each line into an event, and the compositor
 * keeps the state events in one growing list that each link replays into a model of its own.
 * Sending a configuration takes the next answer from a queue, applies its events to the link's
 * model and adds the state events among them to the shared list, where connections opened later
 * find them.
 */
#include "support/RecordedCompositor.hpp"

#include "support/Processes.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace orvane::test {
namespace {

using Kind = wlr::Event::Kind;

// How many numbers follow the object's number; -1: a text follows it.
struct Shape {
    Kind kind;
    bool object;
    int numbers;
};

// The key is the first word of a line. `done` is the one event without an object that still takes
// a number, so “done 7” puts 7 into `a`.
const std::map<std::string, Shape>& shapes() {
    static const std::map<std::string, Shape> known{
        {"head", {Kind::head, true, 0}},
        {"name", {Kind::name, true, -1}},
        {"description", {Kind::description, true, -1}},
        {"make", {Kind::make, true, -1}},
        {"model", {Kind::model, true, -1}},
        {"serial", {Kind::serialNumber, true, -1}},
        {"mode", {Kind::mode, true, 1}},
        {"size", {Kind::modeSize, true, 2}},
        {"refresh", {Kind::modeRefresh, true, 1}},
        {"preferred", {Kind::modePreferred, true, 0}},
        {"mode-finished", {Kind::modeFinished, true, 0}},
        {"enabled", {Kind::enabled, true, 1}},
        {"current", {Kind::currentMode, true, 1}},
        {"position", {Kind::position, true, 2}},
        {"transform", {Kind::transform, true, 1}},
        {"scale", {Kind::scale, true, 1}},
        {"head-finished", {Kind::headFinished, true, 0}},
        {"done", {Kind::done, false, 1}},
        {"finished", {Kind::finished, false, 0}},
        {"succeeded", {Kind::succeeded, false, 0}},
        {"failed", {Kind::failed, false, 0}},
        {"cancelled", {Kind::cancelled, false, 0}},
    };
    return known;
}

// Answers belong to one request and stay out of the shared state; replayed, they would give a new
// connection the outcome of a request it never sent.
bool isAnswer(Kind kind) {
    return kind == Kind::succeeded || kind == Kind::failed || kind == Kind::cancelled;
}

} // namespace

RecordedEvents parseEvents(const std::string& text) {
    RecordedEvents recorded;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        std::istringstream fields(line.substr(start));
        std::string name;
        fields >> name;
        // Reading stops here, so lines after “lost” are not even checked for errors.
        if (name == "lost") {
            recorded.lost = true;
            break;
        }
        const auto shape = shapes().find(name);
        if (shape == shapes().end()) {
            throw std::invalid_argument("Unknown event in “" + line + "”.");
        }
        wlr::Event event;
        event.kind = shape->second.kind;
        // The object is read only where the table asks for one, since the test stops at the first
        // false part.
        if (shape->second.object && !(fields >> event.object)) {
            throw std::invalid_argument("No object in “" + line + "”.");
        }
        const int numbers = shape->second.numbers;
        if (numbers < 0) {
            // The rest of the line after one space; a line that ends after the object sends "".
            std::string rest;
            // For “name 1 DP-1” this reads “ DP-1”, and the leading space is cut off below.
            std::getline(fields, rest);
            event.text = rest.empty() ? rest : rest.substr(1);
            // On a line that ends after the object, getline sets the fail state; without this
            // reset the check below would report an empty text as a missing argument.
            fields.clear();
        } else if (event.kind == Kind::scale) {
            fields >> event.scale;
        } else if (event.kind == Kind::mode || event.kind == Kind::currentMode) {
            // The second number of these two names another object, a mode: “current 1 11” gives
            // object 1 and other 11.
            fields >> event.other;
        } else if (numbers >= 1) {
            // “size 11 1920 1080” gives object 11, `a` 1920 and `b` 1080.
            fields >> event.a;
            if (numbers == 2) {
                fields >> event.b;
            }
        }
        if (fields.fail()) {
            throw std::invalid_argument("Missing arguments in “" + line + "”.");
        }
        recorded.events.push_back(std::move(event));
    }
    return recorded;
}

RecordedEvents fixtureEvents(const std::string& name) {
    std::ifstream file(sourceDir() + "/tests/fixtures/wlroots/" + name);
    if (!file) {
        throw std::invalid_argument("No fixture " + name + ".");
    }
    std::stringstream text;
    text << file.rdbuf();
    return parseEvents(text.str());
}

class RecordedCompositor::Link : public wlr::Link {
public:
    explicit Link(RecordedCompositor& compositor) : compositor_(compositor) {}

    // Only a connection to a compositor that is still there counts. It is counted before the
    // replay, so it also counts when the recorded events leave the model without a state and
    // opening fails.
    std::int32_t open() override {
        if (compositor_.gone_) {
            return wlr::failure::noCompositor;
        }
        ++compositor_.connections_;
        catchUp();
        return model_.state() ? 0 : wlr::failure::noCompositor;
    }
    bool connected() const override { return !broken_ && !model_.finished(); }
    std::int32_t refresh() override {
        if (!connected()) {
            return wlr::failure::connectionLost;
        }
        catchUp();
        return 0;
    }
    const wlr::Model& model() const override { return model_; }
    std::int32_t send(const wlr::Request& request, bool test) override {
        if (!connected()) {
            return wlr::failure::connectionLost;
        }
        // Noted before an answer is looked for, so a request that gets none still appears in
        // `sent()`.
        compositor_.sent_.emplace_back(request, test);
        if (compositor_.answers_.empty()) {
            return wlr::failure::noAnswer;
        }
        // Moved out first, because pop_front destroys the queue's element while its events are
        // still needed.
        const RecordedEvents answer = std::move(compositor_.answers_.front());
        compositor_.answers_.pop_front();
        model_.sent(test);
        for (const wlr::Event& event : answer.events) {
            model_.apply(event);
            if (!isAnswer(event.kind)) {
                compositor_.state_.push_back(event);
                ++seen_;
            }
        }
        // The events before the loss have been applied and stay in the shared list, so the next
        // connection starts from the state they left. This link stays broken: refresh and send
        // then fail at once.
        if (answer.lost) {
            broken_ = true;
            return wlr::failure::connectionLost;
        }
        // As on the socket: an applied configuration that succeeded with no `done` after it is
        // answered by the state as it is.
        if (!model_.settled() && model_.outcome() == wlr::Outcome::succeeded) {
            return 0;
        }
        return model_.result();
    }
    std::string compositorName() const override { return "recorded"; }

private:
    // Applies the events from this link's position on. A new link starts at 0 and gets the whole
    // list; one that has seen 20 events applies numbers 20 to 22 after a change adds three. An
    // index stays valid when the vector grows, which an iterator might not.
    void catchUp() {
        for (; seen_ < compositor_.state_.size(); ++seen_) {
            model_.apply(compositor_.state_[seen_]);
        }
    }

    RecordedCompositor& compositor_;
    std::size_t seen_ = 0;
    wlr::Model model_;
    bool broken_ = false;
};

// The whole text is parsed before the first event is added, so a line that cannot be read leaves
// the state as it was. A “lost” line only ends the text here and breaks no connection.
void RecordedCompositor::change(const std::string& events) {
    for (const wlr::Event& event : parseEvents(events).events) {
        state_.push_back(event);
    }
}

// The function returned keeps a pointer to this compositor, and its links keep a reference, so the
// compositor must outlive both. Each call makes a link with an empty model.
WlrootsDisplays::Connect RecordedCompositor::connect() {
    return [this]() -> std::unique_ptr<wlr::Link> { return std::make_unique<Link>(*this); };
}

} // namespace orvane::test
