// Where one run of korva has the menu write 0Z.BAT, and whether the user may
// change the entries. The menu's own directory serves one korva at a time:
// each korva holds an advisory lock on it while it runs, and one that finds
// it held, or a directory where the hand-off cannot be written, gives its
// menu a private directory instead, so that no korva ever carries out what
// another one's menu wrote.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace korva::wrapper {

class HandOffPlace {
 public:
  // Takes the lock on `menu_directory` when no other korva holds it, and
  // makes a private hand-off directory (mode 0700, under $XDG_RUNTIME_DIR,
  // else $TMPDIR, else /tmp) where the menu's own cannot serve. Nothing,
  // with `error` set, when a private directory is needed and none can be
  // made.
  static std::unique_ptr<HandOffPlace> take(
      const std::filesystem::path& menu_directory, std::string& error);
  // Removes the private directory with what is in it, and lets the lock go.
  ~HandOffPlace();
  HandOffPlace(const HandOffPlace&) = delete;
  HandOffPlace& operator=(const HandOffPlace&) = delete;

  // The private directory; nothing where the menu hands off in its own.
  const std::optional<std::filesystem::path>& private_directory() const {
    return private_directory_;
  }

 private:
  HandOffPlace() = default;

  int lock_fd_ = -1;
  std::optional<std::filesystem::path> private_directory_;
};

// True where this user cannot write one of the entry files A to J, or
// create it where it is missing: storing a changed entry could then fail.
bool is_read_only_for_user(const std::filesystem::path& menu_directory);

}  // namespace korva::wrapper
