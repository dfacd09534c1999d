#pragma once

#include "support/Processes.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::trials {

// How many runs a trial makes: ORVANE_TRIAL_RUNS when set to a positive number, else `fallback`.
int runs(int fallback);

// Prints the trial's one line of figures, "trial NAME: FIGURES", on standard output.
void figures(const std::string& trial, const std::string& text);

// Whether `text` is one complete sentence on one line (as a failure must reach the user):
// a capital letter first, a full stop last, a single newline at the end, no control characters.
bool oneSentence(const std::string& text);

// The arguments that run `command` as the same user without the capabilities that let root
// read and write files whatever their permissions, so that unreadable files and unwritable
// folders are met as any user meets them.
std::vector<std::string> withoutPermissionOverride(std::vector<std::string> command);

// The user defaults, presets, Focus catalogue and Focus selection files under `home`.
std::filesystem::path defaultsFile(const std::filesystem::path& home);
std::filesystem::path presetsFile(const std::filesystem::path& home);
std::filesystem::path catalogueFile(const std::filesystem::path& home);
std::filesystem::path selectionFile(const std::filesystem::path& home);

// Whether the child `pid` has ended (it is gone or waits to be reaped).
bool ended(pid_t pid);

// The path of a built program ("Orvane", "OrvaneFocus").
std::string program(const std::string& name);

} // namespace orvane::trials
