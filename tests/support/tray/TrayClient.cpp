/*
 * Plays the desktop's side of the tray in tests: it finds the application's status notifier item
 * over D-Bus, reads its icon, tooltip and menu, and sends the clicks a panel would send. A typical
 * run goes from startWatcher() to trayItem() for the item's bus name, then to openMenu() for a
 * tree of MenuNode, whose ids click() takes. Failed property and layout reads come back as empty
 * values, which lets the waiting methods simply ask again. The window checks use xdotool on the
 * rig's X display, so they, like startWatcher(), need a client made from a TrayRig.
 */
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

#include <string_view>

namespace orvane::test {
namespace {

// Reads one menu node: id, properties, then an array of children. Reading moves the argument's
// position, so the fields must be taken in this order and each begin needs its matching end.
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuNode& node) {
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        MenuNode childNode;
        // A child comes wrapped in a variant holding a structure of the same shape, so this
        // operator calls itself, one level deeper for each submenu.
        child.variant().value<QDBusArgument>() >> childNode;
        node.children.push_back(std::move(childNode));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Qt's D-Bus connections need an application object; one the test program already made is used as
// it is. The statics matter because QCoreApplication refers to argc and argv for as long as it
// lives.
void qtCore() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "OrvaneTrayClient";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
}

} // namespace

QString MenuNode::label() const {
    return properties.value(QStringLiteral("label")).toString();
}

// The menu protocol lets an item leave out properties that have their default value, so a missing
// "enabled" means true.
bool MenuNode::enabled() const {
    return properties.value(QStringLiteral("enabled"), true).toBool();
}

// Looks at direct children and returns the first match when labels repeat. The pointer leads into
// `children`, so it is good only while this tree lives unchanged.
const MenuNode* MenuNode::child(const QString& text) const {
    for (const auto& c : children) {
        if (c.label() == text) {
            return &c;
        }
    }
    return nullptr;
}

// The rig is kept by pointer and has to outlive the calls that use it.
TrayClient::TrayClient(TrayRig& rig) : TrayClient(rig.session.address(), rig.system.address()) {
    rig_ = &rig;
}

TrayClient::TrayClient(const std::string& sessionAddress, const std::string& systemAddress) {
    qtCore();
    // Each client has connections of its own: a rig's bus goes with the rig.
    static int count = 0;
    // Qt returns the existing connection when a name is used again, whatever the address, so the
    // number keeps a later client off an earlier client's bus.
    ++count;
    sessionName_ = QStringLiteral("tray-client-session-%1").arg(count);
    systemName_ = QStringLiteral("tray-client-system-%1").arg(count);
    sessionBus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(sessionAddress), sessionName_));
    systemBus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(systemAddress), systemName_));
}

// A connection closes once its last QDBusConnection object is gone, so the objects are dropped
// before the names are released.
TrayClient::~TrayClient() {
    sessionBus_.reset();
    systemBus_.reset();
    QDBusConnection::disconnectFromBus(sessionName_);
    QDBusConnection::disconnectFromBus(systemName_);
}

// A failed ASSERT ends just this function; the calling test goes on unless it checks for fatal
// failures. The process belongs to the rig, not to this client.
void TrayClient::startWatcher() {
    ASSERT_NE(rig_, nullptr) << "the stand-in watcher belongs to a TrayRig";
    rig_->watcher = std::make_unique<Child>(
        // It logs every call it answers; on its standard output, which nobody reads while the
        // test runs, the pipe fills after some hundred calls and the watcher stops answering.
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--session", "--logfile",
                                 "/dev/null", "--template",
                                 sourceDir() + "/tests/support/status_notifier_watcher.py"},
        rig_->environment());
    // A process that has started does not own its bus name yet, hence the wait for the name.
    ASSERT_TRUE(eventually([&] {
        return sessionBus_->interface()->isServiceRegistered(
            QStringLiteral("org.kde.StatusNotifierWatcher"));
    })) << "the stand-in StatusNotifierWatcher did not start (is python3-dbusmock installed?)";
}

