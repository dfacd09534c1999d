#pragma once

#include "OrvaneCore/Notifications.hpp"
#include "OrvaneCore/Presets.hpp"
#include "OrvaneCore/Uuid.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The exchange between the application and the Focus filter: the catalogue of presets
// ("catalogue.json", written by the application) and the Focus selection ("selection.json",
// written by the filter) in the shared folder, and the notification that a new selection is in
// place. Every write replaces a file atomically, so a reader in the other process sees the
// previous or the new document, never a part.
//
// Failures: PresetError for the missing folder, FileError for the file system,
// DecodingError for a document that is not in the expected format. A file that cannot be read
// is left untouched.
class FocusBridge {
public:
    // The app-group identifier, which named the folder of earlier versions.
    static const std::string& groupID();
    // The product's reverse-domain identifier followed by ".focusSelectionChanged".
    static const std::string& notificationName();

    // One catalogue entry.
    struct Entry {
        Uuid id;
        std::string name;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // What a Focus asks for.
    struct Selection {
        // The preset to apply; none stands for the normal display setup.
        std::optional<Uuid> presetID;
        // Whether the screens from before the Focus come back when it ends.
        bool restorePrevious = true;
        // When the selection was recorded: seconds since 2001-01-01 00:00:00 UTC (see timestamp).
        double changedAt = 0;
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    // A bridge on the shared folder `folder` (none: the folder is unavailable, and every
    // operation fails with the folder error) that posts through `poster` (none: the
    // notification is not posted). `earlier`, when given, is where an earlier version kept the
    // files: a file found there and not yet in `folder` is moved over the first time it is
    // used, and an existing file in `folder` is never replaced by it.
    FocusBridge(std::optional<std::filesystem::path> folder, NotificationPoster* poster,
                std::optional<std::filesystem::path> earlier = std::nullopt);
    // The standard bridge, on the standard folder, taking the files over from the earlier one.
    static FocusBridge standard(NotificationPoster* poster) {
        return FocusBridge(standardFolder(), poster, earlierFolder());
    }
    // "$XDG_DATA_HOME/io.orvane.Orvane" (default data home "$HOME/.local/share"), or none when
    // neither an absolute XDG_DATA_HOME nor HOME is set. Touches no file.
    static std::optional<std::filesystem::path> standardFolder();
    // "$XDG_DATA_HOME/<groupID>/Orvane", where earlier versions kept the files; none as for
    // standardFolder. Touches no file.
    static std::optional<std::filesystem::path> earlierFolder();

    // Replaces the catalogue with one entry per preset, in collection order. Like select(), it
    // never replaces a file it cannot read and decode (it raises that failure instead).
    void publish(const PresetCollection& collection) const;
    // The catalogue in file order; empty when there is none yet.
    std::vector<Entry> entries() const;
    // Replaces the selection and then, once the file is in place, posts notificationName.
    void select(const Selection& selection) const;
    // The last selection, or none when there is none yet.
    std::optional<Selection> selection() const;

    // `time` as seconds since 2001-01-01 00:00:00 UTC.
    static double timestamp(std::chrono::system_clock::time_point time);

    // The documents: compact JSON, upper-case UUIDs. Decoders are strict (every member
    // required and typed, UUIDs in either case, unknown members ignored, no duplicate member
    // names) and raise DecodingError.
    static std::string encodeEntries(const std::vector<Entry>& entries);
    static std::vector<Entry> decodeEntries(std::string_view document);
    static std::string encodeSelection(const Selection& selection);
    static Selection decodeSelection(std::string_view document);

private:
    // The document at `path` when it decodes with `decode` (which raises otherwise), "" when
    // nothing is there; any failure to read or decode is raised.
    static std::string replaceable(const std::filesystem::path& path,
                                   void (*decode)(std::string_view));

    // The path of `name` in the shared folder, which is created (owner-only) when missing; the
    // earlier folder's file of that name is moved there first when the folder has none.
    std::filesystem::path file(const std::string& name) const;

    std::optional<std::filesystem::path> folder_;
    NotificationPoster* poster_;
    std::optional<std::filesystem::path> earlier_;
};

} // namespace orvane
