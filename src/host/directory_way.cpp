// The walk holds a descriptor for each directory below "/" on the way it has
// taken, opened with O_PATH (a directory one may only search can be passed
// through) and never through a link: a link is read and its text walked
// name by name, from "/" or from the directory that holds it.
#include "host/directory_way.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "host/root_user.h"

namespace korva::host {

namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows on one path.
constexpr int kLinkLimit = 40;

std::deque<std::string> names_of(const std::string& text) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    std::string name = text.substr(start, end - start);
    if (!name.empty() && name != ".") {
      names.push_back(std::move(name));
    }
    start = end + 1;
  }
  return names;
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// A directory of the way walked so far.
struct Place {
  UniqueFd fd;
  std::string path;
  struct stat st {};
};

WayStep step_of(const Place& place, std::optional<uid_t> next_owner) {
  return {place.path, place.st.st_uid, place.st.st_gid, place.st.st_mode,
          next_owner};
}

std::optional<std::string> link_text(int directory_fd, const std::string& name,
                                     std::size_t size) {
  std::string text(size == 0 ? PATH_MAX : size + 1, '\0');
  const ssize_t n =
      ::readlinkat(directory_fd, name.c_str(), text.data(), text.size());
  if (n < 0 || static_cast<std::size_t>(n) >= text.size()) {
    if (n >= 0) {
      errno = ENAMETOOLONG;  // it grew since it was looked at
    }
    return std::nullopt;
  }
  text.resize(static_cast<std::size_t>(n));
  return text;
}

