// The terminal benchmark: runs the built programs, a floor and the peers
// that are installed on a pseudo-terminal of 80 x 25 (TERM=xterm-256color,
// LC_ALL=C.UTF-8), types keys as xterm sends them and prints one table of
// medians with min and max. Every figure comes from the same run; ratios are
// to the terminfo floor, the least a program linked as the packaged menu is
// (the C library and libtinfo, shared) can cost. See bench/README.md for how
// to read it.
//
//   korva_pty_bench [--runs N] [--round-trips N] [--no-callgrind]
//                   [--static-build DIR] BUILD_DIR
//   korva_pty_bench --speed-guard MAX_START MAX_MOVE BUILD_DIR
//
// --static-build adds the menu of a second build (the fully static one)
// as a column beside the first. --speed-guard only counts korva-menu's
// instructions under callgrind, start + F7 and one move, prints both (and
// their ratio to the terminfo floor built beside the benchmark) and fails
// (exit 1) when one is above its limit: counts are repeatable where times
// are not.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Session gives the pty this size and TerminalModel bounds its cells by it, so the program under
// test and the model agree on where lines wrap and scroll. The "25" and "80" that main passes to
// dialog and whiptail have to change with it.
constexpr int kColumns = 80;
constexpr int kRows = 25;

// Keeps the fraction: 1500 microseconds come back as 1.5.
double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// ---------------------------------------------------------------------------
// A small terminal model: enough of xterm to know what the screen shows, so
// that the bytes of a screen can be set beside the bytes of its text.

class TerminalModel {
 public:
  // The cells start as empty strings, and text_bytes compares each with " ", so they have to be
  // filled before any output is fed in.
  TerminalModel() { clear(); }

