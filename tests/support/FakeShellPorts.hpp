#pragma once

#include "Orvane/Tray/ShellPorts.hpp"
#include "OrvaneCore/Clock.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// The time on `clock` as text, for logs that tests compare: "0s", "1.25s", "20s".
std::string at(const Clock& clock);

// Alerts whose answers the test scripts. Everything they show goes into `log` with the
// virtual time:
//   "<t> error: <informative text>"        an error alert opens
//   "<t> error dismissed"                   the user closes it
//   "<t> keep: <message text>"              the keep-disconnected alert opens
//   "<t> countdown: <n>"                    its informative text changes; <n> is the number
//   "<t> keep answered: reconnect|keep"     the user answers it
//   "<t> keep closed"                       the logic takes it off the screen
class FakeAlerts : public Alerts {
public:
    explicit FakeAlerts(Clock& clock) : clock_(clock) {}

    // The answer the user gives to the next keep-disconnected alert, `after` it opened.
    struct Scripted {
        KeepAnswer answer;
        Clock::Duration after;
    };
    std::deque<Scripted> keepAnswers;
    // Error alerts are dismissed by the user this long after they open; none: they stay
    // open until dismissError().
    std::optional<Clock::Duration> dismissErrorsAfter = Clock::Duration::zero();

    // Dismisses the oldest open error alert; false when none is open.
    bool dismissError();
    std::size_t openErrors() const;
    // The open keep-disconnected alert's current texts, as shown.
    std::optional<KeepDisconnectedAlert> openKeepAlert() const;
    // The informative text the last keep-disconnected alert showed, open or not.
    std::string lastKeepText() const { return keep_ ? keep_->alert.informativeText : ""; }

    std::vector<std::string> log;
    // The informative texts of every error alert shown, in order.
    std::vector<std::string> errors;
    // Their titles, in the same order.
    std::vector<std::string> errorTitles;

    void showError(const ErrorAlert& alert, std::function<void()> dismissed) override;
    std::unique_ptr<OpenAlert>
    showKeepDisconnected(const KeepDisconnectedAlert& alert,
                         std::function<void(KeepAnswer)> answered) override;

private:
    struct OpenError {
        int id;
        std::function<void()> dismissed;
    };
    struct KeepState {
        KeepDisconnectedAlert alert;
        std::function<void(KeepAnswer)> answered;
        bool open = true;
    };
    class Handle;
    void dismiss(int id);

    Clock& clock_;
    std::vector<OpenError> openErrors_;
    int nextError_ = 1;
    std::shared_ptr<KeepState> keep_;
};

class FakeStatusItem : public StatusItem {
public:
    void setMenu(const StatusMenu& menu) override {
        this->menu = menu;
        ++menus;
    }
    void setIcon(const MenuBarIcon::Image& image) override { icon = image; }
    void setToolTip(const std::string& text) override { toolTip = text; }

    StatusMenu menu;
    int menus = 0;
    std::optional<MenuBarIcon::Image> icon;
    std::string toolTip;
};

class FakeApplication : public Application {
public:
    explicit FakeApplication(Clock& clock) : clock_(clock) {}
    void requestTermination() override { ++terminationRequests; }
    // "<t> terminate" or "<t> keep running".
    void replyToTermination(bool terminate) override {
        replies.push_back(at(clock_) + (terminate ? " terminate" : " keep running"));
    }

    int terminationRequests = 0;
    std::vector<std::string> replies;

private:
    Clock& clock_;
};

// A login item whose registration lands in `afterRegister`; `failure` makes the next change
// fail with that sentence.
class FakeLoginItem : public LoginItem {
public:
    LoginItemStatus status() const override { return current; }
    void registerItem() override;
    void unregisterItem() override;

    LoginItemStatus current = LoginItemStatus::notRegistered;
    LoginItemStatus afterRegister = LoginItemStatus::enabled;
    std::optional<std::string> failure;
    std::vector<std::string> calls;
};

class FakeDesktopLinks : public DesktopLinks {
public:
    bool canOpenDisplaySettings() const override { return displaySettings; }
    void openDisplaySettings() override { opened.push_back("display settings"); }
    bool displaySettings = true;
    std::vector<std::string> opened;
};

class FakeAboutPanel : public AboutPanel {
public:
    void show(const Content& content) override { shown.push_back(content); }
    std::vector<Content> shown;
};

class FakeSettingsWindow : public SettingsWindow {
public:
    void show() override { ++shows; }
    void showStartAtLogin() override { ++startAtLoginShows; }
    int shows = 0;
    int startAtLoginShows = 0;
};

// Desktop notifications, each kept as "<summary> | <body>" with " [<action>]" when it offers
// one; choose() picks the action of the last one that offers it.
class FakeNotices : public Notices {
public:
    void show(const std::string& summary, const std::string& body, const std::string& action,
              std::function<void()> chosen) override {
        shown.push_back(summary + " | " + body + (action.empty() ? "" : " [" + action + "]"));
        if (!action.empty()) {
            chosen_ = std::move(chosen);
        }
    }
    // False when no notification offered an action, or it was chosen already.
    bool choose() {
        if (!chosen_) {
            return false;
        }
        auto chosen = std::move(chosen_);
        chosen_ = nullptr;
        chosen();
        return true;
    }

    std::vector<std::string> shown;

private:
    std::function<void()> chosen_;
};

} // namespace orvane::test
