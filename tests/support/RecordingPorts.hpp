#pragma once

#include "OrvaneCore/DefaultsStore.hpp"
#include "OrvaneCore/ErrorLog.hpp"
#include "OrvaneCore/Errors.hpp"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace orvane::test {

// An error log that keeps its entries.
class RecordingErrorLog : public ErrorLog {
public:
    void error(std::string_view text) override { entries.emplace_back(text); }
    // The newest entry, or nothing.
    std::string last() const { return entries.empty() ? std::string() : entries.back(); }
    std::vector<std::string> entries;
};

// A defaults store in front of another that reports each write of one of `keys` as
// "store <key>=<compact JSON>" to `note`, so that tests see writes in order with other calls.
class NotingDefaultsStore : public DefaultsStore {
public:
    NotingDefaultsStore(DefaultsStore& inner, std::set<std::string> keys,
                        std::function<void(std::string)> note)
        : inner_(inner), keys_(std::move(keys)), note_(std::move(note)) {}

    std::optional<nlohmann::json> value(const std::string& key) const override {
        return inner_.value(key);
    }
    void setValue(const std::string& key, const nlohmann::json& value) override {
        inner_.setValue(key, value);
        noteWrite(key, value);
    }
    nlohmann::json update(const std::string& key, const Change& change) override {
        auto stored = inner_.update(key, change);
        noteWrite(key, stored);
        return stored;
    }

private:
    void noteWrite(const std::string& key, const nlohmann::json& value) {
        if (keys_.contains(key)) {
            note_("store " + key + "=" +
                  value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
    }

    DefaultsStore& inner_;
    std::set<std::string> keys_;
    std::function<void(std::string)> note_;
};

// A store that reads from another and refuses every write with `refusal`, as a damaged
// settings file makes the real store refuse them.
class UnwritableDefaultsStore : public DefaultsStore {
public:
    static constexpr const char* refusal =
        "Orvane cannot save its settings because “defaults.json” cannot be read as a settings "
        "file; repair or remove it.";

    explicit UnwritableDefaultsStore(DefaultsStore& inner) : inner_(inner) {}

    std::optional<nlohmann::json> value(const std::string& key) const override {
        return inner_.value(key);
    }
    void setValue(const std::string&, const nlohmann::json&) override { throw Error(refusal); }
    nlohmann::json update(const std::string&, const Change&) override { throw Error(refusal); }

private:
    DefaultsStore& inner_;
};

} // namespace orvane::test
