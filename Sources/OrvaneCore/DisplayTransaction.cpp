/*
 * Runs display changes one after another and undoes them when one fails. A failure is held as an
 * exception pointer while the code chooses between rollback and the caller's recovery. The
 * rollback goes through the same switch-on-first routine that callers can await directly, with the
 * same callables. Recovery runs before the final exception leaves, so the caller sees the error
 * only after the last resort was tried.
 */
#include "OrvaneCore/DisplayTransaction.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Translation.hpp"

#include <array>
#include <exception>
#include <string>

namespace orvane::DisplayTransaction {

namespace {

constexpr const char* changeCancelled = N_("Display change cancelled after wake or unlock.");
constexpr const char* restorationCancelled =
    N_("Display restoration cancelled after wake or unlock.");
// TRANSLATORS: {reason} is the sentence that says why the displays could not be restored.
constexpr const char* rollbackFailed = N_("The preset could not be applied and some displays could "
                                          "not be restored. Use Reconnect All Displays. {reason}");

bool isTaskCancellation(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Error is caught ahead of its base std::exception; anything outside both gets a general sentence,
// so the rollback message always has a reason to insert.
std::string messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error.message();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return _("An unknown error occurred.");
    }
}

} // namespace

Task<void> apply(std::vector<DisplayChange> changes, DisplaySetup before, SetStep set,
                 CurrentScreens current, CancelledPredicate cancelled, RecoveryAction recovery) {
    std::exception_ptr failure;
    try {
        for (const DisplayChange& change : changes) {
            if (cancelled()) {
                throw PresetError(_(changeCancelled));
            }
            co_await set(change);
        }
        // Catches being overtaken during the last wait, which the loop no longer checks; with an
        // empty list this is the only check.
        if (cancelled()) {
            throw PresetError(_(changeCancelled));
        }
    } catch (...) {
        // A handler may not contain co_await, so the failure is kept and the rollback awaited
        // after the handler ends.
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }

    // A cancelled task cannot wait any more, so it cannot roll back either.
    const bool overtaken = cancelled();
    if (overtaken || isTaskCancellation(failure)) {
        recovery();
        std::rethrow_exception(failure);
    }

    std::exception_ptr rollbackFailure;
    try {
        co_await restore(std::move(before), set, current, cancelled);
    } catch (...) {
        rollbackFailure = std::current_exception();
    }
    // The rollback worked, so the caller gets the original failure, not a rollback message.
    if (!rollbackFailure) {
        std::rethrow_exception(failure);
    }
    recovery();
    if (isTaskCancellation(rollbackFailure)) {
        std::rethrow_exception(rollbackFailure);
    }
    throw PresetError(formatText(_(rollbackFailed), {{"reason", messageOf(rollbackFailure)}}));
}

Task<void> restore(DisplaySetup target, SetStep set, CurrentScreens current,
                   CancelledPredicate cancelled) {
    // Every switch-on comes before any switch-off, so a display that is to go dark is never
    // the last lit one while another still waits to be switched on.
    static constexpr std::array<bool, 2> passes{true, false};
    for (const bool wanted : passes) {
        const std::vector<PresetScreen> screens = current();
        for (const PresetScreen& screen : screens) {
            const auto entry = target.find(screen.uuid);
            // Example: A and B were lit, A went dark and B's change failed while still lit. The
            // first pass switches A on and skips B; the second does nothing.
            if (entry == target.end() || entry->second != wanted || screen.active == wanted) {
                continue;
            }
            if (cancelled()) {
                throw PresetError(_(restorationCancelled));
            }
            const DisplayChange change{screen.uuid, wanted}; // named: see Task.hpp
            co_await set(change);
        }
    }
}

} // namespace orvane::DisplayTransaction
