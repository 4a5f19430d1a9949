// The inherited environment filtered once, what korva tells the menu left
// out; each start then adds what it tells this one.
#include "wrapper/menu_environment.h"

#include <string_view>

#include "hand_off/hand_off_contract.h"

namespace korva::wrapper {

const std::vector<std::string>& MenuEnvironment::for_start(
    const MenuSettings& settings, const char* const* inherited, long wrapper) {
  // The "=" belongs to each prefix, so that a variable whose name merely begins the same way is
  // still passed on.
  const std::string hand_off_prefix =
      std::string(hand_off::kHandOffDescriptorVariable) + "=";
  const std::string locked_prefix =
      std::string(hand_off::kLockedVariable) + "=";
  const std::string idle_prefix =
      std::string(hand_off::kIdleLogoutVariable) + "=";
  const std::string notice_prefix =
      std::string(hand_off::kNoticeVariable) + "=";
  const std::string wrapper_prefix =
      std::string(hand_off::kWrapperProcessVariable) + "=";
  // Values inherited from an outer korva are dropped here, so a setting this start leaves out is
  // missing from the menu's environment, not stale.
  if (!has_inherited_) {
    for (const char* const* entry = inherited; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with(hand_off_prefix) &&
          !text.starts_with(locked_prefix) && !text.starts_with(idle_prefix) &&
          !text.starts_with(notice_prefix) &&
          !text.starts_with(wrapper_prefix)) {
        entries_.emplace_back(text);
      }
    }
    // Marks where the inherited entries end; all that lies behind this count belongs to a single
    // start.
    inherited_entries_ = entries_.size();
    has_inherited_ = true;
  }
  // Cuts off what the start before added, which would otherwise pile up as duplicates: with 40
  // inherited entries and 3 added, 43 shrink to 40 before this start adds its own.
  entries_.resize(inherited_entries_);
  if (settings.hand_off_directory != nullptr) {
    entries_.push_back(hand_off_prefix +
                       std::to_string(settings.hand_off_directory->fd()));
  }
  if (settings.is_locked) {
    entries_.push_back(locked_prefix + "1");
  }
  if (settings.idle_seconds > 0) {
    entries_.push_back(idle_prefix + std::to_string(settings.idle_seconds));
  }
  if (!settings.notice.empty()) {
    entries_.push_back(notice_prefix + hand_off::menu_notice(settings.notice));
  }
  entries_.push_back(wrapper_prefix + std::to_string(wrapper));
  // The reference is to the member itself, so the next call changes the list under a caller that
  // still holds it.
  return entries_;
}

}  // namespace korva::wrapper
