// What the menu and the wrapper agree on: the hand-off batch file's name and
// its three forms (the Run form built and read back here alone), the lines
// of a batch file as korva reads them, the text file as the menu writes it
// (128-byte blocks, 1Ah fill) and the entry-file form. Header only, included
// by both sides, so that neither can drift from the other.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/disk.h"

namespace korva::hand_off {

using pc::kBlockSize;
inline constexpr char kEndOfFileMark = static_cast<char>(pc::kEndOfFileMark);
inline constexpr std::string_view kLineEnd = "\r\n";

// The hand-off batch file, in the menu's directory unless korva hands the
// menu another one: a directory open on the descriptor whose number this
// variable of the menu's environment holds. A descriptor, not a name, so
// that no rename can send the menu's 0Z.BAT anywhere else.
inline constexpr std::string_view kBatchFileName = "0Z.BAT";
inline constexpr char kHandOffDescriptorVariable[] = "KORVA_HAND_OFF_FD";
// Set (to anything) in the menu's environment: F3 and "=" do nothing, for
// a user who cannot write the entries.
inline constexpr char kLockedVariable[] = "KORVA_LOCKED";
// Seconds (a whole number from 1 on) in the menu's environment: the menu
// ends as F7 does once it has waited at its resting point that long for a
// key.
inline constexpr char kIdleLogoutVariable[] = "KORVA_IDLE_LOGOUT";
// korva's process id in the menu's environment: the menu never outlives the
// korva that started it, which holds the terminal and the hand-off for it.
inline constexpr char kWrapperProcessVariable[] = "KORVA_PID";

// Text in the menu's environment that the menu shows in its prompt area
// until the first key: what korva refused since the menu was last shown.
inline constexpr char kNoticeVariable[] = "KORVA_NOTICE";
// The prompt area's row from the prompt position to its end.
inline constexpr std::size_t kNoticeWidth = 60;

// A notice as the menu shows it: printable ASCII alone (any other byte
// becomes "?", so that nothing in it can drive the terminal or wrap the
// row), cut to the prompt area's width.
inline std::string menu_notice(std::string_view text) {
  std::string notice(text.substr(0, kNoticeWidth));
  for (char& byte : notice) {
    if (byte < ' ' || byte > '~') {
      byte = '?';
    }
  }
  return notice;
}

// The Help form's line that shows the help text, and the help file it names.
inline constexpr std::string_view kShowHelpLine = "TYPE KORVA.HLP";
inline constexpr std::string_view kHelpFileName =
    kShowHelpLine.substr(kShowHelpLine.find(' ') + 1);

// The last line of the Run and Help forms: start the menu again.
inline constexpr std::string_view kStartMenuLine = "KORVA";

// How each program ends, as the other reads it. 0: the menu ended as asked,
// its hand-off file written; korva did what it was asked. 1: the program
// could not do its part: korva, or the menu before it touched the terminal
// (a terminal type that cannot place the cursor, a hand-off directory that
// is not one), its reason on standard error; also, without a word, a menu
// whose korva ended before it began. 255: the menu stopped: a run-time
// error, its report on the screen, or no terminal to run on
// (korva-menu </dev/null), its reason on standard error. korva ends with
// the menu's 1 or 255 too.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitStopped = 255;

// The Help form shows the help text and starts the menu again.
inline constexpr std::array<std::string_view, 5> kHelpForm = {
    "ECHO OFF", "CLS", kShowHelpLine, "PAUSE", kStartMenuLine,
};

// The Exit form says goodbye and does not start the menu again.
inline constexpr std::array<std::string_view, 2> kExitForm = {
    "ECHO Thank you for using  QEV  Tamberlin Menu",
    "ECHO ON",
};

// The entry files, each named by its entry's letter.
inline constexpr std::string_view kEntryLetters = "ABCDEFGHIJ";

// Each field of an entry file (description, command), and the command line
// of the Run form: 36 characters, padded with blanks.
inline constexpr std::size_t kFieldWidth = 36;

inline std::string field(std::string_view text) {
  std::string padded(text.substr(0, kFieldWidth));
  padded.resize(kFieldWidth, ' ');
  return padded;
}

// `text` without its trailing blanks and tabs: a field without the blanks
// that pad it, a line of the batch file as it reaches the shell.
inline std::string_view without_trailing_blanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(" \t");
  return last == std::string_view::npos ? std::string_view{}
                                        : text.substr(0, last + 1);
}

