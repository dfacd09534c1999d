/*
 * Checks how a request to quit is decided and how termination signals become such requests. In the
 * first two tests a scripted guard answers each question and a counter takes the place of really
 * ending. In the other two the process raises signals at itself, which it survives only while a
 * TerminationSignals object exists, and the handler is expected to hear of them when the event
 * loop turns.
 */
#include "Platform/Qt/QtApplication.hpp"
#include "Platform/Qt/TerminationSignals.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <deque>
#include <vector>

namespace orvane {
namespace {

// A QtApplication whose guard gives the replies in turn. A test must script at least as many as
// will be asked for, because front() on an empty queue is undefined.
struct Scripted {
    std::deque<TerminateReply> replies;
    int asked = 0;
    int ended = 0;
    // Declared after the queue and the counters, which its callbacks use, so it is built after
    // them and destroyed before them.
    QtApplication application{[this] {
        ++asked;
        const TerminateReply reply = replies.front();
        replies.pop_front();
        return reply;
    }};
    Scripted() {
        // Counting in place of ending keeps the test process alive.
        application.setTerminate([this] { ++ended; });
    }
};

TEST(QtApplication, EndsOnlyWhenTheQuitGuardSaysSo) {
    test::qtTestApplication();
    Scripted s;
    s.replies = {TerminateReply::cancel, TerminateReply::now};
    s.application.requestTermination();
    EXPECT_EQ(s.asked, 0); // from the loop, not inside the request
    QCoreApplication::processEvents();
    EXPECT_EQ(s.asked, 1);
    EXPECT_EQ(s.ended, 0);
    s.application.requestTermination();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.ended, 1);
}

TEST(QtApplication, ALaterAnswerDecidesAndRequestsMeanwhileAreDropped) {
    test::qtTestApplication();
    Scripted s;
    // Only two of the three are used. The spare one means that a wrong extra question shows up in
    // `asked` and does not read from an empty queue.
    s.replies = {TerminateReply::later, TerminateReply::later, TerminateReply::later};
    EXPECT_EQ(s.application.decide(), TerminateReply::later);
    // A decision is already pending, so there is no new answer and the guard is not asked again:
    // `asked` ends at 2 after three calls of decide().
    EXPECT_EQ(s.application.decide(), std::nullopt);
    s.application.replyToTermination(false);
    EXPECT_EQ(s.ended, 0);
    s.application.replyToTermination(true); // no request pending: ignored
    EXPECT_EQ(s.ended, 0);
    EXPECT_EQ(s.application.decide(), TerminateReply::later);
    EXPECT_FALSE(s.application.terminating());
    s.application.replyToTermination(true);
    EXPECT_EQ(s.ended, 1);
    EXPECT_TRUE(s.application.terminating());
    EXPECT_EQ(s.asked, 2);
}

TEST(TerminationSignals, ASignalBecomesARequestOnTheLoopAndARefusalKeepsTheProcess) {
    test::qtTestApplication();
    std::vector<int> received;
    {
        // The inner block ends this object's life before the signal action is read below.
        TerminationSignals requests([&](int number) { received.push_back(number); });
        ::raise(SIGTERM); // ignored by the request: this test process must live on
        ::raise(SIGHUP);
        EXPECT_TRUE(received.empty());
        QElapsedTimer timer;
        timer.start();
        // The time limit turns a lost signal into a failed comparison, not an endless wait.
        while (received.size() < 2 && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGHUP}));
    }
    // Afterwards the default actions are back.
    struct sigaction current {};
    // With a null new action, sigaction only reports the current one.
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

// Caught before anyone listens (a start still busy with its first calls), a signal waits and
// comes to the listener once the loop turns.
TEST(TerminationSignals, ASignalCaughtBeforeListeningWaitsForTheListener) {
    test::qtTestApplication();
    std::vector<int> received;
    TerminationSignals requests;
    ::raise(SIGTERM); // caught: this test process must live on
    // Turns the loop while nobody listens, which must not use up the waiting signal.
    QCoreApplication::processEvents();
    requests.listen([&](int number) { received.push_back(number); });
    EXPECT_TRUE(received.empty()) << "delivered inside listen()";
    QElapsedTimer timer;
    timer.start();
    while (received.empty() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    EXPECT_EQ(received, (std::vector<int>{SIGTERM}));
}

} // namespace
} // namespace orvane
