// The real disk on POSIX: every name is looked up relative to a directory
// descriptor opened once, and every descriptor is close-on-exec. Host failures
// become kFailed or nothing; this file never throws and never prints.
#include "host/host_disk.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <variant>

#include "host/name_lookup.h"
#include "host/signal_block.h"
#include "host/system_error.h"
#include "host/write_all.h"

namespace korva::host {
namespace {

// The host name for `name` when it is a plain file name in the disk's own
// directory: drive 0, a name part that is not blank, no "/" or NUL, and not
// "." or "..". Anything else never reaches the host file system.
std::optional<std::string> plain_host_name(const pc::FileName& name) {
  if (name.drive != 0) {
    return std::nullopt;  // a drive that is not there
  }
  const bool is_blank_name = std::all_of(name.name.begin(), name.name.end(),
                                         [](pc::Byte b) { return b == ' '; });
  if (is_blank_name) {
    return std::nullopt;  // "" or a bare ".EXT", a hidden host file
  }
  std::string host = pc::host_name(name);
  if (host == "." || host == ".." ||
      host.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    return std::nullopt;
  }
  return host;
}

// Opens `host` in the directory. Symbolic links are followed only while they
// stay beneath the directory; where the kernel cannot promise that (no
// openat2), they are not followed at all.
UniqueFd open_beneath(int directory_fd, const std::string& host, int flags,
                      mode_t mode = 0) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = syscall(SYS_openat2, directory_fd, host.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
    return UniqueFd(static_cast<int>(fd));
  }
  int plain_fd;
  do {
    plain_fd = openat(directory_fd, host.c_str(),
                      flags | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (plain_fd < 0 && errno == EINTR);
  return UniqueFd(plain_fd);
}

bool is_regular(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Opens `host`, a plain name in the directory, for reading and writing
// when it is a regular file with one name; fails at kOpenStep otherwise
// (ELOOP: a symbolic link, EMLINK: a file with other names, EINVAL: no
// regular file).
OrSystemError<UniqueFd> open_for_writing(int directory_fd,
                                         const std::string& host, int flags) {
  int fd;
  do {
    fd = openat(directory_fd, host.c_str(),
                O_RDWR | O_NOFOLLOW | O_CLOEXEC | flags);
  } while (fd < 0 && errno == EINTR);
  UniqueFd file(fd);
  if (!file.is_open()) {
    return error_of(kOpenStep);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    return SystemError{kOpenStep, S_ISREG(st.st_mode) ? EMLINK : EINVAL};
  }
  return file;
}

// A file the host lets us only read, or one that is no file to write: read
// it all the same.
bool is_read_only_cause(int cause) {
  return cause == ELOOP || cause == EMLINK || cause == EACCES ||
         cause == EROFS || cause == EPERM || cause == ETXTBSY;
}

// A write past the process's file-size limit raises SIGXFSZ, whose default
// ends the process. Held back for the length of one write, it leaves the
// write failing with EFBIG, a failed block write like any other.
class FileSizeSignalHold {
 public:
  // Takes back the signal that a write refused with EFBIG has raised.
  void discard_raised() {
    const sigset_t signal = just_signal(SIGXFSZ);
    const timespec no_wait{};
    while (sigtimedwait(&signal, nullptr, &no_wait) > 0) {
    }
  }

 private:
  SignalBlock block_{just_signal(SIGXFSZ)};
};

bool write_block_at(int fd, std::span<const pc::Byte, pc::kBlockSize> block,
                    off_t offset) {
  FileSizeSignalHold hold;
  const std::optional<SystemError> failure = write_all_at(fd, block, offset);
  if (failure && failure->error == EFBIG) {
    hold.discard_raised();
  }
  return !failure;
}

}  // namespace

HostDisk::HostDisk(const std::filesystem::path& directory)
    : owned_directory_(::openat(AT_FDCWD, directory.c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      directory_fd_(owned_directory_.get()) {}

HostDisk::HostDisk(int directory_fd)
    : owned_directory_(::fcntl(directory_fd, F_DUPFD_CLOEXEC, 0)),
      directory_fd_(owned_directory_.get()) {}

HostDisk::HostDisk(UniqueFd directory) {
  struct stat st {};
  if (directory.is_open() && fstat(directory.get(), &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    owned_directory_ = std::move(directory);
    directory_fd_ = owned_directory_.get();
  }
}

HostDisk::HostDisk(const HeldDirectory& directory)
    : directory_fd_(directory.fd()) {}

HostDisk::~HostDisk() = default;

std::optional<std::string> HostDisk::existing_host_name(
    const pc::FileName& name) const {
  const std::optional<std::string> host = plain_host_name(name);
  if (!host || directory_fd_ < 0) {
    return std::nullopt;
  }
  struct stat st {};
  if (fstatat(directory_fd_, host->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return host;
  }
  return find_ignoring_case(directory_fd_, *host);
}

UniqueFd HostDisk::open_regular(const std::string& host) const {
  // Look before opening: a path-only descriptor neither blocks (a FIFO) nor
  // wakes a device.
  UniqueFd probe = open_beneath(directory_fd_, host, O_PATH);
  if (!probe.is_open()) {
    return probe;
  }
  const bool was_regular = is_regular(probe.get());
  probe.close();
  if (!was_regular) {
    return UniqueFd(-1);
  }
  // Writes go only into the file that bears the name itself (never through
  // a link, checked by the open) and only into one that no other name
  // shares. Anything else, or a file the host lets us only read, is still a
  // file to read; its writes fail.
  constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY;
  OrSystemError<UniqueFd> writable =
      open_for_writing(directory_fd_, host, kOpenFlags);
  UniqueFd file(-1);
  if (auto* opened = std::get_if<UniqueFd>(&writable)) {
    file = std::move(*opened);
  } else if (is_read_only_cause(std::get<SystemError>(writable).error)) {
    file = open_beneath(directory_fd_, host, O_RDONLY | kOpenFlags);
  }
  // The name may have been replaced between the look and the open.
  const int fd = file.get();
  const int flags = fcntl(fd, F_GETFL);
  if (!is_regular(fd) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return UniqueFd(-1);
  }
  return file;
}

std::optional<pc::FileId> HostDisk::open(const pc::FileName& name) {
  const std::optional<std::string> host = existing_host_name(name);
  if (!host) {
    return std::nullopt;
  }
  UniqueFd file = open_regular(*host);
  if (!file.is_open()) {
    return std::nullopt;
  }
  files_.emplace(next_file_, std::move(file));
  return next_file_++;
}

std::optional<pc::FileId> HostDisk::create(const pc::FileName& name) {
  const std::optional<std::string> host = plain_host_name(name);
  if (!host || directory_fd_ < 0 || existing_host_name(name)) {
    return std::nullopt;  // refused, or something already bears the name
  }
  UniqueFd file = open_beneath(directory_fd_, *host,
                               O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0666);
  if (!file.is_open()) {
    return std::nullopt;
  }
  files_.emplace(next_file_, std::move(file));
  return next_file_++;
}

void HostDisk::close(pc::FileId file) { files_.erase(file); }

pc::NameLookup HostDisk::look_up(const pc::FileName& name) {
  const std::optional<std::string> host = existing_host_name(name);
  if (!host) {
    return {};
  }
  pc::NameLookup found{pc::NameKind::kOther, *host, 0};
  struct stat st {};
  if (fstatat(directory_fd_, host->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(st.st_mode)) {
    found.kind = pc::NameKind::kFile;
  }
  // The size of the file that open() would read, through a link that stays
  // inside; a path-only descriptor opens nothing.
  const UniqueFd probe = open_beneath(directory_fd_, *host, O_PATH);
  if (probe.is_open() && fstat(probe.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    found.size = static_cast<std::uint64_t>(st.st_size);
  }
  return found;
}

bool HostDisk::remove(const pc::FileName& name) {
  const std::optional<std::string> host = existing_host_name(name);
  if (!host) {
    return false;
  }
  // Only what open would find is removed: never a directory, FIFO or link
  // that leads out of the directory.
  if (!open_regular(*host).is_open()) {
    return false;
  }
  return unlinkat(directory_fd_, host->c_str(), 0) == 0;
}

int HostDisk::descriptor(pc::FileId file) const {
  const auto it = files_.find(file);
  return it == files_.end() ? -1 : it->second.get();
}

pc::ReadStatus HostDisk::read_block(pc::FileId file, std::uint32_t block_index,
                                    std::span<pc::Byte, pc::kBlockSize> block) {
  const int fd = descriptor(file);
  if (fd < 0) {
    return pc::ReadStatus::kEndOfFile;
  }
  const off_t offset =
      static_cast<off_t>(block_index) * static_cast<off_t>(pc::kBlockSize);
  std::size_t done = 0;
  while (done < block.size()) {
    const ssize_t n = pread(fd, block.data() + done, block.size() - done,
                            offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return pc::ReadStatus::kEndOfFile;  // a block that cannot be read is no
                                          // data
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (done == 0) {
    return pc::ReadStatus::kEndOfFile;
  }
  std::fill(block.begin() + static_cast<std::ptrdiff_t>(done), block.end(),
            pc::kEndOfFileMark);
  return pc::ReadStatus::kOk;
}

pc::DiskStatus HostDisk::write_block(
    pc::FileId file, std::uint32_t block_index,
    std::span<const pc::Byte, pc::kBlockSize> block) {
  const int fd = descriptor(file);
  const off_t offset =
      static_cast<off_t>(block_index) * static_cast<off_t>(pc::kBlockSize);
  if (fd < 0 || !write_block_at(fd, block, offset)) {
    return pc::DiskStatus::kFailed;
  }
  return pc::DiskStatus::kOk;
}

}  // namespace korva::host
