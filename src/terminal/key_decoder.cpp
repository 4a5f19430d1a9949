// The key decoder: a small grammar of escape sequences (CSI, SS3, the Linux
// console's function keys), tables of what each sequence means, and UTF-8
// for typed characters. After ESC the grammar is tried first, then the
// TERM's own strings, and only then ESC as Alt with the next byte.
#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>
#include <variant>

#include "pc/control_bytes.h"
#include "pc/utf8.h"

namespace korva::terminal {
namespace {

constexpr int kLargestParameter = 9999;

// The one byte of a refused character's key.
constexpr pc::Byte kRefusedKey[] = {0x00};

DecodeResult need_more() { return {}; }

DecodeResult invalid(std::size_t length, bool is_inside_sequence = false) {
  DecodeResult result;
  result.status = DecodeStatus::kInvalid;
  result.length = length;
  result.is_inside_sequence = is_inside_sequence;
  return result;
}

DecodeResult complete(std::size_t length, std::vector<pc::Byte> pc_key,
                      pc::KeySource source = pc::KeySource::kKeyboard) {
  DecodeResult result;
  result.status = DecodeStatus::kComplete;
  result.length = length;
  result.pc_key = std::move(pc_key);
  result.source = source;
  return result;
}

struct TildeKey {
  int number;
  Key key;
};

// CSI n ~ (and rxvt's CSI n ^, $ and @), by the number n.
constexpr TildeKey kTildeKeys[] = {
    // The vt220 editing keys; tmux, screen, PuTTY and the Linux console send
    // Find and Select (1 and 4) for Home and End.
    {1, Key::kHome},
    {2, Key::kInsert},
    {3, Key::kDelete},
    {4, Key::kEnd},
    {5, Key::kPageUp},
    {6, Key::kPageDown},
    // rxvt's Home and End.
    {7, Key::kHome},
    {8, Key::kEnd},
    // PuTTY and rxvt send F1-F4 as 11-14; every terminal sends F5 and up.
    {11, Key::kF1},
    {12, Key::kF2},
    {13, Key::kF3},
    {14, Key::kF4},
    {15, Key::kF5},
    {17, Key::kF6},
    {18, Key::kF7},
    {19, Key::kF8},
    {20, Key::kF9},
    {21, Key::kF10},
    {23, Key::kF11},
    {24, Key::kF12},
};

struct FinalKey {
  pc::Byte final_byte;
  Key key;
  std::uint8_t modifiers = 0;
  bool needs_modifier = false;
};

// Final bytes that name the same key after CSI and after SS3: the cursor
// keys in normal mode (CSI) and in application mode (SS3), with modifiers in
// either; xterm's Home and End. xterm adds "1;m" for modifiers.
constexpr FinalKey kCursorKeys[] = {
    {'A', Key::kUp},   {'B', Key::kDown}, {'C', Key::kRight},
    {'D', Key::kLeft}, {'H', Key::kHome}, {'F', Key::kEnd},
};

// The other CSI sequences named by their final byte.
constexpr FinalKey kCsiKeys[] = {
    // xterm's F1-F4 with modifiers (CSI 1;2P is Shift+F1). Bare CSI P is the
    // Linux console's Pause key, which the PC does not report.
    {'P', Key::kF1, 0, true},
    {'Q', Key::kF2, 0, true},
    {'R', Key::kF3, 0, true},
    {'S', Key::kF4, 0, true},
    // Shift+Tab, from every terminal.
    {'Z', Key::kTab, kShift},
    // rxvt's Shift+cursor keys.
    {'a', Key::kUp, kShift},
    {'b', Key::kDown, kShift},
    {'c', Key::kRight, kShift},
    {'d', Key::kLeft, kShift},
};

// The other SS3 sequences: keys in application (keypad-transmit) mode.
constexpr FinalKey kSs3Keys[] = {
    // F1-F4 from xterm, tmux and screen (in both modes).
    {'P', Key::kF1},
    {'Q', Key::kF2},
    {'R', Key::kF3},
    {'S', Key::kF4},
    // The keypad's Enter.
    {'M', Key::kKeypadEnter},
    // rxvt's Ctrl+cursor keys.
    {'a', Key::kUp, kCtrl},
    {'b', Key::kDown, kCtrl},
    {'c', Key::kRight, kCtrl},
    {'d', Key::kLeft, kCtrl},
};

// The keypad in application mode (SS3 j to y): its characters, as the PC
// keypad gives them with Num Lock on.
constexpr std::string_view kKeypadFinals = "jklmnopqrstuvwxyX";
constexpr std::string_view kKeypadCharacters = "*+,-./0123456789=";

// A DEC-style keypad with Num Lock off, as st, mlterm and PuTTY send it in
// application mode: the arrows on 8, 2, 4 and 6.
constexpr FinalKey kKeypadArrows[] = {
    {'x', Key::kUp},
    {'r', Key::kDown},
    {'t', Key::kLeft},
    {'v', Key::kRight},
};

bool is_parameter_byte(pc::Byte byte) { return byte >= 0x30 && byte <= 0x3F; }
bool is_intermediate_byte(pc::Byte byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
bool is_final_byte(pc::Byte byte) { return byte >= 0x40 && byte <= 0x7E; }

// The numbers of a parameter string "1;5"; nothing when it carries private
// markers or sub-parameters, which no key of ours uses.
std::optional<std::vector<int>> parse_parameters(
    std::span<const pc::Byte> bytes) {
  std::vector<int> values;
  if (bytes.empty()) {
    return values;
  }
  values.push_back(0);
  for (pc::Byte byte : bytes) {
    if (byte == ';') {
      values.push_back(0);
    } else if (byte >= '0' && byte <= '9') {
      values.back() =
          std::min(kLargestParameter, values.back() * 10 + (byte - '0'));
    } else {
      return std::nullopt;
    }
  }
  return values;
}

// xterm's modifier parameter: 1 + the modifier bits; 0 or 1 is none.
std::optional<std::uint8_t> modifier_bits(int parameter) {
  if (parameter <= 1) {
    return 0;
  }
  if (parameter > 16) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(parameter - 1);
}

std::optional<KeyStroke> tilde_key(const std::vector<int>& parameters,
                                   pc::Byte final_byte) {
  if (parameters.empty() || parameters.size() > 2) {
    return std::nullopt;
  }
  const auto found = std::find_if(
      std::begin(kTildeKeys), std::end(kTildeKeys),
      [&](const TildeKey& k) { return k.number == parameters[0]; });
  if (found == std::end(kTildeKeys)) {
    return std::nullopt;
  }
  std::optional<std::uint8_t> modifiers = 0;
  if (parameters.size() == 2) {
    modifiers = final_byte == '~' ? modifier_bits(parameters[1]) : std::nullopt;
  }
  if (!modifiers) {
    return std::nullopt;
  }
  // rxvt says Shift, Ctrl and Ctrl+Shift with the final byte.
  switch (final_byte) {
    case '$':
      *modifiers |= kShift;
      break;
    case '^':
      *modifiers |= kCtrl;
      break;
    case '@':
      *modifiers |= kCtrl | kShift;
      break;
    default:
      break;
  }
  return KeyStroke{found->key, *modifiers};
}

const FinalKey* find_final_key(std::span<const FinalKey> table,
                               pc::Byte final_byte) {
  const auto found = std::find_if(
      table.begin(), table.end(),
      [&](const FinalKey& k) { return k.final_byte == final_byte; });
  return found == table.end() ? nullptr : &*found;
}

// The key of a final byte from the cursor keys or from `table`.
std::optional<KeyStroke> final_key(std::span<const FinalKey> table,
                                   const std::vector<int>& parameters,
                                   pc::Byte final_byte) {
  const FinalKey* found = find_final_key(kCursorKeys, final_byte);
  if (found == nullptr) {
    found = find_final_key(table, final_byte);
  }
  if (found == nullptr || parameters.size() > 2) {
    return std::nullopt;
  }
  // "1;5A" from xterm; a lone "5" after SS3 from older ones.
  std::optional<std::uint8_t> modifiers = 0;
  if (!parameters.empty()) {
    modifiers = modifier_bits(parameters.back());
  }
  if (!modifiers || (found->needs_modifier && *modifiers == 0)) {
    return std::nullopt;
  }
  return KeyStroke{found->key,
                   static_cast<std::uint8_t>(*modifiers | found->modifiers)};
}

// One control sequence after ESC [ or ESC O: parameter bytes, after CSI
// intermediate bytes, and a final byte.
struct Sequence {
  // Nothing when they carry private markers or sub-parameters.
  std::optional<std::vector<int>> parameters;
  bool has_intermediates = false;
  pc::Byte final_byte = 0;
  std::size_t length = 0;  // ESC and the introducer included
};

// The sequence at the start of `input`, or the answer for bytes that are not
// a whole one (yet).
std::variant<Sequence, DecodeResult> scan_sequence(
    std::span<const pc::Byte> input, bool is_csi, bool is_quiet) {
  std::size_t at = 2;
  while (at < input.size() && is_parameter_byte(input[at])) {
    ++at;
  }
  const std::size_t parameters_end = at;
  // rxvt ends its Shift+key sequences with '$', which is an intermediate
  // byte elsewhere; after a number it is taken as the final byte.
  const bool is_rxvt_shift =
      is_csi && at < input.size() && input[at] == '$' && parameters_end > 2;
  while (is_csi && !is_rxvt_shift && at < input.size() &&
         is_intermediate_byte(input[at])) {
    ++at;
  }
  if (at == input.size()) {
    if (at >= kMaxSequenceLength) {
      return invalid(at, true);
    }
    return is_quiet ? invalid(at) : need_more();
  }
  const pc::Byte final_byte = input[at];
  if (!is_rxvt_shift && !is_final_byte(final_byte)) {
    return invalid(at);  // the stray byte is decoded afresh
  }
  return Sequence{parse_parameters(input.subspan(2, parameters_end - 2)),
                  at != parameters_end, final_byte, at + 1};
}

// A named key, with `modifiers` added (Alt, when ESC came before it).
DecodeResult complete(std::size_t length, KeyStroke stroke,
                      std::uint8_t modifiers) {
  stroke.modifiers |= modifiers;
  return complete(length, pc_key_bytes_for(stroke));
}

// The key of a whole CSI sequence: ESC [, parameters and a final byte.
DecodeResult csi_key(const Sequence& sequence, std::uint8_t modifiers) {
  if (!sequence.parameters || sequence.has_intermediates) {
    return invalid(sequence.length);
  }
  const pc::Byte final_byte = sequence.final_byte;
  std::optional<KeyStroke> stroke;
  if (final_byte == '~' || final_byte == '^' || final_byte == '$' ||
      final_byte == '@') {
    stroke = tilde_key(*sequence.parameters, final_byte);
  } else {
    stroke = final_key(kCsiKeys, *sequence.parameters, final_byte);
  }
  return stroke ? complete(sequence.length, *stroke, modifiers)
                : invalid(sequence.length);
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
DecodeResult decode_linux_function_key(std::span<const pc::Byte> input,
                                       bool is_quiet, std::uint8_t modifiers) {
  if (input.size() == 3) {
    return is_quiet ? invalid(3) : need_more();
  }
  const pc::Byte letter = input[3];
  if (letter >= 'A' && letter <= 'E') {
    return complete(
        4, {static_cast<Key>(static_cast<int>(Key::kF1) + (letter - 'A'))},
        modifiers);
  }
  return is_final_byte(letter) ? invalid(4) : invalid(3);
}

// The key of a whole SS3 sequence: ESC O, optional parameters and a final
// byte.
DecodeResult ss3_key(const Sequence& sequence, std::uint8_t modifiers,
                     const KeypadFamily& family) {
  if (const FinalKey* arrow =
          family.are_ss3_arrows
              ? find_final_key(kKeypadArrows, sequence.final_byte)
              : nullptr;
      arrow != nullptr && sequence.parameters && sequence.parameters->empty()) {
    return complete(sequence.length, {arrow->key}, modifiers);
  }
  if (const auto keypad =
          kKeypadFinals.find(static_cast<char>(sequence.final_byte));
      keypad != std::string_view::npos) {
    return complete(sequence.length,
                    {static_cast<pc::Byte>(kKeypadCharacters[keypad])});
  }
  if (!sequence.parameters) {
    return invalid(sequence.length);
  }
  const auto stroke =
      final_key(kSs3Keys, *sequence.parameters, sequence.final_byte);
  return stroke ? complete(sequence.length, *stroke, modifiers)
                : invalid(sequence.length);
}

// The TERM's own key strings as a decoder is given them; from a KeyDecoder
// with each string's first bytes packed into a number, so that the some 70
// strings are each compared with a sequence in a few instructions at each
// of its bytes.
struct TerminalStrings {
  std::span<const KeyString> strings;
  std::span<const PackedKeyString> packed;
  bool is_packed = false;
};

constexpr std::size_t kPackedBytes = sizeof(std::uint64_t);

// A head is the first (at most eight) bytes of a string as they lie in
// memory, read as one number; its mask has the bits of the bytes it has.
std::uint64_t packed_head(std::string_view text) {
  std::array<unsigned char, kPackedBytes> bytes{};
  std::memcpy(bytes.data(), text.data(), std::min(text.size(), kPackedBytes));
  return std::bit_cast<std::uint64_t>(bytes);
}

std::uint64_t head_mask(std::size_t size) {
  std::array<unsigned char, kPackedBytes> bytes{};
  std::fill_n(bytes.begin(), std::min(size, kPackedBytes), 0xFF);
  return std::bit_cast<std::uint64_t>(bytes);
}

// The longest string that `text` starts with, the first of equal ones; and
// whether `text` is the start of a longer one.
class StringSearch {
 public:
  explicit StringSearch(std::string_view text) : text_(text) {}

  void consider(const KeyString& string) {
    const std::string_view sequence = string.sequence;
    if (sequence.size() < 2) {
      return;
    }
    // Most strings differ from the input in their second or third byte:
    // those are looked at before the rest.
    const std::size_t common = std::min(text_.size(), sequence.size());
    if ((common >= 2 && sequence[1] != text_[1]) ||
        (common >= 3 && sequence[2] != text_[2])) {
      return;
    }
    if (text_.starts_with(sequence)) {
      take(string);
    } else if (sequence.starts_with(text_)) {
      is_start_of_longer_ = true;
    }
  }

  // The same for a packed string: the heads settle it unless both the
  // string and the text are longer than a head.
  void consider(const PackedKeyString& packed, const KeyString& string,
                std::uint64_t text_head, std::uint64_t text_mask) {
    if (((packed.head ^ text_head) & packed.mask & text_mask) != 0) {
      return;
    }
    const std::size_t size = packed.size;
    if (size > kPackedBytes && text_.size() > kPackedBytes) {
      consider(string);
    } else if (size <= text_.size()) {
      take(string);
    } else {
      is_start_of_longer_ = true;
    }
  }

  const KeyString* best() const { return best_; }
  bool is_start_of_longer() const { return is_start_of_longer_; }

 private:
  void take(const KeyString& string) {
    if (best_ == nullptr || string.sequence.size() > best_->sequence.size()) {
      best_ = &string;
    }
  }

  std::string_view text_;
  const KeyString* best_ = nullptr;
  bool is_start_of_longer_ = false;
};

// The longest TERM string that `input` starts with; or need-more when the
// input is the start of a longer one.
DecodeResult decode_terminal_string(std::span<const pc::Byte> input,
                                    TerminalStrings terminal_strings,
                                    bool is_quiet, std::uint8_t modifiers) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()),
                              input.size());
  StringSearch search(text);
  const std::span<const KeyString> strings = terminal_strings.strings;
  if (terminal_strings.is_packed) {
    const std::uint64_t text_head = packed_head(text);
    const std::uint64_t text_mask = head_mask(text.size());
    for (const PackedKeyString& packed : terminal_strings.packed) {
      search.consider(packed, strings[packed.place], text_head, text_mask);
      // The start of a longer string waits for more, whatever the rest
      // holds: the first such string settles it (a key's every byte but
      // its last comes here).
      if (search.is_start_of_longer() && !is_quiet) {
        return need_more();
      }
    }
  } else {
    for (const KeyString& string : strings) {
      search.consider(string);
    }
  }
  const KeyString* best = search.best();
  const bool is_start_of_longer = search.is_start_of_longer();
  if (is_start_of_longer && !is_quiet) {
    return need_more();
  }
  if (best != nullptr) {
    return complete(best->sequence.size(), best->stroke, modifiers);
  }
  return invalid(0);
}

std::optional<DecodeResult> decode_named_key(std::span<const pc::Byte> input,
                                             TerminalStrings terminal_strings,
                                             bool is_quiet,
                                             std::uint8_t modifiers,
                                             const KeypadFamily& family);

// A sequence of the built-in grammar; nothing when the bytes after ESC start
// none, so that the ESC can only be Alt.
std::optional<DecodeResult> decode_sequence(std::span<const pc::Byte> input,
                                            TerminalStrings terminal_strings,
                                            bool is_quiet,
                                            std::uint8_t modifiers,
                                            const KeypadFamily& family) {
  const pc::Byte introducer = input[1];
  if (introducer != '[' && introducer != 'O' && introducer != pc::kEscape) {
    return std::nullopt;
  }
  if (input.size() == 2) {
    return is_quiet ? std::nullopt : std::optional(need_more());
  }
  if (introducer == '[' && input[2] == '[') {
    return decode_linux_function_key(input, is_quiet, modifiers);
  }
  if (introducer == '[' || introducer == 'O') {
    const bool is_csi = introducer == '[';
    const auto scanned = scan_sequence(input, is_csi, is_quiet);
    if (const auto* answer = std::get_if<DecodeResult>(&scanned)) {
      return *answer;
    }
    const Sequence& sequence = std::get<Sequence>(scanned);
    return is_csi ? csi_key(sequence, modifiers)
                  : ss3_key(sequence, modifiers, family);
  }
  // ESC ESC and a sequence (rxvt, older xterm): Alt and the key whose
  // sequence follows the first ESC.
  if (input[2] != '[' && input[2] != 'O') {
    return std::nullopt;
  }
  std::optional<DecodeResult> inner = decode_named_key(
      input.subspan(1), terminal_strings, is_quiet, modifiers | kAlt, family);
  if (inner && inner->status != DecodeStatus::kNeedMore) {
    inner->length += 1;
  }
  return inner;
}

// A key with a name: a built-in sequence first, then the TERM's own strings.
// Nothing when the ESC can only be Alt with the byte after it.
std::optional<DecodeResult> decode_named_key(std::span<const pc::Byte> input,
                                             TerminalStrings terminal_strings,
                                             bool is_quiet,
                                             std::uint8_t modifiers,
                                             const KeypadFamily& family) {
  const std::optional<DecodeResult> built_in =
      decode_sequence(input, terminal_strings, is_quiet, modifiers, family);
  if (built_in && built_in->status == DecodeStatus::kComplete) {
    return built_in;
  }
  DecodeResult own =
      decode_terminal_string(input, terminal_strings, is_quiet, modifiers);
  if (own.status != DecodeStatus::kInvalid) {
    return own;
  }
  return built_in;
}

// ESC and a byte that starts no key's sequence: Alt with that character.
// ESC ESC is Alt+Esc, unless the second ESC starts a sequence of its own.
DecodeResult decode_alt(std::span<const pc::Byte> input) {
  const pc::Byte character = input[1];
  if (character == pc::kEscape) {
    if (input.size() > 2 && (input[2] == '[' || input[2] == 'O')) {
      DecodeResult inner = decode_alt(input.subspan(1));
      inner.length += 1;
      return inner;
    }
    return complete(2, alt_pc_key_bytes(pc::kEscape));
  }
  if (character >= 0x80) {
    // Alt with a character beyond ASCII: the PC has no such key; the
    // character alone is decoded afresh.
    return invalid(1);
  }
  std::vector<pc::Byte> pc_key = alt_pc_key_bytes(character);
  if (pc_key.empty()) {
    return invalid(2);
  }
  return complete(2, std::move(pc_key));
}

DecodeResult decode_escape(std::span<const pc::Byte> input,
                           TerminalStrings terminal_strings, bool is_quiet,
                           const KeypadFamily& family) {
  if (input.size() == 1) {
    return is_quiet ? complete(1, {pc::kEscape}) : need_more();
  }
  if (auto named =
          decode_named_key(input, terminal_strings, is_quiet, 0, family)) {
    return *named;
  }
  return decode_alt(input);
}

// A typed character beyond ASCII, in UTF-8: its code-page-437 byte, marked
// as typed so that the line editor can store it as itself; or a refused
// character when the PC has no glyph for it.
DecodeResult decode_typed_character(std::span<const pc::Byte> input,
                                    bool is_quiet) {
  const pc::Utf8Char typed = pc::decode_utf8(input);
  if (typed.status == pc::Utf8Status::kIncomplete) {
    return is_quiet ? invalid(typed.length) : need_more();
  }
  if (typed.status == pc::Utf8Status::kInvalid) {
    return invalid(typed.length);
  }
  const std::optional<pc::KeyByte> key =
      pc::typed_character_key(typed.code_point);
  if (!key) {
    return invalid(typed.length);
  }
  if (key->source == pc::KeySource::kRefusedCharacter) {
    return complete(typed.length, {}, key->source);
  }
  return complete(typed.length, {key->code}, key->source);
}

// One byte of ASCII: its code, except where the terminal and the PC differ.
std::vector<pc::Byte> ascii_key(pc::Byte byte, const KeypadFamily& family) {
  if (byte == pc::kLineFeed && family.is_line_feed_enter) {
    return {pc::kCarriageReturn};
  }
  if (byte == 0x00) {
    return {0x00, 0x03};  // Ctrl+@ (Ctrl+Space) is an extended key
  }
  if (byte == pc::kDel) {
    return {pc::kBackspace};  // terminals send DEL for Backspace
  }
  return {byte};
}

DecodeResult decode_any_key(std::span<const pc::Byte> input,
                            TerminalStrings terminal_strings, bool is_quiet,
                            const KeypadFamily& family) {
  if (input.empty()) {
    return {};
  }
  const pc::Byte first = input[0];
  if (first == pc::kEscape) {
    return decode_escape(input, terminal_strings, is_quiet, family);
  }
  if (first < 0x80) {
    return complete(1, ascii_key(first, family));
  }
  return decode_typed_character(input, is_quiet);
}

}  // namespace

