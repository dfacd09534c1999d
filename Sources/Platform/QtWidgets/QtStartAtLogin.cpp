/*
 * Builds one settings row in one of two shapes, fixed at construction by whether the port carries
 * a configuration line: a selectable line of text with a copy button, or a toggle wired to the
 * port. One of box_ and copy_ is set and the other stays null, which is how the other methods tell
 * the shapes apart.
 */
#include "Platform/QtWidgets/QtStartAtLogin.hpp"

#include "Orvane/Settings/SettingsText.hpp"
#include "Orvane/Tray/StatusMenuModel.hpp"
#include "OrvaneCore/Translation.hpp"
#include "Platform/QtWidgets/QtSettingsStyle.hpp"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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
        // Plain text keeps Qt from reading markup into the line, so it shows character for
        // character.
        line->setTextFormat(Qt::PlainText);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        auto* row = new QHBoxLayout();
        row->addWidget(line, 1);
        copy_ = new QPushButton(QString::fromUtf8(_(SettingsText::copy)), this);
        copy_->setObjectName(QStringLiteral("copyStartAtLoginLine"));
        copy_->setAutoDefault(false);
        connect(copy_, &QPushButton::clicked, this,
                [line] { QGuiApplication::clipboard()->setText(line->text()); });
        row->addWidget(copy_);
        lines->addLayout(row);
        // Leaving here keeps box_ null, so refresh() does nothing and neither port_.isOn nor
        // port_.toggle is called in this shape.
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

QWidget* QtStartAtLogin::control() const {
    return box_ != nullptr ? static_cast<QWidget*>(box_) : copy_;
}

void QtStartAtLogin::refresh() {
    if (box_ != nullptr) {
        // Without the blocker setChecked() would emit toggled and the handler would call
        // port_.toggle() again. If a switch to on fails, isOn() still gives false and the box goes
        // quietly back to off.
        const QSignalBlocker quiet(box_);
        box_->setChecked(port_.isOn());
    }
}

} // namespace orvane
