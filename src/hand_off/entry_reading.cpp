// Reading entry files by the menu's rules (text_file_reading.h), two records
// and no more. Alongside, the lines as an editor shows them, so that a fault
// names the line to mend.
#include "hand_off/entry_reading.h"

#include <algorithm>
#include <array>
#include <optional>

#include "hand_off/text_file_reading.h"
#include "pc/control_bytes.h"
#include "pc/cp437.h"
#include "pc/utf8.h"

namespace korva::hand_off {

namespace {

using pc::Byte;

// The bytes of an open entry file, and whether their end is a 1Ah that the
// file holds rather than the 1Ah fill of a short last block.
class EntryFileBytes : public FileBytes {
 public:
  // `size` is the file's length, which tells the two apart.
  EntryFileBytes(pc::Disk& disk, pc::FileId file, std::uint64_t size)
      : FileBytes(disk, file), size_(size) {}

  bool is_at_end_mark() const {
    const FileWindow& at = window();
    // Only a 1Ah leaves the block started at the end: the position stands
    // on it.
    return at.is_end_reached && at.is_block_started &&
           std::uint64_t{at.block_index} * pc::kBlockSize + at.position < size_;
  }

 private:
  std::uint64_t size_;
};

// True when `text` is valid UTF-8 and holds at least one character beyond
// ASCII: text written by a UTF-8 editor, not code page 437 bytes.
bool is_utf8_beyond_ascii(std::string_view text) {
  bool has_multibyte = false;
  for (std::size_t at = 0; at < text.size();) {
    const pc::Utf8Char next = pc::decode_utf8(text.substr(at));
    if (next.status != pc::Utf8Status::kComplete) {
      return false;
    }
    has_multibyte = has_multibyte || next.length > 1;
    at += next.length;
  }
  return has_multibyte;
}

// The control bytes of a record (CR, LF and 1Ah never are in one) with
// their places.
std::vector<ControlByteAt> control_bytes_of(std::string_view text) {
  std::vector<ControlByteAt> found;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const Byte byte = static_cast<Byte>(text[at]);
    if (pc::is_control_byte(byte)) {
      found.push_back({at + 1, byte});
    }
  }
  return found;
}

// Reads the two records, counting lines as an editor does (CR LF, a lone CR
// and a lone LF each end one), and notes where the reading went wrong.
class EntryParser {
 public:
  explicit EntryParser(EntryFileBytes& bytes) : bytes_(bytes) {}

  void parse(EntryFile& entry) {
    std::string records[2];
    for (int record = 1; record <= 2; ++record) {
      const int start_line = line_;
      const RecordRead read = read_record(record, records[record - 1]);
      if (read.stop) {
        entry.stop = read.stop;
        classify(entry, record, records[record - 1]);
        return;
      }
      ++line_;  // its CR
      note_warnings(entry, record, start_line, records[record - 1]);
    }
    entry.description = field(records[0]);
    entry.command = field(records[1]);
  }

 private:
  // Fills `text` with record number `record` by the menu's rules, noting
  // the lines its LF bytes end.
  RecordRead read_record(int record, std::string& text) {
    lone_line_feed_line_ = 0;
    bool is_line_feed_seen = false;
    std::array<Byte, kRecordLimit> buffer;
    const RecordRead read =
        hand_off::read_record(bytes_, buffer, [&](std::size_t stored) {
          // Right behind the CR that ended the record before, an LF ends
          // no line of its own.
          const bool follows_cr =
              record > 1 && stored == 0 && !is_line_feed_seen;
          is_line_feed_seen = true;
          if (!follows_cr) {
            if (lone_line_feed_line_ == 0) {
              lone_line_feed_line_ = line_;
            }
            if (first_lone_line_feed_line_ == 0) {
              first_lone_line_feed_line_ = line_;
            }
            ++line_;
          }
        });
    text.assign(buffer.begin(),
                buffer.begin() + static_cast<std::ptrdiff_t>(read.length));
    return read;
  }