DecodeResult decode_key(std::span<const pc::Byte> input,
                        std::span<const KeyString> terminal_strings,
                        bool is_quiet, const KeypadFamily& family) {
  return decode_any_key(input, {terminal_strings, {}, false}, is_quiet, family);
}

KeyDecoder::KeyDecoder(std::vector<KeyString> terminal_strings,
                       KeypadFamily family)
    : terminal_strings_(std::move(terminal_strings)), family_(family) {
  packed_strings_.reserve(terminal_strings_.size());
  for (std::size_t i = 0; i < terminal_strings_.size(); ++i) {
    const std::string& sequence = terminal_strings_[i].sequence;
    if (sequence.size() >= 2) {
      packed_strings_.push_back({packed_head(sequence),
                                 head_mask(sequence.size()),
                                 static_cast<std::uint32_t>(sequence.size()),
                                 static_cast<std::uint32_t>(i)});
    }
  }
}

void KeyDecoder::feed(std::span<const pc::Byte> bytes) {
  if (bytes.empty()) {
    return;
  }
  quiet_ms_ = 0;
  for (pc::Byte byte : bytes) {
    accept(byte);
  }
}

void KeyDecoder::accept(pc::Byte byte) {
  if (is_dropping_sequence_) {
    if (is_parameter_byte(byte) || is_intermediate_byte(byte)) {
      return;
    }
    is_dropping_sequence_ = false;
    if (is_final_byte(byte)) {
      return;
    }
  }
  pending_.push_back(byte);
  settle(false);
}

