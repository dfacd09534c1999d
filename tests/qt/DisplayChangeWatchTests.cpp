#include "Platform/Qt/DisplayChangeWatch.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The watch on a connection of its own, on the Qt loop: a socket pair stands in for the
// server, each byte it writes for one batch of change and its closing for the server going.
namespace orvane {
namespace {

class PairedEvents final : public DisplayEventSocket {
public:
    explicit PairedEvents(int fd) : fd_(fd) {}
    ~PairedEvents() override { ::close(fd_); }
    int fileDescriptor() const override { return fd_; }
    int takeEvents() override {
        char bytes[64];
        const auto got = ::read(fd_, bytes, sizeof bytes);
        if (got == 0) {
            return -1;
        }
        return got > 0 ? 1 : 0;
    }

private:
    int fd_;
};

// The server's ends of the connections the watch opened; none when it could not be reached.
struct Server {
    ~Server() {
        for (const int end : ends) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
    bool reachable = true;
    std::vector<int> ends;

    SocketDisplayChanges::Opener opener() {
        return [this]() -> std::unique_ptr<DisplayEventSocket> {
            if (!reachable) {
                return nullptr;
            }
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
                return nullptr;
            }
            ends.push_back(pair[1]);
            return std::make_unique<PairedEvents>(pair[0]);
        };
    }
    void batch(std::size_t connection) const { (void)!::write(ends.at(connection), "x", 1); }
    void close(std::size_t connection) { ::close(std::exchange(ends.at(connection), -1)); }
};

TEST(SocketDisplayChanges, AClosedConnectionIsReportedOnceAndTheNextWatchOpensANewOne) {
    test::qtTestApplication();
    Server server;
    SocketDisplayChanges watch(server.opener());
    int changes = 0;
    int losses = 0;
    ASSERT_TRUE(watch.watch([&] { ++changes; }, [&] { ++losses; }));
    server.batch(0);
    EXPECT_TRUE(test::spinUntil([&] { return changes == 1; }));

    server.close(0);
    EXPECT_TRUE(test::spinUntil([&] { return losses == 1; }));
    test::drain();
    EXPECT_EQ(losses, 1);
    EXPECT_EQ(changes, 1);

    // The server is back: a new connection, whose batches come through.
    ASSERT_TRUE(watch.watch([&] { ++changes; }, [&] { ++losses; }));
    ASSERT_EQ(server.ends.size(), 2u);
    server.batch(1);
    EXPECT_TRUE(test::spinUntil([&] { return changes == 2; }));
    server.close(1);
    EXPECT_TRUE(test::spinUntil([&] { return losses == 2; }));
}

TEST(SocketDisplayChanges, AWatchStartedFromTheLossItselfTakesTheNewConnection) {
    test::qtTestApplication();
    Server server;
    SocketDisplayChanges watch(server.opener());
    int changes = 0;
    bool rewatched = false;
    const std::function<void()> changed = [&] { ++changes; };
    ASSERT_TRUE(watch.watch(changed, [&] { rewatched = watch.watch(changed, [] {}); }));
    server.close(0);
    ASSERT_TRUE(test::spinUntil([&] { return rewatched; }));
    ASSERT_EQ(server.ends.size(), 2u);
    server.batch(1);
    EXPECT_TRUE(test::spinUntil([&] { return changes == 1; }));
}

TEST(SocketDisplayChanges, AServerThatCannotBeReachedIsNotWatched) {
    test::qtTestApplication();
    Server server;
    server.reachable = false;
    SocketDisplayChanges watch(server.opener());
    int losses = 0;
    EXPECT_FALSE(watch.watch([] {}, [&] { ++losses; }));
    test::drain();
    EXPECT_EQ(losses, 0);
}

} // namespace
} // namespace orvane
