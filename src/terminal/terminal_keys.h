// The keys a terminal reports, as a key and its modifiers, and the PC key
// bytes each stands for. Pure tables: knows nothing of byte sequences, of
// terminfo or of the tty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/types.h"

namespace korva::terminal {

enum class Key : std::uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kTab,          // only ever reported with Shift (back tab)
  kKeypadEnter,  // the keypad's Enter in keypad-transmit mode
};

// Modifier bits as xterm numbers them: its modifier parameter is 1 + these.
constexpr std::uint8_t kShift = 1;
constexpr std::uint8_t kAlt = 2;
constexpr std::uint8_t kCtrl = 4;
constexpr std::uint8_t kMeta = 8;  // taken as Alt: the PC has one Alt

struct KeyStroke {
  Key key;
  std::uint8_t modifiers = 0;
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// The PC key bytes for a stroke: 00h and the scan code for an extended key,
// one byte for an ordinary one. Of several modifiers the PC honours Alt
// first, then Ctrl, then Shift.
std::vector<pc::Byte> pc_key_bytes_for(KeyStroke stroke);

// The PC key bytes for Alt and a character, as a US keyboard gives them
// (Alt+a and Alt+A are both 00h 1Eh, Alt+2 is 00h 79h); empty where the PC
// has no such key. Esc, Backspace, Enter and Tab count as characters here.
std::vector<pc::Byte> alt_pc_key_bytes(pc::Byte character);

// A key string of the terminal, as terminfo names it.
struct KeyString {
  std::string sequence;
  KeyStroke stroke;
};

struct KeyCapability {
  std::string name;  // terminfo capability name: "kcuu1", "kf13", "kUP5"
  KeyStroke stroke;
};

// The terminfo key capabilities worth asking a terminal for, and the stroke
// each one reports. Function keys past F12 follow xterm's numbering: twelve
// per modifier, Shift first (kf13 is Shift+F1, kf25 Ctrl+F1, kf49 Alt+F1).
std::vector<KeyCapability> key_capabilities();

// How many key_capabilities() there are.
constexpr std::size_t kKeyCapabilityCount = 105;

// One of key_capabilities(), found by its name: where it stands in that
// list, and its stroke.
struct KeyCapabilityMatch {
  std::size_t rank;
  KeyStroke stroke;
};

// The capability of key_capabilities() named `name`; nothing for any other
// name. Reads the name without building the list, for a look at every
// capability an entry declares.
std::optional<KeyCapabilityMatch> find_key_capability(std::string_view name);

// The stroke of the capability at place `rank` (below kKeyCapabilityCount)
// in key_capabilities(), without the list.
KeyStroke key_capability_stroke(std::size_t rank);

// The places in key_capabilities() of the standard capabilities: the named
// keys come first, the extended names (kUP5 and the like) next, then kf1 to
// kf63.
constexpr std::size_t kFirstExtendedKeyCapability = 22;
constexpr std::size_t kFirstFunctionKeyCapability = 42;

}  // namespace korva::terminal
