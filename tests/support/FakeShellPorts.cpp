/*
 * Stands in for alerts and a login item and records what is asked of them, alert entries with the
 * virtual time. Showing an alert may hand its dismissal or scripted answer to the clock, which
 * runs the callback later. The keep-disconnected alert's state is shared by the fake, the caller's
 * handle and the scheduled answer, and its open flag lets only the first of answer and close take
 * effect.
 */
#include "support/FakeShellPorts.hpp"

#include "OrvaneCore/Errors.hpp"

#include <algorithm>
#include <sstream>

namespace orvane::test {

std::string at(const Clock& clock) {
    std::ostringstream text;
    text << std::chrono::duration<double>(clock.now() - Clock::TimePoint{}).count() << "s";
    return text.str();
}

namespace {

// The number in a countdown text, or the text itself when it has none.
std::string countdownNumber(const std::string& text) {
    const std::string lead = "reconnects automatically in ";
    const auto start = text.find(lead);
    if (start == std::string::npos) {
        return text;
    }
    // For a text of just the lead and "15 seconds", start is 0, from is 28 and the space is at 30,
    // so two characters, "15", are returned. Without a space the count is oversized and substr
    // stops at the end.
    const auto from = start + lead.size();
    return text.substr(from, text.find(' ', from) - from);
}

} // namespace

class FakeAlerts::Handle : public Alerts::OpenAlert {
public:
    Handle(FakeAlerts& owner, std::shared_ptr<KeepState> state)
        : owner_(owner), state_(std::move(state)) {}
    ~Handle() override { close(); }

    void setInformativeText(const std::string& text) override {
        state_->alert.informativeText = text;
        if (state_->open) {
            owner_.log.push_back(at(owner_.clock_) + " countdown: " + countdownNumber(text));
        }
    }
    void close() override {
        if (!state_->open) {
            return;
        }
        state_->open = false;
        owner_.log.push_back(at(owner_.clock_) + " keep closed");
    }

private:
    FakeAlerts& owner_;
    std::shared_ptr<KeepState> state_;
};

void FakeAlerts::showError(const ErrorAlert& alert, std::function<void()> dismissed) {
    log.push_back(at(clock_) + " error: " + alert.informativeText);
    errors.push_back(alert.informativeText);
    errorTitles.push_back(alert.messageText);
    if (alert.messageText != "Orvane couldn’t complete that change") {
        log.push_back("unexpected error title: " + alert.messageText);
    }
    const int id = nextError_++;
    openErrors_.push_back({id, std::move(dismissed)});
    if (dismissErrorsAfter) {
        // Dismissal goes by id, as dismissError() may have closed this error already; the lookup
        // then finds nothing.
        clock_.after(*dismissErrorsAfter, [this, id] { dismiss(id); });
    }
}

void FakeAlerts::dismiss(int id) {
    const auto found = std::find_if(openErrors_.begin(), openErrors_.end(),
                                    [id](const OpenError& open) { return open.id == id; });
    if (found == openErrors_.end()) {
        return;
    }
    // The callback is moved out and its entry erased before the call, because it may open another
    // error and so change the vector.
    auto dismissed = std::move(found->dismissed);
    openErrors_.erase(found);
    log.push_back(at(clock_) + " error dismissed");
    dismissed();
}

bool FakeAlerts::dismissError() {
    if (openErrors_.empty()) {
        return false;
    }
    dismiss(openErrors_.front().id);
    return true;
}

std::size_t FakeAlerts::openErrors() const {
    return openErrors_.size();
}

std::optional<Alerts::KeepDisconnectedAlert> FakeAlerts::openKeepAlert() const {
    if (!keep_ || !keep_->open) {
        return std::nullopt;
    }
    return keep_->alert;
}

std::unique_ptr<Alerts::OpenAlert>
FakeAlerts::showKeepDisconnected(const KeepDisconnectedAlert& alert,
                                 std::function<void(KeepAnswer)> answered) {
    log.push_back(at(clock_) + " keep: " + alert.messageText);
    keep_ = std::make_shared<KeepState>(KeepState{alert, std::move(answered)});
    if (!keepAnswers.empty()) {
        const Scripted scripted = keepAnswers.front();
        keepAnswers.pop_front();
        // The answer holds its own alert's state, so it cannot land on a later alert that has
        // replaced keep_.
        clock_.after(scripted.after, [this, state = keep_, answer = scripted.answer] {
            if (!state->open) {
                return;
            }
            // Marked closed before the callback, so a handle released there logs no "keep closed".
            state->open = false;
            log.push_back(at(clock_) + " keep answered: " +
                          (answer == KeepAnswer::keepDisconnected ? "keep" : "reconnect"));
            state->answered(answer);
        });
    }
    return std::make_unique<Handle>(*this, keep_);
}

void FakeLoginItem::registerItem() {
    calls.push_back("register");
    // The exchange clears the failure as it throws, so just one change fails and leaves the status
    // as it was; the call is recorded either way.
    if (failure) {
        throw Error(*std::exchange(failure, std::nullopt));
    }
    current = afterRegister;
}

void FakeLoginItem::unregisterItem() {
    calls.push_back("unregister");
    if (failure) {
        throw Error(*std::exchange(failure, std::nullopt));
    }
    current = LoginItemStatus::notRegistered;
}

} // namespace orvane::test
