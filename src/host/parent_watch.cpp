// Linux's parent-death signal (prctl), and a look afterwards at whether the
// parent is still the one named.
#include "host/parent_watch.h"

#include <sys/prctl.h>
#include <unistd.h>

namespace korva::host {

bool end_with_parent(pid_t parent, int number) {
  prctl(PR_SET_PDEATHSIG, number);
  // Asked after the start: a parent that went before that has left this
  // process to another one already.
  return getppid() == parent;
}

}  // namespace korva::host