  // All parser state lives in members, so an escape sequence or UTF-8 character that is split
  // between two reads goes on in the next call.
  void feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      feed(static_cast<unsigned char>(data[i]));
    }
  }

  // The screen's text: each row's cells, trailing blanks left off.
  std::string text() const {
    std::string out;
    for (const auto& row : cells_) {
      std::string line;
      for (const auto& cell : row) {
        line += cell;
      }
      // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
      // erased and just the newline remains.
      line.erase(line.find_last_not_of(' ') + 1);
      out += line + "\n";
    }
    return out;
  }

  // The bytes of the visible text: every row up to its last non-blank cell.
  std::size_t text_bytes() const {
    std::size_t bytes = 0;
    for (const auto& row : cells_) {
      // Blanks before the last glyph count, those after it do not, and neither do line ends. A
      // cell counts by its UTF-8 length: "a b" is 3 bytes, one box-drawing character alone is also
      // 3.
      int last = kColumns - 1;
      while (last >= 0 && row[last] == " ") {
        --last;
      }
      for (int column = 0; column <= last; ++column) {
        bytes += row[column].size();
      }
    }
    return bytes;
  }

  bool is_in_application_cursor_mode() const { return application_cursor_; }

 private:
  // kGround prints; kEscape holds for the byte after ESC; kCsi collects parameters up to the final
  // byte; kOsc skips a string's contents; kString and kCharset each swallow a single byte and
  // return to kGround.
  enum class State { kGround, kEscape, kCsi, kOsc, kCharset, kString };

  // Blanks the cells alone. The cursor stays where it is, as CSI 2 J demands; ESC c moves it home
  // itself.
  void clear() {
    for (auto& row : cells_) {
      row.fill(" ");
    }
  }

  void feed(unsigned char byte) {
    switch (state_) {
      case State::kGround:
        return ground(byte);
      case State::kEscape:
        return escape(byte);
      case State::kCsi:
        return csi(byte);
      case State::kOsc:
        // The contents of a string, such as a window title, are dropped so that they do not land
        // in the cells as if they were text on the screen.
        if (byte == 0x07) {
          state_ = State::kGround;
        } else if (byte == 0x1b) {
          state_ = State::kString;  // ST is ESC backslash
        }
        return;
      case State::kString:
        state_ = State::kGround;
        return;
      case State::kCharset:
        // This byte names the character set, like the B of ESC ( B; without this state it would be
        // printed as a letter.
        state_ = State::kGround;
        return;
    }
  }

  void ground(unsigned char byte) {
    // Continuation bytes gather until the glyph is whole. For E2 94 80 the lead byte sets
    // utf8_left_ to 2, 94 lowers it to 1, and 80 lowers it to 0 and prints all three bytes as one
    // cell.
    if (utf8_left_ > 0 && (byte & 0xC0) == 0x80) {
      utf8_ += static_cast<char>(byte);
      if (--utf8_left_ == 0) {
        print(utf8_);
      }
      return;
    }
    // Any other byte ends an unfinished character: what was gathered is given up and the byte is
    // handled on its own.
    utf8_left_ = 0;
    if (byte == 0x1b) {
      state_ = State::kEscape;
    } else if (byte == '\r') {
      column_ = 0;
      wrap_pending_ = false;
    } else if (byte == '\n' || byte == 0x0B || byte == 0x0C) {
      line_feed();
    } else if (byte == '\b') {
      if (column_ > 0) {
        --column_;
      }
      wrap_pending_ = false;
    } else if (byte == '\t') {
      // Goes to the next multiple of 8 and stops at the last column: from 3 to 8, from 8 to 16,
      // and from 75 to 79, since 80 is off the screen.
      column_ = std::min(kColumns - 1, (column_ / 8 + 1) * 8);
    } else if (byte < 0x20 || byte == 0x7F) {
      // BEL, SO, SI and the rest change nothing shown.
    } else if (byte < 0x80) {
      print(std::string(1, static_cast<char>(byte)));
    } else if ((byte & 0xE0) == 0xC0) {
      utf8_.assign(1, static_cast<char>(byte));
      utf8_left_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      utf8_.assign(1, static_cast<char>(byte));
      utf8_left_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      utf8_.assign(1, static_cast<char>(byte));
      utf8_left_ = 3;
    }
  }

  // A glyph in the last column leaves the cursor there and just marks the wrap; the next glyph
  // carries it out. If the wrap came at once, filling the bottom right cell would scroll the whole
  // screen up by a line.
  void print(const std::string& glyph) {
    if (wrap_pending_) {
      column_ = 0;
      line_feed();
      wrap_pending_ = false;
    }
    cells_[row_][column_] = glyph;
    // Kept for CSI b, which prints the last glyph again.
    last_glyph_ = glyph;
    if (column_ == kColumns - 1) {
      wrap_pending_ = true;
    } else {
      ++column_;
    }
  }

  // Moves down without touching the column; callers that want the line's start set column_
  // themselves. At the bottom margin the region scrolls instead, and a cursor below the region
  // stops at the screen's last row.
  void line_feed() {
    wrap_pending_ = false;
    if (row_ == bottom_) {
      scroll_up(top_, bottom_, 1);
    } else if (row_ < kRows - 1) {
      ++row_;
    }
  }

  // Moves rows top to bottom, both included, up by one, `count` times. The copy runs downwards so
  // that each row is read before it is overwritten: with top 2 and bottom 4, row 3 goes to 2, 4
  // goes to 3, and 4 is blanked.
  void scroll_up(int top, int bottom, int count) {
    for (int i = 0; i < count; ++i) {
      for (int row = top; row < bottom; ++row) {
        cells_[row] = cells_[row + 1];
      }
      cells_[bottom].fill(" ");
    }
  }

  // The mirror of scroll_up: the copy has to run from the bottom up, or the top row would be
  // repeated through the whole region.
  void scroll_down(int top, int bottom, int count) {
    for (int i = 0; i < count; ++i) {
      for (int row = bottom; row > top; --row) {
        cells_[row] = cells_[row - 1];
      }
      cells_[top].fill(" ");
    }
  }

  void escape(unsigned char byte) {
    // Most escapes are complete with this byte, so the state goes back first; the cases that
    // expect more bytes set their own state after it.
    state_ = State::kGround;
    switch (byte) {
      case '[':
        state_ = State::kCsi;
        // csi() appends to this string, so what the previous sequence left must go before the next
        // one starts.
        parameters_.clear();
        return;
      // OSC, DCS, APC and PM all carry a string that ends with ST, so one state skips all four.
      case ']':
      case 'P':
      case '_':
      case '^':
        state_ = State::kOsc;
        return;
      case '(':
      case ')':
      case '*':
      case '+':
        state_ = State::kCharset;
        return;
      case '7':
        saved_ = {row_, column_};
        return;
      case '8':
        row_ = saved_.first;
        column_ = saved_.second;
        wrap_pending_ = false;
        return;
      case 'D':
        line_feed();
        return;
      case 'E':
        column_ = 0;
        line_feed();
        return;
      case 'M':
        // Reverse index, the opposite of line_feed: at the top margin the region scrolls down,
        // elsewhere the cursor goes up one row and stops at row 0.
        if (row_ == top_) {
          scroll_down(top_, bottom_, 1);
        } else if (row_ > 0) {
          --row_;
        }
        return;
      case 'c':
        clear();
        row_ = column_ = 0;
        return;
      default:
        return;  // ESC = and ESC > and the rest show nothing
    }
  }

  // A parameter that is absent, empty or 0 gives the fallback. ESC [ ; 5 H leaves {0, 5} in
  // numbers_, so with a fallback of 1 the row is 1 and the column 5. Erase modes pass a fallback
  // of 0, as 0 is a real mode there.
  int parameter(std::size_t index, int fallback) const {
    if (index >= numbers_.size() || numbers_[index] == 0) {
      return fallback;
    }
    return numbers_[index];
  }

  void csi(unsigned char byte) {
    // A final byte lies between 0x40 and 0x7E. Digits, semicolons and the leading ? or > fall
    // outside that range and are collected until it comes.
    if (byte < 0x40 || byte > 0x7E) {
      parameters_ += static_cast<char>(byte);
      return;
    }
    state_ = State::kGround;
    // Private sequences share their final bytes with ordinary ones but mean something else, so
    // they are set apart here and return before the switch.
    const bool is_private = !parameters_.empty() &&
                            (parameters_[0] == '?' || parameters_[0] == '>');
    numbers_.clear();
    std::string digits = is_private ? parameters_.substr(1) : parameters_;
    std::stringstream stream(digits);
    std::string part;
    while (std::getline(stream, part, ';')) {
      // An empty part becomes 0, which keeps the later parameters at their own index; parameter()
      // then turns the 0 into the default.
      numbers_.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    }
    if (is_private) {
      // Mode 1 is the cursor-key mode: ESC [ ? 1 h turns it on and ESC [ ? 1 l off. It changes
      // nothing on the screen but decides which bytes type_down sends.
      if (parameters_[0] == '?' && parameter(0, 0) == 1) {
        if (byte == 'h') application_cursor_ = true;
        if (byte == 'l') application_cursor_ = false;
      }
      return;
    }
    const int n = parameter(0, 1);
    auto clamp = [](int value, int low, int high) {
      return std::max(low, std::min(high, value));
    };
    switch (byte) {
      case 'H':
      case 'f':
        // The sequence counts from 1, the cells from 0: ESC [ 5 ; 10 H gives row 4, column 9. A
        // position beyond the screen is held at its edge, so 99 ; 99 gives row 24, column 79.
        row_ = clamp(parameter(0, 1) - 1, 0, kRows - 1);
        column_ = clamp(parameter(1, 1) - 1, 0, kColumns - 1);
        break;
      case 'A':
        row_ = clamp(row_ - n, 0, kRows - 1);
        break;
      case 'B':
        row_ = clamp(row_ + n, 0, kRows - 1);
        break;
      case 'C':
        column_ = clamp(column_ + n, 0, kColumns - 1);
        break;
      case 'D':
        column_ = clamp(column_ - n, 0, kColumns - 1);
        break;
      case 'E':
        row_ = clamp(row_ + n, 0, kRows - 1);
        column_ = 0;
        break;
      case 'F':
        row_ = clamp(row_ - n, 0, kRows - 1);
        column_ = 0;
        break;
      case 'G':
      case '`':
        column_ = clamp(n - 1, 0, kColumns - 1);
        break;
      case 'd':
        row_ = clamp(n - 1, 0, kRows - 1);
        break;
      case 'J': {
        const int mode = parameter(0, 0);
        if (mode == 2 || mode == 3) {
          clear();
        } else if (mode == 0) {
          // Mode 0 erases from the cursor to the end of the screen. The branch for mode 1 erases
          // from the start up to the cursor's own cell, hence its column_ + 1 as an end that is
          // not included.
          erase(row_, column_, kColumns);
          for (int row = row_ + 1; row < kRows; ++row) erase(row, 0, kColumns);
        } else {
          for (int row = 0; row < row_; ++row) erase(row, 0, kColumns);
          erase(row_, 0, column_ + 1);
        }
        break;
      }
      case 'K': {
        const int mode = parameter(0, 0);
        if (mode == 0) erase(row_, column_, kColumns);
        if (mode == 1) erase(row_, 0, column_ + 1);
        if (mode == 2) erase(row_, 0, kColumns);
        break;
      }
      case 'X':
        erase(row_, column_, column_ + n);
        break;
      case '@': {
        auto& row = cells_[row_];
        // Opens n blanks at the cursor and pushes the rest right, off the edge. It runs from the
        // right so that a cell is read before it is overwritten: at column 10 with n = 2, 79 takes
        // 77, down to 12 taking 10, then 11 and 10 go blank.
        for (int column = kColumns - 1; column >= column_; --column) {
          row[column] = column - n >= column_ ? row[column - n] : " ";
        }
        break;
      }
      case 'P': {
        auto& row = cells_[row_];
        // Closes up n cells from the cursor, so here the copy runs from the left: at column 10
        // with n = 2, 10 takes 12, up to 77 taking 79, then 78 and 79 go blank.
        for (int column = column_; column < kColumns; ++column) {
          row[column] = column + n < kColumns ? row[column + n] : " ";
        }
        break;
      }
      case 'L':
        // Inserting lines is a scroll down of the region from the cursor's row to the bottom
        // margin; rows above the cursor stay. Outside the margins it does nothing. Deleting lines,
        // below, is the same with a scroll up.
        if (row_ >= top_ && row_ <= bottom_) scroll_down(row_, bottom_, n);
        break;
      case 'M':
        if (row_ >= top_ && row_ <= bottom_) scroll_up(row_, bottom_, n);
        break;
      case 'S':
        scroll_up(top_, bottom_, n);
        break;
      case 'T':
        scroll_down(top_, bottom_, n);
        break;
      case 'b':
        // Goes through print so that a repeat wraps at the right edge just as typed-out glyphs
        // would.
        for (int i = 0; i < n; ++i) print(last_glyph_);
        break;
      case 'r':
        // Without parameters this gives rows 0 to 24, the whole screen. The bottom is held at or
        // below the top, so both scroll functions get a region of at least one row that lies
        // inside cells_. Setting margins also sends the cursor home.
        top_ = clamp(parameter(0, 1) - 1, 0, kRows - 1);
        bottom_ = clamp(parameter(1, kRows) - 1, top_, kRows - 1);
        row_ = column_ = 0;
        break;
      default:
        break;  // SGR and modes show no text
    }
    // After CSI b the flag stays as print left it: a repeat that ends in the last column has to
    // leave its wrap pending for the next glyph.
    if (byte != 'b') {
      wrap_pending_ = false;
    }
  }

  // Blanks columns from `from` up to but not including `to`. Both are clipped to the row, so a
  // caller may pass column_ + n without checking it.
  void erase(int row, int from, int to) {
    for (int column = std::max(0, from); column < std::min(kColumns, to);
         ++column) {
      cells_[row][column] = " ";
    }
  }

  // Each cell holds the UTF-8 bytes of one glyph, or a single space when blank; text_bytes relies
  // on both.
  std::array<std::array<std::string, kColumns>, kRows> cells_;
  State state_ = State::kGround;
  std::string parameters_;
  std::vector<int> numbers_;
  std::string utf8_;
  int utf8_left_ = 0;
  std::string last_glyph_ = " ";
  int row_ = 0;
  int column_ = 0;
  // The scroll region, both rows included and counted from 0. The scroll functions index cells_
  // with them, so 0 <= top_ <= bottom_ < kRows must hold.
  int top_ = 0;
  int bottom_ = kRows - 1;
  bool wrap_pending_ = false;
  bool application_cursor_ = false;
  std::pair<int, int> saved_{0, 0};
};

