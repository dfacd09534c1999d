#include "Platform/QtWidgets/QtStartAtLogin.hpp"

#include "Orvane/Tray/StatusMenuModel.hpp"
#include "OrvaneCore/Translation.hpp"
#include "Platform/QtWidgets/QtSettingsStyle.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orvane {

namespace style = settingsStyle;

QtStartAtLogin::QtStartAtLogin(Port port, QWidget* parent)
    : QWidget(parent), port_(std::move(port)) {
    setObjectName(QStringLiteral("startAtLoginRow"));
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    const QString title = QString::fromUtf8(_(StatusMenuText::launchAtLogin));
    if (port_.configurationLine) {
        lines->addWidget(style::label(title, style::Text::body, false, this));
        lines->addWidget(
            style::label(QString::fromUtf8(
                             _("To start Orvane at login, add this line to sway’s configuration:")),
                         style::Text::caption, true, this));
        auto* line = style::label(QString::fromStdString(*port_.configurationLine),
                                  style::Text::caption, true, this);
        line->setObjectName(QStringLiteral("startAtLoginLine"));
        line->setTextFormat(Qt::PlainText);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        lines->addWidget(line);
        return;
    }
    box_ = style::toggle(title, this);
    box_->setObjectName(QStringLiteral("startAtLoginSwitch"));
    lines->addWidget(box_);
    // Every way of toggling the box (a click, the keyboard, an accessibility action) switches,
    // and the box then shows what came of it.
    connect(box_, &QAbstractButton::toggled, this, [this] {
        port_.toggle();
        refresh();
    });
    refresh();
}

void QtStartAtLogin::refresh() {
    if (box_ != nullptr) {
        const QSignalBlocker quiet(box_);
        box_->setChecked(port_.isOn());
    }
}

} // namespace orvane
