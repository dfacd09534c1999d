#pragma once

#include "Orvane/DoNotDisturb/FocusFilterConfiguration.hpp"
#include "Orvane/DoNotDisturb/FocusSettingsContent.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace orvane {

// "Do Not Disturb Settings" ("focusSettingsWindow"): the preset Do Not Disturb turns on
// ("focusPreset"), the restore option ("focusRestore"), the filter's summary
// ("focusSummary"), the Do Not Disturb source ("focusSource") and the last failure
// ("focusProblem"). Each change the user makes goes to `changed` with the whole configuration.
// "Notification Settings…" ("focusNotificationSettings") calls `openNotificationSettings`, so
// that the user finds where Do Not Disturb itself is switched; without it (a desktop with no
// notification settings to open) the button is not there. "Close" ("focusClose"), Escape and
// Ctrl+W hide the window; it opens with the preset's list focused, and Return presses the
// focused button.
class QtFocusSettingsWindow final : public FocusSettingsWindow {
public:
    QtFocusSettingsWindow(std::function<void(const FocusFilterConfiguration&)> changed,
                          std::function<void()> openNotificationSettings)
        : changed_(std::move(changed)),
          openNotificationSettings_(std::move(openNotificationSettings)) {}
    ~QtFocusSettingsWindow() override;

    void show(const FocusSettingsContent& content) override;
    bool isOpen() const override;
    void update(const FocusSettingsContent& content) override;
    QWidget* window() const { return window_; }

private:
    void build();
    void userChanged();

    std::function<void(const FocusFilterConfiguration&)> changed_;
    std::function<void()> openNotificationSettings_;
    FocusSettingsContent content_;
    QPointer<QWidget> window_;
    QPointer<QComboBox> preset_;
    QPointer<QAbstractButton> restore_;
    QPointer<QLabel> summary_;
    QPointer<QLabel> source_;
    QPointer<QLabel> problem_;
};

} // namespace orvane
