/*
 * Turns a preset collection into JSON text and back, and keeps that text in one file. Reading
 * parses strictly, checks each member's type and then applies the collection rules; writing
 * applies the rules first, then encodes and replaces the file. The encoding and decoding steps
 * touch no file and leave the rules to load and write. The object holds only the path, so each
 * load reads the file afresh.
 */
#include "OrvaneCore/PresetRepository.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Files.hpp"
#include "OrvaneCore/Folders.hpp"
#include "OrvaneCore/StrictJson.hpp"
#include "OrvaneCore/Translation.hpp"

#include <set>

namespace orvane {
namespace {

const char* const documentName = N_("The presets file");

// Translates at each call, since the constant holds only the untranslated text.
std::string document() {
    return _(documentName);
}

// Turns the zero-based index into the position a reader would count: index 0 gives "preset 1".
std::string where(std::size_t index) {
    // TRANSLATORS: what a reason in the presets file is about: "preset 2 is not an object".
    return formatText(_("preset {number}"), {{"number", std::to_string(index + 1)}});
}

// Fetches a required member and checks its type with the nlohmann predicate passed as `is`. The
// result refers into `object`, which must outlive it. `owner` arrives already translated, while
// `type` is translated here and so must be marked with N_ by the caller.
const nlohmann::json& member(const nlohmann::json& object, const char* name,
                             const std::string& owner, bool (nlohmann::json::*is)() const noexcept,
                             const char* type) {
    const auto found = object.find(name);
    // The code below dereferences `found`, so it relies on json::fail throwing and not returning.
    if (found == object.end()) {
        // TRANSLATORS: {owner} is "preset 2" or "the document"; {member} a name in the file.
        json::fail(document(), formatText(_("{owner} has no member “{member}”"),
                                          {{"owner", owner}, {"member", name}}));
    }
    if (!((*found).*is)()) {
        // TRANSLATORS: {type} is "an array", "a string" or "an object".
        json::fail(document(), formatText(_("the member “{member}” of {owner} is not {type}"),
                                          {{"member", name}, {"owner", owner}, {"type", _(type)}}));
    }
    return *found;
}

} // namespace

PresetRepository PresetRepository::standard() {
    const auto data = folders::dataHome();
    if (!data) {
        throw PresetError(_("Orvane cannot find its data folder because neither XDG_DATA_HOME "
                            "nor HOME is set."));
    }
    return PresetRepository(*data / "Orvane" / "presets.json");
}

PresetCollection PresetRepository::load() const {
    if (!files::exists(url_)) {
        return {};
    }
    PresetCollection collection = decode(files::readFile(url_));
    // Decoding checks only the format; too many presets, repeated ids or names and bad name
    // lengths are caught here.
    collection.validate();
    return collection;
}

void PresetRepository::write(const PresetCollection& collection) const {
    // Comes before the folder is created, so that a refused collection leaves the disk untouched.
    collection.validate();
    files::createPrivateFolders(url_.parent_path());
    // The whole text is built before the file is touched, so an encoding failure leaves the
    // previous file as it was.
    const std::string text = encode(collection);
    files::writeAtomically(url_, text);
}

std::string PresetRepository::encode(const PresetCollection& collection) {
    auto presets = nlohmann::json::array();
    for (const auto& preset : collection.presets) {
        nlohmann::json item = {{"id", preset.id.string()},
                               {"name", preset.name},
                               {"disconnectedDisplays", preset.disconnectedDisplays}};
        // Only where it is set, so that the files of presets that never apply themselves read
        // as they always did.
        if (preset.applyWhenAttached) {
            item["applyWhenAttached"] = *preset.applyWhenAttached;
        }
        presets.push_back(std::move(item));
    }
    // nlohmann's objects keep their members sorted by name (byte order).
    const nlohmann::json root = {{"presets", presets}};
    // Building the values does not check the encoding of strings; dump does, and throws type_error
    // on invalid UTF-8.
    try {
        return root.dump(2) + "\n";
    } catch (const nlohmann::json::type_error&) {
        throw PresetError(_("A preset holds text that is not valid UTF-8."));
    }
}

PresetCollection PresetRepository::decode(std::string_view text) {
    const auto root = json::parseStrict(text, document());
    if (!root.is_object()) {
        json::fail(document(), _("it is not an object"));
    }
    // This reference, like the others taken below, points into `root`, which lives until the
    // function returns.
    const auto& presets =
        member(root, "presets", _("the document"), &nlohmann::json::is_array, N_("an array"));
    PresetCollection collection;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const auto& item = presets[i];
        if (!item.is_object()) {
            json::fail(document(),
                       formatText(_("{owner} is not an object"), {{"owner", where(i)}}));
        }
        DisplayPreset preset;
        const auto& id = member(item, "id", where(i), &nlohmann::json::is_string, N_("a string"));
        const auto uuid = Uuid::parse(id.get<std::string>());
        if (!uuid) {
            json::fail(document(), formatText(_("the member “{member}” of {owner} is not a UUID"),
                                              {{"member", "id"}, {"owner", where(i)}}));
        }
        preset.id = *uuid;
        preset.name = member(item, "name", where(i), &nlohmann::json::is_string, N_("a string"))
                          .get<std::string>();
        const auto& displays = member(item, "disconnectedDisplays", where(i),
                                      &nlohmann::json::is_object, N_("an object"));
        // The key is kept as plain text and is not parsed as a UUID, unlike the preset's own id.
        for (const auto& [uuidText, name] : displays.items()) {
            if (!name.is_string()) {
                json::fail(document(),
                           formatText(_("the display “{uuid}” of {owner} has no name string"),
                                      {{"uuid", uuidText}, {"owner", where(i)}}));
            }
            preset.disconnectedDisplays.emplace(uuidText, name.get<std::string>());
        }
        // The one optional member. When absent, the field stays unset; an explicit null counts as
        // present and is refused because it is not an array.
        if (item.contains("applyWhenAttached")) {
            const auto& screens = member(item, "applyWhenAttached", where(i),
                                         &nlohmann::json::is_array, N_("an array"));
            // Repeated entries collapse and order is lost: ["B", "A", "B"] becomes {A, B}. An
            // empty array gives a set that is present but empty, which decoding accepts and
            // validate refuses.
            std::set<std::string> set;
            for (const auto& screen : screens) {
                if (!screen.is_string()) {
                    json::fail(
                        document(),
                        formatText(_("the member “{member}” of {owner} holds a value that is not "
                                     "a string"),
                                   {{"member", "applyWhenAttached"}, {"owner", where(i)}}));
                }
                set.insert(screen.get<std::string>());
            }
            preset.applyWhenAttached = std::move(set);
        }
        collection.presets.push_back(std::move(preset));
    }
    return collection;
}

} // namespace orvane
