#pragma once

#include "Orvane/ShellPorts.hpp"

#include <QPointer>

#include <QDialog>

namespace orvane {

// The About panel: a small window ("aboutPanel") with the application's name, its version and
// build, the credits, and the link, which opens in the user's browser.
class QtAboutPanel final : public AboutPanel {
public:
    ~QtAboutPanel() override;
    void show(const Content& content) override;
    QDialog* dialog() const { return dialog_; }

private:
    QPointer<QDialog> dialog_;
};

} // namespace orvane
