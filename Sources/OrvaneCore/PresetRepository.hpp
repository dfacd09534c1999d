#pragma once

#include "OrvaneCore/Presets.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane {

// The presets file: reads it into a PresetCollection and writes a collection back, validating
// on both sides. A file that cannot be read or that breaks the collection rules is refused and
// never changed, moved or deleted.
//
// Failures: FileError from the file system, DecodingError for a document that is not in the
// expected format, PresetError from PresetCollection::validate.
class PresetRepository {
public:
    explicit PresetRepository(std::filesystem::path url) : url_(std::move(url)) {}

    // "$XDG_DATA_HOME/Orvane/presets.json" (default data home "$HOME/.local/share"). Touches no
    // file. Throws PresetError when neither an absolute XDG_DATA_HOME nor HOME is set.
    static PresetRepository standard();

    const std::filesystem::path& url() const { return url_; }

    // The collection in the file exactly as stored (names untrimmed, order kept); an empty
    // collection when nothing is at `url`, in which case nothing is created.
    PresetCollection load() const;
    // Validates `collection`, creates the file's folder (owner-only) when missing and replaces
    // the file atomically. A refused collection writes nothing.
    void write(const PresetCollection& collection) const;

    // The document: pretty-printed JSON, members sorted by name, UUIDs in upper case.
    static std::string encode(const PresetCollection& collection);
    // Strict reading: every member required and of its type, UUIDs in either case, unknown
    // members ignored, no member named twice. Raises DecodingError; does not validate.
    static PresetCollection decode(std::string_view document);

private:
    std::filesystem::path url_;
};

} // namespace orvane
