/*
 * Calls a PresetsService over D-Bus from a second connection and checks what comes back. The
 * fixture plays the application: its handlers note what they were asked and answer from its
 * fields, so a test steers the service by setting those fields and reads the result from them.
 * Client and service run in one process, so a reply arrives only while the event loop turns, and
 * waiting means spinning that loop. An apply stays open until the test resolves `outcome`.
 */
#include "BusConnections.hpp"
#include "Platform/Qt/PresetsService.hpp"
#include "Platform/Qt/QtClock.hpp"
#include "Platform/Qt/SingleInstance.hpp"
#include "QtTestApplication.hpp"
#include "support/PrivateBus.hpp"

#include "OrvaneCore/Completion.hpp"
#include "OrvaneCore/Errors.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

using test::drain;
using test::spinUntil;

// An apply that ends when the test says so: with success (no sentence) or with the sentence.
Task<void> awaitOutcome(std::shared_ptr<Completion<std::optional<std::string>>> outcome) {
    // The coroutine holds its own copy of the shared pointer, so the completion outlives the wait
    // even when a later apply has put a new one into the fixture's `outcome`.
    const std::optional<std::string> sentence = co_await *outcome;
    // An empty optional lets the task return normally. With a text, such as `busy` in the last
    // test, the task ends with an Error of just that text.
    if (sentence) {
        throw Error(*sentence);
    }
}

// The service exported as the application exports it, beside SingleInstance's interface,
// and a client on another connection of the same private bus.
class PresetsServiceTest : public ::testing::Test {
protected:
    PresetsServiceTest() {
        test::qtTestApplication();
        const QDBusConnection owner = connections.connect(bus, QStringLiteral("presets-owner"));
        // Built before the service, whose constructor takes it by reference.
        single = std::make_unique<SingleInstance>(owner, [] {});
        service = std::make_unique<PresetsService>(
            *single, owner,
            PresetsService::Handlers{
                [this] {
                    // Read at each call, so a test can make listing fail halfway through by
                    // assigning `listing`. Only this handler looks at it.
                    if (listing) {
                        throw PresetError(*listing);
                    }
                    return presets;
                },
                [this](const std::vector<std::string>& ids) {
                    // Returns the whole list whatever ids came in: what is checked here is that
                    // the ids are passed on in their order, not that the list is filtered.
                    asked = ids;
                    return presets;
                },
                [this](std::string id) {
                    // Noted before anything can fail, so `applied` counts the refused requests
                    // too.
                    applied.push_back(id);
                    // This lambda is not a coroutine, so the exception leaves the call itself and
                    // no task is ever returned. A failure through `outcome` comes later, out of a
                    // task already running.
                    if (id == "throws") {
                        throw Error("The request could not be taken.");
                    }
                    // A new completion for each apply, replacing the last one here. A test has to
                    // resolve an apply before it starts the next, or it loses its way to the
                    // first.
                    outcome = std::make_shared<Completion<std::optional<std::string>>>(clock);
                    return awaitOutcome(outcome);
                },
                {},
                {},
                [this](const std::string& sentence) { failures.push_back(sentence); }});
    }
    ~PresetsServiceTest() override {
        // The service goes first, as it was built from `single`. Resetting both here also ends
        // them while the fields declared below them, which the handlers write to, still exist.
        service.reset();
        single.reset();
    }

    // Sends the call and returns without waiting, so that a test can look at the state while the
    // answer is still due.
    QDBusPendingCall
    callAsync(const QString& method, const QVariantList& arguments = {},
              const QString& interface = QStringLiteral("io.orvane.Orvane.Presets")) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QStringLiteral("io.orvane.Orvane"),
                                           QStringLiteral("/io/orvane/Orvane"), interface, method);
        message.setArguments(arguments);
        // The limit is in milliseconds: a held ApplyPreset may stay unanswered for a minute before
        // D-Bus ends it with an error of its own.
        return client.asyncCall(message, 60000);
    }
    QDBusMessage call(const QString& method, const QVariantList& arguments = {},
                      const QString& interface = QStringLiteral("io.orvane.Orvane.Presets")) {
        QDBusPendingCall pending = callAsync(method, arguments, interface);
        // Blocking on the reply would stop the loop that the service needs to produce it. When the
        // wait runs out the test goes on with an invalid message, which entries() and
        // expectError() then report.
        EXPECT_TRUE(spinUntil([&] { return pending.isFinished(); })) << method.toStdString();
        return pending.reply();
    }
    // The (id, name) pairs of a reply of type a(ss).
    static std::vector<std::pair<std::string, std::string>> entries(const QDBusMessage& reply) {
        std::vector<std::pair<std::string, std::string>> result;
        // Checked before reading, because at(0) needs an argument to be there and the loop below
        // needs pairs of strings. An error reply becomes a test failure that shows its message,
        // and an empty list.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != "a(ss)") {
            ADD_FAILURE() << "not an a(ss) reply: " << reply.signature().toStdString() << " "
                          << reply.errorMessage().toStdString();
            return result;
        }
        const auto argument = reply.arguments().at(0).value<QDBusArgument>();
        // The argument is read as a stream: each begin needs its matching end, and the strings
        // come in the order of the signature, id before name.
        argument.beginArray();
        while (!argument.atEnd()) {
            QString id;
            QString name;
            argument.beginStructure();
            argument >> id >> name;
            argument.endStructure();
            result.emplace_back(id.toStdString(), name.toStdString());
        }
        argument.endArray();
        return result;
    }
    // The error name is the same for each failure, so only the sentence tells one from another.
    static void expectError(const QDBusMessage& reply, const std::string& sentence) {
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName().toStdString(), "io.orvane.Orvane.Error");
        EXPECT_EQ(reply.errorMessage().toStdString(), sentence);
    }

    // Members are built in this order, so the bus and the connections exist before `client` uses
    // them, and the constructor's body finds all three ready.
    test::PrivateBus bus;
    test::BusConnections connections;
    QtClock clock;
    std::unique_ptr<SingleInstance> single;
    std::unique_ptr<PresetsService> service;
    QDBusConnection client = connections.connect(bus, QStringLiteral("presets-client"));

    // The second name holds a character outside ASCII, so a wrong text conversion on the way to
    // the bus or back would show in the comparison.
    PresetsService::EntityList presets = {{"0F8FAD5B-D9CB-469F-A165-70867728950E", "Desk"},
                                          {"7C9E6679-7425-40DE-944B-E07FC1F90AE7", "Sofa ·"}};
    std::optional<std::string> listing; // when set, listing fails with this sentence
    std::vector<std::string> asked;
    std::vector<std::string> applied;
    // The sentences the service handed on as failed changes.
    std::vector<std::string> failures;
    // Null until the first apply has been taken, which a test can wait for.
    std::shared_ptr<Completion<std::optional<std::string>>> outcome;
};

