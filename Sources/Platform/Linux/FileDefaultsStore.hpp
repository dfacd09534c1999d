#pragma once

#include "OrvaneCore/DefaultsStore.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The user defaults as one JSON object in a file, shared by every Orvane process of the user.
//
// Reading takes no lock: every write replaces the file atomically, so a reader sees a whole
// document. Writing reads, changes one key and replaces the file while holding an exclusive
// flock on the lock file "defaults.lock" beside it (a separate file, because the rename
// replaces the document's inode), so that concurrent writers of different keys never lose
// each other's values. A write whose key already holds an equal value does not touch the disk.
// A writer waits for the lock a bounded time (LockPatience), then fails with a sentence that
// names the lock file, so that a process that keeps it (stopped, or stuck) cannot hang Orvane.
//
// A file that exists but cannot be read as a JSON object (damaged, not UTF-8, unreadable, a
// folder) gives no value for any key, and every write is refused with an orvane::Error that
// names the file: Orvane never replaces settings it cannot read, so nothing in it is lost
// until the user repairs or removes it. An empty (zero-byte) file holds nothing to lose and
// counts as an empty object.
class FileDefaultsStore : public DefaultsStore {
public:
    // How long a writer waits for the lock that another process holds: it tries again after
    // each `step` until it has waited `limit`. `pause` waits one step (tests count the steps
    // instead of waiting).
    struct LockPatience {
        std::chrono::milliseconds limit{5000};
        std::chrono::milliseconds step{50};
        std::function<void(std::chrono::milliseconds)> pause;
        // The standard patience: 5 seconds in steps of 50 ms, really waited.
        static LockPatience standard();
    };

    // The store kept in `file`; without a file it reads nothing and refuses every write.
    explicit FileDefaultsStore(std::optional<std::filesystem::path> file,
                               LockPatience patience = LockPatience::standard());
    ~FileDefaultsStore() override;
    FileDefaultsStore(FileDefaultsStore&&) noexcept;
    FileDefaultsStore& operator=(FileDefaultsStore&&) noexcept;

    // "$XDG_CONFIG_HOME/<bundle id>/defaults.json", or none without a config home.
    static std::optional<std::filesystem::path> standardFile();
    static FileDefaultsStore standard() { return FileDefaultsStore(standardFile()); }

    const std::optional<std::filesystem::path>& file() const { return file_; }

    std::optional<nlohmann::json> value(const std::string& key) const override;
    void setValue(const std::string& key, const nlohmann::json& value) override;
    nlohmann::json update(const std::string& key, const Change& change) override;
    // An flock on "<name>.lock" beside the file, waited for with the store's patience.
    std::shared_ptr<void> holdExclusively(const std::string& name) override;

    // The document held in `text`: its object, an empty object for empty text, or none when it
    // is not a JSON object under the strict rules of json::parseStrict.
    static std::optional<nlohmann::json> decode(std::string_view text);

private:
    struct Snapshot;
    struct Cached;
    // The document as it is in the file now; parsed again only when the file changed.
    const Snapshot& read() const;

    std::optional<std::filesystem::path> file_;
    LockPatience patience_;
    // The last document read and the stamp of the file it came from. One store belongs to one
    // thread, as every port does.
    mutable std::unique_ptr<Cached> cache_;
};

} // namespace orvane
