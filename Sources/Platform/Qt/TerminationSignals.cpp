/*
 * Carries signals from the handler to the event loop through a pipe. The constructor opens the
 * pipe, then installs the handler, which writes one byte per signal; listen() watches the reading
 * end, and drain() hands the bytes to the callback in the order they were written. The pipe is
 * file-wide because a plain signal handler is given no object to work on.
 */
#include "Platform/Qt/TerminationSignals.hpp"

#include "OrvaneCore/Translation.hpp"

#include "OrvaneCore/Errors.hpp"

#include <QMetaObject>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace orvane {
namespace {

// Both are -1 while no object exists; the constructor relies on this to refuse a second one.
int pipeEnds[2] = {-1, -1};
std::vector<int> handled;

void onSignal(int signal) {
    // write() may change errno, and the handler can interrupt code that is about to read it.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds requests that have not been read yet; dropping one loses nothing.
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &number, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> request,
                                       std::initializer_list<int> numbers)
    : TerminationSignals(numbers) {
    listen(std::move(request));
}

TerminationSignals::TerminationSignals(std::initializer_list<int> numbers) {
    if (pipeEnds[0] != -1) {
        throw Error(_("Orvane’s termination signals are already being handled."));
    }
    // O_NONBLOCK keeps the handler from hanging on a full pipe and drain() from hanging on an
    // empty one.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int code = errno;
        throw Error(formatText(
            _("Orvane could not prepare for termination requests: {reason}."),
            {{"reason", std::string(std::strerror(code)) + " (" + std::to_string(code) + ")"}}));
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : numbers) {
        sigaction(signal, &action, nullptr);
        handled.push_back(signal);
    }
    // The entry may have blocked them; they must reach the handler now.
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : numbers) {
        sigaddset(&set, signal);
    }
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

TerminationSignals::~TerminationSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // Default actions return before the pipe closes, so the handler is not left writing to a
    // closed descriptor.
    for (const int signal : handled) {
        sigaction(signal, &action, nullptr);
    }
    handled.clear();
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::listen(std::function<void(int)> request) {
    request_ = std::move(request);
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    // Signals caught before now are in the pipe already; the notifier may not report data
    // that was there before it existed.
    QMetaObject::invokeMethod(this, &TerminationSignals::drain, Qt::QueuedConnection);
}

void TerminationSignals::drain() {
    std::array<unsigned char, 64> numbers{};
    for (;;) {
        const auto count = ::read(pipeEnds[0], numbers.data(), numbers.size());
        // An empty pipe gives -1 here, so when the queued call and the notifier both run drain(),
        // the later one just finds nothing.
        if (count <= 0) {
            break;
        }
        for (ssize_t i = 0; i < count; ++i) {
            request_(numbers[static_cast<std::size_t>(i)]);
        }
    }
}

} // namespace orvane
