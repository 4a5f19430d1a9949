// A crash with no stack left, for the tests of the crash handlers (each has
// a stack of its own to run on).
#pragma once

namespace korva::test_support {

// Calls itself deeper and deeper until the stack runs out; never returns.
void overflow_the_stack();

}  // namespace korva::test_support
