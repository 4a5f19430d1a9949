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

#include "host/unique_fd.h"
#include "host/write_all.h"

namespace korva::wrapper {

namespace fs = std::filesystem;

namespace {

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
  const host::UniqueFd directory_fd(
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
  host::UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) {
    return Problem{"cannot make a new file in the directory: " + error_text()};
  }
  const auto fail = [&](std::string why) -> std::optional<Problem> {
    ::unlink(temporary.c_str());
    return Problem{std::move(why)};
  };
  if (const int error = host::write_all(file.get(), bytes); error != 0) {
    errno = error;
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
