// A description or a command given as UTF-8 (on korva's command line),
// turned into the code page 437 bytes an entry file holds, or the reason it
// cannot be one: too long, a control byte, a character without a glyph.
// Pure: reads and writes no file.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "operator_tools/problem.h"

namespace korva::operator_tools {

// The text's code page 437 bytes (at most 36, not padded), or why it cannot
// be an entry's field, in words that follow "the description" or "the
// command" ("holds 37 characters; ...").
using EntryText = OrProblem<std::string>;

EntryText entry_text_from_utf8(std::string_view utf8);

// A control byte (00h-1Fh, 7Fh) as a person reads it: "09h (TAB)",
// "08h (Ctrl-H)".
std::string control_byte_label(unsigned char byte);

}  // namespace korva::operator_tools
