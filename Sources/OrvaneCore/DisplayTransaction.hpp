#pragma once

#include "OrvaneCore/AsyncFunction.hpp"
#include "OrvaneCore/PresetTopology.hpp"
#include "OrvaneCore/Task.hpp"

#include <functional>
#include <vector>

// Applies an ordered list of display changes as one unit, rolling back to the setup from
// before when a change fails, and running the caller's last-resort recovery when even that
// fails or the work has been overtaken (by a wake or an unlock). It makes no change itself:
// the caller passes how to make one change, how to read the screens, how to tell that the
// work is overtaken, and the recovery.
//
// Both operations are coroutines that take everything by value and keep their own copies of
// the callables for the whole run. Build the task in a statement of its own and then await it
// (see the rules in Task.hpp): temporaries inside a co_await expression are not safe in g++ 12.
// The only suspension points are the waits on `set`.
namespace orvane::DisplayTransaction {

// Makes one change and ends once the system reports it; throws a complete-sentence error
// (or Cancelled, when the task it runs in is cancelled) otherwise.
using SetStep = AsyncFunction<void(DisplayChange)>;
// The current screens, in the platform's order; may throw.
using CurrentScreens = std::function<std::vector<PresetScreen>()>;
// True once the work has been overtaken.
using CancelledPredicate = std::function<bool()>;
// The last resort; returns nothing.
using RecoveryAction = std::function<void()>;

// Applies `changes` in order. Fails with the failure of a change (after rolling back to
// `before`), with PresetError "Display change cancelled after wake or unlock." when
// overtaken before, between or after the changes, or with PresetError "The preset could not
// be applied and some displays could not be restored. Use Reconnect All Displays. " + the
// rollback's message. `recovery` runs when the work is overtaken or the rollback fails; nothing is
// rolled back once overtaken. A cancellation of the surrounding task counts as overtaken:
// `recovery` runs and Cancelled passes through unchanged.
Task<void> apply(std::vector<DisplayChange> changes, DisplaySetup before, SetStep set,
                 CurrentScreens current, CancelledPredicate cancelled, RecoveryAction recovery);

// Brings every current screen named in `target` to its wanted state: first all switch-ons,
// then, after reading the screens again, all switch-offs. Screens the target does not name
// are left alone; names that are not among the screens are ignored. Fails with the first
// failure of `current` or `set`, or with PresetError "Display restoration cancelled after
// wake or unlock." when overtaken before a change.
Task<void> restore(DisplaySetup target, SetStep set, CurrentScreens current,
                   CancelledPredicate cancelled);

} // namespace orvane::DisplayTransaction