void KeyDecoder::settle(bool is_quiet) {
  while (!pending_.empty()) {
    const DecodeResult result =
        decode_any_key(pending_, {terminal_strings_, packed_strings_, true},
                       is_quiet, family_);
    if (result.status == DecodeStatus::kNeedMore && !is_quiet) {
      return;
    }
    // Whatever the answer, at least one byte goes, so this always ends.
    const std::size_t used = std::clamp<std::size_t>(
        result.status == DecodeStatus::kNeedMore ? pending_.size()
                                                 : result.length,
        1, pending_.size());
    if (result.status == DecodeStatus::kComplete) {
      // A key is two PC bytes at most: an extended key's 00h and scan code;
      // a refused character is its 00h alone.
      const std::span<const pc::Byte> bytes =
          result.source == pc::KeySource::kRefusedCharacter
              ? std::span<const pc::Byte>(kRefusedKey)
              : std::span<const pc::Byte>(result.pc_key)
                    .first(std::min<std::size_t>(result.pc_key.size(), 2));
      if (!bytes.empty()) {
        DecodedKey& key = keys_.emplace_back();
        key.size = static_cast<std::uint8_t>(bytes.size());
        key.bytes[0] = {bytes[0], result.source};
        if (bytes.size() == 2) {
          key.bytes[1] = {bytes[1], result.source};
        }
      }
    }
    if (result.status == DecodeStatus::kInvalid && result.is_inside_sequence) {
      is_dropping_sequence_ = true;
    }
    pending_.erase(pending_.begin(),
                   pending_.begin() + static_cast<std::ptrdiff_t>(used));
  }
}

