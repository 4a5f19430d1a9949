// The PC key bytes of terminal keys, and the terminfo names of their strings.
#include "terminal/terminal_keys.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korva::terminal {
namespace {

// One PC key: an ordinary character code, or 00h and a scan code.
struct PcCode {
  pc::Byte code;
  bool is_extended;
};

constexpr PcCode extended(pc::Byte scan_code) { return {scan_code, true}; }
constexpr PcCode character(pc::Byte code) { return {code, false}; }

struct PcKeyRow {
  Key key;
  PcCode plain;
  PcCode shift;
  PcCode ctrl;
  PcCode alt;
};

// What the PC keyboard gives for each key alone and with Shift, Ctrl or Alt.
constexpr PcKeyRow kPcKeys[] = {
    // Cursor and editing keys: Shift changes nothing.
    {Key::kUp, extended(0x48), extended(0x48), extended(0x8D), extended(0x98)},
    {Key::kDown, extended(0x50), extended(0x50), extended(0x91),
     extended(0xA0)},
    {Key::kLeft, extended(0x4B), extended(0x4B), extended(0x73),
     extended(0x9B)},
    {Key::kRight, extended(0x4D), extended(0x4D), extended(0x74),
     extended(0x9D)},
    {Key::kHome, extended(0x47), extended(0x47), extended(0x77),
     extended(0x97)},
    {Key::kEnd, extended(0x4F), extended(0x4F), extended(0x75), extended(0x9F)},
    {Key::kPageUp, extended(0x49), extended(0x49), extended(0x84),
     extended(0x99)},
    {Key::kPageDown, extended(0x51), extended(0x51), extended(0x76),
     extended(0xA1)},
    {Key::kInsert, extended(0x52), extended(0x52), extended(0x92),
     extended(0xA2)},
    {Key::kDelete, extended(0x53), extended(0x53), extended(0x93),
     extended(0xA3)},
    // F1-F10 run in four blocks: alone 59, Shift 84, Ctrl 94, Alt 104.
    {Key::kF1, extended(59), extended(84), extended(94), extended(104)},
    {Key::kF2, extended(60), extended(85), extended(95), extended(105)},
    {Key::kF3, extended(61), extended(86), extended(96), extended(106)},
    {Key::kF4, extended(62), extended(87), extended(97), extended(107)},
    {Key::kF5, extended(63), extended(88), extended(98), extended(108)},
    {Key::kF6, extended(64), extended(89), extended(99), extended(109)},
    {Key::kF7, extended(65), extended(90), extended(100), extended(110)},
    {Key::kF8, extended(66), extended(91), extended(101), extended(111)},
    {Key::kF9, extended(67), extended(92), extended(102), extended(112)},
    {Key::kF10, extended(68), extended(93), extended(103), extended(113)},
    // F11 and F12 came later and sit apart.
    {Key::kF11, extended(0x85), extended(0x87), extended(0x89), extended(0x8B)},
    {Key::kF12, extended(0x86), extended(0x88), extended(0x8A), extended(0x8C)},
    // Tab: Shift+Tab is the back tab.
    {Key::kTab, character(0x09), extended(0x0F), extended(0x94),
     extended(0xA5)},
    // The keypad's Enter: Ctrl gives a line feed as on the main Enter.
    {Key::kKeypadEnter, character(0x0D), character(0x0D), character(0x0A),
     extended(0xA6)},
};

std::vector<pc::Byte> bytes_of(PcCode code) {
  if (code.is_extended) {
    return {0x00, code.code};
  }
  return {code.code};
}

struct AltKey {
  std::string_view characters;  // unshifted and shifted, on one key
  pc::Byte scan_code;
};

// Alt with a character: the scan code of its key on a US keyboard. Shift
// does not matter with Alt, so both characters of a key give the same code.
constexpr AltKey kAltKeys[] = {
    {"\x1b", 0x01}, {"1!", 0x78},       {"2@", 0x79},  {"3#", 0x7A},
    {"4$", 0x7B},   {"5%", 0x7C},       {"6^", 0x7D},  {"7&", 0x7E},
    {"8*", 0x7F},   {"9(", 0x80},       {"0)", 0x81},  {"-_", 0x82},
    {"=+", 0x83},   {"\x7f\x08", 0x0E},  // Backspace, as DEL or as BS
    {"\t", 0xA5},   {"qQ", 0x10},       {"wW", 0x11},  {"eE", 0x12},
    {"rR", 0x13},   {"tT", 0x14},       {"yY", 0x15},  {"uU", 0x16},
    {"iI", 0x17},   {"oO", 0x18},       {"pP", 0x19},  {"[{", 0x1A},
    {"]}", 0x1B},   {"\r", 0x1C},       {"aA", 0x1E},  {"sS", 0x1F},
    {"dD", 0x20},   {"fF", 0x21},       {"gG", 0x22},  {"hH", 0x23},
    {"jJ", 0x24},   {"kK", 0x25},       {"lL", 0x26},  {";:", 0x27},
    {"'\"", 0x28},  {"`~", 0x29},       {"\\|", 0x2B}, {"zZ", 0x2C},
    {"xX", 0x2D},   {"cC", 0x2E},       {"vV", 0x2F},  {"bB", 0x30},
    {"nN", 0x31},   {"mM", 0x32},       {",<", 0x33},  {".>", 0x34},
    {"/?", 0x35},
};

// Terminfo capabilities of keys that are not function keys.
struct NamedCapability {
  std::string_view name;
  Key key;
  std::uint8_t modifiers;
};

constexpr NamedCapability kNamedCapabilities[] = {
    // The standard cursor and editing keys.
    {"kcuu1", Key::kUp, 0},
    {"kcud1", Key::kDown, 0},
    {"kcub1", Key::kLeft, 0},
    {"kcuf1", Key::kRight, 0},
    {"khome", Key::kHome, 0},
    {"kend", Key::kEnd, 0},
    {"kpp", Key::kPageUp, 0},
    {"knp", Key::kPageDown, 0},
    {"kich1", Key::kInsert, 0},
    {"kdch1", Key::kDelete, 0},
    {"kcbt", Key::kTab, kShift},
    {"kent", Key::kKeypadEnter, 0},
    // Their shifted forms, where terminfo names them.
    {"kri", Key::kUp, kShift},
    {"kind", Key::kDown, kShift},
    {"kLFT", Key::kLeft, kShift},
    {"kRIT", Key::kRight, kShift},
    {"kHOM", Key::kHome, kShift},
    {"kEND", Key::kEnd, kShift},
    {"kPRV", Key::kPageUp, kShift},
    {"kNXT", Key::kPageDown, kShift},
    {"kIC", Key::kInsert, kShift},
    {"kDC", Key::kDelete, kShift},
};

// ncurses' extended names for modified keys: the suffix is xterm's modifier
// parameter (3 Alt, 5 Ctrl).
constexpr std::pair<std::string_view, Key> kExtendedCapabilities[] = {
    {"kUP", Key::kUp},      {"kDN", Key::kDown},      {"kLFT", Key::kLeft},
    {"kRIT", Key::kRight},  {"kHOM", Key::kHome},     {"kEND", Key::kEnd},
    {"kPRV", Key::kPageUp}, {"kNXT", Key::kPageDown}, {"kIC", Key::kInsert},
    {"kDC", Key::kDelete},
};

// xterm's numbering of kf13 and up: blocks of twelve, by modifier.
constexpr std::array<std::uint8_t, 6> kFunctionKeyBlocks = {
    0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
constexpr int kFunctionKeyCapabilities = 63;

static_assert(std::size(kNamedCapabilities) +
                  2 * std::size(kExtendedCapabilities) +
                  kFunctionKeyCapabilities ==
              kKeyCapabilityCount);

// A capability name of one to eight characters as one number, its first
// character highest; nothing for a longer (or empty) one, which no key
// capability has.
constexpr std::optional<std::uint64_t> packed_name(std::string_view name) {
  if (name.empty() || name.size() > 8) {
    return std::nullopt;
  }
  std::uint64_t packed = 0;
  for (const char c : name) {
    packed = packed << 8 | static_cast<unsigned char>(c);
  }
  return packed;
}

// The named capabilities by their packed names, in order, for a binary
// search; each with its place in kNamedCapabilities.
struct PackedName {
  std::uint64_t packed;
  std::size_t index;
};
constexpr auto kPackedNames = [] {
  std::array<PackedName, std::size(kNamedCapabilities)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    names[i] = {packed_name(kNamedCapabilities[i].name).value(), i};
  }
  std::sort(names.begin(), names.end(),
            [](const PackedName& a, const PackedName& b) {
              return a.packed < b.packed;
            });
  return names;
}();

constexpr auto kPackedStems = [] {
  std::array<std::uint64_t, std::size(kExtendedCapabilities)> stems{};
  for (std::size_t i = 0; i < stems.size(); ++i) {
    stems[i] = packed_name(kExtendedCapabilities[i].first).value();
  }
  return stems;
}();

// The stroke of kf`number`, 1 to 63.
KeyStroke function_key_stroke(int number) {
  const int block = (number - 1) / 12;
  const int key = (number - 1) % 12;
  return {static_cast<Key>(static_cast<int>(Key::kF1) + key),
          kFunctionKeyBlocks[block]};
}

}  // namespace