// ---------------------------------------------------------------------------
// A program on a pseudo-terminal.

struct Output {
  // Bytes of one read_until_quiet call, not of the session so far.
  std::size_t bytes = 0;
  // The moment the last bytes were read, or the start of the call if none came, so that a
  // difference taken with it stays meaningful.
  Clock::time_point last_byte{};
  bool has_ended = false;
  Clock::time_point ended_at{};  // when the program closed the tty
};

// Owns the child process and the master side of its pty, and keeps a model of the screen fed with
// all it reads. It must not be copied: two copies would close the same descriptor and signal the
// same process. After finish() the child has been reaped and just model(), started() and the
// destructor are of use.
class Session {
 public:
  Session(const std::vector<std::string>& argv, const std::string& directory) {
    winsize size{};
    size.ws_col = kColumns;
    size.ws_row = kRows;
    // Taken before the fork, so start-up figures include fork, exec and dynamic linking.
    started_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
      std::perror("forkpty");
      std::exit(1);
    }
    if (pid_ == 0) {
      // Set in the child alone; the harness keeps its own environment.
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      setenv("LANG", "C.UTF-8", 1);
      // Curses programs let these two override the size the pty reports, which would give a screen
      // other than 80 x 25.
      unsetenv("COLUMNS");
      unsetenv("LINES");
      if (chdir(directory.c_str()) != 0) {
        // _exit rather than exit: the child holds a copy of the harness's stdio buffers, and exit
        // would flush them a second time.
        _exit(126);
      }
      std::vector<char*> args;
      for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
      }
      args.push_back(nullptr);
      // Looks in PATH when the name has no slash, as with dialog or valgrind, and takes build
      // paths as they are. It returns just on failure, and then 127 is the status a shell would
      // give.
      execvp(args[0], args.data());
      _exit(127);
    }
  }

  ~Session() {
    // When a caller leaves before finish(), the program is killed and reaped here, so that it does
    // not run on beside the next measurement or stay as a zombie.
    if (!has_exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }
  const TerminalModel& model() const { return model_; }

  // Reads until the program has been quiet for `quiet_ms` and `is_done`
  // holds (if given), or for `limit_ms` in all.
  Output read_until_quiet(int quiet_ms, int limit_ms,
                          const std::function<bool()>& is_done = nullptr) {
    Output output;
    const auto begin = Clock::now();
    // Silence is counted from the start of the call until the first bytes arrive, so a program
    // that writes nothing still ends the wait after quiet_ms.
    auto last = begin;
    while (true) {
      const auto now = Clock::now();
      // Tested before the quiet period, so that the loop ends even when output does not stop or
      // is_done does not come true.
      if (ms_between(begin, now) >= limit_ms) {
        break;
      }
      if (ms_between(last, now) >= quiet_ms && (!is_done || is_done())) {
        break;
      }
      pollfd fd{master_, POLLIN, 0};
      // Sleeps for what is left of the quiet period: with quiet_ms 30 and 12 ms gone, 18 ms. Once
      // it is over but is_done still fails, the difference is 0 or negative, and a negative
      // timeout would make poll wait without end; the floor of 1 ms keeps the limit check running.
      const int wait =
          std::max(1, quiet_ms - static_cast<int>(ms_between(last, now)));
      const int ready = poll(&fd, 1, wait);
      if (ready <= 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t count = read(master_, buffer, sizeof buffer);
      if (count <= 0) {
        if (count < 0 && errno == EINTR) continue;
        output.has_ended = true;  // EIO: the program has closed the tty
        output.ended_at = Clock::now();
        break;
      }
      last = Clock::now();
      output.last_byte = last;
      output.bytes += static_cast<std::size_t>(count);
      // Fed before the loop comes round, so is_done judges the screen with these bytes on it.
      model_.feed(buffer, static_cast<std::size_t>(count));
    }
    if (output.bytes == 0) {
      output.last_byte = begin;
    }
    return output;
  }

  void type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) !=
        static_cast<ssize_t>(keys.size())) {
      std::perror("write to the pty");
    }
  }

  // The key as xterm sends it in the cursor-key mode the program set.
  void type_down() {
    type(model_.is_in_application_cursor_mode() ? "\x1bOB" : "\x1b[B");
  }

  // Reads to the end of output, then reaps the program; its peak RSS in kB.
  std::pair<Output, long> finish(int limit_ms) {
    // With the quiet time equal to the limit, silence cannot end the read early: it lasts until
    // the tty closes or the limit is reached.
    Output output = read_until_quiet(limit_ms, limit_ms);
    rusage usage{};
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    // The tty can close a little before the process is gone, so its end is polled for each
    // millisecond with a deadline of its own. A program that outlives it is killed, and the wait4
    // after that may block because the end is then certain.
    while (wait4(pid_, &status, WNOHANG, &usage) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        wait4(pid_, &status, 0, &usage);
        break;
      }
      usleep(1000);
    }
    // Keeps the destructor from signalling a pid that has been reaped and that the system may have
    // given to another process.
    has_exited_ = true;
    return {output, usage.ru_maxrss};
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool has_exited_ = false;
  Clock::time_point started_;
  TerminalModel model_;
};

