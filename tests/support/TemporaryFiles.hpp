#pragma once

#include "OrvaneCore/Files.hpp"

#include <linux/capability.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace orvane::test {

// A fresh folder used as HOME for the life of the object, with XDG_CONFIG_HOME and
// XDG_DATA_HOME unset; the environment is restored and the folder removed afterwards.
class TemporaryHome {
public:
    TemporaryHome();
    // In memory (/dev/shm) where flushing to disk costs nothing: for tests that write thousands
    // of times and are about coordination between processes, not about the disk.
    struct InMemory {};
    explicit TemporaryHome(InMemory);
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;
    ~TemporaryHome();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit TemporaryHome(const std::filesystem::path& base);

    std::filesystem::path path_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// Takes away, for the calling thread and the life of the object, the capabilities that let a
// privileged test runner (root in a container) write into read-only folders, so that
// permission failures happen for real whoever runs the tests.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride();
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;
    ~WithoutPermissionOverride();

private:
    __user_cap_data_struct saved_[2]{};
};

// A new, empty folder named `prefix` and six random characters in the temporary folder
// (TMPDIR, else /tmp), for a rig's sockets, logs and pid files; throws when it cannot be made.
std::string makeScratchFolder(const std::string& prefix);

// The stamp of the file at `file`; throws when there is none.
files::Stamp stamp(const std::filesystem::path& file);

// The names in a folder.
std::set<std::string> folderEntries(const std::filesystem::path& folder);
// Whole-file helpers that fail the calling test loudly (by exception) when they cannot work.
std::string readBytes(const std::filesystem::path& file);
// The bytes of `file`, or nothing when it cannot be read (a rig's log or pid file that is
// not there yet).
std::string readIfPresent(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, std::string_view bytes);
// The permission bits of a file or folder.
unsigned permissions(const std::filesystem::path& path);

} // namespace orvane::test
