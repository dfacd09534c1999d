#include "OrvaneCore/FocusBridge.hpp"

#include "OrvaneCore/BuildInfo.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Files.hpp"
#include "OrvaneCore/Folders.hpp"
#include "OrvaneCore/StrictJson.hpp"
#include "OrvaneCore/Translation.hpp"

namespace orvane {
namespace {

const char* const catalogueName = "catalogue.json";
const char* const selectionName = "selection.json";
const char* const catalogueName_ = N_("The Do Not Disturb presets file");
const char* const selectionName_ = N_("The Do Not Disturb selection file");
// TRANSLATORS: what a reason in the Do Not Disturb presets file is about: "entry 2 is not an
// object".
const char* const entryName = N_("entry {number}");

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr double referenceDate = 978307200.0;

std::string encode(const nlohmann::json& value) {
    try {
        // dump() throws type_error for a string that is not valid UTF-8. Preset names are the only
        // free text that reaches it, which is why the message can speak of names.
        return value.dump();
    } catch (const nlohmann::json::type_error&) {
        throw PresetError(_("A preset name is not valid UTF-8 text."));
    }
}

// The UUID in `member` of `owner` (of the document itself when there is no owner).
Uuid decodeUuid(const nlohmann::json& value, const char* documentName, const char* member,
                const std::string& owner = {}) {
    const auto fail = [&](const char* ofOwner, const char* ofDocument, const char* type) {
        json::fail(
            _(documentName),
            owner.empty()
                ? formatText(_(ofDocument), {{"member", member}, {"type", type}})
                : formatText(_(ofOwner), {{"member", member}, {"owner", owner}, {"type", type}}));
    };
    if (!value.is_string()) {
        fail(N_("the member “{member}” of {owner} is not {type}"),
             N_("the member “{member}” is not {type}"), _("a string"));
    }
    const auto parsed = Uuid::parse(value.get<std::string>());
    if (!parsed) {
        fail(N_("the member “{member}” of {owner} is not a UUID"),
             N_("the member “{member}” is not a UUID"), "");
    }
    return *parsed;
}

} // namespace

const std::string& FocusBridge::groupID() {
    static const std::string id = build::appGroupID;
    return id;
}

const std::string& FocusBridge::notificationName() {
    static const std::string name = std::string(build::productID) + ".focusSelectionChanged";
    return name;
}

FocusBridge::FocusBridge(std::optional<std::filesystem::path> folder, NotificationPoster* poster,
                         std::optional<std::filesystem::path> earlier)
    : folder_(std::move(folder)), poster_(poster), earlier_(std::move(earlier)) {}

std::optional<std::filesystem::path> FocusBridge::standardFolder() {
    const auto data = folders::dataHome();
    if (!data) {
        return std::nullopt;
    }
    return *data / build::productID;
}

std::optional<std::filesystem::path> FocusBridge::earlierFolder() {
    const auto data = folders::dataHome();
    if (!data) {
        return std::nullopt;
    }
    return *data / groupID() / "Orvane";
}

double FocusBridge::timestamp(std::chrono::system_clock::time_point time) {
    // The clock counts from the Unix epoch, so 978307201 seconds become 1.0. Fractions of a second
    // are kept, and a time before 2001 comes out negative.
    return std::chrono::duration<double>(time.time_since_epoch()).count() - referenceDate;
}

std::filesystem::path FocusBridge::file(const std::string& name) const {
    if (!folder_) {
        throw PresetError(
            _("The Do Not Disturb shared folder is unavailable. Set HOME to your home folder."));
    }
    files::createPrivateFolders(*folder_);
    const auto path = *folder_ / name;
    // Earlier versions kept the files in a folder named after an app group. The move is one
    // step that never replaces a file (the application and the filter may both get here at
    // once); the old folders go once they are empty.
    if (earlier_ && files::moveWithoutReplacing(*earlier_ / name, path) &&
        files::removeEmptyFolder(*earlier_)) {
        files::removeEmptyFolder(earlier_->parent_path());
    }
    return path;
}

void FocusBridge::publish(const PresetCollection& collection) const {
    std::vector<Entry> list;
    for (const auto& preset : collection.presets) {
        list.push_back({preset.id, preset.name});
    }
    // Encoded before file() is called, so a name that cannot be encoded fails before any folder is
    // created.
    const std::string document = encodeEntries(list);
    const auto path = file(catalogueName);
    // Every launch publishes: a catalogue that already says the same is left as it is, which
    // spares the disk a write and a flush at each start.
    if (replaceable(path, [](std::string_view current) { decodeEntries(current); }) == document) {
        // The comparison is of text, not of entries: a catalogue with the same entries but other
        // spacing is written again in the encoder's form.
        return;
    }
    files::writeAtomically(path, document);
}

std::string FocusBridge::replaceable(const std::filesystem::path& path,
                                     void (*decode)(std::string_view)) {
    // What cannot be read as one of these files is not ours to replace: a link to somebody
    // else's file, a file without permission, a document damaged by hand. It stays as it is
    // for the user to look at, and the failure says why.
    if (!files::exists(path)) {
        // An ordinary first run, not a failure. Even an empty collection encodes to "[]", so
        // publish() cannot mistake this result for an up-to-date catalogue.
        return {};
    }
    std::string current = files::readFile(path);
    // Run only for the exceptions it may raise; the raw text is returned because publish()
    // compares it character by character.
    decode(current);
    return current;
}

std::vector<FocusBridge::Entry> FocusBridge::entries() const {
    const auto path = file(catalogueName);
    if (!files::exists(path)) {
        return {};
    }
    return decodeEntries(files::readFile(path));
}

void FocusBridge::select(const Selection& selection) const {
    const std::string document = encodeSelection(selection);
    const auto path = file(selectionName);
    // Called for the check alone, and the text is dropped. Unlike publish(), an unchanged
    // selection is written and posted again.
    replaceable(path, [](std::string_view current) { decodeSelection(current); });
    files::writeAtomically(path, document);
    // Only now is the new selection in place for whoever the notification wakes.
    if (poster_ != nullptr) {
        poster_->post(notificationName());
    }
}

std::optional<FocusBridge::Selection> FocusBridge::selection() const {
    const auto path = file(selectionName);
    if (!files::exists(path)) {
        return std::nullopt;
    }
    return decodeSelection(files::readFile(path));
}

std::string FocusBridge::encodeEntries(const std::vector<Entry>& entries) {
    // Starts as an array so that an empty list gives "[]"; a default json value would give "null",
    // which decodeEntries() refuses.
    auto list = nlohmann::json::array();
    for (const auto& entry : entries) {
        // Pairs that begin with a string make an object. Its members are kept sorted by name, so
        // equal entries give equal text, which the comparison in publish() needs.
        list.push_back({{"id", entry.id.string()}, {"name", entry.name}});
    }
    return encode(list);
}

std::vector<FocusBridge::Entry> FocusBridge::decodeEntries(std::string_view document) {
    const std::string catalogueDocument = _(catalogueName_);
    const auto list = json::parseStrict(document, catalogueDocument);
    if (!list.is_array()) {
        json::fail(catalogueDocument, _("it is not an array"));
    }
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& item = list[i];
        const std::string where = formatText(_(entryName), {{"number", std::to_string(i + 1)}});
        if (!item.is_object()) {
            json::fail(catalogueDocument,
                       formatText(_("{owner} is not an object"), {{"owner", where}}));
        }
        const auto id = item.find("id");
        const auto name = item.find("name");
        if (id == item.end()) {
            json::fail(catalogueDocument, formatText(_("{owner} has no member “{member}”"),
                                                     {{"owner", where}, {"member", "id"}}));
        }
        if (name == item.end() || !name->is_string()) {
            json::fail(catalogueDocument, formatText(_("{owner} has no string member “{member}”"),
                                                     {{"owner", where}, {"member", "name"}}));
        }
        entries.push_back({decodeUuid(*id, catalogueName_, "id", where), name->get<std::string>()});
    }
    return entries;
}

