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
class TerminationSignals final : public QObject {
public:
    TerminationSignals(std::function<void(int signal)> request,
                       std::initializer_list<int> numbers = {SIGTERM, SIGINT, SIGHUP});
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void drain();

    std::function<void(int)> request_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace orvane
