#pragma once

#include "Orvane/Shortcuts/ShortcutPorts.hpp"

#include <map>
#include <string>
#include <vector>

namespace orvane::test {

// The desktop's side of the shortcuts: records every set it is asked to bind, and refuses the
// ids it is told to with the sentence given.
class RecordingShortcutRegistry : public ShortcutRegistry {
public:
    std::map<std::string, std::string> bind(const std::vector<ShortcutBinding>& bindings) override {
        calls.push_back(bindings);
        std::map<std::string, std::string> problems;
        for (const auto& binding : bindings) {
            if (const auto refused = refuse.find(binding.id); refused != refuse.end()) {
                problems[binding.id] = refused->second;
            }
        }
        return problems;
    }

    std::vector<std::vector<ShortcutBinding>> calls;
    std::map<std::string, std::string> refuse;
};

} // namespace orvane::test
