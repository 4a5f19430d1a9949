// Root's user id, and the rule every trust check of korva's shares: what the
// user or root owns, nobody else can change behind the user's back (root
// can change anything anyway).
#pragma once

#include <sys/types.h>

namespace korva::host {

inline constexpr uid_t kRootUid = 0;

// True when `owner` is root or `user`.
constexpr bool is_user_or_root(uid_t owner, uid_t user) {
  return owner == kRootUid || owner == user;
}

}  // namespace korva::host
