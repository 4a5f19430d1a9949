// Golden files: compare a text with the expected file under tests/, or write
// it there when UPDATE_GOLDEN=1 is set (read the diff before committing).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korva::test_support {

// `relative_path` is relative to the tests/ folder of the source tree.
testing::AssertionResult matches_golden(std::string_view relative_path,
                                        const std::string& actual);

}  // namespace korva::test_support
