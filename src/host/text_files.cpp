// Untrusted files read through the directory held, a block at a time.
#include "host/text_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "hand_off/hand_off_contract.h"
#include "host/unique_fd.h"

namespace korva::host {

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

OrSystemError<MarkedText> read_marked_text(const HeldDirectory& directory,
                                           std::string_view name,
                                           std::size_t bound) {
  // A link is never followed: the file read is the one under the name, not
  // one that the name points to.
  OrSystemError<UniqueFd> opened =
      open_regular_in(directory, name, /*follows_links=*/false);
  if (const auto* failure = std::get_if<SystemError>(&opened)) {
    return *failure;
  }
  const UniqueFd file = std::get<UniqueFd>(std::move(opened));
  MarkedText marked;
  std::array<char, hand_off::kBlockSize> block{};
  for (;;) {
    const ssize_t n = read_block(file.get(), block);
    if (n < 0) {
      return error_of(kReadStep);
    }
    marked.bytes_read += static_cast<std::uint64_t>(n);
    const std::string_view bytes(block.data(), static_cast<std::size_t>(n));
    const std::size_t mark = bytes.find(hand_off::kEndOfFileMark);
    marked.text += bytes.substr(0, mark);
    if (marked.text.size() > bound) {
      marked.is_too_long = true;
      marked.text.clear();
      return marked;
    }
    if (n == 0 || mark != std::string_view::npos) {
      return marked;
    }
  }
}

std::optional<SystemError> copy_marked_text(
    const HeldDirectory& directory, std::string_view name,
    const std::function<void(std::string_view)>& sink) {
  OrSystemError<UniqueFd> opened =
      open_regular_in(directory, name, /*follows_links=*/true);
  if (const auto* failure = std::get_if<SystemError>(&opened)) {
    return *failure;
  }
  const UniqueFd file = std::get<UniqueFd>(std::move(opened));
  std::array<char, kCopyBlockSize> block{};
  for (;;) {
    const ssize_t n = read_block(file.get(), block);
    if (n <= 0) {
      return std::nullopt;
    }
    const std::string_view bytes(block.data(), static_cast<std::size_t>(n));
    const std::size_t mark = bytes.find(hand_off::kEndOfFileMark);
    sink(bytes.substr(0, mark));
    if (mark != std::string_view::npos) {
      return std::nullopt;
    }
  }
}

std::optional<std::string> take_own_file(const HeldDirectory& directory,
                                         std::string_view name,
                                         std::size_t most) {
  OrSystemError<UniqueFd> opened =
      open_regular_in(directory, name, /*follows_links=*/false);
  remove_file_in(directory, name);
  const UniqueFd* file = std::get_if<UniqueFd>(&opened);
  struct stat st {};
  if (file == nullptr || fstat(file->get(), &st) != 0 ||
      st.st_uid != geteuid()) {
    return std::nullopt;
  }
  // A block and a byte more at most: a longer file is not read on.
  std::vector<char> block(most);
  std::string bytes;
  for (;;) {
    const ssize_t n = read_block(file->get(), block);
    if (n <= 0) {
      break;
    }
    bytes.append(block.data(), static_cast<std::size_t>(n));
    if (bytes.size() > most) {
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace korva::host