  void classify(EntryFile& entry, int record, const std::string& text) const {
    entry.is_at_end_mark = bytes_.is_at_end_mark();
    entry.fault_line = line_;
    if (first_lone_line_feed_line_ != 0) {
      // The LF was meant to end a line; without its CR the records run on
      // until the file ends or a record is too long.
      entry.fault = EntryFault::kLoneLineFeed;
      entry.fault_line = first_lone_line_feed_line_;
      std::erase_if(entry.warnings, [](const EntryWarning& warning) {
        return warning.kind == EntryWarningKind::kLoneLineFeed;
      });
    } else if (entry.stop == RunTimeError::kLineLengthExceeded) {
      entry.fault = EntryFault::kLineTooLong;
    } else if (record == 1 && text.empty()) {
      // No LF either, as it would be lone: no byte before the end.
      entry.fault = EntryFault::kEmpty;
    } else if (record == 2 && text.empty()) {
      entry.fault = EntryFault::kOneLine;
    } else {
      entry.fault = EntryFault::kNoLineEnd;
    }
  }

  void note_warnings(EntryFile& entry, int record, int start_line,
                     const std::string& text) const {
    if (lone_line_feed_line_ != 0) {
      entry.warnings.push_back({EntryWarningKind::kLoneLineFeed,
                                lone_line_feed_line_,
                                record,
                                0,
                                {}});
    }
    if (text.size() > hand_off::kFieldWidth) {
      entry.warnings.push_back(
          {EntryWarningKind::kCutText, start_line, record, text.size(), {}});
    }
    if (is_utf8_beyond_ascii(text)) {
      entry.warnings.push_back(
          {EntryWarningKind::kUtf8, start_line, record, 0,
           as_shown(without_trailing_blanks(field(text)))});
    }
    if (std::vector<ControlByteAt> found = control_bytes_of(text);
        !found.empty()) {
      entry.warnings.push_back(
          {EntryWarningKind::kControlBytes, start_line, record, 0,
           as_shown(without_trailing_blanks(field(text))), std::move(found)});
    }
  }

  EntryFileBytes& bytes_;
  int line_ = 1;
  int lone_line_feed_line_ = 0;        // first lone LF of the record being read
  int first_lone_line_feed_line_ = 0;  // and of the file
};

}  // namespace

EntryFile read_entry_file(pc::Disk& disk, char letter) {
  EntryFile entry;
  entry.letter = letter;
  const pc::FileName name = pc::file_name(std::string(1, letter));
  const pc::NameLookup found = disk.look_up(name);
  entry.exists = found.kind != pc::NameKind::kNothing;
  entry.host_name = entry.exists ? found.host_name : std::string(1, letter);
  const std::optional<pc::FileId> file = disk.open(name);
  if (!file) {
    if (!entry.exists) {
      entry.stop = RunTimeError::kInputOutputError;
      entry.fault = EntryFault::kMissing;
      return entry;
    }
    // The menu's create refuses a name that something bears.
    entry.stop = RunTimeError::kDiskIsFull;
    entry.fault = found.kind == pc::NameKind::kFile ? EntryFault::kUnreadable
                                                    : EntryFault::kNotAFile;
    return entry;
  }
  entry.size = found.size;
  EntryFileBytes bytes(disk, *file, entry.size);
  EntryParser(bytes).parse(entry);
  disk.close(*file);
  return entry;
}

bool holds_a_menu(const std::vector<EntryFile>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const EntryFile& e) {
    return e.exists && (e.size > 0 || e.fault == EntryFault::kNotAFile ||
                        e.fault == EntryFault::kUnreadable);
  });
}

bool holds_a_menu(pc::Disk& disk) {
  for (const char letter : kEntryLetters) {
    const pc::FileName name = pc::file_name(std::string(1, letter));
    const pc::NameLookup found = disk.look_up(name);
    if (found.kind == pc::NameKind::kNothing) {
      continue;
    }
    // A byte is a menu; so is a name the menu cannot open, which stops it.
    if (found.size > 0) {
      return true;
    }
    const std::optional<pc::FileId> file = disk.open(name);
    if (!file) {
      return true;
    }
    disk.close(*file);
  }
  return false;
}

std::string as_shown(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    shown += pc::cp437_utf8(static_cast<Byte>(c));
  }
  return shown;
}

}  // namespace korva::hand_off
