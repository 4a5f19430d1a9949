// WRITE and READ: records built from or taken apart by a layout, the
// keyboard check between the words of a list, and records sent to or taken
// from a unit: the console, or a disk unit's byte stream.
#include "services/records.h"

#include <algorithm>

#include "pc/control_bytes.h"
#include "services/disk_unit_stream.h"
#include "services/line_editor.h"
#include "services/record_layout.h"
#include "services/screen_keyboard.h"
#include "services/units.h"

namespace korva::services {
namespace {

using pc::kCarriageReturn;
using pc::kLineFeed;

constexpr Byte kAbortKey = 0x03;  // Ctrl-C
constexpr Byte kPauseKey = 0x13;  // Ctrl-S

// The 250th character is one too many for a written record (as for a typed
// one); a record read from a file may fill all 250 positions.
constexpr std::size_t kWrittenRecordLimit = kRecordBufferSize - 1;

// One byte taken from the keyboard if one waits: Ctrl-C ends the run, Ctrl-S
// pauses until the next key, anything else is thrown away.
void keyboard_check(RunState& run) {
  if (!has_waiting_key(run)) {
    if (run.console().has_ended()) {
      run_time_error(run, RunTimeError::kConsoleAbort);
    }
    return;
  }
  const Byte byte = read_key(run);
  if (byte == kAbortKey) {
    run_time_error(run, RunTimeError::kConsoleAbort);
  }
  if (byte == kPauseKey && read_key(run) == kAbortKey) {
    run_time_error(run, RunTimeError::kConsoleAbort);
  }
}

// The record being built by a WRITE in the record buffer, and where it goes.
class RecordWriter {
 public:
  RecordWriter(RunState& run, int unit) : run_(run), unit_(unit) {
    run_.record_length = 0;
  }

  void add(Byte byte) {
    if (run_.record_length == kWrittenRecordLimit) {
      run_time_error(run_, RunTimeError::kLineLengthExceeded);
    }
    run_.record[run_.record_length++] = byte;
  }
  void add_literal(std::string_view text) {
    if (text.size() > kWrittenRecordLimit - run_.record_length) {
      // As many as fit, then the character that is one too many.
      text = text.substr(0, kWrittenRecordLimit - run_.record_length + 1);
      for (char c : text) {
        add(static_cast<Byte>(c));
      }
      return;
    }
    std::copy(
        text.begin(), text.end(),
        run_.record.begin() + static_cast<std::ptrdiff_t>(run_.record_length));
    run_.record_length += text.size();
  }
  void set_no_line_end() { has_line_end_ = false; }

  // Sends the record and its line end (unless marked), then starts afresh.
  void end_record() {
    static constexpr Byte kLineEnd[] = {kCarriageReturn, kLineFeed};
    send({run_.record.data(), run_.record_length});
    if (has_line_end_) {
      send(kLineEnd);
    }
    run_.record_length = 0;
    has_line_end_ = true;
  }

 private:
  void send(std::span<const Byte> bytes) {
    if (run_.unit_states[unit_] == UnitState::kConsole) {
      // Every byte of a record shows as its glyph, BS too; only CR and LF
      // move the cursor.
      run_.console().put_record(bytes);
      return;
    }
    for (const Byte byte : bytes) {
      put_file_byte(run_, run_.disk_units[unit_], byte);
    }
  }

  RunState& run_;
  int unit_;
  bool has_line_end_ = true;
};

// Fills the record buffer with the file's next record, by the menu's
// reading rules; the end of the file or a record too long ends the run.
void read_file_record(RunState& run, DiskUnit& unit) {
  run.record.fill(kBlank);
  UnitBytes bytes(run, unit);
  const hand_off::RecordRead read = hand_off::read_record(bytes, run.record);
  if (read.stop) {
    run_time_error(run, *read.stop);
  }
  run.record_length = read.length;
}

// The record being taken apart by a READ; a record is read from the unit
// when the first field of the call, or of a new pass, needs a character.
class RecordReader {
 public:
  RecordReader(RunState& run, int unit) : run_(run), unit_(unit) {}

