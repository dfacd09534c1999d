#pragma once

#include "Orvane/ShellPorts.hpp"

#include <QPointer>
#include <QString>

#include <functional>

#include <QLabel>
#include <QWidget>

namespace orvane {

// Stands in for the Settings window until it exists: a plain window titled "Orvane"
// ("settingsWindow") with a line about Orvane and, when set, a note (how to get the tray icon
// on a desktop without a tray). Its main-menu keys work while it is active: Ctrl+, shows it,
// Ctrl+Q asks to quit (`quit`).
class QtSettingsPlaceholder final : public SettingsWindow {
public:
    explicit QtSettingsPlaceholder(std::function<void()> quit) : quit_(std::move(quit)) {}
    ~QtSettingsPlaceholder() override;

    void show() override;
    // The note under the text; empty hides it.
    void setNote(const QString& note);
    QWidget* window() const { return window_; }

private:
    void build();

    std::function<void()> quit_;
    QString note_;
    QPointer<QWidget> window_;
    QPointer<QLabel> noteLabel_;
};

} // namespace orvane
