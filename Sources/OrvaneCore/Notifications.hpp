#pragma once

#include <string>

namespace orvane {

// Posts a named notification without payload to the other processes of the user. Delivery is
// asynchronous and unconfirmed; with nowhere to deliver it, posting does nothing. Never throws.
class NotificationPoster {
public:
    virtual ~NotificationPoster() = default;
    virtual void post(const std::string& name) = 0;
};

} // namespace orvane