// CPU time of another process, in ms.
double cpu_ms(pid_t pid) {
  // The process's CPU clock counts user and system time of all its threads in nanoseconds, finer
  // than the ticks in /proc. It must be read while the process exists; otherwise the result is -1.
  clockid_t clock;
  if (clock_getcpuclockid(pid, &clock) != 0) {
    return -1;
  }
  timespec time{};
  if (clock_gettime(clock, &time) != 0) {
    return -1;
  }
  return time.tv_sec * 1e3 + time.tv_nsec / 1e6;
}

// A field of /proc/PID/status, as a number (kB for memory).
long status_field(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The match is tied to the line's start and includes the colon, so "voluntary_ctxt_switches"
    // does not find the "nonvoluntary_ctxt_switches" line.
    if (line.rfind(name + ":", 0) == 0) {
      // atol skips the tab after the colon and stops at the unit, so "VmRSS:", a tab and "1234 kB"
      // give 1234.
      return std::atol(line.c_str() + name.size() + 1);
    }
  }
  return -1;
}

// Each time a sleeping process wakes and goes back to sleep it adds a voluntary switch, so the
// growth of this sum over an idle period tells how often it woke.
long context_switches(pid_t pid) {
  return status_field(pid, "voluntary_ctxt_switches") +
         status_field(pid, "nonvoluntary_ctxt_switches");
}

