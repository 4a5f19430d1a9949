// A child that must not outlive the process that started it: the kernel
// ends it when its parent ends (Linux's parent-death signal).
#pragma once

#include <sys/types.h>

namespace korva::host {

// Has the kernel send `number` to this process once its parent ends. False
// when the parent is no longer `parent`: it ended before the request, and
// no signal will come.
bool end_with_parent(pid_t parent, int number);

}  // namespace korva::host
