#pragma once

#include "Orvane/PresetStorage.hpp"
#include "OrvaneCore/Errors.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// Presets "file" and Focus catalogue in memory. Each operation fails with a PresetError
// carrying the set sentence while that failure is set; `writes` counts the successful writes
// and `published` keeps every catalogue published.
class FakePresetStorage : public PresetStorage {
public:
    struct State {
        PresetCollection file;
        std::optional<std::string> loadFailure;
        std::optional<std::string> writeFailure;
        std::optional<std::string> publishFailure;
        int writes = 0;
        std::vector<PresetCollection> published;
    };

    // `state` must outlive the storage; tests keep it to look at and to change.
    explicit FakePresetStorage(State& state) : state_(state) {}

    PresetCollection load() override {
        if (state_.loadFailure) {
            throw PresetError(*state_.loadFailure);
        }
        return state_.file;
    }
    void write(const PresetCollection& collection) override {
        if (state_.writeFailure) {
            throw PresetError(*state_.writeFailure);
        }
        state_.file = collection;
        ++state_.writes;
    }
    void publishCatalogue(const PresetCollection& collection) override {
        if (state_.publishFailure) {
            throw PresetError(*state_.publishFailure);
        }
        state_.published.push_back(collection);
    }

private:
    State& state_;
};

} // namespace orvane::test
