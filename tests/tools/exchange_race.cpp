// A neighbour's race tool for the end-to-end attacks: waits, with inotify,
// for the moment a file is closed in a directory and then swaps two names
// in one step (renameat2 with RENAME_EXCHANGE), as fast as the kernel lets
// a user who may write the directory that holds them.
//
//   exchange_race [--after-made DIR PREFIX] [--written] WATCHED NAME A B
//   exchange_race --now A B
//
// NAME closed in the directory WATCHED (after a write, with --written; any
// close otherwise) sets off the exchange of the paths A and B. With
// --after-made it first waits for a name beginning with PREFIX to be made
// in DIR, and an A of "@" stands for that name. Every watch is in place
// before "ready" is written to standard output; "exchanged" follows the
// exchange. --now exchanges at once. Ends with 0 after the exchange, 1 when
// it fails, 2 on misuse.
#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int kUsage = 2;

struct Watch {
  int descriptor = -1;
  std::string directory;
};

// Reads events until one on `watch` names `wanted` (or, with `is_prefix`,
// a name that begins with it) and puts that name in `found`; false on a
// read error.
bool wait_for_name(int inotify, const Watch& watch, std::string_view wanted,
                   bool is_prefix, std::string& found) {
  alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
  for (;;) {
    const ssize_t n = read(inotify, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(&buffer[at]);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->wd != watch.descriptor || event->len == 0) {
        continue;
      }
      const std::string_view name(event->name);
      if (is_prefix ? name.starts_with(wanted) : name == wanted) {
        found = std::string(name);
        return true;
      }
    }
  }
}

int usage() {
  std::fputs(
      "usage: exchange_race [--after-made DIR PREFIX] [--written] WATCHED "
      "NAME A B\n"
      "       exchange_race --now A B\n",
      stderr);
  return kUsage;
}

int exchange(const std::string& first, const char* second) {
  if (renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second, RENAME_EXCHANGE) !=
      0) {
    std::fprintf(stderr, "exchange_race: cannot exchange %s and %s: %s\n",
                 first.c_str(), second, std::strerror(errno));
    return 1;
  }
  std::printf("exchanged %s %s\n", first.c_str(), second);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--now") {
    return exchange(argv[2], argv[3]);
  }
  int next = 1;
  const char* made_directory = nullptr;
  const char* made_prefix = nullptr;
  std::uint32_t close_mask = IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;
  while (next < argc && argv[next][0] == '-') {
    const std::string_view option(argv[next]);
    if (option == "--after-made" && next + 2 < argc) {
      made_directory = argv[next + 1];
      made_prefix = argv[next + 2];
      next += 3;
    } else if (option == "--written") {
      close_mask = IN_CLOSE_WRITE;
      ++next;
    } else {
      return usage();
    }
  }
  if (argc - next != 4) {
    return usage();
  }
  const char* watched = argv[next];
  const std::string_view name = argv[next + 1];
  std::string first = argv[next + 2];
  const char* second = argv[next + 3];

  const int inotify = inotify_init1(IN_CLOEXEC);
  Watch made;
  if (made_directory != nullptr) {
    made = {inotify_add_watch(inotify, made_directory, IN_CREATE | IN_MOVED_TO),
            made_directory};
  }
  const Watch closed{inotify_add_watch(inotify, watched, close_mask), watched};
  if (inotify < 0 || closed.descriptor < 0 ||
      (made_directory != nullptr && made.descriptor < 0)) {
    std::fprintf(stderr, "exchange_race: cannot watch: %s\n",
                 std::strerror(errno));
    return 1;
  }
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  std::string found;
  if (made_directory != nullptr) {
    if (!wait_for_name(inotify, made, made_prefix, true, found)) {
      return 1;
    }
    if (first == "@") {
      first = std::string(made_directory) + "/" + found;
    }
  }
  if (!wait_for_name(inotify, closed, name, false, found)) {
    return 1;
  }
  return exchange(first, second);
}
