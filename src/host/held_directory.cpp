// Holding a directory on POSIX: one descriptor, close-on-exec, and what is
// done in it through that descriptor.
#include "host/held_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/directory_listing.h"
#include "host/umask_guard.h"

namespace korva::host {

// Works on a directory through a descriptor opened once, so that renaming or replacing the path
// later does not send the work elsewhere. HeldDirectory::open turns a path into that descriptor,
// and the lookups, opens and removals by entry name use it as the base of the *at calls. Overloads
// that take a HeldDirectory hand its descriptor to those that take a bare one. Opens and status
// reads return a SystemError with the step that failed; the yes-or-no checks count a failed call
// as no, and the removals report nothing.
OrSystemError<HeldDirectory> HeldDirectory::open(
    const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return error_of(kOpenStep);
  }
  return HeldDirectory(UniqueFd(fd), path);
}

bool HeldDirectory::is_there() const {
  struct stat st {};
  // An open descriptor keeps a removed directory's inode alive, so fstat still succeeds; the link
  // count of 0 is what tells that its name is gone.
  return fstat(fd_.get(), &st) == 0 && st.st_nlink > 0;
}

OrSystemError<UniqueFd> open_regular_in(const HeldDirectory& directory,
                                        std::string_view name,
                                        bool follows_links) {
  const std::string host(name);
  int fd;
  do {
    // Without O_NONBLOCK, opening a FIFO for reading would wait here until a writer came, before
    // its type could be checked.
    fd = openat(directory.fd(), host.c_str(),
                O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                    (follows_links ? 0 : O_NOFOLLOW));
  } while (fd < 0 && errno == EINTR);
  UniqueFd file(fd);
  if (!file.is_open()) {
    return error_of(kOpenStep);
  }
  struct stat st {};
  const int flags = fcntl(fd, F_GETFL);
  // O_NONBLOCK served the open alone and is cleared once the file is known to be regular. A type
  // mismatch sets no errno, hence the fixed EINVAL below.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return SystemError{kOpenStep, EINVAL};
  }
  return file;
}

OrSystemError<struct stat> status_of(const HeldDirectory& directory) {
  struct stat st {};
  if (fstat(directory.fd(), &st) != 0) {
    return error_of(kStatusStep);
  }
  return st;
}

OrSystemError<struct stat> status_of(const UniqueFd& file) {
  struct stat st {};
  if (fstat(file.get(), &st) != 0) {
    return error_of(kStatusStep);
  }
  return st;
}

OrSystemError<struct stat> status_in(const HeldDirectory& directory,
                                     std::string_view name) {
  return status_in(directory.fd(), name);
}

OrSystemError<struct stat> status_in(int directory_fd, std::string_view name) {
  struct stat st {};
  // The copy gives the call a terminating NUL, which a string_view does not promise.
  if (fstatat(directory_fd, std::string(name).c_str(), &st,
              AT_SYMLINK_NOFOLLOW) != 0) {
    return error_of(kStatusStep);
  }
  return st;
}

OrSystemError<struct stat> status_at(const std::filesystem::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return error_of(kStatusStep);
  }
  return st;
}

bool may_write_in(const HeldDirectory& directory, std::string_view name) {
  return may_write_in(directory.fd(), name);
}

bool may_write_in(int directory_fd, std::string_view name) {
  return faccessat(directory_fd, std::string(name).c_str(), W_OK, AT_EACCESS) ==
         0;
}

OrSystemError<UniqueFd> open_in(int directory_fd, std::string_view name,
                                int flags, mode_t mode) {
  const std::string entry(name);
  int fd;
  do {
    fd = openat(directory_fd, entry.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return error_of(kOpenStep);
  }
  return UniqueFd(fd);
}

bool may_run(const std::filesystem::path& path) {
  return access(path.c_str(), X_OK) == 0;
}

bool may_change_entries(const HeldDirectory& directory) {
  // Adding or deleting an entry takes both write and search permission on the directory.
  return faccessat(directory.fd(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

bool lock_alone(const HeldDirectory& directory) {
  return flock(directory.fd(), LOCK_EX | LOCK_NB) == 0;
}

void remove_file_in(const HeldDirectory& directory, std::string_view name) {
  remove_file_in(directory.fd(), name);
}

void remove_file_in(int directory_fd, std::string_view name) {
  // With flags 0 a directory is refused, so a subdirectory met by remove_files stays.
  unlinkat(directory_fd, std::string(name).c_str(), 0);
}

void remove_files(const HeldDirectory& directory) {
  // All names are copied before the first removal, since deleting entries during a listing may
  // change what the rest of it returns.
  std::vector<std::string> names;
  {
    DirectoryListing entries(directory.fd());
    while (const std::optional<std::string_view> name = entries.next()) {
      if (*name != "." && *name != "..") {
        names.emplace_back(*name);
      }
    }
  }
  for (const std::string& name : names) {
    remove_file_in(directory, name);
  }
}

void remove_held_directory(const HeldDirectory& directory,
                           std::string_view name) {
  const std::string entry(name);
  const UniqueFd parent(
      openat(directory.fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat held {};
  struct stat named {};
  // Device and inode together identify a directory: if it was renamed and another now bears the
  // name, the inodes differ and nothing is removed. AT_REMOVEDIR also fails on a directory that is
  // not empty.
  if (parent.is_open() && fstat(directory.fd(), &held) == 0 &&
      fstatat(parent.get(), entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    unlinkat(parent.get(), entry.c_str(), AT_REMOVEDIR);
  }
}

OrSystemError<MadeDirectory> make_fresh_directory(std::string pattern) {
  {
    // korva runs one thread: the mask is its own for this one call.
    const UmaskGuard mask(S_IRWXG | S_IRWXO);
    // mkdtemp writes the chosen name over the X's in `pattern`, which from here on is the real
    // path.
    if (mkdtemp(pattern.data()) == nullptr) {
      return error_of(kMakeDirectoryStep);
    }
  }
  UniqueFd fd(
      ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.is_open()) {
    // The directory exists by now, so its path is returned along with the error and the caller can
    // still remove it.
    return MadeDirectory{std::move(pattern), error_of(kOpenStep)};
  }
  return MadeDirectory{std::move(pattern), std::move(fd)};
}

void remove_empty_directory(const std::string& path) { rmdir(path.c_str()); }

std::optional<SystemError> set_mode(const HeldDirectory& directory,
                                    mode_t mode) {
  // Unlike the mode given at creation, this one is not cut down by the umask.
  if (fchmod(directory.fd(), mode) != 0) {
    return error_of(kChangeModeStep);
  }
  return std::nullopt;
}

}  // namespace korva::host
