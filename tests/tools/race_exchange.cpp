// The race tool of the attack tests: a hostile user's program that watches
// a directory with inotify and, the moment a given event comes for a given
// name, swaps two paths with one renameat2(RENAME_EXCHANGE), as fast as a
// process can answer an event and as any user who may write the
// directories that hold them.
//
//   race_exchange [--nth N] [--every] [--after-made DIR PREFIX]
//                 DIRECTORY EVENTS NAME PATH1 PATH2
//   race_exchange --now PATH1 PATH2
//
//   EVENTS  a comma list of open, create, close_write, close_nowrite,
//           close (both closes), moved_to, delete
//   NAME    the name the event is for; "." for the directory itself; a
//           trailing "*" matches a prefix
//   --nth N swap at the Nth matching event (1 unless told), then end
//   --every swap at every matching event from the Nth on, until killed; a
//           swap that fails waits for the next one
//   --after-made DIR PREFIX  count the events only once a name beginning
//           with PREFIX has been made (created or moved) in DIR; a PATH1
//           of "@" stands for DIR/that name
//   --now   swap PATH1 and PATH2 at once
//
// Every watch is in place before "ready" is written to standard output;
// "exchanged N PATH1 PATH2" follows each swap. Ends with 0 after the swap
// (without --every), 1 when a watch or a swap fails, 2 on misuse.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int kUsage = 2;

struct EventName {
  std::string_view name;
  std::uint32_t mask;
};

constexpr EventName kEvents[] = {
    {"open", IN_OPEN},
    {"create", IN_CREATE},
    {"close_write", IN_CLOSE_WRITE},
    {"close_nowrite", IN_CLOSE_NOWRITE},
    {"close", IN_CLOSE_WRITE | IN_CLOSE_NOWRITE},
    {"moved_to", IN_MOVED_TO},
    {"delete", IN_DELETE},
};

int usage() {
  std::fputs(
      "usage: race_exchange [--nth N] [--every] [--after-made DIR PREFIX] "
      "DIRECTORY EVENTS NAME PATH1 PATH2\n"
      "       race_exchange --now PATH1 PATH2\n",
      stderr);
  return kUsage;
}

bool parse_events(std::string_view list, std::uint32_t& mask) {
  mask = 0;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view word = list.substr(0, comma);
    bool is_known = false;
    for (const EventName& event : kEvents) {
      if (event.name == word) {
        mask |= event.mask;
        is_known = true;
      }
    }
    if (!is_known) {
      return false;
    }
    list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
  }
  return mask != 0;
}

// The event's name: "." for the watched directory itself.
std::string_view name_of(const inotify_event& event) {
  return event.len > 0 ? std::string_view(event.name) : std::string_view(".");
}

bool matches(std::string_view pattern, std::string_view name) {
  if (!pattern.empty() && pattern.back() == '*') {
    return name.starts_with(pattern.substr(0, pattern.size() - 1));
  }
  return name == pattern;
}

bool exchange(const std::string& first, const char* second, long count) {
  if (renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second, RENAME_EXCHANGE) !=
      0) {
    std::fprintf(stderr, "race_exchange: cannot exchange %s and %s: %s\n",
                 first.c_str(), second, std::strerror(errno));
    return false;
  }
  std::printf("exchanged %ld %s %s\n", count, first.c_str(), second);
  std::fflush(stdout);
  return true;
}

struct Options {
  long nth = 1;
  bool is_every = false;
  const char* made_directory = nullptr;
  const char* made_prefix = nullptr;
};

// The options before the operands; the index of the first operand, or 0 on
// misuse.
int parse_options(int argc, char** argv, Options& options) {
  int at = 1;
  for (; at < argc && argv[at][0] == '-'; ++at) {
    const std::string_view option = argv[at];
    if (option == "--every") {
      options.is_every = true;
    } else if (option == "--nth" && at + 1 < argc) {
      char* end = nullptr;
      options.nth = std::strtol(argv[++at], &end, 10);
      if (*end != '\0' || options.nth < 1) {
        return 0;
      }
    } else if (option == "--after-made" && at + 2 < argc) {
      options.made_directory = argv[at + 1];
      options.made_prefix = argv[at + 2];
      at += 2;
    } else {
      return 0;
    }
  }
  return at;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--now") {
    return exchange(argv[2], argv[3], 1) ? 0 : 1;
  }
  Options options;
  const int at = parse_options(argc, argv, options);
  std::uint32_t mask = 0;
  if (at == 0 || argc - at != 5 || !parse_events(argv[at + 1], mask)) {
    return usage();
  }
  const char* directory = argv[at];
  const std::string_view pattern = argv[at + 2];
  std::string first = argv[at + 3];
  const char* second = argv[at + 4];

  const int watcher = inotify_init1(IN_CLOEXEC);
  const int watch =
      watcher < 0 ? -1 : inotify_add_watch(watcher, directory, mask);
  int made_watch = -1;
  if (watch >= 0 && options.made_directory != nullptr) {
    // IN_MASK_ADD: the same directory twice keeps both masks.
    made_watch = inotify_add_watch(watcher, options.made_directory,
                                   IN_CREATE | IN_MOVED_TO | IN_MASK_ADD);
  }
  if (watch < 0 || (options.made_directory != nullptr && made_watch < 0)) {
    std::fprintf(stderr, "race_exchange: cannot watch: %s\n",
                 std::strerror(errno));
    return 1;
  }
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  // Until the name is made, events of the directory watched pass unseen.
  bool is_made = options.made_directory == nullptr;
  alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
  long seen = 0;
  long exchanged = 0;
  for (;;) {
    const ssize_t n = read(watcher, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      std::perror("race_exchange: read");
      return 1;
    }
    for (ssize_t offset = 0; offset < n;) {
      const auto* event =
          reinterpret_cast<const inotify_event*>(&buffer[offset]);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (!is_made) {
        if (event->wd == made_watch && event->len > 0 &&
            (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 &&
            name_of(*event).starts_with(options.made_prefix)) {
          is_made = true;
          if (first == "@") {
            first = std::string(options.made_directory) + "/" + event->name;
          }
        }
        continue;
      }
      if (event->wd != watch || (event->mask & mask) == 0 ||
          !matches(pattern, name_of(*event)) || ++seen < options.nth) {
        continue;
      }
      if (!exchange(first, second, exchanged + 1)) {
        if (!options.is_every) {
          return 1;
        }
        continue;
      }
      ++exchanged;
      if (!options.is_every) {
        return 0;
      }
    }
  }
}