TEST_F(PresetsServiceTest, ListsAndResolvesBesideTheApplicationInterfaceAndSaysWhyListingFails) {
    ASSERT_TRUE(single->isFirst());
    EXPECT_EQ(entries(call(QStringLiteral("SuggestedEntities"))), presets);
    EXPECT_EQ(entries(call(QStringLiteral("Entities"),
                           {QStringList{QStringLiteral("B"), QStringLiteral("A")}})),
              presets);
    EXPECT_EQ(asked, (std::vector<std::string>{"B", "A"}));

    // Both interfaces live on the one object under the one name.
    const QDBusMessage introspection = call(QStringLiteral("Introspect"), {},
                                            QStringLiteral("org.freedesktop.DBus.Introspectable"));
    // value(0) gives an empty variant when the reply has no arguments, so a failed introspection
    // shows up as an empty text in the checks below.
    const std::string xml = introspection.arguments().value(0).toString().toStdString();
    EXPECT_NE(xml.find(R"(<interface name="io.orvane.Orvane.Presets">)"), std::string::npos) << xml;
    EXPECT_NE(xml.find(R"(<interface name="org.freedesktop.Application">)"), std::string::npos);
    // The raw string needs the delimiter x because its text contains `)"`, which would otherwise
    // end it.
    EXPECT_NE(xml.find(R"x(type="a(ss)" direction="out")x"), std::string::npos) << xml;

    listing = "The saved presets are invalid. Your file has been preserved.";
    expectError(call(QStringLiteral("SuggestedEntities")), *listing);
}

TEST_F(PresetsServiceTest, ApplyPresetAnswersOnlyWhenTheApplyHasEndedWhileTheLoopServesOthers) {
    QDBusPendingCall pending = callAsync(QStringLiteral("ApplyPreset"), {QStringLiteral("Desk")});
    // Once this holds the request has reached the handler and there is something to resolve.
    ASSERT_TRUE(spinUntil([&] { return outcome != nullptr; }));
    EXPECT_EQ(applied, std::vector<std::string>{"Desk"});
    // Gives a premature answer the chance to arrive; without it the next check could pass only
    // because the loop had not turned.
    drain();
    EXPECT_FALSE(pending.isFinished()) << "answered before the apply ended";
    // Meanwhile the application answers other calls.
    EXPECT_EQ(entries(call(QStringLiteral("SuggestedEntities"))), presets);

    outcome->resolve(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return pending.isFinished(); }));
    EXPECT_EQ(pending.reply().type(), QDBusMessage::ReplyMessage)
        << pending.reply().errorMessage().toStdString();
    EXPECT_TRUE(pending.reply().arguments().isEmpty());

    // A failed apply: its sentence, unchanged, as the error.
    const std::string busy = "Another display change is in progress. Try again shortly.";
    QDBusPendingCall refused = callAsync(QStringLiteral("ApplyPreset"), {QStringLiteral("Sofa")});
    // Waiting for `outcome` to be non-null would end at once, as the first apply left it set. The
    // handler adds to `applied` and replaces `outcome` in the same call, so a size of 2 means that
    // `outcome` belongs to the second apply.
    ASSERT_TRUE(spinUntil([&] { return applied.size() == 2; }));
    outcome->resolve(busy);
    ASSERT_TRUE(spinUntil([&] { return refused.isFinished(); }));
    expectError(refused.reply(), busy);

    // An apply that cannot even begin answers at once.
    expectError(call(QStringLiteral("ApplyPreset"), {QStringLiteral("throws")}),
                "The request could not be taken.");
    // Each failed change, and only those, is handed on to be shown to the user as well.
    EXPECT_EQ(failures, (std::vector<std::string>{busy, "The request could not be taken."}));
}

} // namespace
} // namespace orvane
