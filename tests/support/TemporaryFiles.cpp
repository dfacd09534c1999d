/*
 * Gives tests a throwaway home folder, a way to feel file permissions even as root, and small file
 * helpers. The two guard classes save what they change when built and put it back when destroyed.
 * The environment belongs to the whole process, so homes that overlap must end in the reverse
 * order of their making.
 */
#include "TemporaryFiles.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::test {
namespace {

// The XDG variables take precedence over the folders derived from HOME; left set, they would lead
// code under test to the user's own files.
const char* const variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

// `data` must point to two elements, because version 3 of this interface splits the capability
// bits into two words of 32. The 0 in the header means the calling thread.
void capabilities(long call, __user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(call, &header, data) != 0) {
        throw std::runtime_error(std::string("capability call failed: ") + std::strerror(errno));
    }
}

} // namespace

std::string makeScratchFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X in place, so `pattern` holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("Cannot make a folder " + pattern + ".");
    }
    return pattern;
}

TemporaryHome::TemporaryHome() : TemporaryHome(std::filesystem::temp_directory_path()) {}

TemporaryHome::TemporaryHome(InMemory)
    : TemporaryHome(std::filesystem::is_directory("/dev/shm")
                        ? std::filesystem::path("/dev/shm")
                        : std::filesystem::temp_directory_path()) {}

TemporaryHome::TemporaryHome(const std::filesystem::path& base) {
    std::string pattern = (base / "orvane-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary HOME");
    }
    path_ = pattern;
    for (const char* name : variables) {
        const char* value = std::getenv(name);
        // An unset variable is kept as nullopt, apart from an empty one, so the destructor unsets
        // it again instead of setting it to an empty text.
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        ::unsetenv(name);
    }
    ::setenv("HOME", path_.c_str(), 1);
}

TemporaryHome::~TemporaryHome() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    // Tests may leave read-only folders behind; make everything removable first.
    std::error_code ignored;
    ::chmod(path_.c_str(), 0700);
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The iterator yields a folder before it descends into it, so the new mode is in place
        // when its contents are read. Links are left out because chmod follows them and would
        // change a folder outside this home.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            ::chmod(it->path().c_str(), 0700);
        }
    }
    // The error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

WithoutPermissionOverride::WithoutPermissionOverride() {
    capabilities(SYS_capget, saved_);
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // Picks the word and the bit: CAP_FOWNER is 3, so word 0 and mask 8. Only the effective
        // set is lowered; the permitted set stays, which lets the destructor raise the
        // capabilities again.
        reduced[capability / 32].effective &= ~(1u << (capability % 32));
    }
    capabilities(SYS_capset, reduced);
}

WithoutPermissionOverride::~WithoutPermissionOverride() {
    // An exception leaving a destructor would end the program, so a failed restore is swallowed.
    try {
        capabilities(SYS_capset, saved_);
    } catch (...) {
    }
}

files::Stamp stamp(const std::filesystem::path& file) {
    const auto found = files::stamp(file);
    if (!found) {
        throw std::runtime_error("no file at " + file.string());
    }
    return *found;
}

// Names only the direct entries, without their paths; what lies in subfolders is not visited.
std::set<std::string> folderEntries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file that cannot be opened reads as an empty text, so the caller cannot tell it from an empty
// file; `readBytes` throws instead.
std::string readIfPresent(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

unsigned permissions(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw std::runtime_error("cannot stat " + path.string());
    }
    // Drops the file type and keeps the permission, set-id and sticky bits: mode 0100644 gives
    // 0644. For a link these are the bits of its target, as stat follows it.
    return info.st_mode & 07777;
}

} // namespace orvane::test
