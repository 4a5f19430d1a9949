// libFuzzer target for what korva --set and --check --user read from a
// person: any bytes as an entry's text given in UTF-8, and as a command
// looked into for programs that lead to a shell and for the programs and
// menus it starts. Aborts when a text is taken that holds more than 36
// characters or a control byte, when the stored bytes do not show as the
// text given, when a refusal gives no reason, or when a program or a menu
// found has no name.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "operator_tools/entry_text.h"
#include "operator_tools/shell_escapes.h"
#include "pc/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const korva::operator_tools::EntryText converted =
      korva::operator_tools::entry_text_from_utf8(text);
  if (const auto* refusal =
          std::get_if<korva::operator_tools::Problem>(&converted)) {
    if (refusal->message.empty()) {
      std::abort();
    }
  } else {
    const std::string& bytes = std::get<std::string>(converted);
    if (bytes.size() > 36) {
      std::abort();
    }
    std::string shown;
    for (const char byte : bytes) {
      const auto code = static_cast<unsigned char>(byte);
      if (code < 0x20 || code == 0x7F) {
        std::abort();
      }
      shown += korva::pc::cp437_utf8(code);
    }
    if (shown != text) {
      std::abort();
    }
  }
  for (const korva::operator_tools::ShellEscape& escape :
       korva::operator_tools::shell_escapes(text)) {
    if (escape.word.empty() || escape.why.empty()) {
      std::abort();
    }
  }
  // What --check --user looks at: every program a word, every menu too.
  for (const korva::operator_tools::StartedProgram& program :
       korva::operator_tools::started_programs(text)) {
    if (program.word.empty()) {
      std::abort();
    }
  }
  for (const std::string& menu : korva::operator_tools::sub_menus(text)) {
    if (menu.empty()) {
      std::abort();
    }
  }
  return 0;
}
