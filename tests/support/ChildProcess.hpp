#pragma once

#include <functional>

#include <sys/types.h>

namespace orvane::test {

// Runs `body` in a forked copy of the test process, which exits with its result (or with 99
// when it throws). Used for tests that need several processes working on the same files.
pid_t startChild(const std::function<int()>& body);
// Waits for a child started above and returns its exit code; a child killed by a signal gives
// 128 + the signal number.
int waitForChild(pid_t child);

} // namespace orvane::test
