#pragma once

#include <QObject>

#include <csignal>

#include <functional>
#include <initializer_list>

class QSocketNotifier;

namespace orvane {

// Turns SIGTERM, SIGINT and SIGHUP into calls on the Qt event loop: the handler only writes
// the signal's number into a pipe, and a socket notifier on the pipe's other end calls
// `request` from the loop, where anything may run. A request that is refused leaves the
// process running: the signal's default action (ending the process) never applies while an
// object of this class exists. One object per process.
//
// The signals are caught from construction on, which needs no application object, so that a
// start's first calls (to the display server, to the buses) already run under the handler;
// they wait in the pipe until listen() names who takes them.
class TerminationSignals final : public QObject {
public:
    explicit TerminationSignals(std::initializer_list<int> numbers = {SIGTERM, SIGINT, SIGHUP});
    // Both at once: catches the signals and delivers them to `request`.
    explicit TerminationSignals(std::function<void(int signal)> request,
                                std::initializer_list<int> numbers = {SIGTERM, SIGINT, SIGHUP});
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // From the event loop's next turn on, every signal caught (those caught before this call
    // first) calls `request`. Once, after the application object exists.
    void listen(std::function<void(int signal)> request);

private:
    void drain();

    std::function<void(int)> request_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace orvane
