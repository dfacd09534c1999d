/*
 * Runs a function in a forked copy of the process and reduces the way that copy ended to one
 * number, with the pid linking the two steps.
 */
#include "ChildProcess.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace orvane::test {

pid_t startChild(const std::function<int()>& body) {
    // Text still buffered here would be copied by the fork and could be printed by both processes.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        int result = 99;
        try {
            result = body();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "child process failed: %s\n", error.what());
        } catch (...) {
        }
        // _exit does not flush stdio, so the child's output has to go out first.
        std::fflush(nullptr);
        ::_exit(result);
    }
    return child;
}

int waitForChild(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + WTERMSIG(status);
}

} // namespace orvane::test
