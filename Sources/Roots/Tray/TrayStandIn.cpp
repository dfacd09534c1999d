#include "Roots/Tray/TrayStandIn.hpp"

#include "Orvane/Presets/PresetController.hpp"
#include "Orvane/Settings/DisplaysSection.hpp"
#include "Orvane/Tray/AppDelegate.hpp"
#include "OrvaneCore/Translation.hpp"
#include "Platform/Qt/DesktopNotification.hpp"
#include "Platform/QtWidgets/QtDisplaysSection.hpp"
#include "Platform/QtWidgets/QtSettingsWindow.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace orvane::tray {

TrayStandIn::TrayStandIn(Parts parts) : parts_(std::move(parts)) {}

TrayStandIn::~TrayStandIn() = default;

void TrayStandIn::standIn(AppDelegate& delegate, const QString& hint, bool open) {
    delegate_ = &delegate;
    section_ = new QtDisplaysSection({
        .toggle = [this](const std::string& uuid) { delegate_->toggleDisplay(uuid); },
        .reconnectAll = [this] { delegate_->reconnectAll(); },
        .identify = parts_.identify,
        .about = [this] { delegate_->about(false); },
        .quit = [this] { delegate_->quit(); },
    });
    delegate.rebuild();
    // The switches follow the displays and the busy flag as they change, not only when a
    // menu would open.
    watch_ = parts_.controller.observe([this](PresetController::Field) {
        if (section_) {
            delegate_->rebuild();
        }
    });
    parts_.settings.setMenuSection(section_);
    parts_.settings.setNote(hint);
    if (open) {
        parts_.settings.show();
    }
    // The window's closing, whenever it is made: at a quiet start it is not there yet.
    QCoreApplication::instance()->installEventFilter(this);
}

void TrayStandIn::stepDown() {
    watch_.cancel();
    section_ = nullptr;
    parts_.settings.setNote({});
    parts_.settings.setMenuSection(nullptr);
    QCoreApplication::instance()->removeEventFilter(this);
    // "Still running: open it again…" no longer holds once the icon is there.
    withdrawStillRunning_ = true;
    if (stillRunning_ != 0) {
        withdrawDesktopNotification(parts_.session, stillRunning_);
        stillRunning_ = 0;
    }
}

void TrayStandIn::setMenu(const StatusMenu& menu) {
    if (section_) {
        section_->setContent(makeDisplaysSection(menu));
    }
    parts_.tray.setMenu(menu);
}

bool TrayStandIn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && section_ && watched != nullptr &&
        watched == parts_.settings.window()) {
        // One such notice at a time: a second closing replaces the first.
        withdrawStillRunning_ = false;
        notifyDesktop(parts_.session, QStringLiteral("Orvane"),
                      QString::fromUtf8(_(DisplaysSectionText::stillRunning)), stillRunning_, this,
                      [this](quint32 id) {
                          if (withdrawStillRunning_) {
                              withdrawDesktopNotification(parts_.session, id);
                          } else {
                              stillRunning_ = id;
                          }
                      });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvane::tray
