/*
 * Starts a program with its output on two pipes and gathers both streams in memory until it ends.
 * The waiting methods share one reading step, which also notes when a stream has closed by setting
 * its descriptor to -1. The collected text and the exit status live in one result, so output read
 * while waiting for a certain text is still there in the final one. The free functions wrap this
 * for the common cases: run to the end, or fail a test with what was printed.
 */
#include "support/Processes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace orvane::test {

std::string sourceDir() {
    return ORVANE_SUPPORT_SOURCE_DIR;
}
std::string binaryDir() {
    return ORVANE_SUPPORT_BINARY_DIR;
}

Child::Child(const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& environment) {
    // Merging in a map leaves one value per name. With A=1 and B=2 inherited, the entries A="" and
    // C="3" give the child B=2 and C=3.
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Only the first '=' separates, so X=a=b keeps the value "a=b".
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            env[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [key, value] : environment) {
        if (value.empty()) {
            env.erase(key);
        } else {
            env[key] = value;
        }
    }
    std::vector<std::string> envText;
    for (const auto& [key, value] : env) {
        envText.push_back(key + "=" + value);
    }
    // These pointers lead into the strings of envText, which must therefore be complete by now and
    // stay untouched until the spawn. The null at the end marks the end of the list.
    std::vector<char*> envp;
    for (std::string& text : envText) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    // A copy, because the spawn call takes pointers to non-const characters and `arguments` is
    // const.
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& text : args) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // The error number is returned rather than left in errno, hence strerror(failed) below.
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The write ends must be closed here; while this process held them, the reads would not meet
    // end of file and wait() would not finish.
    close(outPipe[1]);
    close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
    if (failed != 0) {
        close(out_);
        close(err_);
        throw std::runtime_error("cannot start " + arguments.front() + ": " +
                                 std::strerror(failed));
    }
}

Child::~Child() {
    // A child already reaped is not signalled, since its id may be in use again. For a running one
    // the signal comes first, or wait() could last as long as the child does.
    if (!finished_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    if (out_ >= 0) {
        close(out_);
    }
    if (err_ >= 0) {
        close(err_);
    }
}

// One step: waits until either stream has something, then reads up to 4096 bytes from each that is
// ready. Serving both keeps the child from blocking on a full pipe that nobody empties.
void Child::pump(int timeoutMs) {
    // poll skips negative descriptors, so a closed stream can keep its place and index 0 still
    // means standard output.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const int nfds = 2;
    if (poll(fds, nfds, timeoutMs) <= 0) {
        return;
    }
    char buffer[4096];
    for (int i = 0; i < nfds; ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP)) == 0 || fds[i].fd < 0) {
            continue;
        }
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(n));
        } else {
            // End of file and a read error are treated alike: the stream is finished, and -1 tells
            // the loops of the callers so.
            close(fds[i].fd);
            (i == 0 ? out_ : err_) = -1;
        }
    }
}

bool Child::waitForOutput(const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The search covers all output since the start, so text that an earlier call has read is found
    // at once, even with a timeout of 0.
    while (result_.out.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once both streams are closed no more text can come, so the answer is given before the
        // deadline.
        if (left.count() <= 0 || (out_ < 0 && err_ < 0)) {
            return false;
        }
        pump(static_cast<int>(left.count()));
    }
    return true;
}

void Child::signal(int signal) {
    ::kill(pid_, signal);
}

Finished Child::wait() {
    // Output is drained before the child is reaped, since a child stuck on a full pipe would not
    // exit. The 1000 ms only pace the loop and are no limit; a grandchild that keeps a pipe open
    // prolongs it.
    while (out_ >= 0 || err_ >= 0) {
        pump(1000);
    }
    int status = 0;
    // The child can be reaped once; later calls return the stored result.
    if (!finished_) {
        waitpid(pid_, &status, 0);
        finished_ = true;
        if (WIFEXITED(status)) {
            result_.exitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result_.signal = WTERMSIG(status);
        }
    }
    return result_;
}

Finished run(const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& environment) {
    Child child(arguments, environment);
    return child.wait();
}

::testing::AssertionResult printsWithin(Child& child, const std::string& text, int timeoutMs) {
    if (child.waitForOutput(text, timeoutMs)) {
        return ::testing::AssertionSuccess();
    }
    // Ended first, so that wait() does not depend on the child exiting by itself; the message then
    // has everything that was read from both streams.
    child.signal(SIGKILL);
    const Finished finished = child.wait();
    return ::testing::AssertionFailure()
           << "the child did not print \"" << text << "\"; it printed \"" << finished.out
           << "\" and \"" << finished.err << "\"";
}

} // namespace orvane::test
