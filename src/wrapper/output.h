// Where the round trip's messages go: the operator's tools' sink and handle
// (operator_tools/output.h), named in the wrapper as everywhere else in it.
#pragma once

#include "operator_tools/output.h"

namespace korva::wrapper {

using operator_tools::Output;
using operator_tools::OutputSink;

}  // namespace korva::wrapper