bool has_program(const std::string& name) {
  // The name goes into the shell line unquoted, so it has to be a plain word.
  const std::string command = "command -v " + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Syscalls that `pid` makes in `ms`, counted by strace -c; -1 without strace.
// Attaching interrupts the wait the program is in; the kernel's
// restart_syscall that resumes it is left out.
long syscalls_while_idle(pid_t pid, int ms, const std::string& out_file) {
  const pid_t tracer = fork();
  if (tracer == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    dup2(null, STDOUT_FILENO);
    const std::string target = std::to_string(pid);
    execlp("strace", "strace", "-c", "-o", out_file.c_str(), "-p",
           target.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  usleep(static_cast<useconds_t>(ms) * 1000);
  // On SIGINT strace detaches, leaves the program running and writes its table; SIGKILL would
  // leave no table to read.
  kill(tracer, SIGINT);
  int status = 0;
  waitpid(tracer, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return -1;  // no strace
  }
  std::ifstream file(out_file);
  if (!file) {
    return -1;  // strace could not attach
  }
  std::string line;
  long calls = 0;
  long restarted = 0;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::vector<std::string> parts;
    // The table's columns are % time, seconds, usecs/call, calls, errors, syscall. The errors
    // column is blank when there were none, so the name is taken from the end and the calls from
    // the fourth word: "100.00 0.000120 12 10 total" gives 10.
    for (std::string word; words >> word;) parts.push_back(word);
    if (parts.size() >= 5 && parts.back() == "total") {
      calls = std::atol(parts[3].c_str());
    } else if (parts.size() >= 5 && parts.back() == "restart_syscall") {
      restarted += std::atol(parts[3].c_str());
    }
  }
  file.close();
  std::remove(out_file.c_str());
  return calls - restarted;
}

// ---------------------------------------------------------------------------
// The programs measured.

struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::string exit_key;  // F7 for Korva and the floor, Enter for the peers
};

// Samples by figure name. The names are also the row labels in main's figure_order, so they must
// match to the letter: a name missing there is collected but not printed.
struct Figures {
  std::map<std::string, std::vector<double>> values;
  void add(const std::string& figure, double value) {
    values[figure].push_back(value);
  }
};

// Used both for the Downs typed under callgrind and as the divisor that gives the cost of one, so
// the two stay equal.
constexpr int kDowns = 9;

// One run: start, first screen, Downs, idle, exit.
void measure_once(const Program& program, const std::string& directory,
                  Figures& figures, bool measure_idle) {
  Session session(program.argv, directory);
  // The first screen counts as complete after 150 ms of silence. That wait is not in the figure,
  // which ends at the last byte.
  const Output first = session.read_until_quiet(150, 5000);
  figures.add("start-up to first screen, ms",
              ms_between(session.started(), first.last_byte));
  figures.add("CPU to first screen, ms", cpu_ms(session.pid()));
  figures.add("bytes, first screen", static_cast<double>(first.bytes));
  const std::size_t text = session.model().text_bytes();
  figures.add("bytes of its visible text", static_cast<double>(text));
  figures.add("first screen / its text",
              text == 0 ? 0 : static_cast<double>(first.bytes) / text);
  if (measure_idle) {
    const double cpu_before = cpu_ms(session.pid());
    const long switches_before = context_switches(session.pid());
    // Quiet time and limit are both 2000, so this watches for the full 2 s even if the program
    // writes meanwhile.
    const Output idle = session.read_until_quiet(2000, 2000);
    figures.add("idle 2 s: CPU, us",
                (cpu_ms(session.pid()) - cpu_before) * 1000);
    figures.add(
        "idle 2 s: wake-ups",
        static_cast<double>(context_switches(session.pid()) - switches_before));
    figures.add("idle 2 s: bytes written", static_cast<double>(idle.bytes));
    // Comes after the other idle figures because attaching strace wakes the program, which would
    // add to its CPU time and switches.
    const long calls = syscalls_while_idle(
        session.pid(), 1000, directory + "/strace." + std::to_string(getpid()));
    // Without a count the figure gets no sample and its cell shows "-", rather than a false 0.
    if (calls >= 0) {
      figures.add("idle 1 s: syscalls (strace)", static_cast<double>(calls));
    }
  }
  std::vector<double> bytes;
  for (int i = 0; i < kDowns; ++i) {
    session.type_down();
    const auto typed = Clock::now();
    // Each Down is read to its end before the next is typed, so its bytes are not mixed with those
    // of the one after. The 40 ms of silence are not part of the time, which ends at the last
    // byte.
    const Output moved = session.read_until_quiet(40, 2000);
    figures.add("Down: key to screen, ms", ms_between(typed, moved.last_byte));
    figures.add("bytes per Down", static_cast<double>(moved.bytes));
  }
  // The peak so far, read before the end: wait4's ru_maxrss would count
  // the harness's own pages, which the child had between fork and exec.
  const long peak_kb = status_field(session.pid(), "VmHWM");
  session.type(program.exit_key);
  const Output last = session.finish(3000).first;
  figures.add("bytes for F7 (peers: Enter)", static_cast<double>(last.bytes));
  figures.add("peak RSS, kB", static_cast<double>(peak_kb));
}

// Instructions of a whole run under callgrind: start, `downs` Downs, exit.
double callgrind_instructions(const Program& program,
                              const std::string& directory, int downs) {
  // The pid in the name keeps two benchmarks that run at once apart.
  const std::string out_file =
      directory + "/callgrind." + std::to_string(getpid());
  std::vector<std::string> argv = {"valgrind", "--tool=callgrind", "-q",
                                   "--callgrind-out-file=" + out_file};
  argv.insert(argv.end(), program.argv.begin(), program.argv.end());
  {
    // The block ends the session before the file is read: callgrind writes its totals when the
    // program exits, and finish() waits for that.
    Session session(argv, directory);
    // Programs run many times slower under valgrind, so pauses inside one screen are longer and
    // the quiet times here are well above those of measure_once.
    session.read_until_quiet(700, 30000);
    for (int i = 0; i < downs; ++i) {
      session.type_down();
      // Waits for each move on its own. Keys typed in one go could arrive in a single read and be
      // answered by a single redraw, as korva_floor does, and the count per Down would come out
      // too low.
      session.read_until_quiet(300, 10000);
    }
    session.type(program.exit_key);
    session.finish(30000);
  }
  std::ifstream file(out_file);
  std::string line;
  // Stays -1 when there is no file or no total in it; callers keep just counts above 0.
  double total = -1;
  while (std::getline(file, line)) {
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
      total = std::atof(line.c_str() + line.find(':') + 1);
    }
  }
  std::remove(out_file.c_str());
  return total;
}

// ---------------------------------------------------------------------------
// The wrapper's round trip: F1, then "y" on an entry whose command is true,
// until the menu's next first screen is complete.

struct RoundTrips {
  // One time for each completed trip, in the order they were made; main compares the first half
  // with the last.
  std::vector<double> ms;
  long rss_after_first = 0, rss_after_last = 0;
  long hwm_after_first = 0, hwm_after_last = 0;
  // Set after the last trip has come back. When false, the `_last` memory values were not read.
  bool complete = false;
};

RoundTrips measure_round_trips(const std::string& korva,
                               const std::string& directory, int count) {
  RoundTrips trips;
  // One session serves all trips, since growth in memory or time from trip to trip is part of what
  // is measured.
  Session session({korva, directory}, directory);
  session.read_until_quiet(150, 5000);
  // The screen's text serves as the mark for "back at the menu", so the first screen has to read
  // the same each time it is drawn; anything on it that changed would make each trip run into its
  // limit.
  const std::string first_screen = session.model().text();
  const auto is_first_screen = [&] {
    return session.model().text() == first_screen;
  };
  for (int i = 0; i < count; ++i) {
    session.type("\x1bOP");  // F1
    session.read_until_quiet(30, 2000);
    session.type("y");
    const auto typed = Clock::now();
    const Output back = session.read_until_quiet(30, 5000, is_first_screen);
    if (back.has_ended || !is_first_screen()) {
      // The trips made so far are kept and `complete` stays false; the session's destructor ends
      // the program.
      return trips;
    }
    trips.ms.push_back(ms_between(typed, back.last_byte));
    if (i == 0) {
      // The baseline is taken after one trip rather than at start, so that memory needed once for
      // the first trip does not pass for growth.
      trips.rss_after_first = status_field(session.pid(), "VmRSS");
      trips.hwm_after_first = status_field(session.pid(), "VmHWM");
    }
  }
  trips.rss_after_last = status_field(session.pid(), "VmRSS");
  trips.hwm_after_last = status_field(session.pid(), "VmHWM");
  trips.complete = true;
  session.type("\x1b[18~");  // F7
  session.finish(3000);
  return trips;
}

