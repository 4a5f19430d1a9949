// korva-menu: the menu program on the real terminal and the current
// directory. Takes no arguments; the entry files are its only data. Started
// by korva, it may be handed in its environment a directory (by descriptor)
// to write the hand-off batch file into, and told that the menu is locked,
// its idle time and a notice to show; a locked menu tells korva what it
// showed, and one with an idle time whether it left by it. Its messages go
// out with stdio: <iostream> would set up its streams and locale at every
// start.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "hand_off/hand_off_contract.h"
#include "hand_off/shown_table.h"
#include "host/host_disk.h"
#include "host/parent_watch.h"
#include "host/routing_disk.h"
#include "host/unique_fd.h"
#include "host/write_all.h"
#include "menu/run_menu.h"
#include "terminal/terminal_console.h"
#include "terminal/terminal_type.h"

namespace {

// The idle time korva passes: whole seconds from 1 on; anything else is no
// idle time at all.
int idle_seconds(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  const std::string_view digits(text);
  int seconds = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  if (error != std::errc() || end != digits.data() + digits.size() ||
      seconds < 0) {
    return 0;
  }
  return seconds;
}

// The directory korva hands the menu for its batch file: a descriptor
// number, open on a directory. -1 for anything else.
int hand_off_descriptor(const char* text) {
  const std::string_view digits(text);
  int fd = -1;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  struct stat st {};
  if (error != std::errc() || end != digits.data() + digits.size() || fd < 0 ||
      fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    return -1;
  }
  return fd;
}

// The process id korva passes: a whole number from 1 on; anything else is
// none.
pid_t wrapper_process(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  const std::string_view digits(text);
  pid_t pid = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size() || pid < 1) {
    return 0;
  }
  return pid;
}

// A locked menu tells korva what it showed, and a menu with an idle time
// whether it left by it, once its run has ended and its files are closed:
// the table goes beside 0Z.BAT, in the directory open at `directory_fd`. A
// table that cannot be written is korva's to miss: it then runs nothing of
// this run, and takes an idle end for F7.
int telling_shown(int exit_code, const korva::menu::MenuOptions& options,
                  int directory_fd, const korva::hand_off::ShownTable& shown) {
  if (options.shown == nullptr) {
    return exit_code;
  }
  const std::string name(korva::hand_off::kShownTableFileName);
  const korva::host::UniqueFd file(::openat(directory_fd, name.c_str(),
                                            O_WRONLY | O_CREAT | O_TRUNC |
                                                O_NOFOLLOW | O_NONBLOCK |
                                                O_NOCTTY | O_CLOEXEC,
                                            0600));
  if (file.is_open()) {
    korva::host::write_all(file.get(),
                           korva::hand_off::shown_table_bytes(shown));
  }
  return exit_code;
}

}  // namespace

int main() {
  namespace hand_off = korva::hand_off;
  // Started by korva, the menu ends with it (a hang-up, as when the
  // terminal goes), even where korva is killed without a word: left alone
  // it would go on reading a terminal that the shell has taken back.
  if (const pid_t wrapper =
          wrapper_process(std::getenv(hand_off::kWrapperProcessVariable));
      wrapper != 0 && !korva::host::end_with_parent(wrapper, SIGHUP)) {
    return hand_off::kExitFailure;
  }
  // A terminal that cannot place the cursor would show the screen as a
  // scroll of stray bytes: refuse it before its modes are touched.
  const char* term = std::getenv("TERM");
  if (const auto problem = korva::terminal::cursor_addressing_problem(
          term != nullptr ? term : "")) {
    std::fprintf(stderr, "korva-menu: %s\n", problem->c_str());
    return hand_off::kExitFailure;
  }
  const char* hand_off_directory =
      std::getenv(hand_off::kHandOffDescriptorVariable);
  const bool has_hand_off_directory =
      hand_off_directory != nullptr && *hand_off_directory != '\0';
  const int hand_off_fd =
      has_hand_off_directory ? hand_off_descriptor(hand_off_directory) : -1;
  if (has_hand_off_directory && hand_off_fd < 0) {
    std::fprintf(stderr, "korva-menu: %s holds no open directory\n",
                 hand_off::kHandOffDescriptorVariable);
    return hand_off::kExitFailure;
  }
  std::string why_not;
  auto console = korva::terminal::TerminalConsole::open(
      {.input_fd = STDIN_FILENO,
       .output_fd = STDOUT_FILENO,
       .environment = std::getenv,
       .clock = std::chrono::steady_clock::now},
      why_not);
  if (!console) {
    std::fprintf(stderr, "korva-menu: %s\n", why_not.c_str());
    return hand_off::kExitStopped;
  }
  const char* notice = std::getenv(hand_off::kNoticeVariable);
  const std::string shown_notice =
      hand_off::menu_notice(notice != nullptr ? notice : "");
  hand_off::ShownTable shown;
  const bool is_locked = std::getenv(hand_off::kLockedVariable) != nullptr;
  const int idle_time =
      idle_seconds(std::getenv(hand_off::kIdleLogoutVariable));
  // The table is built only for a menu that tells it.
  const bool tells_shown = is_locked || idle_time > 0;
  const korva::menu::MenuOptions options{
      .is_locked = is_locked,
      .idle_seconds = idle_time,
      .notice = shown_notice,
      .shown = tells_shown ? &shown : nullptr};
  korva::host::HostDisk disk(".");
  if (!has_hand_off_directory) {
    return telling_shown(korva::menu::run_menu(*console, disk, options),
                         options, AT_FDCWD, shown);
  }
  korva::host::HostDisk hand_off_disk{korva::host::UniqueFd(hand_off_fd)};
  korva::host::RoutingDisk routed(
      disk, hand_off_disk, korva::pc::file_name(hand_off::kBatchFileName));
  return telling_shown(korva::menu::run_menu(*console, routed, options),
                       options, hand_off_fd, shown);
}