int open_under(int directory_fd, const std::string& name) {
  int fd;
  do {
    fd = ::openat(directory_fd, name.c_str(),
                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::optional<Repointer> first_repointable(std::span<const WayStep> way,
                                           uid_t user) {
  for (std::size_t i = 0; i < way.size(); ++i) {
    const WayStep& step = way[i];
    if (!is_user_or_root(step.owner, user)) {
      return Repointer{i, RepointCause::kOwner, step.owner};
    }
    if ((step.mode & (S_IWGRP | S_IWOTH)) == 0) {
      continue;
    }
    if ((step.mode & S_ISVTX) != 0) {
      if (!step.next_owner || is_user_or_root(*step.next_owner, user)) {
        continue;
      }
      return Repointer{i, RepointCause::kStickyEntry, *step.next_owner};
    }
    return Repointer{i,
                     (step.mode & S_IWOTH) != 0 ? RepointCause::kWorldWritable
                                                : RepointCause::kGroupWritable,
                     step.owner};
  }
  return std::nullopt;
}

std::variant<OpenedWay, WayFailure> open_directory_way(
    const fs::path& path, const WayOptions& options) {
  std::string text = path.string();
  if (text.empty() || text.front() != '/') {
    std::array<char, PATH_MAX> working{};
    if (::getcwd(working.data(), working.size()) == nullptr) {
      return WayFailure{".", error_of(kWorkingDirectoryStep), false, {}};
    }
    text = std::string(working.data()) + "/" + text;
  }
  std::deque<std::string> rest = names_of(text);

  std::vector<Place> walked;
  std::vector<WayStep> steps;
  // The way so far ends in the directory where the walk stopped.
  const auto fail = [&](std::string where, std::string_view step = kOpenStep) {
    WayFailure failure{std::move(where), error_of(step), rest.empty(), steps};
    if (!walked.empty() && walked.back().fd.is_open()) {
      failure.steps.push_back(step_of(walked.back(), std::nullopt));
    }
    return failure;
  };
  const auto walk_from_root = [&]() -> bool {
    walked.clear();
    walked.push_back(
        {UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), "/", {}});
    return walked.back().fd.is_open() &&
           ::fstat(walked.back().fd.get(), &walked.back().st) == 0;
  };
  if (!walk_from_root()) {
    return fail("/");
  }
  int links = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    if (name == "..") {
      if (walked.size() > 1) {
        walked.pop_back();
      }
      continue;
    }
    const Place& here = walked.back();
    std::string there = joined(here.path, name);
    int fd = open_under(here.fd.get(), name);
    if (fd < 0 && errno == ENOENT && options.makes_missing) {
      if (::mkdirat(here.fd.get(), name.c_str(), 0777) != 0 &&
          errno != EEXIST) {
        return fail(there, kMakeDirectoryStep);
      }
      fd = open_under(here.fd.get(), name);
    }
    if (fd >= 0) {
      Place next{UniqueFd(fd), std::move(there), {}};
      if (::fstat(next.fd.get(), &next.st) != 0) {
        return fail(next.path);
      }
      steps.push_back(step_of(here, next.st.st_uid));
      walked.push_back(std::move(next));
      continue;
    }
    const int error = errno;
    struct stat link {};
    if ((error != ENOTDIR && error != ELOOP) ||
        ::fstatat(here.fd.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) !=
            0 ||
        !S_ISLNK(link.st_mode)) {
      errno = error;
      return fail(there);
    }
    if ((rest.empty() && !options.follows_last_link) || ++links > kLinkLimit) {
      errno = ELOOP;
      return fail(there);
    }
    const std::optional<std::string> target =
        link_text(here.fd.get(), name, static_cast<std::size_t>(link.st_size));
    if (!target) {
      return fail(there);
    }
    steps.push_back(step_of(here, link.st_uid));
    std::deque<std::string> names = names_of(*target);
    rest.insert(rest.begin(), names.begin(), names.end());
    if (!target->empty() && target->front() == '/') {
      if (!walk_from_root()) {
        return fail("/");
      }
    }
  }
  const Place& end = walked.back();
  UniqueFd directory(
      ::openat(end.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) {
    return fail(end.path);
  }
  steps.push_back(step_of(end, std::nullopt));
  return OpenedWay{std::move(directory), std::move(steps)};
}

OrSystemError<WalkedDirectory> open_walking(const fs::path& path, uid_t user) {
  // Every step but the last needs only to be passed through; two are held
  // at a time.
  UniqueFd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  fs::path way = "/";
  std::vector<std::string> names;
  for (const fs::path& part : path.relative_path()) {
    if (!part.empty()) {
      names.push_back(part.string());
    }
  }
  // The directories above the one walked to, each with the owner of the
  // name followed out of it.
  std::vector<WayStep> steps;
  struct stat here {};
  if (at.is_open() && fstat(at.get(), &here) != 0) {
    at = UniqueFd(-1);
  }
  for (std::size_t i = 0; at.is_open() && i < names.size(); ++i) {
    const bool is_last = i + 1 == names.size();
    UniqueFd next(openat(
        at.get(), names[i].c_str(),
        (is_last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat there {};
    if (next.is_open() && fstat(next.get(), &there) != 0) {
      next = UniqueFd(-1);
    }
    steps.push_back(
        {way.string(), here.st_uid, here.st_gid, here.st_mode,
         next.is_open() ? std::optional<uid_t>(there.st_uid) : std::nullopt});
    at = std::move(next);
    here = there;
    way /= names[i];
  }
  if (at.is_open() && names.empty()) {
    at = UniqueFd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (at.is_open()) {
    std::optional<fs::path> movable_at;
    if (const auto why = first_repointable(steps, user)) {
      movable_at = steps[why->step].path;
    }
    return WalkedDirectory{HeldDirectory(std::move(at), path), movable_at};
  }
  // A link, a name that changed under the walk, or no descriptor for the
  // next step: the directory that the name leads to now, which cannot count
  // as fixed.
  OrSystemError<HeldDirectory> opened = HeldDirectory::open(path);
  if (const auto* failure = std::get_if<SystemError>(&opened)) {
    return *failure;
  }
  return WalkedDirectory{std::get<HeldDirectory>(std::move(opened)), way};
}

}  // namespace korva::host
