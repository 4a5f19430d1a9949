// How the round trip says that something failed: the operator's tools' one
// error shape (operator_tools/problem.h), named in the wrapper as
// everywhere else in it.
#pragma once

#include "operator_tools/problem.h"
#include "wrapper/output.h"

namespace korva::wrapper {

using operator_tools::OrProblem;
using operator_tools::Problem;
using operator_tools::problem_line;
using operator_tools::report;

}  // namespace korva::wrapper