std::string FocusBridge::encodeSelection(const Selection& selection) {
    nlohmann::json object = {{"restorePrevious", selection.restorePrevious},
                             {"changedAt", selection.changedAt}};
    // Without a preset the member is left out altogether; decodeSelection() reads a missing member
    // and a null alike as none.
    if (selection.presetID) {
        object["presetID"] = selection.presetID->string();
    }
    return encode(object);
}

FocusBridge::Selection FocusBridge::decodeSelection(std::string_view document) {
    const std::string selectionDocument = _(selectionName_);
    const auto object = json::parseStrict(document, selectionDocument);
    if (!object.is_object()) {
        json::fail(selectionDocument, _("it is not an object"));
    }
    Selection selection;
    const auto restore = object.find("restorePrevious");
    if (restore == object.end() || !restore->is_boolean()) {
        json::fail(selectionDocument, formatText(_("“{member}” is missing or not true or false"),
                                                 {{"member", "restorePrevious"}}));
    }
    selection.restorePrevious = restore->get<bool>();
    const auto changed = object.find("changedAt");
    // Whole numbers pass as well as fractions, so 5 is read as 5.0.
    if (changed == object.end() || !changed->is_number()) {
        json::fail(selectionDocument, formatText(_("“{member}” is missing or not a number"),
                                                 {{"member", "changedAt"}}));
    }
    selection.changedAt = changed->get<double>();
    const auto preset = object.find("presetID");
    if (preset != object.end() && !preset->is_null()) {
        selection.presetID = decodeUuid(*preset, selectionName_, "presetID");
    }
    return selection;
}

} // namespace orvane