void KeyDecoder::elapsed(int ms) {
  if (pending_.empty() && !is_dropping_sequence_) {
    return;
  }
  quiet_ms_ = std::min(kKeyWaitMs, quiet_ms_ + std::max(0, ms));
  if (quiet_ms_ >= kKeyWaitMs) {
    is_dropping_sequence_ = false;
    settle(true);
  }
}

std::optional<int> KeyDecoder::ms_until_settled() const {
  if (pending_.empty() && !is_dropping_sequence_) {
    return std::nullopt;
  }
  return std::max(0, kKeyWaitMs - quiet_ms_);
}

std::optional<pc::KeyByte> KeyDecoder::take_key_byte() {
  if (!has_key_bytes()) {
    return std::nullopt;
  }
  const DecodedKey& key = keys_[next_key_];
  const pc::KeyByte byte = key.bytes[next_key_byte_++];
  if (next_key_byte_ == key.size) {
    next_key_byte_ = 0;
    if (++next_key_ == keys_.size()) {
      keys_.clear();
      next_key_ = 0;
    }
  }
  return byte;
}

std::optional<DecodedKey> KeyDecoder::take_key() {
  if (!has_key_bytes()) {
    return std::nullopt;
  }
  DecodedKey key = keys_[next_key_];
  if (next_key_byte_ > 0) {
    // The rest of the key whose first bytes went alone.
    DecodedKey rest;
    while (next_key_byte_ < key.size) {
      rest.bytes[rest.size++] = key.bytes[next_key_byte_++];
    }
    key = rest;
    next_key_byte_ = 0;
  }
  if (++next_key_ == keys_.size()) {
    keys_.clear();
    next_key_ = 0;
  }
  return key;
}

}  // namespace korva::terminal
