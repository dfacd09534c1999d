#pragma once

#include "OrvaneCore/Notifications.hpp"

#include "support/TemporaryFiles.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

// Records every notification together with the selection file as it was at that moment, so
// that tests see whether the file was in place before the notification went out.
class RecordingPoster : public NotificationPoster {
public:
    explicit RecordingPoster(std::filesystem::path selectionFile)
        : selectionFile_(std::move(selectionFile)) {}
    void post(const std::string& name) override {
        posted.push_back({name, std::filesystem::exists(selectionFile_)
                                    ? readBytes(selectionFile_)
                                    : std::string("(no file)")});
    }
    std::vector<std::pair<std::string, std::string>> posted;

private:
    std::filesystem::path selectionFile_;
};

} // namespace orvane::test
