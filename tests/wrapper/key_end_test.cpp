// PAUSE's key wait reads one key whole, by the key decoder's rule, and not a
// byte beyond it: what is typed after it is the menu's.
#include "wrapper/key_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "host/key_wait.h"

namespace korva::wrapper {
namespace {

// A pipe in the terminal's place: what is written to it is typed.
class TypedKeys {
 public:
  TypedKeys() {
    EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
    EXPECT_EQ(::fcntl(fds_[0], F_SETFL, O_NONBLOCK), 0);
  }
  ~TypedKeys() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  TypedKeys(const TypedKeys&) = delete;
  TypedKeys& operator=(const TypedKeys&) = delete;

  void type(std::string_view bytes) {
    EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  int fd() const { return fds_[0]; }
  // What is still there to read.
  std::string left() {
    std::string bytes;
    char byte = 0;
    while (::read(fds_[0], &byte, 1) == 1) {
      bytes += byte;
    }
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(TakeOneKey, ReadsOneKeyToItsLastByteAndNothingAfterIt) {
  struct Case {
    std::string_view typed;
    std::string_view left;
  };
  const Case kCases[] = {
      {"xy", "y"},                    // a character
      {"\x1bOPy", "y"},               // F1 as SS3 sends it
      {"\x1b[15~y", "y"},             // F5
      {"\x1b[1;5A\x1b[A", "\x1b[A"},  // Ctrl+Up, then Up
      {"\xc3\xa9y", "y"},             // a character in UTF-8
      {"\x1b[99;99;99zy", "y"},       // a sequence no key sends, dropped whole
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
    TypedKeys keys;
    keys.type(c.typed);
    host::take_one_key(keys.fd(), *decoded_key_end());
    EXPECT_EQ(keys.left(), c.left);
  }
}

TEST(TakeOneKey, ALoneEscIsTheEscKeyOnceTheTerminalPauses) {
  TypedKeys keys;
  keys.type("\x1b");
  host::take_one_key(keys.fd(), *decoded_key_end());
  keys.type("y");
  EXPECT_EQ(keys.left(), "y");
}

}  // namespace
}  // namespace korva::wrapper
