#pragma once

#include <QString>

#include <string>

namespace orvane {

// A text of the user's or the system's (a screen's name, a preset's name) for a widget that
// takes "&" as the mark of a keyboard mnemonic (menus, checkboxes, buttons): shown as it is,
// never turned into an accelerator.
inline QString literalText(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace orvane
