/*
 * Picks one hint text by testing the names of a colon-separated desktop list from left to right
 * and returning at the first one it knows, with a general text when none matches.
 */
#include "Platform/Linux/TrayHint.hpp"

#include "OrvaneCore/Translation.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace orvane {

std::string trayHint(const std::string& currentDesktop) {
    std::istringstream names(currentDesktop);
    std::string name;
    // The list's order decides: "Budgie:GNOME" passes over "budgie" and stops at "gnome".
    while (std::getline(names, name, ':')) {
        // The names below are in lower case, so "KDE" must be lowered to match; the unsigned char
        // parameter keeps negative char values out of std::tolower, where they are undefined.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Whole names are compared, so "gnome-classic" alone does not match here.
        if (name == "gnome" || name == "ubuntu") {
            return _("To see Orvane’s icon in the top bar, install the AppIndicator extension "
                     "(package gnome-shell-extension-appindicator), turn it on in the Extensions "
                     "app or with “gnome-extensions enable ubuntu-appindicators@ubuntu.com”, "
                     "then log out and in again.");
        }
        if (name == "kde") {
            return _("To see Orvane’s icon, add the System Tray widget to a panel.");
        }
        if (name == "sway") {
            return _("To see Orvane’s icon, use a bar with a tray: add the “tray” module to "
                     "waybar, or use swaybar, whose tray is on unless “tray_output none” turns it "
                     "off.");
        }
        if (name == "xfce") {
            return _("To see Orvane’s icon, add the Status Tray Plugin to a panel.");
        }
        if (name == "lxqt") {
            return _("To see Orvane’s icon, add the Status Notifier widget to a panel.");
        }
    }
    // Reached for an empty list too, since the loop then never runs.
    return _("To see Orvane’s icon, run a system tray on this desktop (for example a panel with a "
             "tray, or trayer); the icon appears as soon as one starts.");
}

} // namespace orvane
