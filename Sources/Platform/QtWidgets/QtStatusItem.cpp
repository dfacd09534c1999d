#include "Platform/QtWidgets/QtStatusItem.hpp"

#include "Platform/QtWidgets/LiteralText.hpp"
#include "Platform/QtWidgets/QtMenuBarIcon.hpp"
#include "Platform/QtWidgets/QtThemeIcon.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QTimer>

namespace orvane {
namespace {

// The colour of text on the panel that shows the icon. GNOME Shell's top bar is dark whatever
// the application's palette says; other panels follow the desktop's colour scheme, which the
// palette reflects.
QColor panelTextColor() {
    const auto desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(QLatin1Char(':'));
    for (const auto& desktop : desktops) {
        if (desktop == QLatin1String("gnome") || desktop == QLatin1String("ubuntu") ||
            desktop == QLatin1String("unity")) {
            return QColor(0xf2, 0xf2, 0xf2);
        }
    }
    return QApplication::palette().color(QPalette::WindowText);
}

} // namespace

QtStatusItem::QtStatusItem(std::function<void()> willOpen, Chosen chosen)
    : willOpen_(std::move(willOpen)), chosen_(std::move(chosen)), menu_(new QMenu()) {
    menu_->setObjectName(QStringLiteral("statusMenu"));
    // The logic hands over the new menu from here (setMenu), which renders it before Qt
    // shows or exports the menu.
    connect(menu_, &QMenu::aboutToShow, this, [this] { willOpen_(); });
    // A new colour scheme redraws the icon in the panel's new text colour.
    qApp->installEventFilter(this);
}

QtStatusItem::~QtStatusItem() {
    delete tray_;
    for (QMenu* submenu : submenus_) {
        delete submenu;
    }
    delete menu_;
}

bool QtStatusItem::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && image_) {
        setIcon(*image_);
    }
    return QObject::eventFilter(watched, event);
}

void QtStatusItem::setMenu(const StatusMenu& menu) {
    // The same menu again (the usual case when it opens) keeps its items: nothing to rebuild,
    // and a tray host's view of it stays valid.
    if (rendered_ && menu == model_) {
        return;
    }
    model_ = menu;
    // While the menu is closed it is kept current, so that a host that reads it without
    // announcing the opening (or a screenshot) sees the latest state.
    if (!menu_->isVisible()) {
        render();
    }
}

void QtStatusItem::render() {
    menu_->clear();
    // clear() leaves submenus made by this object alive; their items would keep firing.
    for (QMenu* submenu : submenus_) {
        delete submenu;
    }
    submenus_.clear();
    fill(menu_, model_);
    rendered_ = true;
}

void QtStatusItem::fill(QMenu* menu, const StatusMenu& items) {
    for (const StatusMenuItem& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (!item.submenu.empty()) {
            auto* submenu = new QMenu(literalText(item.title));
            submenus_.push_back(submenu);
            fill(submenu, item.submenu);
            action = menu->addMenu(submenu);
        } else {
            action = menu->addAction(literalText(item.title));
            if (item.action != MenuAction::none) {
                const MenuAction chosenAction = item.action;
                const std::string object = item.representedObject;
                connect(action, &QAction::triggered, this, [this, chosenAction, object] {
                    // After the menu has closed and outside Qt's signal: the action may rebuild
                    // this very menu.
                    QTimer::singleShot(
                        0, this, [this, chosenAction, object] { chosen_(chosenAction, object); });
                });
            }
        }
        action->setEnabled(item.enabled);
        if (item.checkable || item.checked) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        if (!item.iconName.empty()) {
            action->setIcon(themeIcon(QString::fromStdString(item.iconName)));
        }
        // The model's key equivalents are not shown: an open tray menu is the tray host's
        // (drawn by it over the bus, or a popup that keeps the keys for its own navigation),
        // so Ctrl+R and Ctrl+Q would be promised there and never arrive.
    }
}

void QtStatusItem::setIcon(const MenuBarIcon::Image& icon) {
    image_ = icon;
    if (tray_ != nullptr) {
        tray_->setIcon(QtMenuBarIcon::named(icon, panelTextColor()));
    }
}

void QtStatusItem::setToolTip(const std::string& text) {
    toolTip_ = text;
    if (tray_ != nullptr) {
        tray_->setToolTip(QString::fromStdString(text));
    }
}

void QtStatusItem::show() {
    if (tray_ == nullptr) {
        tray_ = new QSystemTrayIcon();
        tray_->setObjectName(QStringLiteral("statusItem"));
        tray_->setContextMenu(menu_);
        // A left click opens the same menu, as a status item does. Under Wayland a menu can
        // only pop up from a window of the application's own, and one popped up without it
        // becomes a window of its own in the middle of the screen: there the tray host draws
        // the menu (its ContextMenu path, a right click), and the left click, which the host
        // hands over as Activate, opens the Settings window, as tray items there do.
        connect(tray_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason != QSystemTrayIcon::Trigger) {
                        return;
                    }
                    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
                        QTimer::singleShot(0, this,
                                           [this] { chosen_(MenuAction::showSettings, {}); });
                        return;
                    }
                    menu_->popup(QCursor::pos());
                });
        if (image_) {
            setIcon(*image_);
        }
        setToolTip(toolTip_);
    }
    tray_->show();
}

bool QtStatusItem::shown() const {
    return tray_ != nullptr && tray_->isVisible();
}

} // namespace orvane