  // No layout of a READ holds a literal; one that does cannot be used.
  void add_literal(std::string_view) {
    run_time_error(run_, RunTimeError::kIllegalFormatStatement);
  }
  void set_no_line_end() {}
  void end_record() { has_record_ = false; }

  // Moves `width` characters into the word; the rest of it becomes blank.
  void fill(Word& word, int width) {
    if (!has_record_) {
      read_record();
    }
    // `width` characters, as far as the buffer holds them; past its end a
    // record reads as blanks.
    const std::size_t position =
        std::min(run_.read_position, run_.record.size());
    const std::size_t taken = std::min(static_cast<std::size_t>(width),
                                       run_.record.size() - position);
    std::copy_n(run_.record.begin() + static_cast<std::ptrdiff_t>(position),
                taken, word.begin());
    std::fill(word.begin() + static_cast<std::ptrdiff_t>(taken), word.end(),
              kBlank);
    run_.read_position = position + taken;
  }

 private:
  void read_record() {
    if (run_.unit_states[unit_] == UnitState::kConsole) {
      read_typed_line(run_);
    } else {
      read_file_record(run_, run_.disk_units[unit_]);
    }
    run_.read_position = 0;
    has_record_ = true;
  }

  RunState& run_;
  int unit_;
  bool has_record_ = false;
};

// Scans on to the next A field or the end of a pass of the layout; the
// literals and marks it passes on the way go to `target`.
template <typename Target>
LayoutItem scan_to_field(RunState& run, LayoutScanner& scanner,
                         Target& target) {
  while (true) {
    const LayoutItem item = scanner.next();
    switch (item.kind) {
      case LayoutItemKind::kField:
      case LayoutItemKind::kRecordEnd:
        return item;
      case LayoutItemKind::kLiteral:
        target.add_literal(item.literal);
        break;
      case LayoutItemKind::kNoLineEnd:
        target.set_no_line_end();
        break;
      case LayoutItemKind::kFault:
        run_time_error(run, RunTimeError::kIllegalFormatStatement);
    }
  }
}

// Scans on to the next A field and gives its width; each pass that ends on
// the way ends the target's record.
template <typename Target>
int next_field(RunState& run, LayoutScanner& scanner, Target& target) {
  int record_ends = 0;
  while (true) {
    const LayoutItem item = scan_to_field(run, scanner, target);
    if (item.kind == LayoutItemKind::kField) {
      return item.width;
    }
    // A whole pass without an A field: no field will ever serve the word.
    if (++record_ends == 2) {
      run_time_error(run, RunTimeError::kIllegalFormatStatement);
    }
    target.end_record();
  }
}

// Each word of a list in turn: a keyboard check, then `on_word` with the
// word and the width of the A field the scan gives it; a last check after
// the list.
template <typename Item, typename Target, typename OnWord>
void scan_list(RunState& run, LayoutScanner& scanner, Target& target,
               std::span<const Item> list, OnWord on_word) {
  for (const Item& item : list) {
    for (auto& word : item) {
      keyboard_check(run);
      on_word(word, next_field(run, scanner, target));
    }
  }
  keyboard_check(run);
}

}  // namespace

void WRITE(RunState& run, Number unit, Layout layout,
           std::span<const WriteItem> list) {
  const int number = attached_unit(run, unit);
  RecordWriter writer(run, number);
  LayoutScanner scanner(layout.text);
  scan_list(run, scanner, writer, list, [&](const Word& word, int width) {
    for (int i = 0; i < width; ++i) {
      writer.add(word[i]);
    }
  });
  // After the list: the literals up to the next A field or the closing
  // parenthesis, whichever comes first.
  scan_to_field(run, scanner, writer);
  writer.end_record();
}

void WRITE(RunState& run, Number unit, FreeForm text) {
  const int number = attached_unit(run, unit);
  RecordWriter writer(run, number);
  keyboard_check(run);
  writer.add_literal(text.text);
  keyboard_check(run);
  writer.end_record();
}

void READ(RunState& run, Number unit, Layout layout,
          std::span<const ReadItem> list) {
  const int number = attached_unit(run, unit);
  RecordReader reader(run, number);
  LayoutScanner scanner(layout.text);
  scan_list(run, scanner, reader, list,
            [&](Word& word, int width) { reader.fill(word, width); });
}

}  // namespace korva::services