// The time from fork to the end of `sh -c true` on the pty: the shell's
// start-up that each round trip pays.
double shell_start_ms(const std::string& directory) {
  Session session({"/bin/sh", "-c", "true"}, directory);
  const Output output = session.finish(3000).first;
  // Uses the closing of the tty, not the last byte, because `true` writes nothing.
  return ms_between(session.started(), output.ended_at);
}

// ---------------------------------------------------------------------------
// The table.

struct Summary {
  double median = 0, min = 0, max = 0;
  bool present = false;
};

// Takes a copy to sort, so the caller's samples keep their order; main still needs trips.ms in
// order of time after summarising it.
Summary summarise(std::vector<double> values) {
  Summary summary;
  if (values.empty()) {
    return summary;
  }
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // With an even count the two middle values are averaged: {1, 2, 4, 10} gives 3.
  summary.median =
      n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  summary.min = values.front();
  summary.max = values.back();
  summary.present = true;
  return summary;
}

std::string number(double value) {
  char text[32];
  // Precision follows size so that the cells stay narrow: 1234567 gives "1.23 M", 15300 "15.3 k",
  // 250.4 "250", 12.34 "12.3" and 0.5 "0.50". Whole numbers below 10000 have no decimals, so 3
  // gives "3".
  const double size = std::abs(value);
  if (size >= 1e6) {
    std::snprintf(text, sizeof text, "%.2f M", value / 1e6);
  } else if (size >= 1e4) {
    std::snprintf(text, sizeof text, "%.1f k", value / 1e3);
  } else if (size >= 100 || value == static_cast<long>(value)) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else if (size >= 10) {
    std::snprintf(text, sizeof text, "%.1f", value);
  } else {
    std::snprintf(text, sizeof text, "%.2f", value);
  }
  return text;
}

std::string cell(const Summary& summary) {
  if (!summary.present) {
    return "-";
  }
  // Compares the printed forms, not the values: 15310 and 15340 both print as "15.3 k", and a
  // range between two equal texts would say nothing.
  if (number(summary.min) == number(summary.max)) {
    return number(summary.median);
  }
  return number(summary.median) + " (" + number(summary.min) + "-" +
         number(summary.max) + ")";
}

std::string ratio(const Summary& value, const Summary& floor) {
  // An empty text keeps a division by zero or by a missing floor out of the table.
  if (!value.present || !floor.present || floor.median == 0) {
    return "";
  }
  char text[32];
  std::snprintf(text, sizeof text, " %.2fx", value.median / floor.median);
  return text;
}

void write_entry(const std::string& directory, char letter,
                 const std::string& description, const std::string& command) {
  // Pads a short text and cuts a long one, so that both fields are exactly 36 bytes.
  auto padded = [](std::string text) {
    text.resize(36, ' ');
    return text;
  };
  std::string bytes = padded(description) + "\r\n" + padded(command) + "\r\n";
  // Two fields of 36 and two line ends of 2 make 76 bytes; 52 bytes of 0x1A fill the file up to
  // 128.
  bytes.resize(128, '\x1a');
  std::ofstream(directory + "/" + letter, std::ios::binary) << bytes;
}

// Runs parallel to kCommands: index 0 is file A, index 9 file J. The peers' lists are built from
// the same texts, so all menus show the same entries.
const char* kDescriptions[] = {
    "Does nothing: true",      "List the files in this dir",
    "Free space on the disks", "Memory in use",
    "Date and time",           "Running programs",
    "Edit the notes file",     "A shell",
    "Who is logged in",        "Uptime and load",
};
// The first command has to stay `true`: the round trip runs it, and any other would add its own
// run time to the figure.
const char* kCommands[] = {"true", "ls -la",   "df -h", "free -h", "date",
                           "top",  "vi notes", "sh",    "who",     "uptime"};

// Median instruction counts of korva-menu in `build`: start + F7, and one
// Down (from runs with and without nine Downs). 0 for a count callgrind did
// not give.
struct MenuCounts {
  double start_exit = 0;
  double per_move = 0;
};

MenuCounts count_menu_instructions(const std::string& build,
                                   const std::string& directory, int runs) {
  const Program menu = {"Korva", {build + "/korva-menu"}, "\x1b[18~"};
  std::vector<double> start_exit, per_move;
  for (int run = 0; run < runs; ++run) {
    const double plain = callgrind_instructions(menu, directory, 0);
    const double with_downs = callgrind_instructions(menu, directory, kDowns);
    if (plain > 0) start_exit.push_back(plain);
    if (plain > 0 && with_downs > 0) {
      // Start and exit are in both counts and cancel out: 545000 with nine Downs less 500000
      // without leaves 45000, or 5000 a move.
      per_move.push_back((with_downs - plain) / kDowns);
    }
  }
  const auto median = [](std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // The middle of an odd number of runs; of an even number it takes the upper of the two middle
    // ones.
    return values[values.size() / 2];
  };
  return {median(start_exit), median(per_move)};
}

// The directory this program was started from.
std::string own_directory() {
  char path[PATH_MAX];
  // readlink does not end the text with a zero byte, so the string is built from the length it
  // returns.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    return ".";
  }
  std::string directory(path, static_cast<std::size_t>(length));
  return directory.substr(0, directory.rfind('/'));
}

