// Key names as tmux's send-keys spells them ("Up", "F1", "C-c", "M-a",
// "Enter"), with the PC key bytes each stands for. Used to script keys in
// tests and to name what a terminal delivered.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "pc/types.h"

namespace korva::pc {

// The PC key bytes for a key name: one byte for an ordinary key, 00h and the
// scan code for an extended key. A single character names itself; "#200"
// names the single byte 200.
std::optional<std::vector<Byte>> pc_key_bytes(std::string_view name);

}  // namespace korva::pc
