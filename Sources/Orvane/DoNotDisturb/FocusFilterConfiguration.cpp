/*
 * Loads and saves the Do Not Disturb choice as a small JSON file, converting between the struct
 * and its text. Reading passes the file's text through a strict decoder whose errors name the
 * path; writing first reads what is there, so a damaged file blocks the save. The object holds
 * just the path, so each read goes to the disk again.
 */
#include "Orvane/DoNotDisturb/FocusFilterConfiguration.hpp"

#include "OrvaneCore/BuildInfo.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Files.hpp"
#include "OrvaneCore/Folders.hpp"
#include "OrvaneCore/StrictJson.hpp"
#include "OrvaneCore/Translation.hpp"

#include <nlohmann/json.hpp>

namespace orvane {

namespace {

std::string documentName(const std::filesystem::path& file) {
    return formatText(_("The Do Not Disturb settings file “{path}”"), {{"path", file.string()}});
}

} // namespace

std::optional<std::filesystem::path> FocusFilterConfigurationFile::standardFile() {
    const auto config = folders::configHome();
    if (!config) {
        return std::nullopt;
    }
    return *config / build::bundleID / "focus-filter.json";
}

FocusFilterConfiguration FocusFilterConfigurationFile::read() const {
    if (!file_ || !files::exists(*file_)) {
        return {};
    }
    return decode(files::readFile(*file_), *file_);
}

void FocusFilterConfigurationFile::write(const FocusFilterConfiguration& configuration) const {
    if (!file_) {
        throw Error(
            _("Orvane cannot save the Do Not Disturb settings because neither XDG_CONFIG_HOME "
              "nor HOME is set to a folder."));
    }
    try {
        // Called for its exception alone; the result is dropped. A missing file yields the
        // defaults without raising, so a first save goes through.
        read();
    } catch (const Error&) {
        throw Error(formatText(_("Orvane cannot save the Do Not Disturb settings because “{path}” "
                                 "cannot be read as a Do Not Disturb settings file; repair or "
                                 "remove it."),
                               {{"path", file_->string()}}));
    }
    // The folder has to exist before the file can be written into it.
    files::createPrivateFolders(file_->parent_path());
    files::writeAtomically(*file_, encode(configuration));
}

std::string FocusFilterConfigurationFile::encode(const FocusFilterConfiguration& configuration) {
    nlohmann::json object = {{"restorePrevious", configuration.restorePrevious}};
    // With no preset the member is left out rather than written as null; decode() takes both as
    // none.
    if (configuration.presetID) {
        object["presetID"] = configuration.presetID->string();
    }
    return object.dump();
}

FocusFilterConfiguration FocusFilterConfigurationFile::decode(std::string_view document,
                                                              const std::filesystem::path& file) {
    const std::string name = documentName(file);
    const nlohmann::json object = json::parseStrict(document, name);
    if (!object.is_object()) {
        json::fail(name, _("it is not a JSON object"));
    }
    FocusFilterConfiguration configuration;
    const auto restore = object.find("restorePrevious");
    // The struct's default of true does not stand in for a missing member here. The code below
    // relies on json::fail() not returning, since `restore` may be end().
    if (restore == object.end() || !restore->is_boolean()) {
        json::fail(name, formatText(_("“{member}” must be true or false"),
                                    {{"member", "restorePrevious"}}));
    }
    configuration.restorePrevious = restore->get<bool>();
    const auto preset = object.find("presetID");
    if (preset != object.end() && !preset->is_null()) {
        // A value of another type becomes an empty id, so the number 5 and a malformed string end
        // in the same error.
        const auto id =
            preset->is_string() ? Uuid::parse(preset->get<std::string>()) : std::optional<Uuid>();
        if (!id) {
            json::fail(name, formatText(_("“{member}” must be a UUID"), {{"member", "presetID"}}));
        }
        configuration.presetID = id;
    }
    return configuration;
}

} // namespace orvane
