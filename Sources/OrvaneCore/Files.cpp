#include "OrvaneCore/Files.hpp"

#include "OrvaneCore/Translation.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::files {
namespace {

std::string systemText(int code) {
    return std::string(std::strerror(code)) + " (" + std::to_string(code) + ")";
}

[[noreturn]] void failRead(const std::filesystem::path& path, int code) {
    throw FileError(formatText(_("The file “{path}” could not be read: {reason}."),
                               {{"path", path.string()}, {"reason", systemText(code)}}),
                    code);
}

[[noreturn]] void failWrite(const std::filesystem::path& path, int code) {
    throw FileError(formatText(_("The file “{path}” could not be saved: {reason}."),
                               {{"path", path.string()}, {"reason", systemText(code)}}),
                    code);
}

[[noreturn]] void failFolder(const std::filesystem::path& path, int code) {
    throw FileError(formatText(_("The folder “{path}” could not be created: {reason}."),
                               {{"path", path.string()}, {"reason", systemText(code)}}),
                    code);
}

[[noreturn]] void failMove(const std::filesystem::path& from, const std::filesystem::path& to,
                           int code) {
    throw FileError(
        formatText(
            _("The file “{path}” could not be moved to “{target}”: {reason}."),
            {{"path", from.string()}, {"target", to.string()}, {"reason", systemText(code)}}),
        code);
}

// Closes a descriptor once, on every path out of a scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now and reports the result, so that a failed close can fail a write.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

int openFolder(const std::filesystem::path& folder) {
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::string randomSuffix() {
    static constexpr char alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(alphabet) - 2);
    std::string suffix(12, 'x');
    for (char& c : suffix) {
        c = alphabet[pick(generator)];
    }
    return suffix;
}

Stamp stampOf(const struct stat& info) {
    const auto nanoseconds = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim)};
}

// The file that a write to `path` replaces. A symbolic link, or a chain of them, is followed
// to the file it names, so that the link itself stays (dotfile managers keep settings files as
// links). A relative link is read from the folder the link is in. A link to nothing names the
// file to create. The result is `path` itself when it is not a link.
std::filesystem::path writeTarget(const std::filesystem::path& path) {
    // As many links as the system itself follows before it gives up with ELOOP.
    constexpr int maximumLinks = 40;
    std::filesystem::path current = path;
    for (int followed = 0; followed <= maximumLinks; ++followed) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                return current;
            }
            failWrite(path, errno);
        }
        if (!S_ISLNK(info.st_mode)) {
            return current;
        }
        // The link's size is the length of its text, except on file systems that report 0.
        std::string text(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096,
                         '\0');
        const ssize_t length = ::readlink(current.c_str(), text.data(), text.size());
        if (length < 0) {
            failWrite(path, errno);
        }
        if (static_cast<std::size_t>(length) >= text.size()) {
            // Changed since it was looked at; reading it again settles it.
            continue;
        }
        text.resize(static_cast<std::size_t>(length));
        const std::filesystem::path next(text);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    failWrite(path, ELOOP);
}

} // namespace

bool exists(const std::filesystem::path& path) {
    return stamp(path).has_value();
}

std::optional<Stamp> stamp(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return stampOf(info);
    }
    if (errno == ENOENT) {
        return std::nullopt;
    }
    failRead(path, errno);
}

std::string readFile(const std::filesystem::path& path, Stamp* read) {
    int raw;
    do {
        // O_NONBLOCK keeps a pipe at the path from blocking the open; it is refused below.
        raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0) {
        failRead(path, errno);
    }
    Descriptor fd(raw);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        failRead(path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        failRead(path, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        failRead(path, EINVAL);
    }
    const auto expected = static_cast<std::size_t>(info.st_size);
    if (expected > maximumFileSize) {
        failRead(path, EFBIG);
    }
    // Read straight into the result; one byte more than expected shows at once whether the
    // file grew while it was read.
    std::string contents(expected + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == contents.size()) {
            // The file may grow while it is read; the limit holds for what is read.
            if (contents.size() > maximumFileSize) {
                failRead(path, EFBIG);
            }
            contents.resize(std::min(contents.size() * 2, maximumFileSize + 1));
        }
        const ssize_t count = ::read(fd.get(), contents.data() + filled, contents.size() - filled);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            failRead(path, errno);
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    contents.resize(filled);
    if (read != nullptr) {
        *read = stampOf(info);
    }
    return contents;
}

void createPrivateFolders(const std::filesystem::path& folder) {
    std::filesystem::path prefix;
    for (const auto& part : folder) {
        prefix /= part;
        if (part.empty() || part == prefix.root_path()) {
            continue;
        }
        if (::mkdir(prefix.c_str(), 0700) == 0) {
            continue;
        }
        const int code = errno;
        struct stat info {};
        if (code == EEXIST || code == EACCES || code == EROFS || code == EPERM) {
            // Parents outside the user's reach (/, /home) already exist; only a missing or
            // non-folder entry is a failure.
            if (::stat(prefix.c_str(), &info) == 0) {
                if (S_ISDIR(info.st_mode)) {
                    continue;
                }
                failFolder(prefix, ENOTDIR);
            }
        }
        failFolder(prefix, code);
    }
}

void writeAtomically(const std::filesystem::path& path, std::string_view contents) {
    // Messages name the path the caller gave; the work happens at the file it leads to.
    const std::filesystem::path target = writeTarget(path);
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string base = target.filename().string();

    std::filesystem::path temporary;
    int raw = -1;
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        // The process id keeps forked processes, which share the generator's state, apart.
        temporary =
            folder / ("." + base + ".tmp-" + std::to_string(::getpid()) + "-" + randomSuffix());
        raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (raw < 0 && errno != EEXIST && errno != EINTR) {
            failWrite(path, errno);
        }
    }
    if (raw < 0) {
        failWrite(path, EEXIST);
    }
    Descriptor fd(raw);
    // From here on every failure removes the temporary file before it reports.
    auto abandon = [&](int code) {
        fd.close();
        ::unlink(temporary.c_str());
        failWrite(path, code);
    };

    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t count =
            ::write(fd.get(), contents.data() + written, contents.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            abandon(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(fd.get()) != 0) {
        abandon(errno);
    }
    if (fd.close() != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        failWrite(path, code);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        failWrite(path, code);
    }

    // The new document is in place; flushing the folder makes the rename itself durable.
    // File systems that cannot flush a folder (EINVAL) make it durable on their own terms.
    Descriptor directory(openFolder(folder));
    if (directory.get() < 0) {
        failWrite(path, errno);
    }
    if (::fsync(directory.get()) != 0 && errno != EINVAL) {
        failWrite(path, errno);
    }
}

bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    int code = errno;
    if (code == EINVAL || code == ENOSYS) {
        // A file system that cannot rename without replacing: a new link never replaces
        // either, and the old name goes once the new one is in place.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) != 0) {
                failMove(from, to, errno);
            }
            return true;
        }
        code = errno;
    }
    if (code == ENOENT || code == EEXIST) {
        return false;
    }
    failMove(from, to, code);
}

bool removeEmptyFolder(const std::filesystem::path& folder) {
    return ::rmdir(folder.c_str()) == 0;
}

} // namespace orvane::files
