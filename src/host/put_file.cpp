// The new file is named ".korva-new-" and eight random letters and digits;
// a name that is taken is someone else's doing, and another is tried.
#include "host/put_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <variant>

#include "host/held_directory.h"
#include "host/unique_fd.h"
#include "host/write_all.h"

namespace korva::host {

namespace {

constexpr std::string_view kNewFilePrefix = ".korva-new-";
// Names tried before giving up.
constexpr int kNameTries = 100;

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

// A new file of this process's only, made in the directory.
struct NewFile {
  UniqueFd file;
  std::string name;
};

OrSystemError<NewFile> make_new_file(int directory_fd) {
  int cause = EEXIST;
  for (int i = 0; i < kNameTries && cause == EEXIST; ++i) {
    const std::string suffix = random_suffix();
    if (suffix.empty()) {
      cause = errno;
      break;
    }
    std::string name = std::string(kNewFilePrefix) + suffix;
    OrSystemError<UniqueFd> made =
        open_in(directory_fd, name,
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
    if (auto* file = std::get_if<UniqueFd>(&made)) {
      return NewFile{std::move(*file), std::move(name)};
    }
    cause = std::get<SystemError>(made).error;
  }
  return SystemError{kMakeNewFileStep, cause};
}

// Writes, owns, modes and flushes the new file, closing it; the step that
// failed otherwise.
std::optional<SystemError> fill(UniqueFd file, std::string_view bytes,
                                const PutFileTerms& terms) {
  if (auto failure = write_all(file.get(), bytes)) {
    return failure;
  }
  if (terms.owner &&
      ::fchown(file.get(), terms.owner->uid, terms.owner->gid) != 0) {
    return error_of(kChangeOwnerStep);
  }
  if (::fchmod(file.get(), terms.mode) != 0) {
    return error_of(kChangeModeStep);
  }
  if (::fsync(file.get()) != 0) {
    return error_of(kFlushStep);
  }
  return file.close();
}

}  // namespace

std::optional<SystemError> put_file_in(int directory_fd, std::string_view name,
                                       std::string_view bytes,
                                       const PutFileTerms& terms) {
  OrSystemError<NewFile> made = make_new_file(directory_fd);
  if (const auto* failure = std::get_if<SystemError>(&made)) {
    return *failure;
  }
  NewFile& file = std::get<NewFile>(made);
  std::optional<SystemError> failure = fill(std::move(file.file), bytes, terms);
  if (!failure && ::renameat(directory_fd, file.name.c_str(), directory_fd,
                             std::string(name).c_str()) != 0) {
    failure = error_of(kPutInPlaceStep);
  }
  if (failure) {
    ::unlinkat(directory_fd, file.name.c_str(), 0);
    return failure;
  }
  // The rename itself reaches the disk with the directory.
  ::fsync(directory_fd);
  return std::nullopt;
}

}  // namespace korva::host
