// The old file's owner and mode are looked at here and handed to the
// host's put_file_in, which makes the new file beside the old one, gives it
// them and renames it over the old name; each step's failure is worded
// here.
#include "operator_tools/entry_file_replace.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <variant>

#include "host/held_directory.h"
#include "host/put_file.h"
#include "host/system_error.h"
#include "host/umask_guard.h"

namespace korva::operator_tools {

namespace {

mode_t new_file_mode() { return 0666 & ~host::current_umask(); }

// What went wrong at the step that failed, in the words of a message.
std::string failure_text(const host::SystemError& failure,
                         const std::optional<host::FileOwner>& owner) {
  const std::string cause = std::strerror(failure.error);
  if (failure.step == host::kMakeNewFileStep) {
    return "cannot make a new file in the directory: " + cause;
  }
  if (failure.step == host::kChangeOwnerStep && owner) {
    return "cannot give the new file the owner of the old one (uid " +
           std::to_string(owner->uid) + ", gid " + std::to_string(owner->gid) +
           "): " + cause;
  }
  if (failure.step == host::kChangeModeStep) {
    return "cannot set the new file's mode: " + cause;
  }
  if (failure.step == host::kPutInPlaceStep) {
    return "cannot put the new file in place: " + cause;
  }
  // The write, the flush and the close: what was written may not be kept.
  return "cannot write the new file: " + cause;
}

}  // namespace

std::optional<Problem> replace_file(int directory_fd, const std::string& name,
                                    std::string_view bytes) {
  const host::OrSystemError<struct stat> old_status =
      host::status_in(directory_fd, name);
  host::PutFileTerms terms;
  if (const auto* old = std::get_if<struct stat>(&old_status)) {
    if (!S_ISREG(old->st_mode)) {
      return Problem{
          "it is not a regular file (a link, a directory or a device)"};
    }
    if (!host::may_write_in(directory_fd, name)) {
      return Problem{"this user cannot write it"};
    }
    terms = {.mode = old->st_mode & 07777,
             .owner = host::FileOwner{old->st_uid, old->st_gid}};
  } else {
    terms.mode = new_file_mode();
  }
  if (const auto failure =
          host::put_file_in(directory_fd, name, bytes, terms)) {
    return Problem{failure_text(*failure, terms.owner)};
  }
  return std::nullopt;
}

}  // namespace korva::operator_tools