// An error reply gives an empty list, just as a watcher without items does.
QStringList TrayClient::registeredItems() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher")
        << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusReply<QDBusVariant> reply = sessionBus_->call(get);
    return reply.isValid() ? reply.value().variant().toStringList() : QStringList();
}

// Takes the last entry of the watcher's list when there are several, and returns an empty string
// when the limit passes without one.
QString TrayClient::trayItem(std::chrono::milliseconds limit) {
    QString item;
    eventually(
        [&] {
            const auto items = registeredItems();
            if (!items.isEmpty()) {
                item = items.back();
            }
            return !item.isEmpty();
        },
        limit);
    return item;
}

// Asks the bus which process owns each registered name, which tells apart items of several running
// applications. A name that has vanished since the list was read gives an invalid reply and is
// passed over.
QString TrayClient::trayItemOf(pid_t pid, std::chrono::milliseconds limit) {
    QString item;
    eventually(
        [&] {
            for (const auto& registered : registeredItems()) {
                const auto owner = sessionBus_->interface()->servicePid(registered);
                if (owner.isValid() && static_cast<pid_t>(owner.value()) == pid) {
                    item = registered;
                }
            }
            return !item.isEmpty();
        },
        limit);
    return item;
}

namespace {

QDBusMessage itemProperty(const QString& item, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        item, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    return get;
}

// An a(iiay) of icon pixmaps as (width, ARGB bytes), read from where the argument stands.
std::vector<std::pair<int, QByteArray>> readPixmaps(const QDBusArgument& argument) {
    std::vector<std::pair<int, QByteArray>> images;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        // The height has to be read to reach the bytes, although the result leaves it out.
        argument >> width >> height >> bytes;
        argument.endStructure();
        images.emplace_back(width, bytes);
    }
    argument.endArray();
    return images;
}

} // namespace

std::vector<std::pair<int, QByteArray>> TrayClient::iconPixmaps(const QString& item) {
    const QDBusReply<QDBusVariant> reply =
        sessionBus_->call(itemProperty(item, QStringLiteral("IconPixmap")));
    if (!reply.isValid()) {
        return {};
    }
    // Get wraps the value in a variant, and Qt leaves a nested type like this one as a
    // QDBusArgument to be read by hand.
    return readPixmaps(reply.value().variant().value<QDBusArgument>());
}

QString TrayClient::iconName(const QString& item) {
    const QDBusReply<QDBusVariant> reply =
        sessionBus_->call(itemProperty(item, QStringLiteral("IconName")));
    return reply.isValid() ? reply.value().variant().toString() : QString();
}

QString TrayClient::toolTipTitle(const QString& item) {
    const QDBusReply<QDBusVariant> reply =
        sessionBus_->call(itemProperty(item, QStringLiteral("ToolTip")));
    if (!reply.isValid()) {
        return {};
    }
    // (s icon name, a(iiay) icon pixmaps, s title, s description)
    const auto argument = reply.value().variant().value<QDBusArgument>();
    QString icon;
    QString title;
    argument.beginStructure();
    argument >> icon;
    // The pixmaps are thrown away; reading them moves the argument on to the title.
    readPixmaps(argument);
    argument >> title;
    argument.endStructure();
    return title;
}

// AboutToShow gives the application the chance to bring its menu up to date. The call blocks, so
// the layout is requested after the answer; an error in that answer is ignored.
MenuNode TrayClient::openMenu(const QString& item) {
    QDBusMessage about = QDBusMessage::createMethodCall(item, QStringLiteral("/MenuBar"),
                                                        QStringLiteral("com.canonical.dbusmenu"),
                                                        QStringLiteral("AboutToShow"));
    about << 0;
    sessionBus_->call(about);
    return menuLayout(item);
}

