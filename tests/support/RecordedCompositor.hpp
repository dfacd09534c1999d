#pragma once

#include "Platform/Wlroots/WlrState.hpp"
#include "Platform/Wlroots/WlrootsDisplays.hpp"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

// Events of the wlroots output manager written one a line, as in tests/fixtures/wlroots: the
// event's name, the object's number and the arguments ("head 1", "name 1 DP-1", "mode 1 11",
// "size 11 1920 1080", "current 1 11", "position 1 0 0", "scale 1 1.5", "done 7", "succeeded",
// …); "#" starts a comment. "lost" ends the sequence with the connection lost.
struct RecordedEvents {
    std::vector<wlr::Event> events;
    bool lost = false;
};
// Throws std::invalid_argument on a line it cannot read.
RecordedEvents parseEvents(const std::string& text);
// The events of fixture `name` in tests/fixtures/wlroots.
RecordedEvents fixtureEvents(const std::string& name);

// A compositor replayed from recorded events, for WlrootsDisplays: each connection first gets
// every state event sent so far (the fixture, then what the answers changed), and each
// configuration sent is answered by the next recorded answer (none left: no answer). It keeps
// what was sent.
class RecordedCompositor {
public:
    explicit RecordedCompositor(std::vector<wlr::Event> state) : state_(std::move(state)) {}

    void answer(const std::string& events) { answers_.push_back(parseEvents(events)); }
    // Another program changed the heads: connections take these events in at their next
    // refresh.
    void change(const std::string& events);
    // Connections fail as if no compositor were there.
    void vanish() { gone_ = true; }

    WlrootsDisplays::Connect connect();

    // Every configuration sent, with whether it was only tested.
    const std::vector<std::pair<wlr::Request, bool>>& sent() const { return sent_; }
    int connections() const { return connections_; }
    std::size_t answersLeft() const { return answers_.size(); }

private:
    class Link;
    std::vector<wlr::Event> state_;
    std::deque<RecordedEvents> answers_;
    std::vector<std::pair<wlr::Request, bool>> sent_;
    int connections_ = 0;
    bool gone_ = false;
};

} // namespace orvane::test
