#pragma once

#include "OrvaneCore/DisplayChanges.hpp"

#include <functional>
#include <utility>

namespace orvane::test {

// The display server's notifications as the test gives them: notify() for a batch, lose() for
// the connection going away. Each watch() is counted and holds while `reachable` is true.
class FakeDisplayChanges final : public DisplayChangeSource {
public:
    bool watch(std::function<void()> changed, std::function<void()> lost) override {
        ++watches;
        if (!reachable) {
            return false;
        }
        changed_ = std::move(changed);
        lost_ = std::move(lost);
        return true;
    }

    void notify() const {
        if (changed_) {
            changed_();
        }
    }
    // The connection closes: reported once, and nothing comes until the next watch.
    void lose() {
        changed_ = {};
        if (const auto lost = std::exchange(lost_, {})) {
            lost();
        }
    }

    bool reachable = true;
    int watches = 0;

private:
    std::function<void()> changed_;
    std::function<void()> lost_;
};

} // namespace orvane::test
