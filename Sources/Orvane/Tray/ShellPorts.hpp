#pragma once

#include "Orvane/Tray/MenuBarIcon.hpp"
#include "Orvane/Tray/StatusMenuItem.hpp"

#include <functional>
#include <memory>
#include <string>

// The ports through which the tray application's logic (AppDelegate) reaches the desktop.
// The Qt layer implements them; tests script them. All of them are called on the main thread
// only, and every callback they take is called on the main thread's loop, at most once, and
// never from inside the call that handed it over (so the logic is never re-entered halfway
// through one of its steps).

namespace orvane {

// Alerts. They are shown without blocking: the call returns at once and the answer comes back
// through the callback, so that timers (the keep-disconnected countdown) keep running while an
// alert is open. The application is brought to the front when an alert opens; the alert is
// modal to the whole application.
class Alerts {
public:
    // The one error alert: warning style, `messageText` in bold, `informativeText` below it,
    // a single "OK" button.
    struct ErrorAlert {
        std::string messageText;
        std::string informativeText;
    };

    // The question after a switch-off. Two buttons in this order: `reconnectButton` first,
    // which is the default button and answers the Return key, then `keepButton`.
    struct KeepDisconnectedAlert {
        std::string messageText;
        std::string informativeText;
        std::string reconnectButton;
        std::string keepButton;
    };

    enum class KeepAnswer { reconnectNow, keepDisconnected };

    // An open keep-disconnected alert. Destroying the handle closes the alert if it is still
    // open, like close().
    class OpenAlert {
    public:
        virtual ~OpenAlert() = default;
        // Replaces the informative text while the alert is shown (the countdown).
        virtual void setInformativeText(const std::string& text) = 0;
        // Takes the alert off the screen without an answer: the answer callback is never
        // called after this. Does nothing when the alert has already been answered.
        virtual void close() = 0;
    };

    virtual ~Alerts() = default;

    // Shows the error alert; `dismissed` is called once the user has closed it.
    virtual void showError(const ErrorAlert& alert, std::function<void()> dismissed) = 0;
    // Shows the keep-disconnected alert; `answered` is called with the button the user chose
    // (closing the alert's window counts as the default button), unless the logic closes the
    // alert first.
    virtual std::unique_ptr<OpenAlert>
    showKeepDisconnected(const KeepDisconnectedAlert& alert,
                         std::function<void(KeepAnswer)> answered) = 0;
};

// The tray icon and its menu.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    // Replaces the whole menu. Called at launch and from AppDelegate::menuWillOpen(), which the
    // tray layer calls just before the menu is shown, so that the menu shown is this one. Most
    // openings hand over the menu as it was: a reference, copied only where it is kept.
    virtual void setMenu(const StatusMenu& menu) = 0;
    virtual void setIcon(const MenuBarIcon::Image& icon) = 0;
    virtual void setToolTip(const std::string& text) = 0;
};

// The answer to a termination request: refuse, end now, or decide later (and then answer
// through Application::replyToTermination exactly once).
enum class TerminateReply { cancel, now, later };

// The application object: how the process ends.
class Application {
public:
    virtual ~Application() = default;
    // Asks the application to end. The request comes back, like every other termination
    // request (SIGTERM, the end of the session), as AppDelegate::applicationShouldTerminate.
    virtual void requestTermination() = 0;
    // The one answer after applicationShouldTerminate returned TerminateReply::later:
    // end the process now (true) or keep running (false).
    virtual void replyToTermination(bool terminate) = 0;
};

// Whether the application starts with the user's session.
enum class LoginItemStatus { notRegistered, enabled, notFound };

class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual LoginItemStatus status() const = 0;
    // Both throw orvane::Error with a complete sentence when the change cannot be made.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

// Places of the desktop outside the application.
class DesktopLinks {
public:
    virtual ~DesktopLinks() = default;
    // Whether the desktop has display settings that openDisplaySettings() can start.
    virtual bool canOpenDisplaySettings() const = 0;
    // Starts the desktop's own display settings; does nothing when there are none.
    virtual void openDisplaySettings() = 0;
};

// The About panel.
class AboutPanel {
public:
    struct Content {
        std::string applicationName;
        std::string version; // "1.1.0"
        std::string build;   // "1"
        // Plain text; the link follows it on its own.
        std::string credits;
        std::string linkText;
        std::string linkTarget; // a URL
    };

    virtual ~AboutPanel() = default;
    // Brings the application to the front and shows the panel (or raises the open one).
    virtual void show(const Content& content) = 0;
};

// Desktop notifications: a word to the user that asks for nothing and takes no focus.
class Notices {
public:
    virtual ~Notices() = default;
    // Shows `summary` over `body`. With an `action` label, `chosen` is called, at most once,
    // when the user picks that action on the notification.
    virtual void show(const std::string& summary, const std::string& body,
                      const std::string& action, std::function<void()> chosen) = 0;
};

// The Settings window: built on first show, hidden afterwards.
class SettingsWindow {
public:
    virtual ~SettingsWindow() = default;
    // Refreshes the displays shown, creates the window if needed and brings it to the front.
    virtual void show() = 0;
    // As show(), with the Start at Login row in view and its control focused.
    virtual void showStartAtLogin() = 0;
};

} // namespace orvane
