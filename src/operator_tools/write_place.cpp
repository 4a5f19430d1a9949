// The walk is the host's (host/directory_way.h); this file turns its steps
// and failures into what the operator reads.
#include "operator_tools/write_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "host/directory_way.h"
#include "host/root_user.h"
#include "operator_tools/user_access.h"
#include "terminal/visible_text.h"

namespace korva::operator_tools {

using terminal::as_visible;
using terminal::shown_name;

namespace fs = std::filesystem;

namespace {

// Who, of other users, could re-point the way at `step`.
std::string who_could(const host::WayStep& step, const host::Repointer& found) {
  const std::string directory = shown_name(step.path);
  switch (found.cause) {
    case host::RepointCause::kOwner:
      return directory + " belongs to user " +
             as_visible(user_name(found.other));
    case host::RepointCause::kGroupWritable:
      return "group " + as_visible(group_name(step.group)) + " may write " +
             directory;
    case host::RepointCause::kWorldWritable:
      return "every user may write " + directory;
    // In a sticky directory only an entry's owner, the directory's owner or root may rename or
    // remove the entry, so the user named here is the owner of the entry, not of the directory.
    case host::RepointCause::kStickyEntry:
      return "user " + as_visible(user_name(found.other)) +
             " owns what the way takes in the sticky " + directory;
  }
  // Reached only by a cause outside the four cases; the message then names the directory alone.
  return directory;
}

Problem way_failure(const fs::path& directory, const host::WayFailure& failure,
                    bool makes_missing) {
  // Only a link as the last name gets this advice; ELOOP earlier on the way falls through to the
  // system's own text below.
  if (failure.cause.error == ELOOP && failure.is_last_name) {
    return Problem{shown_name(failure.path) +
                   " is a symbolic link; name the directory it leads to"};
  }
  std::string message = (makes_missing ? "cannot make the directory "
                                       : "cannot open the directory ") +
                        shown_name(directory) + ": ";
  // A failure at a parent names both paths, the one asked for and the one that failed; at the last
  // name the second would only repeat the first.
  if (!failure.is_last_name) {
    message += shown_name(failure.path) + ": ";
  }
  return Problem{message + std::strerror(failure.cause.error)};
}

}  // namespace

OrProblem<host::UniqueFd> open_write_place(const fs::path& directory,
                                           bool makes_missing) {
  const bool is_root = ::geteuid() == host::kRootUid;
  // Gives a problem only when root runs and a step is re-pointable; `steps` must stay alive for
  // the call, since the finding is an index into it.
  const auto refusal = [&](std::span<const host::WayStep> steps,
                           bool is_whole_way) -> std::optional<Problem> {
    const auto found = host::first_repointable(steps, host::kRootUid);
    if (!is_root || !found) {
      return std::nullopt;
    }
    // With three steps of a whole way, index 2 is the directory itself (2 + 1 < 3 is false), while
    // 0 and 1 are parents. In a partial way even the last step is a parent.
    const bool is_on_the_way = !is_whole_way || found->step + 1 < steps.size();
    return Problem{
        "root writes only where no other user could re-point the way: " +
        who_could(steps[found->step], *found) +
        (is_on_the_way ? " on the way to " + shown_name(directory) : "") +
        "; nothing was written"};
  };
  auto opened = host::open_directory_way(directory, {});
  // Root judges the part that is there before it makes the rest, so that
  // a refusal leaves nothing behind.
  if (const auto* failure = std::get_if<host::WayFailure>(&opened);
      failure != nullptr && failure->cause.error == ENOENT && makes_missing) {
    if (auto problem = refusal(failure->steps, /*is_whole_way=*/false)) {
      return std::move(*problem);
    }
    // This assignment destroys the failure that the pointer above refers to, so the result is
    // examined afresh below.
    opened = host::open_directory_way(directory, {.makes_missing = true});
  }
  if (const auto* failure = std::get_if<host::WayFailure>(&opened)) {
    return way_failure(directory, *failure, makes_missing);
  }
  host::OpenedWay way = std::get<host::OpenedWay>(std::move(opened));
  // Covers the last directory too, and is the only judgement when the first open succeeded.
  if (auto problem = refusal(way.steps, /*is_whole_way=*/true)) {
    return std::move(*problem);
  }
  // A member is not moved implicitly on return, so the move is spelled out to hand the
  // descriptor's ownership to the caller.
  return std::move(way.directory);
}

}  // namespace korva::operator_tools
