// The wrapper's reading of files, on POSIX: every open is non-blocking (a
// FIFO planted under the name never hangs korva), close-on-exec and checked
// to be a regular file before a byte is read.
#include "wrapper/hand_off_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <span>

#include "hand_off/hand_off_contract.h"
#include "host/name_lookup.h"
#include "host/unique_fd.h"

namespace korva::wrapper {

namespace {

// Reads the next block of at most `buffer.size()` bytes; the count, 0 at the
// end, -1 on an error.
ssize_t read_block(int fd, std::span<char> buffer) {
  ssize_t n;
  do {
    n = ::read(fd, buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

BatchFile read_batch_file(const host::HeldDirectory& directory,
                          std::size_t bound) {
  BatchFile batch;
  const std::optional<std::string> name =
      find_name(directory, hand_off::kBatchFileName);
  batch.path = directory.name() / (name ? *name : hand_off::kBatchFileName);
  if (!name) {
    return batch;
  }
  // A link is never followed: the file carried out is the one the menu
  // wrote, not one that a name in the directory points to.
  const host::UniqueFd file =
      host::open_regular_in(directory, *name, /*follows_links=*/false);
  if (file.get() < 0) {
    batch.status = (errno == EINVAL || errno == ELOOP)
                       ? BatchFileStatus::kNotRegular
                       : BatchFileStatus::kFailed;
    batch.error = std::strerror(errno);
    return batch;
  }
  std::array<char, hand_off::kBlockSize> block{};
  for (;;) {
    const ssize_t n = read_block(file.get(), block);
    if (n < 0) {
      batch.status = BatchFileStatus::kFailed;
      batch.error = std::strerror(errno);
      return batch;
    }
    batch.bytes_read += static_cast<std::uint64_t>(n);
    const std::string_view bytes(block.data(), static_cast<std::size_t>(n));
    const std::size_t mark = bytes.find(hand_off::kEndOfFileMark);
    batch.text += bytes.substr(0, mark);
    if (batch.text.size() > bound) {
      batch.status = BatchFileStatus::kTooLong;
      batch.text.clear();
      return batch;
    }
    if (n == 0 || mark != std::string_view::npos) {
      batch.status = BatchFileStatus::kRead;
      return batch;
    }
  }
}

bool copy_text_file(const host::HeldDirectory& directory, std::string_view name,
                    const std::function<void(std::string_view)>& sink) {
  const host::UniqueFd file =
      host::open_regular_in(directory, name, /*follows_links=*/true);
  if (file.get() < 0) {
    return false;
  }
  std::array<char, kCopyBlockSize> block{};
  for (;;) {
    const ssize_t n = read_block(file.get(), block);
    if (n <= 0) {
      return true;
    }
    const std::string_view bytes(block.data(), static_cast<std::size_t>(n));
    const std::size_t mark = bytes.find(hand_off::kEndOfFileMark);
    sink(bytes.substr(0, mark));
    if (mark != std::string_view::npos) {
      return true;
    }
  }
}

void drop_shown_table(const host::HeldDirectory& directory) {
  unlinkat(directory.fd(), std::string(hand_off::kShownTableFileName).c_str(),
           0);
}

std::optional<hand_off::ShownTable> take_shown_table(
    const host::HeldDirectory& directory) {
  const host::UniqueFd file = host::open_regular_in(
      directory, hand_off::kShownTableFileName, /*follows_links=*/false);
  drop_shown_table(directory);
  struct stat st {};
  if (!file.is_open() || fstat(file.get(), &st) != 0 ||
      st.st_uid != geteuid()) {
    return std::nullopt;
  }
  // A table and a byte more at most: a longer file is no table.
  std::array<char, 1024> block{};
  std::string bytes;
  for (;;) {
    const ssize_t n = read_block(file.get(), block);
    if (n <= 0) {
      break;
    }
    bytes.append(block.data(), static_cast<std::size_t>(n));
    if (bytes.size() > block.size()) {
      return std::nullopt;
    }
  }
  return hand_off::parse_shown_table(bytes);
}

}  // namespace korva::wrapper
