// The hand-off files as korva judges them; the reading is the host's.
#include "wrapper/hand_off_files.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <variant>

#include "hand_off/hand_off_contract.h"
#include "host/name_lookup.h"
#include "host/system_error.h"
#include "host/text_files.h"
#include "terminal/visible_text.h"

namespace korva::wrapper {

using terminal::shown_name;

namespace {

// A table and a byte more at most: a longer file is no table.
constexpr std::size_t kShownTableMost = 1024;

}  // namespace

OrProblem<BatchFile> read_batch_file(const host::HeldDirectory& directory,
                                     std::size_t bound) {
  // The name as it stands in the directory may differ from the contract's spelling, so the one
  // found serves both the reading and the messages.
  const std::optional<std::string> name =
      host::find_name(directory, hand_off::kBatchFileName);
  if (!name) {
    return Problem{"the menu left no " + std::string(hand_off::kBatchFileName) +
                   " in " + shown_name(directory.name())};
  }
  BatchFile batch{directory.name() / *name, {}};
  const host::OrSystemError<host::MarkedText> read =
      host::read_marked_text(directory, *name, bound);
  if (const auto* failure = std::get_if<host::SystemError>(&read)) {
    // Only a failure to open means the wrong kind of file: ELOOP is what open gives for a symbolic
    // link it may not follow. The same error from a later step falls through to the plain system
    // message below.
    if (failure->step == host::kOpenStep &&
        (failure->error == EINVAL || failure->error == ELOOP)) {
      return Problem{
          shown_name(batch.path) +
          " is not a regular file (a link, a directory or a device); "
          "not carried out"};
    }
    return Problem{"cannot read " + shown_name(batch.path) + ": " +
                   std::strerror(failure->error)};
  }
  const host::MarkedText& marked = std::get<host::MarkedText>(read);
  // Text past the bound is refused whole, never cut: a batch file ending in mid-line could run a
  // different command. With the default bound that is 65536 bytes without a 1Ah.
  if (marked.is_too_long) {
    return Problem{shown_name(batch.path) + " holds more than " +
                   std::to_string(bound) +
                   " bytes before its end mark, which no menu writes; not "
                   "carried out"};
  }
  batch.text = marked.text;
  return batch;
}

void drop_shown_table(const host::HeldDirectory& directory) {
  host::remove_file_in(directory, hand_off::kShownTableFileName);
}

std::optional<hand_off::ShownTable> take_shown_table(
    const host::HeldDirectory& directory) {
  const std::optional<std::string> bytes = host::take_own_file(
      directory, hand_off::kShownTableFileName, kShownTableMost);
  if (!bytes) {
    return std::nullopt;
  }
  // Bytes that do not parse give an empty result just as a missing file does, so a caller cannot
  // tell the two apart.
  return hand_off::parse_shown_table(*bytes);
}

}  // namespace korva::wrapper
