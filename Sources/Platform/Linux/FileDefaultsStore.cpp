#include "Platform/Linux/FileDefaultsStore.hpp"

#include "OrvaneCore/Translation.hpp"

#include "OrvaneCore/BuildInfo.hpp"
#include "OrvaneCore/Files.hpp"
#include "OrvaneCore/Folders.hpp"
#include "OrvaneCore/StrictJson.hpp"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvane {

struct FileDefaultsStore::Snapshot {
    // The stored object; none when the file exists but cannot be read as one.
    std::optional<nlohmann::json> object;
};

struct FileDefaultsStore::Cached {
    files::Stamp stamp;
    // The bytes the snapshot was parsed from.
    std::string text;
    Snapshot snapshot;
    // Whether an equal stamp proves the file unchanged; see read().
    bool reusable = false;
};

namespace {

const char* const lockName = "defaults.lock";

[[noreturn]] void refuseWithoutFile() {
    throw Error(_("Orvane cannot save its settings because neither XDG_CONFIG_HOME nor HOME is "
                  "set to a folder."));
}

[[noreturn]] void refuseUnreadable(const std::filesystem::path& file) {
    throw Error(formatText(_("Orvane cannot save its settings because “{path}” cannot be read as "
                             "a settings file; repair or remove it."),
                           {{"path", file.string()}}));
}

// Holds an exclusive flock on the lock file for the life of the object. Waits for another
// holder only as long as `patience` allows.
class ExclusiveLock {
public:
    ExclusiveLock(const std::filesystem::path& path, const std::filesystem::path& settings,
                  const FileDefaultsStore::LockPatience& patience) {
        do {
            fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) {
            fail(path, errno);
        }
        std::chrono::milliseconds waited{0};
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            if (code == EINTR) {
                continue;
            }
            if (code != EWOULDBLOCK || waited >= patience.limit) {
                ::close(fd_);
                if (code == EWOULDBLOCK) {
                    busy(path, settings, patience.limit);
                }
                fail(path, code);
            }
            patience.pause(patience.step);
            waited += patience.step;
        }
    }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
    // Closing the descriptor releases the lock.
    ~ExclusiveLock() { ::close(fd_); }

private:
    [[noreturn]] static void fail(const std::filesystem::path& path, int code) {
        throw FileError(formatText(_("Orvane could not lock its settings with “{path}”: {reason}."),
                                   {{"path", path.string()},
                                    {"reason", std::string(std::strerror(code)) + " (" +
                                                   std::to_string(code) + ")"}}),
                        code);
    }
    [[noreturn]] static void busy(const std::filesystem::path& path,
                                  const std::filesystem::path& settings,
                                  std::chrono::milliseconds limit) {
        const auto seconds = std::chrono::duration<double>(limit).count();
        std::ostringstream shown;
        shown << seconds;
        // A fraction of a second counts as many (the English form); whole seconds by the
        // language's rule.
        const auto count =
            seconds == std::floor(seconds) ? static_cast<unsigned long>(seconds) : 2UL;
        throw FileError(
            formatText(
                plural("Orvane could not save its settings in “{path}” because another "
                       "process has kept its lock “{lock}” for {count} second.",
                       "Orvane could not save its settings in “{path}” because another "
                       "process has kept its lock “{lock}” for {count} seconds.",
                       count),
                {{"path", settings.string()}, {"lock", path.string()}, {"count", shown.str()}}),
            EWOULDBLOCK);
    }

    int fd_ = -1;
};

std::string encode(const nlohmann::json& object) {
    try {
        return object.dump(4) + "\n";
    } catch (const nlohmann::json::type_error&) {
        throw Error(_("Orvane cannot save a setting that holds text which is not valid UTF-8."));
    }
}

} // namespace

FileDefaultsStore::LockPatience FileDefaultsStore::LockPatience::standard() {
    return {std::chrono::milliseconds(5000), std::chrono::milliseconds(50),
            [](std::chrono::milliseconds step) { std::this_thread::sleep_for(step); }};
}

FileDefaultsStore::FileDefaultsStore(std::optional<std::filesystem::path> file,
                                     LockPatience patience)
    : file_(std::move(file)), patience_(std::move(patience)) {}
FileDefaultsStore::~FileDefaultsStore() = default;
FileDefaultsStore::FileDefaultsStore(FileDefaultsStore&&) noexcept = default;
FileDefaultsStore& FileDefaultsStore::operator=(FileDefaultsStore&&) noexcept = default;

