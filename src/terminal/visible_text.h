// Text from outside (a name, a line of a batch file, a terminal type) as
// both programs show it on the terminal: no byte of it can drive the
// terminal. Pure.
#pragma once

#include <cstddef>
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

// Appends `byte` as cat -v writes it: "M-" for bit 7, then a control (00h-1Fh,
// 7Fh) as "^" and the byte with bit 6 turned ("^[" for ESC, "^?" for DEL);
// any other byte as it is. The one caret notation of every message and log
// line.
void append_caret_notation(std::string& text, unsigned char byte);

// The length of the well-formed UTF-8 character beyond the C1 controls
// (U+00A0 on) that `text` starts with, or 0. Overlong forms and surrogates
// are not well formed: a lax decoder could find a control in them.
std::size_t printable_utf8_length(std::string_view text);

}  // namespace korva::terminal