std::vector<pc::Byte> pc_key_bytes_for(KeyStroke stroke) {
  for (const PcKeyRow& row : kPcKeys) {
    if (row.key != stroke.key) {
      continue;
    }
    if (stroke.modifiers & (kAlt | kMeta)) {
      return bytes_of(row.alt);
    }
    if (stroke.modifiers & kCtrl) {
      return bytes_of(row.ctrl);
    }
    if (stroke.modifiers & kShift) {
      return bytes_of(row.shift);
    }
    return bytes_of(row.plain);
  }
  return {};
}

std::vector<pc::Byte> alt_pc_key_bytes(pc::Byte character) {
  if (character == ' ') {
    return {' '};  // the PC gives Alt+Space as a plain blank
  }
  for (const AltKey& key : kAltKeys) {
    if (key.characters.find(static_cast<char>(character)) !=
        std::string_view::npos) {
      return {0x00, key.scan_code};
    }
  }
  return {};
}

std::vector<KeyCapability> key_capabilities() {
  std::vector<KeyCapability> capabilities;
  capabilities.reserve(kKeyCapabilityCount);
  for (const NamedCapability& named : kNamedCapabilities) {
    capabilities.push_back(
        {std::string(named.name), {named.key, named.modifiers}});
  }
  for (const auto& [stem, key] : kExtendedCapabilities) {
    capabilities.push_back({std::string(stem) + "3", {key, kAlt}});
    capabilities.push_back({std::string(stem) + "5", {key, kCtrl}});
  }
  for (int number = 1; number <= kFunctionKeyCapabilities; ++number) {
    capabilities.push_back(
        {"kf" + std::to_string(number), function_key_stroke(number)});
  }
  return capabilities;
}