std::optional<std::filesystem::path> FileDefaultsStore::standardFile() {
    const auto config = folders::configHome();
    if (!config) {
        return std::nullopt;
    }
    return *config / build::bundleID / "defaults.json";
}

std::optional<nlohmann::json> FileDefaultsStore::decode(std::string_view text) {
    if (text.empty()) {
        return nlohmann::json::object();
    }
    try {
        auto document = json::parseStrict(text, _("The settings file"));
        if (!document.is_object()) {
            return std::nullopt;
        }
        return document;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

const FileDefaultsStore::Snapshot& FileDefaultsStore::read() const {
    static const Snapshot unreadable;
    static const Snapshot empty{nlohmann::json::object()};
    if (!file_) {
        return unreadable;
    }
    try {
        const auto now = files::stamp(*file_);
        if (!now) {
            return empty;
        }
        // Every key is read on its own; a process that reads several (or reads one before it
        // writes another) parses the document once for as long as it stays the same.
        if (cache_ && cache_->reusable && cache_->stamp == *now) {
            return cache_->snapshot;
        }
        const auto readAt = std::chrono::system_clock::now().time_since_epoch();
        files::Stamp read;
        auto text = files::readFile(*file_, &read);
        // A change of any kind (a write, a replacement, a new time set by hand) gives the file
        // a change time of the moment it happens, read from a clock that advances in ticks of
        // a few milliseconds; and a replaced file may get the old one's inode back. A file last
        // changed within a tick of this read could change again without a new stamp, so it is
        // read again until it is older than that: on file systems with times finer than a
        // second (whole seconds in both times tell a coarse one, which gets two seconds), a few
        // ticks are enough, and a process reads a settled file once.
        const bool fine = read.modifiedNanoseconds % 1'000'000'000 != 0 ||
                          read.changedNanoseconds % 1'000'000'000 != 0;
        const auto age = readAt - std::chrono::nanoseconds(read.changedNanoseconds);
        const bool reusable =
            age >= (fine ? std::chrono::milliseconds(20) : std::chrono::milliseconds(2000));
        // The same bytes again (a fresh file read once more) need no parsing.
        if (cache_ && cache_->text == text) {
            cache_->stamp = read;
            cache_->reusable = reusable;
            return cache_->snapshot;
        }
        cache_ = std::make_unique<Cached>(Cached{read, std::move(text), {}, reusable});
        cache_->snapshot.object = decode(cache_->text);
        return cache_->snapshot;
    } catch (const FileError&) {
        return unreadable;
    }
}

std::optional<nlohmann::json> FileDefaultsStore::value(const std::string& key) const {
    const auto& snapshot = read();
    if (!snapshot.object) {
        return std::nullopt;
    }
    const auto found = snapshot.object->find(key);
    if (found == snapshot.object->end()) {
        return std::nullopt;
    }
    return *found;
}

void FileDefaultsStore::setValue(const std::string& key, const nlohmann::json& value) {
    // Without the lock first: an equal value needs no lock, no folder and no write. A writer
    // racing with this check is simply ordered after it.
    const auto current = this->value(key);
    if (current && *current == value) {
        return;
    }
    update(key, [&](const std::optional<nlohmann::json>&) { return value; });
}

nlohmann::json FileDefaultsStore::update(const std::string& key, const Change& change) {
    if (!file_) {
        refuseWithoutFile();
    }
    const auto folder = file_->parent_path();
    files::createPrivateFolders(folder);
    ExclusiveLock lock(folder / lockName, *file_, patience_);

    auto snapshot = read();
    if (!snapshot.object) {
        refuseUnreadable(*file_);
    }
    auto& object = *snapshot.object;
    std::optional<nlohmann::json> current;
    if (const auto found = object.find(key); found != object.end()) {
        current = *found;
    }
    nlohmann::json next = change(current);
    if (current && *current == next) {
        return next;
    }
    object[key] = next;
    auto text = encode(object);
    files::writeAtomically(*file_, text);
    // The next read finds what was just written (unless another process writes first), so it
    // need not be parsed again.
    if (const auto written = files::stamp(*file_)) {
        cache_ = std::make_unique<Cached>(
            Cached{*written, std::move(text), {std::move(snapshot.object)}, false});
    }
    return next;
}

std::shared_ptr<void> FileDefaultsStore::holdExclusively(const std::string& name) {
    if (!file_) {
        refuseWithoutFile();
    }
    const auto folder = file_->parent_path();
    files::createPrivateFolders(folder);
    return std::make_shared<ExclusiveLock>(folder / (name + ".lock"), *file_, patience_);
}

} // namespace orvane
