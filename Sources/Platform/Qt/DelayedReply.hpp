#pragma once

#include "OrvaneCore/Task.hpp"

#include <QDBusConnection>
#include <QDBusMessage>

#include <functional>
#include <string>

namespace orvane {

// Answers the D-Bus call `message` only once `work` has ended: an empty reply, or the error
// `errorName` whose message is the failure's sentence. The event loop keeps turning meanwhile.
// For a slot that takes the QDBusMessage; its own return value is then ignored. `failed`, when
// set, also gets the sentence of a failure, before the caller gets its error.
void replyWhenDone(QDBusConnection bus, const QDBusMessage& message,
                   const std::function<Task<void>()>& work, const char* errorName,
                   std::function<void(const std::string&)> failed = {});

} // namespace orvane
