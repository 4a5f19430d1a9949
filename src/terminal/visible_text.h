// Text from outside (a name, a line of a batch file, a terminal type) as
// both programs show it on the terminal: no byte of it can drive the
// terminal. Pure.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korva::terminal {

// The text with every control but TAB as caret notation ("^[" for ESC, "M-^["
// for the one-byte CSI, raw or in UTF-8), so that a name or an entry file
// cannot set the title, write the clipboard or make the terminal answer
// through what korva writes. Other UTF-8 text shows as it is.
std::string as_visible(std::string_view text);

// A path as the messages name it: as_visible of its text.
std::string shown_name(const std::filesystem::path& path);

}  // namespace korva::terminal
