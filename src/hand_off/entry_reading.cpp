// Reading entry files by the menu's rules: blocks through the disk, the first
// 1Ah or the physical end ends the file, LF is passed over, CR ends a record
// of at most 250 characters, and only two records are read. Alongside, the
// lines as an editor shows them, so that a fault names the line to mend.
#include "hand_off/entry_reading.h"

#include <algorithm>
#include <optional>

#include "pc/control_bytes.h"
#include "pc/cp437.h"
#include "pc/utf8.h"

namespace korva::hand_off {

namespace {

using pc::Byte;
using pc::kCarriageReturn;
using pc::kLineFeed;

struct StopName {
  EntryStop stop;
  std::string_view message;
};

constexpr StopName kStopNames[] = {
    {EntryStop::kNone, ""},
    {EntryStop::kInputOutputError, "INPUT/OUTPUT ERROR"},
    {EntryStop::kLineTooLong, "LINE LENGTH EXCEEDS 250 CHARACTERS"},
    {EntryStop::kDiskIsFull, "DISK IS FULL"},
};

// The bytes of an open file as the menu takes them: block after block, the
// end at the first 1Ah or where the data ends.
class MenuByteStream {
 public:
  // `size` is the file's length, which tells a 1Ah in the file from the
  // 1Ah fill of a short last block.
  MenuByteStream(pc::Disk& disk, pc::FileId file, std::uint64_t size)
      : disk_(disk), file_(file), size_(size) {}

  std::optional<Byte> next() {
    if (is_ended_) {
      return std::nullopt;
    }
    if (!is_block_started_ || position_ == pc::kBlockSize) {
      if (is_block_started_) {
        ++block_index_;
      }
      position_ = 0;
      if (disk_.read_block(file_, block_index_, block_) ==
          pc::ReadStatus::kEndOfFile) {
        is_ended_ = true;
        return std::nullopt;
      }
      is_block_started_ = true;
    }
    const Byte byte = block_[position_];
    if (byte == pc::kEndOfFileMark) {
      is_ended_ = true;
      // A short last block comes filled with 1Ah behind the real data.
      is_at_end_mark_ = offset() < size_;
      return std::nullopt;
    }
    ++position_;
    return byte;
  }

  bool is_at_end_mark() const { return is_at_end_mark_; }

 private:
  std::uint64_t offset() const {
    return std::uint64_t{block_index_} * pc::kBlockSize + position_;
  }

  pc::Disk& disk_;
  pc::FileId file_;
  std::uint64_t size_;
  pc::Block block_{};
  std::uint32_t block_index_ = 0;
  std::size_t position_ = 0;
  bool is_block_started_ = false;
  bool is_ended_ = false;
  bool is_at_end_mark_ = false;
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
  explicit EntryParser(MenuByteStream& bytes) : bytes_(bytes) {}

  void parse(EntryFile& entry) {
    std::string records[2];
    for (int record = 1; record <= 2; ++record) {
      const int start_line = line_;
      const std::optional<EntryStop> stop = read_record(records[record - 1]);
      if (stop) {
        entry.stop = *stop;
        classify(entry, record, records[record - 1]);
        return;
      }
      note_warnings(entry, record, start_line, records[record - 1]);
    }
    entry.description = field(records[0]);
    entry.command = field(records[1]);
  }

 private:
  // Fills `text` with the next record; the stop when the menu would stop.
  std::optional<EntryStop> read_record(std::string& text) {
    lone_line_feed_line_ = 0;
    for (;;) {
      const std::optional<Byte> byte = bytes_.next();
      if (!byte) {
        return EntryStop::kInputOutputError;
      }
      ++bytes_taken_;
      const bool follows_cr = was_cr_;
      was_cr_ = *byte == kCarriageReturn;
      if (*byte == kLineFeed) {
        if (!follows_cr) {
          if (lone_line_feed_line_ == 0) {
            lone_line_feed_line_ = line_;
          }
          if (first_lone_line_feed_line_ == 0) {
            first_lone_line_feed_line_ = line_;
          }
          ++line_;
        }
        continue;
      }
      if (*byte == kCarriageReturn) {
        ++line_;
        return std::nullopt;
      }
      if (text.size() == kEntryRecordLimit) {
        return EntryStop::kLineTooLong;
      }
      text.push_back(static_cast<char>(*byte));
    }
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
    } else if (entry.stop == EntryStop::kLineTooLong) {
      entry.fault = EntryFault::kLineTooLong;
    } else if (bytes_taken_ == 0) {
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

  MenuByteStream& bytes_;
  int line_ = 1;
  int lone_line_feed_line_ = 0;        // first lone LF of the record being read
  int first_lone_line_feed_line_ = 0;  // and of the file
  std::uint64_t bytes_taken_ = 0;
  bool was_cr_ = false;
};

}  // namespace

std::string_view stop_message(EntryStop stop) {
  for (const StopName& name : kStopNames) {
    if (name.stop == stop) {
      return name.message;
    }
  }
  return {};
}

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
      entry.stop = EntryStop::kInputOutputError;
      entry.fault = EntryFault::kMissing;
      return entry;
    }
    // The menu's create refuses a name that something bears.
    entry.stop = EntryStop::kDiskIsFull;
    entry.fault = found.kind == pc::NameKind::kFile ? EntryFault::kUnreadable
                                                    : EntryFault::kNotAFile;
    return entry;
  }
  entry.size = found.size;
  MenuByteStream bytes(disk, *file, entry.size);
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

std::string as_shown(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    shown += pc::cp437_utf8(static_cast<Byte>(c));
  }
  return shown;
}

}  // namespace korva::hand_off
