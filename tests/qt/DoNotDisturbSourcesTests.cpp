#include "BusConnections.hpp"
#include "Platform/Qt/GnomeDoNotDisturb.hpp"
#include "Platform/Qt/NotificationsInhibited.hpp"
#include "QtTestApplication.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusVariant>

#include <filesystem>
#include <vector>

// Which way round each desktop's setting means Do Not Disturb, and how a source follows it,
// without a desktop: GNOME's through a stand-in `gsettings` on PATH, the notification server's
// through its stand-in on a private bus.

namespace orvane {
namespace {

using test::spinUntil;
using ::testing::ElementsAre;

// Puts a stand-in `gsettings` first on PATH for the life of the object. "get" prints the
// file "banners" of the home folder; "monitor" prints the file "change" as one line and ends,
// as a monitor does when the session's settings service goes away.
class StandInGsettings {
public:
    explicit StandInGsettings(const test::TemporaryHome& home)
        : home_(home), path_(qgetenv("PATH")) {
        const auto bin = home.path() / "bin";
        std::filesystem::create_directories(bin);
        test::writeBytes(bin / "gsettings", "#!/bin/sh\n"
                                            "case \"$1\" in\n"
                                            "get) cat \"$HOME/banners\" ;;\n"
                                            "monitor) cat \"$HOME/change\" ;;\n"
                                            "esac\n");
        std::filesystem::permissions(bin / "gsettings", std::filesystem::perms::owner_all);
        qputenv("PATH", QByteArray::fromStdString(bin.string()) + ':' + path_);
    }
    ~StandInGsettings() { qputenv("PATH", path_); }
    StandInGsettings(const StandInGsettings&) = delete;
    StandInGsettings& operator=(const StandInGsettings&) = delete;

    void set(const char* file, const std::string& text) const {
        test::writeBytes(home_.path() / file, text + "\n");
    }

private:
    const test::TemporaryHome& home_;
    QByteArray path_;
};

TEST(GnomeDoNotDisturb, IsOnWhileBannersAreHiddenAndAMonitorThatEndsIsStartedAgain) {
    test::qtTestApplication();
    struct Case {
        const char* banners;
        bool on;
    };
    for (const auto& c : {Case{"false", true}, Case{"true", false}}) {
        SCOPED_TRACE(c.banners);
        test::TemporaryHome home;
        const StandInGsettings gsettings(home);
        gsettings.set("banners", c.banners);
        // The first monitor reports the opposite at once, then ends.
        gsettings.set("change", std::string("show-banners: ") + (c.on ? "true" : "false"));
        const auto source = GnomeDoNotDisturb::open();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->isOn(), c.on);
        std::vector<bool> reported;
        source->watch([&](bool on) { reported.push_back(on); });
        ASSERT_TRUE(spinUntil([&] { return reported.size() == 1; }));
        EXPECT_EQ(reported.front(), !c.on);

        // Changed back while no monitor ran: read when it is started again, about a second on.
        gsettings.set("change", "");
        EXPECT_TRUE(spinUntil([&] { return reported.size() == 2; }))
            << "the ended monitor was not started again";
        EXPECT_THAT(reported, ElementsAre(!c.on, c.on));
        EXPECT_EQ(source->isOn(), c.on);
    }
}

TEST(NotificationsInhibited, IsOnWhileInhibitedAndFollowsAServerThatComesLater) {
    test::qtTestApplication();
    test::PrivateBus bus;
    test::BusConnections connections;
    const auto source = NotificationsInhibited::open(connections.connect(bus, "inhibited"));
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->available());
    int availability = 0;
    std::vector<bool> reported;
    source->watchAvailability([&] { ++availability; });
    source->watch([&](bool on) { reported.push_back(on); });

    test::Child server({"/usr/bin/python3", "-m", "dbusmock", "--session", "--template",
                        test::sourceDir() + "/tests/support/notification_server.py"},
                       {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    ASSERT_TRUE(spinUntil([&] { return source->available(); }))
        << "the server that came later was not found";
    EXPECT_EQ(availability, 1);
    EXPECT_FALSE(source->isOn());

    QDBusMessage update = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("UpdateProperties"));
    update << QStringLiteral("org.freedesktop.Notifications")
           << QVariantMap{{QStringLiteral("Inhibited"), true}};
    QDBusConnection caller = connections.connect(bus, "caller");
    ASSERT_EQ(caller.call(update).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(spinUntil([&] { return !reported.empty() && reported.back(); }));
    EXPECT_TRUE(source->isOn());
}

// A notification server the bus could start but that never answers (another desktop's,
// installed here) is neither started nor waited for: the source is made at once, and it reads
// the server that then takes the name on its own.
TEST(NotificationsInhibited, NeverStartsAServerAndFollowsTheOneThatAppears) {
    test::qtTestApplication();
    test::TemporaryHome home;
    test::PrivateBus bus;
    const auto started = home.path() / "started";
    test::writeBytes(std::filesystem::path(bus.servicesDir()) /
                         "org.freedesktop.Notifications.service",
                     "[D-BUS Service]\nName=org.freedesktop.Notifications\n"
                     "Exec=/bin/sh -c 'touch " +
                         started.string() + "; exec sleep 30'\n");
    test::BusConnections connections;
    QDBusConnection connection = connections.connect(bus, "inhibited");
    const auto source = NotificationsInhibited::open(connection);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->available());
    // The bus has taken in the question once it answers a later call on the same connection.
    ASSERT_EQ(connection
                  .call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("GetId")))
                  .type(),
              QDBusMessage::ReplyMessage);
    EXPECT_FALSE(std::filesystem::exists(started)) << "the question started the server";

    test::Child server({"/usr/bin/python3", "-m", "dbusmock", "--session", "--template",
                        test::sourceDir() + "/tests/support/notification_server.py"},
                       {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    ASSERT_TRUE(spinUntil([&] { return source->available(); }))
        << "the server that took the name was not read";
    EXPECT_FALSE(source->isOn());
    EXPECT_FALSE(std::filesystem::exists(started));
}

} // namespace
} // namespace orvane
