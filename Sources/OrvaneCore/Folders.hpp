#pragma once

#include <filesystem>
#include <optional>

namespace orvane::folders {

// The folders of the XDG base-directory convention, read from the environment on every call.
// A variable that is unset, empty or not an absolute path counts as unset.

// $HOME.
std::optional<std::filesystem::path> home();
// $XDG_CONFIG_HOME, else $HOME/.config.
std::optional<std::filesystem::path> configHome();
// $XDG_DATA_HOME, else $HOME/.local/share.
std::optional<std::filesystem::path> dataHome();

} // namespace orvane::folders
