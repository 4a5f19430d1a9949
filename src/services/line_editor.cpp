// The line editor: each typed key acted on at once, a PC key code with its
// bit 7 cleared, a character typed beyond ASCII as itself.
#include "services/line_editor.h"

#include <initializer_list>

#include "pc/control_bytes.h"
#include "services/screen_keyboard.h"
#include "services/units.h"

namespace korva::services {
namespace {

using pc::kBackspace;
using pc::kCarriageReturn;
using pc::kDel;
using pc::kEndOfFileMark;
using pc::kEscape;
using pc::kLineFeed;

constexpr Byte kEscapeEcho = '!';
// The 250th character is one too many for a typed record.
constexpr std::size_t kTypedRecordLimit = kRecordBufferSize - 1;

}  // namespace

void read_typed_line(RunState& run) {
  pc::Console& console = run.console();
  const auto echo = [&console](std::initializer_list<Byte> bytes) {
    for (Byte byte : bytes) {
      console.put_byte(byte);
    }
  };
  run.record.fill(kBlank);
  std::size_t stored = 0;
  while (true) {
    const pc::KeyByte key = read_line_key(run);
    if (key.source == pc::KeySource::kRefusedCharacter) {
      console.ring_bell();
      continue;
    }
    // A PC key code loses its bit 7, so Alt and keypad codes act as the
    // ASCII code 128 lower; a character typed beyond ASCII is stored as its
    // code page 437 byte, since that is what the user typed.
    const Byte code = key.source == pc::KeySource::kTypedCharacter
                          ? key.code
                          : key.code & kLowSevenBits;
    switch (code) {
      case kEndOfFileMark:
        run_time_error(run, RunTimeError::kInputOutputError);
      case kEscape:
        echo({kEscapeEcho, kCarriageReturn, kLineFeed});
        run.record.fill(kBlank);
        stored = 0;
        break;
      case kBackspace:
      case kDel:
        if (stored > 0) {
          run.record[--stored] = kBlank;
          echo({kBackspace, kBlank, kBackspace});
        }
        break;
      case kCarriageReturn:
        echo({kCarriageReturn, kLineFeed});
        run.record_length = stored;
        return;
      case kLineFeed:
        echo({kLineFeed});
        break;
      default:
        echo({code});
        if (stored == kTypedRecordLimit) {
          run_time_error(run, RunTimeError::kLineLengthExceeded);
        }
        run.record[stored++] = code;
        break;
    }
  }
}

}  // namespace korva::services
