/*
 * Turns the answer to a termination request into action: now ends the application at once, later
 * sets awaiting_ until replyToTermination() settles it, and cancel changes nothing.
 */
#include "Platform/Qt/QtApplication.hpp"

#include <QCoreApplication>
#include <QTimer>

namespace orvane {

void QtApplication::requestTermination() {
    QTimer::singleShot(0, this, [this] { decide(); });
}

std::optional<TerminateReply> QtApplication::decide() {
    if (awaiting_ || deciding_) {
        return std::nullopt;
    }
    // shouldTerminate_ may turn the event loop, where a queued request would call decide() again;
    // the flag drops it.
    deciding_ = true;
    const TerminateReply reply = shouldTerminate_();
    deciding_ = false;
    switch (reply) {
    case TerminateReply::now:
        end();
        break;
    case TerminateReply::later:
        awaiting_ = true;
        break;
    case TerminateReply::cancel:
        break;
    }
    return reply;
}

void QtApplication::replyToTermination(bool terminate) {
    if (!awaiting_) {
        return;
    }
    awaiting_ = false;
    if (terminate) {
        end();
    }
}

void QtApplication::end() {
    terminating_ = true;
    if (terminate_) {
        terminate_();
    } else {
        QCoreApplication::exit(0);
    }
}

} // namespace orvane