int speed_guard(const std::string& build, const std::string& directory,
                double max_start, double max_move) {
  if (!has_program("valgrind")) {
    std::fprintf(stderr, "speed guard: valgrind is not installed\n");
    return 1;
  }
  // The dynamic linker reads every variable of the environment at start, so
  // the menu runs with only PATH (and the TERM and locale a session sets):
  // the same count on any machine, whatever the caller's environment holds.
  const char* path = std::getenv("PATH");
  // Copied before clearenv, after which the pointer from getenv may no longer be valid. PATH has
  // to survive because sessions find valgrind through it.
  const std::string kept_path = path != nullptr ? path : "/usr/bin:/bin";
  clearenv();
  setenv("PATH", kept_path.c_str(), 1);
  const MenuCounts counts = count_menu_instructions(build, directory, 3);
  // A count of 0 means callgrind gave none, and that fails the guard instead of passing as very
  // fast.
  const bool start_ok = counts.start_exit > 0 && counts.start_exit <= max_start;
  const bool move_ok = counts.per_move > 0 && counts.per_move <= max_move;
  std::printf(
      "speed guard, %s/korva-menu under callgrind (median of 3; "
      "environment: PATH, TERM, LC_ALL, LANG):\n"
      "  start + F7: %.0f instructions (at most %.0f): %s\n"
      "  one move:   %.0f instructions (at most %.0f): %s\n",
      build.c_str(), counts.start_exit, max_start, start_ok ? "ok" : "TOO MANY",
      counts.per_move, max_move, move_ok ? "ok" : "TOO MANY");
  // The floor built beside this program, for scale; the limits alone decide.
  if (const std::string floor = own_directory() + "/korva_floor_terminfo";
      access(floor.c_str(), X_OK) == 0) {
    const Program floor_program = {"floor", {floor}, "\x1b[18~"};
    std::vector<double> floor_counts;
    for (int run = 0; run < 3; ++run) {
      floor_counts.push_back(
          callgrind_instructions(floor_program, directory, 0));
    }
    std::sort(floor_counts.begin(), floor_counts.end());
    // Three counts were taken, so index 1 is the median. A failed run counts as -1 and sorts to
    // the front; when two or more fail, the median is not above 0 and the line is left out.
    if (floor_counts[1] > 0) {
      std::printf(
          "  the terminfo floor, start + F7: %.0f instructions; "
          "korva-menu is %.2f x that\n",
          floor_counts[1], counts.start_exit / floor_counts[1]);
    }
  }
  return start_ok && move_ok ? 0 : 1;
}

