/*
 * Brings GNOME's custom keybindings in line with the given shortcuts, running `gsettings` for each
 * read and write. bind reads the list, gathers the keys already in use, writes an entry for each
 * shortcut it accepts, resets our entries that are no longer wanted and stores the merged list
 * last. A problem with one shortcut is returned as a sentence under its id and does not stop the
 * others. Nothing is remembered between calls: the paths in GNOME's list tell which entries are
 * ours.
 */
#include "Platform/Qt/GnomeCustomKeybindings.hpp"

#include "OrvaneCore/Translation.hpp"

#include "OrvaneCore/KeyChord.hpp"
#include "Platform/Linux/GnomeKeybindingList.hpp"

#include <QProcess>

#include <set>

namespace orvane {
namespace {

const QString schema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString listKey = QStringLiteral("custom-keybindings");
const QString keybindingSchema =
    QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
// Where GNOME keeps its own keyboard shortcuts (the shell's and the window manager's, and the
// media keys beside the custom list). A schema that is not installed is skipped.
const char* const builtinSchemas[] = {
    "org.gnome.desktop.wm.keybindings",
    "org.gnome.mutter.keybindings",
    "org.gnome.mutter.wayland.keybindings",
    "org.gnome.shell.keybindings",
    "org.gnome.settings-daemon.plugins.media-keys",
};

// The keybinding schema has no fixed path, so `gsettings` needs to be given one, as SCHEMA:PATH.
QString at(const std::string& path) {
    return keybindingSchema + QLatin1Char(':') + QString::fromStdString(path);
}

// A string as GVariant text, which is what `gsettings set` takes.
QString quoted(const std::string& text) {
    QString result = QStringLiteral("'");
    for (const QChar c : QString::fromStdString(text)) {
        // Either character would otherwise end the text or change its meaning: don't is written as
        // 'don\'t'.
        if (c == QLatin1Char('\'') || c == QLatin1Char('\\')) {
            result += QLatin1Char('\\');
        }
        result += c;
    }
    return result + QLatin1Char('\'');
}

// A string value as `gsettings get` prints it.
std::string unquoted(const QByteArray& text) {
    // Brackets let the list parser do the unescaping: 'Mute' becomes ['Mute'], a list of one. Text
    // that does not parse to exactly one item gives an empty string.
    const auto items = GnomeKeybindingList::parse("[" + text.trimmed().toStdString() + "]");
    return items && items->size() == 1 ? items->front() : std::string();
}

} // namespace

bool GnomeCustomKeybindings::available() {
    // One call checks both conditions, since run gives no value for a missing program as well as
    // for an unknown schema.
    return run({QStringLiteral("list-keys"), schema}).has_value();
}

std::optional<QByteArray> GnomeCustomKeybindings::run(const QStringList& arguments) {
    QProcess gsettings;
    gsettings.setStandardInputFile(QProcess::nullDevice());
    gsettings.start(QStringLiteral("gsettings"), arguments);
    // Blocks the calling thread for up to five seconds. A program that cannot start, takes longer,
    // crashes or exits with another code than 0 ends as no value; one still running is killed when
    // the QProcess is destroyed.
    const bool ran = gsettings.waitForFinished(5000) &&
                     gsettings.exitStatus() == QProcess::NormalExit && gsettings.exitCode() == 0;
    if (!ran) {
        return std::nullopt;
    }
    return gsettings.readAllStandardOutput();
}

std::map<std::string, std::string>
GnomeCustomKeybindings::bind(const std::vector<ShortcutBinding>& bindings) {
    std::map<std::string, std::string> problems;
    const auto read = run({QStringLiteral("get"), schema, listKey});
    const auto current = read ? GnomeKeybindingList::parse(read->toStdString()) : std::nullopt;
    // The list is written back whole at the end, so going on without knowing its entries would
    // drop the user's own.
    if (!current) {
        for (const auto& binding : bindings) {
            problems[binding.id] = _("Orvane could not read GNOME’s custom keyboard shortcuts, so "
                                     "it left them as they are.");
        }
        return problems;
    }

    // Keys that the user's own custom keybindings already take, by normalised accelerator.
    std::map<std::string, std::string> taken;
    for (const auto& path : *current) {
        // Our entries from an earlier call must not count as taken, or binding the same keys again
        // would clash with itself.
        if (GnomeKeybindingList::isOurs(path)) {
            continue;
        }
        const auto keys = run({QStringLiteral("get"), at(path), QStringLiteral("binding")});
        const auto name = run({QStringLiteral("get"), at(path), QStringLiteral("name")});
        const auto normal =
            keys ? GnomeKeybindingList::normalAccelerator(unquoted(*keys)) : std::nullopt;
        if (normal && name) {
            taken[*normal] = unquoted(*name);
        }
    }

    // And GNOME's own, which would win over a custom keybinding with the same keys.
    std::map<std::string, std::string> builtin;
    // With no bindings there is nothing to compare, and the call only clears out our old entries.
    if (!bindings.empty()) {
        for (const char* name : builtinSchemas) {
            if (const auto listing =
                    run({QStringLiteral("list-recursively"), QString::fromLatin1(name)})) {
                // merge keeps an entry that is already there, so keys found in two schemas are
                // reported under the name from the earlier one.
                builtin.merge(GnomeKeybindingList::acceleratorsIn(listing->toStdString()));
            }
        }
    }

    // Paths written in this call. One of our paths in the list that is missing here is reset
    // below, so a shortcut refused for a clash also loses its earlier entry.
    std::vector<std::string> ours;
    for (const auto& binding : bindings) {
        const auto chord = KeyChord::parse(binding.keys);
        if (!chord) {
            continue;
        }
        const auto normal = GnomeKeybindingList::normalAccelerator(chord->gnomeAccelerator());
        // Both sides have been through normalAccelerator, so they can be compared as text. The
        // user's own shortcuts are looked up before GNOME's, and the first hit supplies the name
        // in the message.
        const auto other = normal ? taken.find(*normal) : taken.end();
        if (other != taken.end()) {
            problems[binding.id] =
                formatText(_("{keys} is already GNOME’s custom shortcut “{name}”."),
                           {{"keys", chord->portableText()}, {"name", other->second}});
            continue;
        }
        const auto own = normal ? builtin.find(*normal) : builtin.end();
        if (own != builtin.end()) {
            problems[binding.id] =
                formatText(_("{keys} is already GNOME’s own shortcut “{name}”."),
                           {{"keys", chord->portableText()}, {"name", own->second}});
            continue;
        }
        const std::string path = GnomeKeybindingList::pathFor(binding.id);
        // The && chain stops at the first write that fails. The keys come last, so a new entry has
        // its command before it has keys.
        const bool written = run({QStringLiteral("set"), at(path), QStringLiteral("name"),
                                  quoted(binding.description)}) &&
                             run({QStringLiteral("set"), at(path), QStringLiteral("command"),
                                  quoted(binding.command)}) &&
                             run({QStringLiteral("set"), at(path), QStringLiteral("binding"),
                                  quoted(chord->gnomeAccelerator())});
        if (!written) {
            problems[binding.id] =
                formatText(_("Orvane could not write the GNOME shortcut for {keys}."),
                           {{"keys", chord->portableText()}});
            continue;
        }
        ours.push_back(path);
    }

    for (const auto& path : *current) {
        if (GnomeKeybindingList::isOurs(path) &&
            std::find(ours.begin(), ours.end(), path) == ours.end()) {
            // Taking the path off the list alone would leave these values stored in the settings.
            for (const char* key : {"name", "command", "binding"}) {
                run({QStringLiteral("reset"), at(path), QString::fromLatin1(key)});
            }
        }
    }
    // The list follows the entries, so a path added to it already has its values. An unchanged
    // list is not written again.
    const auto next = GnomeKeybindingList::merged(*current, ours);
    if (next != *current) {
        run({QStringLiteral("set"), schema, listKey,
             QString::fromStdString(GnomeKeybindingList::format(next))});
    }
    return problems;
}

} // namespace orvane
