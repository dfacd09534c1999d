#include "Platform/Qt/DisplayChangeWatch.hpp"
#include "support/MutterRig.hpp"
#include "support/Processes.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>

#include <functional>
#include <memory>

// GNOME's MonitorsChanged followed on the Qt event loop while a monitor is plugged into mutter
// headless and unplugged again: a virtual monitor of its screen cast (RecordVirtual), which
// lives as long as its PipeWire stream is taken.
namespace orvane {
namespace {

// Turns the event loop until `done` holds or `limitMs` passed; whether it holds.
bool spinUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// Mutter headless with one monitor, and a connection of the Qt loop to its session bus.
class MutterHotplug : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "OrvaneIntegrationTests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            new QCoreApplication(argc, argv);
        }
        try {
            rig = std::make_unique<test::MutterRig>(1);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        bus = QDBusConnection::connectToBus(QString::fromStdString(rig->address()), busName);
        ASSERT_TRUE(bus.isConnected());
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(busName); }

    const QString busName = QStringLiteral("mutter-hotplug");
    std::unique_ptr<test::MutterRig> rig;
    QDBusConnection bus{QString()};
};

TEST_F(MutterHotplug, APluggedAndAnUnpluggedMonitorEachBringMonitorsChangedOnTheLoop) {
    int changes = 0;
    MutterDisplayChanges watch(bus);
    ASSERT_TRUE(watch.watch([&] { ++changes; }, [] {}));

    std::unique_ptr<test::Child> monitor;
    try {
        monitor = rig->plugVirtualMonitor();
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    EXPECT_TRUE(spinUntil([&] { return changes > 0; }, 5000)) << "no MonitorsChanged on a plug";
    EXPECT_EQ(rig->state().monitors.size(), 2u);

    const int before = changes;
    monitor.reset();
    EXPECT_TRUE(spinUntil([&] { return changes > before; }, 5000))
        << "no MonitorsChanged on an unplug";
    EXPECT_EQ(rig->state().monitors.size(), 1u);
}

// Mutter ends: the watch is lost as its name leaves the bus, and is not taken again while no
// compositor owns the name.
TEST_F(MutterHotplug, TheWatchIsLostWhenMutterEnds) {
    int losses = 0;
    MutterDisplayChanges watch(bus);
    ASSERT_TRUE(watch.watch([] {}, [&] { ++losses; }));

    ASSERT_NO_THROW(rig->killCompositor());
    EXPECT_TRUE(spinUntil([&] { return losses > 0; }, 5000)) << "the loss was not reported";
    EXPECT_FALSE(watch.watch([] {}, [&] { ++losses; })) << "watched while no mutter runs";
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(losses, 1);
}

} // namespace
} // namespace orvane
