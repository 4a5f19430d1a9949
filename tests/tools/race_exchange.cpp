// The race tool of the attack tests: a hostile user's program that watches
// a directory with inotify and, the moment a given event comes for a given
// name, swaps two paths with one renameat2(RENAME_EXCHANGE), as fast as a
// process can answer an event. It prints "ready" once the watch is set, and
// "exchanged N" after each swap.
//
// Usage: race_exchange [--nth N] [--every] DIRECTORY EVENTS NAME PATH1 PATH2
//   EVENTS  a comma list of open, create, close_write, close_nowrite,
//           moved_to, delete
//   NAME    the name the event is for; "." for the directory itself; a
//           trailing "*" matches a prefix
//   --nth N swap at the Nth matching event (1 unless told), then end
//   --every swap at every matching event from the Nth on, until killed
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct EventName {
  std::string_view name;
  std::uint32_t mask;
};

constexpr EventName kEvents[] = {
    {"open", IN_OPEN},
    {"create", IN_CREATE},
    {"close_write", IN_CLOSE_WRITE},
    {"close_nowrite", IN_CLOSE_NOWRITE},
    {"moved_to", IN_MOVED_TO},
    {"delete", IN_DELETE},
};

int usage() {
  std::fprintf(stderr,
               "usage: race_exchange [--nth N] [--every] DIRECTORY EVENTS "
               "NAME PATH1 PATH2\n");
  return 2;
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

bool matches(std::string_view pattern, const inotify_event& event) {
  const std::string_view name =
      event.len > 0 ? std::string_view(event.name) : std::string_view(".");
  if (!pattern.empty() && pattern.back() == '*') {
    return name.substr(0, pattern.size() - 1) ==
           pattern.substr(0, pattern.size() - 1);
  }
  return name == pattern;
}

}  // namespace

int main(int argc, char** argv) {
  long nth = 1;
  bool is_every = false;
  int at = 1;
  for (; at < argc && argv[at][0] == '-'; ++at) {
    const std::string_view option = argv[at];
    if (option == "--every") {
      is_every = true;
    } else if (option == "--nth" && at + 1 < argc) {
      nth = std::strtol(argv[++at], nullptr, 10);
    } else {
      return usage();
    }
  }
  if (argc - at != 5 || nth < 1) {
    return usage();
  }
  const char* directory = argv[at];
  std::uint32_t mask = 0;
  if (!parse_events(argv[at + 1], mask)) {
    return usage();
  }
  const std::string_view pattern = argv[at + 2];
  const char* first = argv[at + 3];
  const char* second = argv[at + 4];

  const int watcher = inotify_init1(IN_CLOEXEC);
  if (watcher < 0 || inotify_add_watch(watcher, directory, mask) < 0) {
    std::perror("race_exchange: inotify");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  alignas(inotify_event) char buffer[64 * 1024];
  long seen = 0;
  long exchanged = 0;
  for (;;) {
    const ssize_t n = read(watcher, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      std::perror("race_exchange: read");
      return 1;
    }
    for (ssize_t offset = 0; offset < n;) {
      const auto* event =
          reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & mask) == 0 || !matches(pattern, *event) ||
          ++seen < nth) {
        continue;
      }
      if (renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE) != 0) {
        std::perror("race_exchange: renameat2");
        continue;
      }
      std::printf("exchanged %ld\n", ++exchanged);
      std::fflush(stdout);
      if (!is_every) {
        return 0;
      }
    }
  }
}
