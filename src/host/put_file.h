// Putting a file in place whole: the bytes go to a new file made beside the
// name in the same directory, which is given its owner and mode on its own
// descriptor, flushed to the disk and then renamed over the name, so that a
// reader at any moment opens the old file or the new one, never a mix.
// Every step goes through one descriptor of the directory, so that nothing
// is made, renamed or removed anywhere else.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "host/system_error.h"

namespace korva::host {

// The steps put_file_in fails at, beside kWriteStep (write_all.h),
// kChangeModeStep (held_directory.h) and kCloseStep.
inline constexpr std::string_view kMakeNewFileStep = "make a new file";
inline constexpr std::string_view kChangeOwnerStep = "change the owner";
inline constexpr std::string_view kFlushStep = "flush";
inline constexpr std::string_view kPutInPlaceStep = "put in place";

// Who a file belongs to.
struct FileOwner {
  uid_t uid = 0;
  gid_t gid = 0;
};

// What the file gets before it bears its name.
struct PutFileTerms {
  mode_t mode = 0;  // all of it, set-id bits included; the umask takes none
  std::optional<FileOwner> owner;  // nothing: the owner it was made with
};

// Puts `bytes` under `name` in the directory open at `directory_fd`,
// replacing what bears the name there. The new file is made with O_EXCL
// and without following a link under a name nobody had; the owner is given
// before the mode (a change of owner clears the set-id bits). Nothing on
// success, and the directory is flushed after; otherwise the step that
// failed: kMakeNewFileStep (EEXIST: every name tried was taken), kWriteStep,
// kChangeOwnerStep, kChangeModeStep, kFlushStep, kCloseStep or
// kPutInPlaceStep, and then the name is as it was and the new file is gone.
std::optional<SystemError> put_file_in(int directory_fd, std::string_view name,
                                       std::string_view bytes,
                                       const PutFileTerms& terms);

}  // namespace korva::host
