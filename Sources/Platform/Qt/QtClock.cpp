#include "Platform/Qt/QtClock.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimerEvent>

#include <map>
#include <stdexcept>

namespace orvane {

// One Qt timer per pending callback, all on this object; a fired timer is killed before its
// callback runs, so every callback runs at most once. Qt reuses the numbers of killed
// timers, so callers get ids of our own that are never reused.
class QtClock::Timers final : public QObject {
public:
    ~Timers() override {
        // Callbacks are destroyed outside the maps: their destructors may cancel timers.
        while (!pending_.empty()) {
            auto node = pending_.extract(pending_.begin());
            killTimer(node.mapped().qtId);
            byQtId_.erase(node.mapped().qtId);
        }
    }

    TimerId add(Duration delay, std::function<void()> callback) {
        const auto millis =
            std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
        const int qtId = startTimer(millis, Qt::PreciseTimer);
        if (qtId == 0) {
            throw std::runtime_error("Qt could not start a timer.");
        }
        const TimerId id = nextId_++;
        pending_.emplace(id, Pending{qtId, std::move(callback)});
        byQtId_.emplace(qtId, id);
        return id;
    }

    void remove(TimerId id) {
        if (auto callback = take(id)) {
            // Destroyed here, after it has left the maps.
        }
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        const auto found = byQtId_.find(event->timerId());
        if (found == byQtId_.end()) {
            QObject::timerEvent(event);
            return;
        }
        if (auto callback = take(found->second)) {
            callback();
        }
    }

private:
    struct Pending {
        int qtId;
        std::function<void()> callback;
    };

    std::function<void()> take(TimerId id) {
        const auto found = pending_.find(id);
        if (found == pending_.end()) {
            return {};
        }
        killTimer(found->second.qtId);
        byQtId_.erase(found->second.qtId);
        auto callback = std::move(found->second.callback);
        pending_.erase(found);
        return callback;
    }

    std::map<TimerId, Pending> pending_;
    std::map<int, TimerId> byQtId_;
    TimerId nextId_ = 1;
};

QtClock::QtClock() : timers_(std::make_unique<Timers>()) {}

QtClock::~QtClock() = default;

Clock::TimePoint QtClock::now() const {
    return std::chrono::steady_clock::now();
}

Clock::TimerId QtClock::after(Duration delay, std::function<void()> callback) {
    return timers_->add(delay, std::move(callback));
}

void QtClock::cancel(TimerId id) {
    timers_->remove(id);
}

void QtClock::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace orvane
