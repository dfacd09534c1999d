#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

// The application's user defaults: one JSON value per key, shared by every process of the
// user. Each write changes only its own key; other keys are left as they are.
class DefaultsStore {
public:
    using Change = std::function<nlohmann::json(const std::optional<nlohmann::json>&)>;

    virtual ~DefaultsStore() = default;

    // The value stored under `key`, or no value when there is none or it cannot be read.
    virtual std::optional<nlohmann::json> value(const std::string& key) const = 0;
    // Stores `value` under `key`. A key that already holds an equal value is not written.
    // Throws orvane::Error with a complete sentence when the value cannot be stored.
    virtual void setValue(const std::string& key, const nlohmann::json& value) = 0;
    // Reads `key`, computes its new value with `change` and stores it, all under the store's
    // lock, so that concurrent updates of the same key from other processes are not lost.
    // Returns the stored value. Throws like setValue.
    virtual nlohmann::json update(const std::string& key, const Change& change) = 0;
    // Holds the lock named `name`, shared by every process of the user that uses this store,
    // until the returned object is destroyed: for work that spans several reads and writes (and
    // other calls) that another process must not interleave with. Waits for another holder as a
    // write waits for the store's own lock, then throws orvane::Error with a complete sentence.
    // A store that no other process shares holds nothing.
    virtual std::shared_ptr<void> holdExclusively(const std::string& name) {
        (void)name;
        return nullptr;
    }
};

// A store that lives in memory only: for tests and for runs that must not touch the disk.
class MemoryDefaultsStore : public DefaultsStore {
public:
    std::optional<nlohmann::json> value(const std::string& key) const override {
        const auto found = values_.find(key);
        if (found == values_.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    void setValue(const std::string& key, const nlohmann::json& value) override {
        values_[key] = value;
    }
    nlohmann::json update(const std::string& key, const Change& change) override {
        nlohmann::json next = change(value(key));
        values_[key] = next;
        return next;
    }

private:
    std::map<std::string, nlohmann::json> values_;
};

} // namespace orvane
