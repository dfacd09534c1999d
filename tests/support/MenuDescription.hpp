#pragma once

#include "Orvane/Tray/StatusMenuItem.hpp"

#include <string>
#include <vector>

namespace orvane::test {

// A menu as one line per item, so that tests compare whole menus as text:
//   "---"                                   a separator
//   "[x] Title"                             checked
//   "Title <icon> => action(object) ^key"   what it does
//   "... (off)"                             disabled
// Submenu items follow their item, indented by two spaces per level.
std::vector<std::string> describe(const StatusMenu& menu);

// Whether `block` appears in `lines` as consecutive lines.
bool containsBlock(const std::vector<std::string>& lines, const std::vector<std::string>& block);

// The item titled `title`, searched in submenus too; throws when there is none.
const StatusMenuItem& itemTitled(const StatusMenu& menu, const std::string& title);

} // namespace orvane::test
