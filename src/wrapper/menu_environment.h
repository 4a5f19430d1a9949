// The menu's environment: korva's own without what korva tells the menu,
// then what it tells this start (program_runner.h's MenuSettings).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "wrapper/program_runner.h"

namespace korva::wrapper {

class MenuEnvironment {
 public:
  // The environment for a start of the menu with `settings` by the korva
  // whose process id is `wrapper`. `inherited` is korva's own environment
  // (a null-ended list, as `environ`); it is read at the first call only,
  // since korva never changes its own.
  const std::vector<std::string>& for_start(const MenuSettings& settings,
                                            const char* const* inherited,
                                            long wrapper);

 private:
  std::vector<std::string> entries_;
  std::size_t inherited_entries_ = 0;
  bool has_inherited_ = false;
};

}  // namespace korva::wrapper
