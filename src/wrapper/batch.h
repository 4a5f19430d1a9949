// The batch interpreter: carries out the hand-off batch file as the DOS
// command interpreter did (echo, ECHO, CLS, TYPE, PAUSE, KORVA), and gives
// every other line to the shell. Knows nothing of processes or terminals.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "host/held_directory.h"
#include "wrapper/output.h"
#include "wrapper/program_runner.h"

namespace korva::wrapper {

// How a line is carried out.
enum class BatchCommand { kEmpty, kShell, kEcho, kCls, kType, kPause, kKorva };

struct BatchLine {
  BatchCommand command;
  // What follows the command word and its one separator, as written; the
  // whole line for kShell.
  std::string_view argument;
};

// How the batch file ended: at its last line, at KORVA, which hands over
// to a new run of the menu and never comes back, or at a wait for a key
// that passed its limit (the user walked away: korva leaves as the Exit form
// does, and the rest of the file is not carried out).
enum class BatchEnd { kFinished, kStartMenu, kIdle };

using hand_off::without_trailing_blanks;

// The lines of a batch file: the bytes up to the first 1Ah, split at CR LF,
// a lone CR or a lone LF, each without its trailing blanks.
using hand_off::batch_lines;

// Which command a line is. The interpreter's words count only in upper case,
// as the menu writes them: "echo hi; read x" is the shell's. A line holding
// a redirection or a pipe goes to the shell whole.
BatchLine parse_batch_line(std::string_view line);

// Told of each line that the interpreter carries out, KORVA and empty lines
// aside: what korva does around an entry's command (the audit log, the
// pause after it).
class LineWatch {
 public:
  virtual ~LineWatch() = default;
  virtual void starting(std::string_view line) = 0;
  // `status` is the shell's exit status; 0 for the interpreter's own words.
  // False when the user walked away, at a wait of the watch's own or in a
  // sub-menu the line started: the batch file ends there (BatchEnd::kIdle).
  virtual bool ended(std::string_view line, int status) = 0;
  // The line did not end as it should: korva is ending by `ended` (which
  // goes on to the caller once this returns).
  virtual void cut_short(std::string_view line, const EndedBySignal& ended) = 0;
};

// Where a line that is not carried out is reported: korva's error stream,
// and the name of what holds the lines, as the message shows it.
struct BatchSource {
  Output errors;
  std::string name;
};

// Carries out a batch file in `directory`, the directory held. With echo
// on, each line is shown after the prompt: the name it was opened by
// followed by ">", with control bytes shown
// in caret notation; the shell gets the line as it is. `is_echo_on` is the
// state echo starts in: on, as the command interpreter starts a batch file.
// A line holding a NUL byte is not carried out (no command line can carry
// one: the command would be cut short at it); `source` hears which line and
// why, and the next line follows.
BatchEnd run_batch(std::string_view bytes, const host::HeldDirectory& directory,
                   ProgramRunner& runner, const BatchSource& source,
                   bool is_echo_on = true, LineWatch* watch = nullptr);

}  // namespace korva::wrapper
