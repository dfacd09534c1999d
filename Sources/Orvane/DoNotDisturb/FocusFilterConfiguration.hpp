#pragma once

#include "OrvaneCore/Uuid.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// How the user set up the Focus filter: the preset Do Not Disturb turns on (none: the normal
// display setup), and whether the screens from before come back when it ends.
struct FocusFilterConfiguration {
    std::optional<Uuid> presetID;
    bool restorePrevious = true;
    friend bool operator==(const FocusFilterConfiguration&,
                           const FocusFilterConfiguration&) = default;
};

// The Focus filter's configuration in a file of its own: a compact JSON object with
// "presetID" (upper-case UUID text, absent for none) and "restorePrevious". A file that
// cannot be read is reported and left exactly as it is: it is never replaced, not even by a
// new choice, so that nothing the user wrote there is lost.
class FocusFilterConfigurationFile {
public:
    // A store on `file`; none: there is no place for it (no home folder), so nothing is
    // stored and every write is refused.
    explicit FocusFilterConfigurationFile(std::optional<std::filesystem::path> file)
        : file_(std::move(file)) {}
    // "$XDG_CONFIG_HOME/io.orvane.Orvane/focus-filter.json" (default "$HOME/.config").
    static std::optional<std::filesystem::path> standardFile();

    const std::optional<std::filesystem::path>& file() const { return file_; }

    // The stored configuration; the defaults (no preset, restore on) when there is none.
    // A file that cannot be read or decoded raises its sentence.
    FocusFilterConfiguration read() const;
    // Replaces the stored configuration, creating the folder when needed. Refused with a
    // sentence when the present file cannot be read, or when there is no place for the file.
    void write(const FocusFilterConfiguration& configuration) const;

    static std::string encode(const FocusFilterConfiguration& configuration);
    // Strict: "restorePrevious" required; "presetID" a UUID string, or absent or null for
    // none; unknown members ignored. Raises DecodingError naming `file`.
    static FocusFilterConfiguration decode(std::string_view document,
                                           const std::filesystem::path& file);

private:
    std::optional<std::filesystem::path> file_;
};

} // namespace orvane
