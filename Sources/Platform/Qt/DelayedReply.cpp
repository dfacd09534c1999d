/*
 * Turns a coroutine task into the deferred answer to a D-Bus call. Work can fail while the task is
 * being created or while it is awaited; both paths tell the failure callback first and then send
 * the error.
 */
#include "Platform/Qt/DelayedReply.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orvane {

namespace {

// Every parameter by value: the coroutine outlives the slot that started it.
Task<void> replyWhenFinished(Task<void> work, QDBusConnection bus, QDBusMessage request,
                             QString errorName, std::function<void(const std::string&)> failed) {
    QDBusMessage reply;
    try {
        co_await std::move(work);
        reply = request.createReply();
    } catch (const std::exception& error) {
        if (failed) {
            failed(error.what());
        }
        reply = request.createErrorReply(errorName, QString::fromUtf8(error.what()));
    }
    bus.send(reply);
}

} // namespace

void replyWhenDone(QDBusConnection bus, const QDBusMessage& message,
                   const std::function<Task<void>()>& work, const char* errorName,
                   std::function<void(const std::string&)> failed) {
    // Set before the work starts, so that Qt sends no reply of its own when the slot returns.
    message.setDelayedReply(true);
    const QString error = QString::fromLatin1(errorName);
    // Lets the task outlive the try block, which covers only the exceptions that work() throws
    // itself.
    std::optional<Task<void>> started;
    try {
        started.emplace(work());
    } catch (const std::exception& failure) {
        if (failed) {
            failed(failure.what());
        }
        bus.send(message.createErrorReply(error, QString::fromUtf8(failure.what())));
        return;
    }
    start(replyWhenFinished(std::move(*started), bus, message, error, std::move(failed)));
}

} // namespace orvane
