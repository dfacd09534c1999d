#pragma once

#include "Orvane/Tray/ShellPorts.hpp"

#include <QPointer>

#include <QDialog>

#include <string>

namespace orvane {

// The About panel: a small window ("aboutPanel") with the application's name, its version and
// build, the display server Orvane works with ("aboutDisplayServer"; or why it cannot), the
// credits, and the link, which opens in the user's browser.
class QtAboutPanel final : public AboutPanel {
public:
    explicit QtAboutPanel(std::string displayServer = {});
    ~QtAboutPanel() override;
    void show(const Content& content) override;
    QDialog* dialog() const { return dialog_; }

private:
    std::string displayServer_;
    QPointer<QDialog> dialog_;
};

} // namespace orvane
