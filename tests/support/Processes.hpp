#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace orvane::test {

// The source and build folders of this checkout, for finding scripts and built programs.
std::string sourceDir();
std::string binaryDir();

// How a finished child process ended.
struct Finished {
    int exitCode = -1; // -1 when it was ended by a signal
    int signal = 0;    // the ending signal, 0 when it exited
    std::string out;
    std::string err;
};

// A child process with its standard output and error read into memory. `environment` entries
// are set (or, with an empty value, removed) on top of this process's environment.
class Child {
public:
    Child(const std::vector<std::string>& arguments,
          const std::map<std::string, std::string>& environment = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // Reads output until standard output holds `text` or `timeoutMs` passed; whether it does.
    bool waitForOutput(const std::string& text, int timeoutMs);
    // Sends `signal` to the child.
    void signal(int signal);
    // Waits for the child to end (reading all its output) and tells how it ended.
    Finished wait();

private:
    void pump(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    Finished result_;
    bool finished_ = false;
};

// Success when `child` prints `text` on its standard output within `timeoutMs`; otherwise the
// child is ended and the failure tells what it printed.
::testing::AssertionResult printsWithin(Child& child, const std::string& text, int timeoutMs);

// Runs a program to its end.
Finished run(const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& environment = {});

} // namespace orvane::test