void write_bench_menu(const std::string& directory) {
  for (int i = 0; i < 10; ++i) {
    write_entry(directory, static_cast<char>('A' + i), kDescriptions[i],
                kCommands[i]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  int round_trips = 100;
  int callgrind_runs = 3;
  bool is_speed_guard = false;
  double max_start = 0, max_move = 0;
  std::string build, static_build;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      // atoi gives 0 for text that is no number, and the max turns that into one run, so the
      // medians have at least one sample.
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--round-trips" && i + 1 < argc) {
      round_trips = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--no-callgrind") {
      callgrind_runs = 0;
    } else if (arg == "--static-build" && i + 1 < argc) {
      static_build = argv[++i];
    } else if (arg == "--speed-guard" && i + 2 < argc) {
      is_speed_guard = true;
      max_start = std::atof(argv[++i]);
      max_move = std::atof(argv[++i]);
    } else {
      build = arg;
    }
  }
  if (build.empty()) {
    std::fprintf(stderr,
                 "usage: korva_pty_bench [--runs N] [--round-trips N] "
                 "[--no-callgrind] [--static-build DIR] BUILD_DIR\n"
                 "       korva_pty_bench --speed-guard MAX_START MAX_MOVE "
                 "BUILD_DIR\n");
    return 2;
  }
  char real[PATH_MAX];
  // Made absolute because each session changes to the temporary directory before exec, where a
  // relative build path would not be found.
  if (realpath(build.c_str(), real) == nullptr) {
    std::perror(build.c_str());
    return 2;
  }
  build = real;
  // With SIGPIPE ignored, a write to a closed pipe returns an error instead of ending the
  // benchmark before it has removed its directory.
  signal(SIGPIPE, SIG_IGN);

  char pattern[] = "/tmp/korva-bench-XXXXXX";
  const std::string directory = mkdtemp(pattern);
  write_bench_menu(directory);
  const std::string remove = "rm -rf '" + directory + "'";
  if (is_speed_guard) {
    const int verdict = speed_guard(build, directory, max_start, max_move);
    // The directory is removed on this path too; if that fails, the exit code is 1 even when the
    // counts are within their limits.
    return std::system(remove.c_str()) == 0 ? verdict : 1;
  }

  // The floor that links libtinfo is the one the packaged menu is set
  // beside: it pays for what every terminfo program pays at its start.
  std::vector<Program> programs = {
      {"Korva", {build + "/korva-menu"}, "\x1b[18~"},
      {"terminfo floor", {build + "/bench/korva_floor_terminfo"}, "\x1b[18~"},
      {"floor", {build + "/bench/korva_floor"}, "\x1b[18~"},
  };
  if (!static_build.empty()) {
    if (realpath(static_build.c_str(), real) == nullptr) {
      std::perror(static_build.c_str());
      return 2;
    }
    // Goes in at index 1 to stand beside the first menu, which moves the terminfo floor from 1 to
    // 2; floor_index below allows for that. The first menu must stay at 0, where the table looks
    // for it.
    programs.insert(
        programs.begin() + 1,
        {"Korva static", {std::string(real) + "/korva-menu"}, "\x1b[18~"});
  }
  {
    // After the text come height, width and the number of list rows, then a tag and a description
    // for each entry, which the loop appends.
    std::vector<std::string> dialog = {"dialog", "--menu", "Korva",
                                       "25",     "80",     "10"};
    std::vector<std::string> whiptail = {"whiptail", "--menu", "Korva",
                                         "25",       "80",     "10"};
    std::vector<std::string> iselect = {"iselect"};
    for (int i = 0; i < 10; ++i) {
      const std::string tag(1, static_cast<char>('A' + i));
      for (auto* list : {&dialog, &whiptail}) {
        list->push_back(tag);
        list->push_back(kDescriptions[i]);
      }
      // iselect takes one argument for each line, and <s> marks the line as one that can be
      // chosen.
      iselect.push_back(std::string("<s>") + tag + "   " + kDescriptions[i]);
    }
    if (has_program("dialog")) programs.push_back({"dialog", dialog, "\r"});
    if (has_program("whiptail"))
      programs.push_back({"whiptail", whiptail, "\r"});
    if (has_program("iselect")) programs.push_back({"iselect", iselect, "\r"});
  }
  const bool has_valgrind = callgrind_runs > 0 && has_program("valgrind");
  const bool has_strace = has_program("strace");

  // results[p] belongs to programs[p], so programs must not change in order or number from here
  // on.
  std::vector<Figures> results(programs.size());
  for (int run = 0; run < runs; ++run) {
    // Interleaved, so that a slow moment of the machine falls on all.
    for (std::size_t p = 0; p < programs.size(); ++p) {
      measure_once(programs[p], directory, results[p], true);
    }
    // Progress goes to stderr, so that stdout holds just the table and can be sent to a file.
    std::fprintf(stderr, "run %d of %d done\n", run + 1, runs);
  }
  if (has_valgrind) {
    for (std::size_t p = 0; p < programs.size(); ++p) {
      for (int run = 0; run < callgrind_runs; ++run) {
        const double start_exit =
            callgrind_instructions(programs[p], directory, 0);
        const double with_downs =
            callgrind_instructions(programs[p], directory, kDowns);
        if (start_exit > 0) {
          results[p].add("instructions, start + F7 (peers: Enter)", start_exit);
        }
        if (start_exit > 0 && with_downs > 0) {
          results[p].add("instructions per Down",
                         (with_downs - start_exit) / kDowns);
        }
      }
    }
    std::fprintf(stderr, "callgrind done\n");
  }
  std::vector<double> shell_starts;
  // At least 7 samples even with a small --runs, as one shell start is cheap and the times
  // scatter.
  for (int run = 0; run < std::max(runs, 7); ++run) {
    shell_starts.push_back(shell_start_ms(directory));
  }
  const RoundTrips trips =
      measure_round_trips(build + "/korva", directory, round_trips);
  std::fprintf(stderr, "round trips done\n");

  const char* figure_order[] = {
      "start-up to first screen, ms",
      "CPU to first screen, ms",
      "bytes, first screen",
      "bytes of its visible text",
      "first screen / its text",
      "bytes per Down",
      "Down: key to screen, ms",
      "bytes for F7 (peers: Enter)",
      "peak RSS, kB",
      "idle 2 s: CPU, us",
      "idle 2 s: wake-ups",
      "idle 2 s: bytes written",
      "idle 1 s: syscalls (strace)",
      "instructions, start + F7 (peers: Enter)",
      "instructions per Down",
  };
  std::printf(
      "Terminal benchmark: %d runs (callgrind: %d), 80 x 25, "
      "TERM=xterm-256color, LC_ALL=C.UTF-8; median (min-max), "
      "ratio to the terminfo floor\n\n",
      runs, has_valgrind ? callgrind_runs : 0);
  std::printf("| figure |");
  for (const Program& program : programs) {
    std::printf(" %s |", program.name.c_str());
  }
  std::printf("\n|---|");
  for (std::size_t p = 0; p < programs.size(); ++p) std::printf("---|");
  std::printf("\n");
  const std::size_t floor_index = static_build.empty() ? 1 : 2;
  for (const char* figure : figure_order) {
    const Summary korva = summarise(results[0].values[figure]);
    // A row without a value for the menu is left out, as happens to the instruction rows under
    // --no-callgrind and to the syscall row without strace.
    if (!korva.present) continue;
    const Summary floor = summarise(results[floor_index].values[figure]);
    std::printf("| %s |", figure);
    for (std::size_t p = 0; p < programs.size(); ++p) {
      // operator[] creates an empty list for a figure the program has no samples of, and summarise
      // marks that as not present, so the cell shows "-".
      const Summary value = summarise(results[p].values[figure]);
      std::printf(" %s%s |", cell(value).c_str(),
                  p == floor_index ? "" : ratio(value, floor).c_str());
    }
    std::printf("\n");
  }

  const Summary floor_start =
      summarise(results[floor_index].values["start-up to first screen, ms"]);
  std::printf(
      "\nThe wrapper's round trip (korva; F1, y on an entry whose "
      "command is true, until the next first screen): %zu of %d\n\n",
      trips.ms.size(), round_trips);
  std::printf("| figure | value |\n|---|---|\n");
  if (!trips.ms.empty()) {
    const Summary all = summarise(trips.ms);
    std::printf("| round trip, ms | %s |\n", cell(all).c_str());
    const Summary korva_start =
        summarise(results[0].values["start-up to first screen, ms"]);
    const Summary shell = summarise(shell_starts);
    std::printf(
        "| start-up: floor / sh -c true / korva-menu, ms | %s / %s / "
        "%s |\n",
        number(floor_start.median).c_str(), number(shell.median).c_str(),
        number(korva_start.median).c_str());
    std::printf("| round trip / floor's start-up | %.2fx |\n",
                all.median / floor_start.median);
    std::printf(
        "| round trip / (sh -c true + korva-menu start-ups) | %.2fx "
        "|\n",
        all.median / (shell.median + korva_start.median));
    // Growth shows as a later half slower than the first; the medians of
    // 50 trips each are steadier than those of fewer.
    const std::size_t half = std::max<std::size_t>(1, trips.ms.size() / 2);
    const Summary first(summarise(
        std::vector<double>(trips.ms.begin(), trips.ms.begin() + half)));
    const Summary last(
        summarise(std::vector<double>(trips.ms.end() - half, trips.ms.end())));
    std::printf("| round trip, first %zu / last %zu, ms | %s / %s |\n", half,
                half, number(first.median).c_str(),
                number(last.median).c_str());
  }
  if (trips.complete) {
    std::printf("| korva RSS after trip 1 / after the last, kB | %ld / %ld |\n",
                trips.rss_after_first, trips.rss_after_last);
    std::printf(
        "| korva peak RSS after trip 1 / after the last, kB | %ld / "
        "%ld |\n",
        trips.hwm_after_first, trips.hwm_after_last);
  } else {
    std::printf(
        "| round trips | stopped early: the menu did not come back "
        "|\n");
  }
  if (!has_strace) {
    std::printf("\n(strace is not installed: no syscall count)\n");
  }
  return std::system(remove.c_str()) == 0 ? 0 : 1;
}
