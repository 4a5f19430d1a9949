// The settings a menu hands down to the commands it starts, so that a menu
// started by one of its entries (a sub-menu: "korva OTHERDIR") is at least
// as strict as the menu it was started from, and the status by which such a
// sub-menu, left idle, tells that menu to leave too. The settings pass in
// the commands' environment, where whoever starts korva can write anything:
// so they can only make a menu stricter, never looser, and a forged value
// gains nothing; so does a forged status.
#pragma once

#include <string>
#include <string_view>

#include "operator_tools/settings.h"

namespace korva::operator_tools {

inline constexpr char kOuterSettingsVariable[] = "KORVA_OUTER_SETTINGS";

// What a sub-menu hands back the other way: started under outer settings
// with an idle time and left by its idle time, korva ends with this status,
// and the menu whose command it was leaves at once as at its own idle time,
// so that the operator is logged out as that menu alone would have logged
// him out. Any command can end with it; a menu heeds it only while it has
// an idle time itself, and only by leaving: a status of a command's
// choosing can end the session sooner, never keep it.
inline constexpr int kIdleLogoutStatus = 200;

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

// Whether a status that a command of a menu with `idle_seconds` ended with
// says that the sub-menu it started was left idle: the menu then leaves as
// at its own idle time.
bool is_idle_logout_of_sub_menu(int status, int idle_seconds);

}  // namespace korva::operator_tools