MenuNode TrayClient::menuLayout(const QString& item) {
    QDBusMessage layout = QDBusMessage::createMethodCall(item, QStringLiteral("/MenuBar"),
                                                         QStringLiteral("com.canonical.dbusmenu"),
                                                         QStringLiteral("GetLayout"));
    // Parent 0 is the root, depth -1 asks for all levels, and an empty list of names asks for all
    // properties.
    layout << 0 << -1 << QStringList();
    const QDBusMessage reply = sessionBus_->call(layout);
    MenuNode root;
    // The answer holds a revision number and then the layout, hence index 1. On an error the root
    // stays without children, so child() finds nothing in it.
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2) {
        reply.arguments().at(1).value<QDBusArgument>() >> root;
    }
    return root;
}

void TrayClient::click(const QString& item, int id) {
    QDBusMessage event = QDBusMessage::createMethodCall(item, QStringLiteral("/MenuBar"),
                                                        QStringLiteral("com.canonical.dbusmenu"),
                                                        QStringLiteral("Event"));
    // The event takes an id, a type, a variant and an unsigned timestamp. The `0u` matters: a
    // plain 0 would be sent as a signed integer and change the message's signature.
    event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    const QDBusMessage reply = sessionBus_->call(event);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

// Sends the same event as click() but returns without a reply, so a failure on the application's
// side is not reported here.
void TrayClient::clickWithoutWaiting(const QString& item, int id) {
    QDBusMessage event = QDBusMessage::createMethodCall(item, QStringLiteral("/MenuBar"),
                                                        QStringLiteral("com.canonical.dbusmenu"),
                                                        QStringLiteral("Event"));
    event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    // Without this, the bus could launch an activatable service just to deliver the click when
    // nobody owns the name.
    event.setAutoStartService(false);
    sessionBus_->send(event);
}

// Follows the labels down from the root: {"A", "B"} finds A in the menu, then B under A, and gives
// B's id. Only the last node has to be enabled.
std::optional<int> TrayClient::enabledItem(const QString& item, const std::vector<QString>& path) {
    const MenuNode menu = openMenu(item);
    const MenuNode* node = &menu;
    for (const auto& title : path) {
        node = node->child(title);
        if (node == nullptr) {
            return std::nullopt;
        }
    }
    // An empty path leaves `node` at the root, which is no item to click.
    if (node == &menu || !node->enabled()) {
        return std::nullopt;
    }
    return node->id;
}

// The tree is kept in `menu` because `row` and `entry` point into it. Each assertion returns
// before the click, so nothing is sent for a missing or disabled entry.
void TrayClient::choose(const QString& item, const QString& display, const QString& action) {
    const MenuNode menu = openMenu(item);
    const MenuNode* row = menu.child(display);
    ASSERT_NE(row, nullptr) << display.toStdString() << " is not in the menu";
    const MenuNode* entry = row->child(action);
    ASSERT_NE(entry, nullptr) << action.toStdString() << " is not in " << display.toStdString();
    ASSERT_TRUE(entry->enabled());
    click(item, entry->id);
}

std::string TrayClient::focusedWindowName() {
    if (rig_ == nullptr) {
        // The ASSERT macros need a function returning void, so this one records the failure and
        // returns by itself.
        ADD_FAILURE() << "the focused window is read on a TrayRig's display";
        return "";
    }
    const auto result =
        run({"xdotool", "getwindowfocus", "getwindowname"}, {{"DISPLAY", rig_->xorg.display()}});
    std::string name = result.out;
    while (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

// xdotool takes a regular expression and would also match part of a title. Escaping and anchoring
// make it exact: "Displays (2)" becomes "^Displays \(2\)$".
std::string exactTitlePattern(const std::string& title) {
    std::string pattern = "^";
    for (const char c : title) {
        if (std::string_view(".[]{}()*+?^$|\\").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "$";
}

bool TrayClient::windowShown(const std::string& title) {
    if (rig_ == nullptr) {
        ADD_FAILURE() << "windows are looked for on a TrayRig's display";
        return false;
    }
    const auto result =
        run({"xdotool", "search", "--onlyvisible", "--name", exactTitlePattern(title)},
            {{"DISPLAY", rig_->xorg.display()}});
    // A search that fails and one that finds no window both count as not shown.
    return result.exitCode == 0 && !result.out.empty();
}

} // namespace orvane::test
