// The new file is made with O_EXCL beside the old one (a rename never
// crosses a file system), written, given the old owner and mode on its own
// descriptor, flushed to the disk, and renamed over the old name; the
// directory is flushed after.
#include "operator_tools/entry_file_replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <variant>

#include "host/held_directory.h"
#include "host/system_error.h"
#include "host/umask_guard.h"
#include "host/unique_fd.h"
#include "host/write_all.h"

namespace korva::operator_tools {

namespace {

constexpr std::string_view kTemporaryPrefix = ".korva-new-";
// Names tried before giving up: each is random, so a clash is someone
// else's doing.
constexpr int kNameTries = 100;

mode_t new_file_mode() { return 0666 & ~host::current_umask(); }

std::string error_text() { return std::strerror(errno); }

// Eight random letters and digits; empty, with errno set, where the kernel
// gives no random bytes.
std::string random_suffix() {
  constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != sizeof bytes) {
    return {};
  }
  std::string suffix;
  for (const unsigned char byte : bytes) {
    suffix += kLetters[byte % kLetters.size()];
  }
  return suffix;
}

// A new file of this process's only, made in the directory under a name
// nobody had.
struct TemporaryFile {
  host::UniqueFd file;
  std::string name;
};

// The new file, or why none could be made.
OrProblem<TemporaryFile> make_temporary(int directory_fd) {
  for (int i = 0; i < kNameTries; ++i) {
    const std::string suffix = random_suffix();
    if (suffix.empty()) {
      break;
    }
    std::string name = std::string(kTemporaryPrefix) + suffix;
    // A failed open leaves errno at its cause for the message below.
    host::OrSystemError<host::UniqueFd> made = host::open_in(
        directory_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY,
        0600);
    if (auto* file = std::get_if<host::UniqueFd>(&made)) {
      return TemporaryFile{std::move(*file), std::move(name)};
    }
    if (std::get<host::SystemError>(made).error != EEXIST) {
      break;
    }
  }
  return Problem{"cannot make a new file in the directory: " + error_text()};
}

}  // namespace

std::optional<Problem> replace_file(int directory_fd, const std::string& name,
                                    std::string_view bytes) {
  const host::OrSystemError<struct stat> old_status =
      host::status_in(directory_fd, name);
  const bool has_old = std::holds_alternative<struct stat>(old_status);
  struct stat old {};
  if (has_old) {
    old = std::get<struct stat>(old_status);
  }
  if (has_old && !S_ISREG(old.st_mode)) {
    return Problem{
        "it is not a regular file (a link, a directory or a device)"};
  }
  if (has_old && !host::may_write_in(directory_fd, name)) {
    return Problem{"this user cannot write it"};
  }
  OrProblem<TemporaryFile> made = make_temporary(directory_fd);
  if (auto* problem = std::get_if<Problem>(&made)) {
    return std::move(*problem);
  }
  host::UniqueFd& file = std::get<TemporaryFile>(made).file;
  const std::string& temporary = std::get<TemporaryFile>(made).name;
  const auto fail = [&](std::string why) -> std::optional<Problem> {
    ::unlinkat(directory_fd, temporary.c_str(), 0);
    return Problem{std::move(why)};
  };
  if (const auto failure = host::write_all(file.get(), bytes)) {
    errno = failure->error;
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
  // A close that fails leaves errno at its cause, as the flush does.
  if (::fsync(file.get()) != 0 || file.close()) {
    return fail("cannot write the new file: " + error_text());
  }
  if (::renameat(directory_fd, temporary.c_str(), directory_fd, name.c_str()) !=
      0) {
    return fail("cannot put the new file in place: " + error_text());
  }
  // The rename itself reaches the disk with the directory.
  ::fsync(directory_fd);
  return std::nullopt;
}

}  // namespace korva::operator_tools
