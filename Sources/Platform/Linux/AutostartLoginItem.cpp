/*
 * Turns starting at login on and off by writing, reading and deleting one desktop entry in the
 * autostart folder. No state is cached: the file is the record, so enabled() parses it afresh on
 * each call and sees edits made by the desktop's own settings. registerItem() writes what
 * entryText() builds from the built-in template, and all three operations find the file through
 * entryPath().
 */
#include "Platform/Linux/AutostartLoginItem.hpp"

#include "OrvaneCore/Translation.hpp"

#include "OrvaneCore/BuildInfo.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Files.hpp"
#include "OrvaneCore/Folders.hpp"
#include "Platform/Linux/DesktopEntryTemplate.hpp"

#include <cerrno>
#include <cstring>
#include <sstream>

#include <unistd.h>

namespace orvane {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    // Blank text has to leave here, since substr from npos would throw.
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The value of `key` in the [Desktop Entry] group, as the desktop-entry format reads it.
std::optional<std::string> entryValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // A key counts only under the main group: a Hidden line below another header, such as an
        // action's, is passed over. The first match wins.
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (inMainGroup && equals != std::string::npos && trimmed(line.substr(0, equals)) == key) {
            return trimmed(line.substr(equals + 1));
        }
    }
    return std::nullopt;
}

// Quoting of an Exec argument: reserved characters make it a double-quoted string in which
// `"`, `` ` ``, `$` and `\` are escaped; a literal percent sign is doubled in any case.
std::string execArgument(const std::string& argument) {
    std::string out;
    // An empty argument needs quotes too, or it would vanish from the command line. Example:
    // /opt/My App/50% has a space, so it becomes "/opt/My App/50%%".
    bool quote = argument.empty();
    for (const char c : argument) {
        if (std::strchr(" \t\n\"'\\><~|&;$*?#()`=", c) != nullptr) {
            quote = true;
        }
    }
    for (const char c : argument) {
        if (quote && std::strchr("\"`$\\", c) != nullptr) {
            out += '\\';
        }
        if (c == '%') {
            out += '%';
        }
        out += c;
    }
    return quote ? '"' + out + '"' : out;
}

} // namespace

AutostartLoginItem::AutostartLoginItem(std::filesystem::path executable)
    : executable_(std::move(executable)) {}

std::optional<std::filesystem::path> AutostartLoginItem::entryPath() {
    const auto config = folders::configHome();
    if (!config) {
        return std::nullopt;
    }
    return *config / "autostart" / (std::string(build::bundleID) + ".desktop");
}

bool AutostartLoginItem::enabled() const {
    const auto path = entryPath();
    if (!path) {
        return false;
    }
    std::string text;
    try {
        if (!files::exists(*path)) {
            return false;
        }
        text = files::readFile(*path);
    } catch (const Error&) {
        return false;
    }
    // A missing key yields no value, which differs from both strings, so an entry with neither key
    // counts as on.
    return entryValue(text, "Hidden") != "true" &&
           entryValue(text, "X-GNOME-Autostart-enabled") != "false";
}

std::string AutostartLoginItem::entryText(const std::filesystem::path& executable) {
    // The installed desktop entry's text, starting this executable without its window, and on
    // for GNOME too.
    std::string text(build::desktopEntryTemplate);
    const auto placeholder = text.find(build::desktopEntryExecPlaceholder);
    if (placeholder != std::string::npos) {
        text.replace(placeholder, build::desktopEntryExecPlaceholder.size(),
                     execArgument(executable.string()) + " --at-login");
    }
    // The key goes after the template's last line, so the template must end with a newline and
    // inside its [Desktop Entry] group; otherwise entryValue would not find it.
    return text + "X-GNOME-Autostart-enabled=true\n";
}

void AutostartLoginItem::registerItem() {
    const auto path = entryPath();
    if (!path) {
        throw Error(_("Orvane cannot start at login: neither XDG_CONFIG_HOME nor HOME is set."));
    }
    // The autostart folder may not exist yet, and the write needs it. The entry is replaced whole,
    // so a switched-off GNOME key in the old one does not survive.
    files::createPrivateFolders(path->parent_path());
    files::writeAtomically(*path, entryText(executable_));
}

void AutostartLoginItem::unregisterItem() {
    const auto path = entryPath();
    if (!path) {
        return;
    }
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
        // Kept before the message is built, because the string work may change errno.
        const int code = errno;
        throw FileError("The file “" + path->string() + "” could not be deleted: " +
                            std::strerror(code) + " (" + std::to_string(code) + ").",
                        code);
    }
}

} // namespace orvane
