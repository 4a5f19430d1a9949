// The settings a menu hands down to the commands it starts, so that a menu
// started by one of its entries (a sub-menu: "korva OTHERDIR") is at least
// as strict as the menu it was started from. They pass in the commands'
// environment, where whoever starts korva can write anything: so they can
// only make a menu stricter, never looser, and a forged value gains nothing.
#pragma once

#include <string>
#include <string_view>

#include "wrapper/settings.h"

namespace korva::wrapper {

inline constexpr char kOuterSettingsVariable[] = "KORVA_OUTER_SETTINGS";

// The text for the commands of a menu with `settings`, locked or not, whose
// runs are logged or not: the words "locked", "log", "pause" and
// "idle-logout=N" of what is on, separated by blanks.
std::string outer_settings_text(const Settings& settings, bool is_locked,
                                bool logs);

// What that text asks for: every word it knows, the others ignored.
Settings parse_outer_settings(std::string_view text);

// `own` with whatever `outer` has stricter: locked, pause, the log on, the
// shorter idle time.
Settings stricter_of(Settings own, const Settings& outer);

// The outer settings in korva's own environment, or the defaults.
Settings outer_settings_of_this_process();

}  // namespace korva::wrapper
