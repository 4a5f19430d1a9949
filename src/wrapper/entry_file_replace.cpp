// The new file is made with mkostemp beside the old one (a rename never
// crosses a file system), written, given the old owner and mode, flushed to
// the disk, and renamed over the old name; the directory is flushed after.
#include "wrapper/entry_file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korva::wrapper {

namespace fs = std::filesystem;

namespace {

// A descriptor closed on every way out.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  // Closes now, for a close whose failure counts.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string error_text() { return std::strerror(errno); }

}  // namespace

std::optional<Problem> replace_file(const fs::path& directory,
                                    const std::string& name,
                                    std::string_view bytes) {
  const UniqueFd directory_fd(
      ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory_fd.get() < 0) {
    return Problem{"cannot open the directory: " + error_text()};
  }
  struct stat old {};
  const bool has_old = ::fstatat(directory_fd.get(), name.c_str(), &old,
                                 AT_SYMLINK_NOFOLLOW) == 0;
  if (has_old && !S_ISREG(old.st_mode)) {
    return Problem{
        "it is not a regular file (a link, a directory or a device)"};
  }
  if (has_old &&
      ::faccessat(directory_fd.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
    return Problem{"this user cannot write it"};
  }
  std::string temporary = (directory / ".korva-new-XXXXXX").string();
  UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) {
    return Problem{"cannot make a new file in the directory: " + error_text()};
  }
  const auto fail = [&](std::string why) -> std::optional<Problem> {
    ::unlink(temporary.c_str());
    return Problem{std::move(why)};
  };
  if (!write_all(file.get(), bytes)) {
    return fail("cannot write the new file: " + error_text());
  }
  // The owner first: a change of owner clears the set-id bits of the mode.
  if (has_old && ::fchown(file.get(), old.st_uid, old.st_gid) != 0) {
    return fail("cannot give the new file the owner of the old one (uid " +
                std::to_string(old.st_uid) + ", gid " +
                std::to_string(old.st_gid) + "): " + error_text());
  }
  const mode_t mode = has_old ? (old.st_mode & 07777) : new_file_mode();
  if (::fchmod(file.get(), mode) != 0) {
    return fail("cannot set the new file's mode: " + error_text());
  }
  if (::fsync(file.get()) != 0 || !file.close()) {
    return fail("cannot write the new file: " + error_text());
  }
  if (::rename(temporary.c_str(), (directory / name).c_str()) != 0) {
    return fail("cannot put the new file in place: " + error_text());
  }
  // The rename itself reaches the disk with the directory.
  ::fsync(directory_fd.get());
  return std::nullopt;
}

}  // namespace korva::wrapper
