#pragma once

#include "OrvaneCore/Errors.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A failed file-system call: one complete sentence naming the path, the system's text and the
// error number, e.g. "The file “/x/presets.json” could not be read: Permission denied (13)."
class FileError : public Error {
public:
    FileError(const std::string& message, int code) : Error(message), code_(code) {}
    // The errno value of the failed call.
    int code() const { return code_; }

private:
    int code_;
};

namespace files {

// Largest file any of Orvane's readers accepts; its documents are a few kilobytes.
inline constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;

// True when anything (file, folder, …) is at `path`, following symbolic links. A path that
// does not exist gives false; any other failure to look (a parent that is not a folder, no
// permission) is raised as FileError, since "nothing there" would be a guess.
bool exists(const std::filesystem::path& path);

// What tells one version of a file from another: Orvane replaces files by renaming a new one
// over them (a new inode), and an edit in place changes the size or the change time.
struct Stamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const Stamp&) const = default;
};

// The stamp of what is at `path` now, following symbolic links; none when nothing is there.
// Any other failure to look is raised as FileError, as for exists().
std::optional<Stamp> stamp(const std::filesystem::path& path);

// Reads the whole regular file at `path`. Anything that is not a regular file (a folder, a
// pipe), a file larger than maximumFileSize, and every system failure raise FileError. Opening
// never blocks on a pipe. `read`, when given, receives the stamp of the file that was read.
std::string readFile(const std::filesystem::path& path, Stamp* read = nullptr);

// Creates `folder` and every missing parent with owner-only permissions (0700); folders that
// already exist keep their permissions. Succeeds when a folder is there afterwards.
void createPrivateFolders(const std::filesystem::path& folder);

// Replaces the file at `path` with `contents` in one step: the whole document goes to a new
// temporary file beside the target (created exclusively, mode 0600), which is flushed to disk,
// renamed over the target, and then the folder is flushed. Readers see the old or the new
// document, never a part. On failure the old file is left as it was, no temporary file remains
// and FileError is raised. The folder must exist.
// When `path` is a symbolic link (or a chain of them), the file it leads to is replaced in that
// file's folder and the link stays; a link that leads to nothing gets its file created there.
void writeAtomically(const std::filesystem::path& path, std::string_view contents);

// Moves what is at `from` to `to` in one step, unless something is at `to` already: then both
// stay as they are. True when it was moved; false when nothing is at `from` or something is at
// `to`. Any other failure raises FileError. Both must be on the same file system.
bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `folder` when it is empty; true when it is gone. A folder that holds anything, or
// that cannot be removed, stays and gives false.
bool removeEmptyFolder(const std::filesystem::path& folder);

} // namespace files
} // namespace orvane