// A text file as the menu writes it: each line and CR LF, then 1Ah up to the
// end of the last 128-byte block; at least one 1Ah, so text that fills a
// block exactly gets a block of 1Ah behind it.
template <typename Lines>
std::string text_file_bytes(const Lines& lines) {
  std::string bytes;
  for (const std::string_view line : lines) {
    bytes += line;
    bytes += kLineEnd;
  }
  bytes.resize((bytes.size() / kBlockSize + 1) * kBlockSize, kEndOfFileMark);
  return bytes;
}

// The lines of a batch file as korva carries them out: the bytes up to the
// first 1Ah, split at CR LF, a lone CR or a lone LF, each without its
// trailing blanks.
inline std::vector<std::string> batch_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kEndOfFileMark));
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find_first_of("\r\n");
    lines.emplace_back(without_trailing_blanks(bytes.substr(0, end)));
    if (end == std::string_view::npos) {
      break;
    }
    const bool is_cr_lf =
        bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
    bytes.remove_prefix(end + (is_cr_lf ? 2 : 1));
  }
  return lines;
}

// The Run form: the entry's command as a field, then the lines that start
// the menu again. The menu writes the command's line from its six words,
// then these lines.
inline constexpr std::array<std::string_view, 1> kRunFormTail = {
    kStartMenuLine,
};

// The Run form of `command`, byte for byte as the menu writes it.
inline std::string run_form_bytes(std::string_view command) {
  std::vector<std::string_view> lines;
  const std::string command_field = field(command);
  lines.push_back(command_field);
  lines.insert(lines.end(), kRunFormTail.begin(), kRunFormTail.end());
  return text_file_bytes(lines);
}

// A batch file read back as the Run form.
struct RunFormReading {
  // A command line, then the start of the menu, as korva reads the lines:
  // what korva watches as an entry's command (its audit lines, the pause
  // after it), however the file came to be written.
  bool is_run_form = false;
  // The first line as korva carries it out; empty where there is none.
  std::string command_line;
  // Where the bytes are the form exactly as the menu writes it: the
  // command's field, kFieldWidth bytes, which a locked menu holds against
  // the row it showed. The Help form's text has that shape too (a field
  // wide before its KORVA): hold the Help and Exit forms first.
  std::optional<std::string> command_field;
};

// Reads `bytes` (the whole file, or its text before the first 1Ah) as the
// Run form.
inline RunFormReading read_run_form(std::string_view bytes) {
  const std::string_view text = bytes.substr(0, bytes.find(kEndOfFileMark));
  const std::vector<std::string> lines = batch_lines(text);
  RunFormReading reading;
  reading.is_run_form =
      lines.size() == 1 + kRunFormTail.size() && lines[0] != kStartMenuLine &&
      std::equal(kRunFormTail.begin(), kRunFormTail.end(), lines.begin() + 1);
  if (!lines.empty()) {
    reading.command_line = lines[0];
  }
  std::string tail;
  for (const std::string_view line : kRunFormTail) {
    tail.append(kLineEnd).append(line);
  }
  tail.append(kLineEnd);
  if (text.size() == kFieldWidth + tail.size() &&
      text.substr(kFieldWidth) == tail) {
    reading.command_field = std::string(text.substr(0, kFieldWidth));
  }
  return reading;
}

// An entry file: the description and the command, each a field; 128 bytes.
inline std::string entry_file_bytes(std::string_view description,
                                    std::string_view command) {
  const std::string first = field(description);
  const std::string second = field(command);
  return text_file_bytes(std::array<std::string_view, 2>{first, second});
}

}  // namespace korva::hand_off
