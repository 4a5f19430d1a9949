// Deeper and deeper until the stack runs out: each frame holds memory the
// compiler must keep, and the end it checks for never comes.
#include "support/stack_overflow.h"

namespace korva::test_support {

namespace {

volatile int no_end = -1;

int recurse(int depth) {
  if (depth == no_end) {
    return 0;
  }
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return recurse(depth + 1) + frame[0];
}

}  // namespace

void overflow_the_stack() { recurse(0); }

}  // namespace korva::test_support