static_assert(kFirstExtendedKeyCapability == std::size(kNamedCapabilities) &&
              kFirstFunctionKeyCapability ==
                  kFirstExtendedKeyCapability +
                      2 * std::size(kExtendedCapabilities));

KeyStroke key_capability_stroke(std::size_t rank) {
  if (rank < kFirstExtendedKeyCapability) {
    return {kNamedCapabilities[rank].key, kNamedCapabilities[rank].modifiers};
  }
  if (rank < kFirstFunctionKeyCapability) {
    const std::size_t extended = rank - kFirstExtendedKeyCapability;
    return {kExtendedCapabilities[extended / 2].second,
            extended % 2 == 0 ? kAlt : kCtrl};
  }
  return function_key_stroke(
      static_cast<int>(rank - kFirstFunctionKeyCapability) + 1);
}

std::optional<KeyCapabilityMatch> find_key_capability(std::string_view name) {
  constexpr std::size_t kFirstExtended = kFirstExtendedKeyCapability;
  constexpr std::size_t kFirstFunctionKey = kFirstFunctionKeyCapability;
  // kf1 to kf63, most of what an entry declares.
  if (name.size() >= 3 && name.size() <= 4 && name[0] == 'k' &&
      name[1] == 'f') {
    int number = 0;
    for (const char c : name.substr(2)) {
      if (c < '0' || c > '9') {
        return std::nullopt;
      }
      number = number * 10 + (c - '0');
    }
    if (name[2] == '0' || number < 1 || number > kFunctionKeyCapabilities) {
      return std::nullopt;
    }
    return KeyCapabilityMatch{kFirstFunctionKey + (number - 1),
                              function_key_stroke(number)};
  }
  // The other names, compared as numbers: an entry declares a hundred
  // capabilities or more, each looked up here at every start.
  const std::optional<std::uint64_t> packed = packed_name(name);
  if (!packed) {
    return std::nullopt;
  }
  const auto named =
      std::lower_bound(kPackedNames.begin(), kPackedNames.end(), *packed,
                       [](const PackedName& entry, std::uint64_t wanted) {
                         return entry.packed < wanted;
                       });
  if (named != kPackedNames.end() && named->packed == *packed) {
    const NamedCapability& capability = kNamedCapabilities[named->index];
    return KeyCapabilityMatch{named->index,
                              {capability.key, capability.modifiers}};
  }
  // A stem and xterm's modifier parameter: 3 for Alt, 5 for Ctrl.
  if (name.back() != '3' && name.back() != '5') {
    return std::nullopt;
  }
  const std::uint64_t stem = *packed >> 8;
  const bool is_ctrl = name.back() == '5';
  for (std::size_t i = 0; i < std::size(kExtendedCapabilities); ++i) {
    if (kPackedStems[i] == stem) {
      return KeyCapabilityMatch{
          kFirstExtended + 2 * i + (is_ctrl ? 1 : 0),
          {kExtendedCapabilities[i].second, is_ctrl ? kCtrl : kAlt}};
    }
  }
  return std::nullopt;
}

}  // namespace korva::terminal
