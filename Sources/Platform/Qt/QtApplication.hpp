#pragma once

#include "Orvane/Tray/ShellPorts.hpp"

#include <QObject>

#include <functional>
#include <optional>

namespace orvane {

// How the tray application ends: every termination request (the menu, a signal, the end of
// the session) is put to `shouldTerminate` (AppDelegate::applicationShouldTerminate) from the
// event loop; the event loop ends when it answers now, or when a later answer says terminate.
// Requests that arrive while a later answer is awaited are dropped: the pending one decides.
class QtApplication final : public QObject, public Application {
public:
    explicit QtApplication(std::function<TerminateReply()> shouldTerminate)
        : shouldTerminate_(std::move(shouldTerminate)) {}

    void requestTermination() override;
    void replyToTermination(bool terminate) override;

    // Puts one request to the logic now; what the answer is, or none while one is pending.
    std::optional<TerminateReply> decide();
    bool awaitingReply() const { return awaiting_; }
    // Whether the logic has let the application end.
    bool terminating() const { return terminating_; }
    // Called when the application is to end (QCoreApplication::exit(0) by default).
    void setTerminate(std::function<void()> terminate) { terminate_ = std::move(terminate); }

private:
    void end();

    std::function<TerminateReply()> shouldTerminate_;
    std::function<void()> terminate_;
    bool awaiting_ = false;
    bool deciding_ = false;
    bool terminating_ = false;
};

} // namespace orvane
