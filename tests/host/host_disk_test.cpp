// The host disk over a temporary directory: the name mapping, what counts as
// a file, block reads and writes, and the host failures it must report.
#include "host/host_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korva::host {
namespace {

namespace fs = std::filesystem;
using korva::test_support::TempDir;

// A FileName exactly as given, without the upper-casing of file_name(), so
// that a test can hand the disk names that no caller should build.
pc::FileName raw_name(std::string_view name, std::string_view extension = "",
                      pc::Byte drive = 0) {
  // Both fields start as blanks, so a short name is padded to its field's width. Nothing checks
  // the lengths: a caller must keep `name` and `extension` within their fields, or the copies
  // below run past the arrays.
  pc::FileName result;
  result.drive = drive;
  result.name.fill(' ');
  result.extension.fill(' ');
  std::copy(name.begin(), name.end(), result.name.begin());
  std::copy(extension.begin(), extension.end(), result.extension.begin());
  return result;
}

// A whole block of one character, so that a test can see from the file's bytes where a block
// landed and how far it reached.
pc::Block block_of(char c) {
  pc::Block block;
  block.fill(static_cast<pc::Byte>(c));
  return block;
}

// Everything the disk delivers for an open file, without the 1Ah fill of
// its last block.
std::string contents(pc::Disk& disk, pc::FileId file) {
  std::string bytes;
  pc::Block block;
  // Any status but kOk ends the loop, so a file that cannot be read looks like one that has ended.
  for (std::uint32_t index = 0;
       disk.read_block(file, index, block) == pc::ReadStatus::kOk; ++index) {
    bytes.append(block.begin(), block.end());
  }
  // Cuts at the last byte that is not a mark: 300 bytes of 'o' arrive as three blocks, 384 bytes,
  // and lose the 84 of fill. With no such byte the search gives npos, which plus 1 wraps to 0 and
  // empties the string. Marks that are data at the very end go too, so the tests that call this
  // use files that do not end in 1Ah.
  bytes.erase(bytes.find_last_not_of(static_cast<char>(pc::kEndOfFileMark)) +
              1);
  return bytes;
}

// The contents of the file that `name` opens, or nothing if it opens none.
std::optional<std::string> opened_contents(pc::Disk& disk,
                                           const pc::FileName& name) {
  // An empty file gives an empty string, which is not the same as nothing: nothing means that
  // open() refused the name.
  const std::optional<pc::FileId> file = disk.open(name);
  if (!file) {
    return std::nullopt;
  }
  std::string bytes = contents(disk, *file);
  disk.close(*file);
  return bytes;
}

// Files in `dir`, each holding its own name as its bytes.
void write_own_names(const TempDir& dir,
                     const std::vector<std::string>& files) {
  // With its name as its bytes, a file tells which of several candidates the disk chose. A
  // subdirectory in a name has to exist already.
  for (const std::string& file : files) {
    dir.write_file(file, file);
  }
}

// Every path under `root` with its kind and, for a regular file, its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // Keyed by relative path and kept sorted by the map, so two snapshots compare equal whatever
  // order the host lists the entries in. The iterator does not descend through links to
  // directories, so the walk stays under `root`.
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(root)) {
    const std::string key = fs::relative(entry.path(), root).string();
    // Asked before is_regular_file(), which follows links: a link to a file would otherwise be
    // recorded as that file, and a link replaced by a copy would go unnoticed.
    if (entry.is_symlink()) {
      tree[key] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::string bytes(entry.file_size(), '\0');
      FILE* in = fopen(entry.path().c_str(), "rb");
      EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), in), bytes.size());
      fclose(in);
      tree[key] = "file " + bytes;
    } else {
      // Directories, FIFOs and sockets are recorded by presence alone; opening a FIFO to read it
      // could wait for ever.
      tree[key] = "other";
    }
  }
  return tree;
}

// Sorted in byte order because the host lists a directory in no fixed order; the lists that tests
// expect have to be in that order too.
std::vector<std::string> listing(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A failed ASSERT leaves only this helper, not the test that called it; the failure is still
// recorded.
void make_fifo(const fs::path& path) {
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
}

// It is bind() that puts the socket's name in the directory, and the name stays after the
// descriptor is closed.
void make_socket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, to leave room for the NUL that strcpy adds.
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
  ::close(fd);
}

// The bytes read back name the file that was opened, so one comparison covers both whether a file
// was found and which one.
TEST(HostDiskNames, UsesTheExactNameFirstThenOneEqualIgnoringCase) {
  struct Case {
    std::vector<std::string> files;  // each holds its own name as its bytes
    std::string name;
    std::optional<std::string> opened;
  };
  // In the case with several, neither "b.X" nor "B.x" is exactly "B.X", and 'B' (42h) sorts before
  // 'b' (62h), so "B.x" wins. A name without an extension maps to "0Z" with no dot, so neither
  // "0Z." nor "0Z.BAT" answers to it. The cases with two spellings need a file system that tells
  // upper from lower case.
  const Case kCases[] = {
      {{"A"}, "A", "A"},
      {{"a"}, "A", "a"},
      {{"a", "A"}, "A", "A"},
      {{"0z.Bat"}, "0Z.BAT", "0z.Bat"},
      {{"ReadMe.txt"}, "readme.txt", "ReadMe.txt"},
      {{"b.X", "B.x"}, "B.X", "B.x"},  // several: the first in byte order
      {{"0Z"}, "0Z.BAT", std::nullopt},
      {{"0Z.BAT"}, "0Z", std::nullopt},
      {{"0Z."}, "0Z", std::nullopt},
      {{"AB"}, "A", std::nullopt},
      {{"\x82"}, "\x82", "\x82"},        // a code-page-437 byte, stored as is
      {{"\xe9"}, "\xc9", std::nullopt},  // only ASCII letters have a case
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_own_names(dir, c.files);
    HostDisk disk(dir.path());
    EXPECT_EQ(opened_contents(disk, pc::file_name(c.name)), c.opened);
  }
}

TEST(HostDiskNames, OnADescriptorStaysOnThatDirectoryWhenItsPathMoves) {
  TempDir dir;
  fs::create_directory(dir.path() / "menu");
  write_own_names(dir, {"menu/A"});
  const int fd = ::open((dir.path() / "menu").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  HostDisk disk(fd);
  ::close(fd);  // the disk holds a copy of its own
  fs::rename(dir.path() / "menu", dir.path() / "moved");
  // A decoy under the old path: a disk that went by path again would read "planted" instead of the
  // bytes written before the move.
  fs::create_directory(dir.path() / "menu");
  dir.write_file("menu/A", "planted");
  EXPECT_EQ(opened_contents(disk, pc::file_name("A")), "menu/A");
}

TEST(HostDiskNames, RefusedNamesNeverReachTheHost) {
  struct Case {
    const char* what;
    pc::FileName name;
    std::vector<std::string> bait;  // files that a leaking name would find
  };
  // Each bait lies where plainly joining the name to the disk's directory would lead: "../X" from
  // disk/ reaches X, and "A" with the extension "/B" becomes "A./B". The NUL name is built with
  // its length, 3, because a C string would end after the A; the bait is what such a cut name
  // would find.
  const Case kCases[] = {
      {"blank", raw_name(""), {}},
      {"blank name with an extension", raw_name("", "BAT"), {"disk/.BAT"}},
      {"dot", raw_name("."), {}},
      {"dot dot", raw_name(".."), {"X"}},
      {"up and out", raw_name("../X"), {"X"}},
      {"slash", raw_name("A/B"), {"disk/A/B"}},
      {"slash in the extension", raw_name("A", "/B"), {"disk/A./B"}},
      {"NUL", raw_name(std::string_view("A\0B", 3)), {"disk/A"}},
      {"drive A", raw_name("A", "", 1), {"disk/A"}},
      {"drive B", raw_name("A", "", 2), {"disk/A"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir.path() / "disk");
    for (const std::string& bait : c.bait) {
      // For a bait such as "X" the parent is the temporary directory itself, which exists already;
      // that is no error here.
      fs::create_directories((dir.path() / bait).parent_path());
      dir.write_file(bait, "bait");
    }
    // Taken one level above the disk, so that a file made, changed or removed outside its
    // directory shows as well.
    const auto before = snapshot(dir.path());
    HostDisk disk(dir.path() / "disk");
    EXPECT_EQ(disk.open(c.name), std::nullopt);
    EXPECT_EQ(disk.create(c.name), std::nullopt);
    EXPECT_FALSE(disk.remove(c.name));
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

TEST(HostDiskFiles, OnlyARegularFileIsAFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& dir)> make_a;
  };
  // Each maker gets the disk's own directory. "outside" is a regular file beside that directory,
  // so the links to it can be refused only for where they lead, not for what they lead to. A FIFO
  // with no writer would hang the test if the disk opened it in a way that waits.
  const Case kCases[] = {
      {"directory", [](const fs::path& d) { fs::create_directory(d / "A"); }},
      {"FIFO with no writer", [](const fs::path& d) { make_fifo(d / "A"); }},
      {"socket", [](const fs::path& d) { make_socket(d / "A"); }},
      {"dangling link",
       [](const fs::path& d) { fs::create_symlink("nowhere", d / "A"); }},
      {"link to a directory inside",
       [](const fs::path& d) {
         fs::create_directory(d / "sub");
         fs::create_symlink("sub", d / "A");
       }},
      {"link to a FIFO inside",
       [](const fs::path& d) {
         make_fifo(d / "pipe");
         fs::create_symlink("pipe", d / "A");
       }},
      {"link out by an absolute path",
       [](const fs::path& d) {
         fs::create_symlink(d.parent_path() / "outside", d / "A");
       }},
      {"link out through ..",
       [](const fs::path& d) { fs::create_symlink("../outside", d / "A"); }},
      {"link to a device",
       [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "A"); }}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir.path() / "disk");
    dir.write_file("outside", "outside the disk's directory");
    c.make_a(dir.path() / "disk");
    const auto before = snapshot(dir.path());
    HostDisk disk(dir.path() / "disk");
    EXPECT_EQ(disk.open(pc::file_name("A")), std::nullopt);
    EXPECT_EQ(disk.open(pc::file_name("a")), std::nullopt);
    // A name that is taken by something other than a file still blocks create(). For the dangling
    // link the snapshot also shows that no "nowhere" was made through it.
    EXPECT_EQ(disk.create(pc::file_name("A")), std::nullopt);
    // remove() refuses these links as well, although it would touch only the link: a name that
    // open() does not accept as a file cannot be deleted either.
    EXPECT_FALSE(disk.remove(pc::file_name("A")));
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// Without openat2 the kernel cannot keep a link inside the directory, and the
// disk follows no link at all.
bool kernel_keeps_links_inside() {
  // Tries the call itself on the working directory. O_PATH is enough, since nothing is read
  // through the descriptor.
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH;
  const long fd = syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
  if (fd >= 0) {
    ::close(static_cast<int>(fd));
    return true;
  }
  // ENOSYS means that the kernel has no such call, and EPERM is what a sandbox's filter may answer
  // in its place. Any other error comes from a call that is there, so it counts as support.
  return errno != ENOSYS && errno != EPERM;
}

// What bears a name, by open()'s own rule of names, and the size of the file
// that open() would read; nothing in the directory changes.
TEST(HostDiskFiles, LooksUpWhatBearsANameWithoutOpeningIt) {
  struct Case {
    const char* what;
    std::function<void(const TempDir& dir)> make;
    pc::NameLookup expected;
  };
  // The name reported is the one on the host, so "a" comes back for "A". A link is kOther even
  // when it leads to a file inside, yet carries that file's size, 7 for "1234567"; where open()
  // would read nothing, as for a link that leads out, the size is 0.
  const Case kCases[] = {
      {"nothing", [](const TempDir&) {}, {}},
      {"a file",
       [](const TempDir& d) { d.write_file("A", "12345"); },
       {pc::NameKind::kFile, "A", 5}},
      {"an empty file",
       [](const TempDir& d) { d.write_file("A", ""); },
       {pc::NameKind::kFile, "A", 0}},
      {"only a lower-case name",
       [](const TempDir& d) { d.write_file("a", "xy"); },
       {pc::NameKind::kFile, "a", 2}},
      {"a directory",
       [](const TempDir& d) { fs::create_directory(d.path() / "A"); },
       {pc::NameKind::kOther, "A", 0}},
      {"a FIFO",
       [](const TempDir& d) { make_fifo(d.path() / "A"); },
       {pc::NameKind::kOther, "A", 0}},
      {"a link to a file beside it",
       [](const TempDir& d) {
         d.write_file("real", "1234567");
         fs::create_symlink("real", d.path() / "A");
       },
       {pc::NameKind::kOther, "A", 7}},
      {"a link out of the directory",
       [](const TempDir& d) {
         fs::create_symlink("/etc/passwd", d.path() / "A");
       },
       {pc::NameKind::kOther, "A", 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir);
    // A lookup must leave no trace, so the tree is compared before and after.
    const auto before = snapshot(dir.path());
    HostDisk disk(dir.path());
    pc::NameLookup expected = c.expected;
    if (!kernel_keeps_links_inside()) {
      expected.size = 0;  // open() follows no link at all
    }
    EXPECT_EQ(disk.look_up(pc::file_name("A")), expected);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// A link that stays inside the directory leads to its file for reading, as
// it would for any program on the host, but nothing is written through it:
// the file it leads to may be any other file of the user's. Removing the
// name removes the link only.
TEST(HostDiskFiles, ReadsThroughALinkThatStaysInsideAndNeverWritesThrough) {
  if (!kernel_keeps_links_inside()) {
    GTEST_SKIP() << "no openat2: links are not followed";
  }
  TempDir dir;
  fs::create_directory(dir.path() / "entries");
  dir.write_file("entries/first", "entry text");
  fs::create_symlink("entries/first", dir.path() / "A");
  HostDisk disk(dir.path());
  // The open succeeds, and it is the write further down that is refused, so a caller learns only
  // then that the file cannot be changed.
  const std::optional<pc::FileId> file = disk.open(pc::file_name("A"));
  ASSERT_TRUE(file);
  EXPECT_EQ(contents(disk, *file), "entry text");
  EXPECT_EQ(disk.write_block(*file, 0, block_of('n')), pc::DiskStatus::kFailed);
  disk.close(*file);
  EXPECT_EQ(dir.read_file("entries/first"), "entry text");
  EXPECT_TRUE(disk.remove(pc::file_name("A")));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "A"));
  EXPECT_TRUE(dir.exists("entries/first"));
}

// Another name of the same file (a hard link) is read, never written: the
// write would land in that other file too.
TEST(HostDiskFiles, ReadsAFileWithOtherNamesAndNeverWritesIt) {
  TempDir dir;
  dir.write_file("notes", "the user's notes");
  // Both names now stand for one and the same file on the host, so neither is the original and a
  // write through either would change both.
  fs::create_hard_link(dir.path() / "notes", dir.path() / "0Z.BAT");
  HostDisk disk(dir.path());
  const std::optional<pc::FileId> file = disk.open(pc::file_name("0Z.BAT"));
  ASSERT_TRUE(file);
  EXPECT_EQ(contents(disk, *file), "the user's notes");
  // As with a link, open() has let the file through and the refusal comes with the write.
  EXPECT_EQ(disk.write_block(*file, 0, block_of('n')), pc::DiskStatus::kFailed);
  disk.close(*file);
  EXPECT_EQ(dir.read_file("notes"), "the user's notes");
}

TEST(HostDiskFiles, CreateMakesAnEmptyFileUnderTheUpperCaseName) {
  TempDir dir;
  HostDisk disk(dir.path());
  const std::optional<pc::FileId> file = disk.create(pc::file_name("0z.bat"));
  ASSERT_TRUE(file);
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"0Z.BAT"});
  EXPECT_EQ(dir.read_file("0Z.BAT"), "");
  pc::Block block;
  // The new file has no bytes, so even block 0 is past its end. The id that create() gives serves
  // for reading and writing without a further open().
  EXPECT_EQ(disk.read_block(*file, 0, block), pc::ReadStatus::kEndOfFile);
  EXPECT_EQ(disk.write_block(*file, 0, block_of('x')), pc::DiskStatus::kOk);
  disk.close(*file);
  // One block written to an empty file makes it exactly 128 bytes long, with nothing before or
  // after.
  EXPECT_EQ(dir.read_file("0Z.BAT"), std::string(128, 'x'));
}

// "a" blocks the making of "A" as well: open() finds it under that name, and a second file would
// leave two that differ only in case.
TEST(HostDiskFiles, CreateLeavesAnExistingFileAlone) {
  const char* const kExisting[] = {"A", "a"};
  for (const char* existing : kExisting) {
    SCOPED_TRACE(existing);
    TempDir dir;
    dir.write_file(existing, "old bytes");
    HostDisk disk(dir.path());
    EXPECT_EQ(disk.create(pc::file_name("A")), std::nullopt);
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{existing});
    EXPECT_EQ(dir.read_file(existing), "old bytes");
  }
}

TEST(HostDiskFiles, RemoveDeletesTheFileTheNameFinds) {
  struct Case {
    std::vector<std::string> files;
    std::string name;
    bool is_removed;
    std::vector<std::string> left;
  };
  // With both "A" and "a" present the exact name goes and the other stays, the same choice that
  // open() makes. `left` is in the sorted order of listing(), hence "A.BAT" before "B" in the last
  // case.
  const Case kCases[] = {
      {{"A"}, "A", true, {}},
      {{"a.bat"}, "A.BAT", true, {}},
      {{"A", "a"}, "A", true, {"a"}},
      {{}, "A", false, {}},
      {{"B", "A.BAT"}, "A", false, {"A.BAT", "B"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_own_names(dir, c.files);
    HostDisk disk(dir.path());
    EXPECT_EQ(disk.remove(pc::file_name(c.name)), c.is_removed);
    EXPECT_EQ(listing(dir.path()), c.left);
  }
}

TEST(HostDiskBlocks, ShortLastBlockIsFilledWithEndOfFileMarks) {
  struct Case {
    std::size_t file_size;
    std::uint32_t block_index;
    std::optional<std::size_t> data_bytes;  // nothing: end of file
  };
  // Block 2 of 300 bytes starts at 256 and holds 44 of them, so 84 marks follow. A file of exactly
  // 128 bytes ends after block 0: block 1 is the end of the file, not a block of marks alone. The
  // largest index stands for offset 549,755,813,760, which does not fit in 32 bits.
  const Case kCases[] = {
      {0, 0, std::nullopt},
      {1, 0, 1},
      {127, 0, 127},
      {128, 0, 128},
      {128, 1, std::nullopt},
      {300, 1, 128},
      {300, 2, 44},
      {300, 3, std::nullopt},
      {300, 0xFFFFFFFF, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.file_size << " bytes, block " << c.block_index);
    std::string bytes(c.file_size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // The pattern's length is no multiple of the block size, so blocks start differently (block
      // 1 with 128, block 2 with 5) and a block read from the wrong place shows.
      bytes[i] = static_cast<char>(i % 251);  // holds 1Ah as plain data too
    }
    TempDir dir;
    dir.write_file("A", bytes);
    HostDisk disk(dir.path());
    const std::optional<pc::FileId> file = disk.open(pc::file_name("A"));
    ASSERT_TRUE(file);
    // Filled beforehand with a byte that the disk has no reason to deliver, so a part of the block
    // left unset by the read does not pass for fill.
    pc::Block block = block_of('?');
    const pc::ReadStatus status = disk.read_block(*file, c.block_index, block);
    if (!c.data_bytes) {
      EXPECT_EQ(status, pc::ReadStatus::kEndOfFile);
      continue;
    }
    ASSERT_EQ(status, pc::ReadStatus::kOk);
    // The index is widened before it is multiplied, so the offset is not worked out in 32 bits.
    std::string expected = bytes.substr(
        std::size_t{c.block_index} * pc::kBlockSize, *c.data_bytes);
    // Pads the expected bytes as the disk should: 44 bytes gain 84 marks, while a full block stays
    // as it is.
    expected.resize(pc::kBlockSize, static_cast<char>(pc::kEndOfFileMark));
    EXPECT_EQ(std::string(block.begin(), block.end()), expected);
  }
}

TEST(HostDiskBlocks, WritesGrowTheFileAndNeverShortenIt) {
  struct Case {
    const char* what;
    std::string before;
    std::uint32_t block_index;
    std::string after;
  };
  const std::string n(128, 'n');
  // Block i covers the bytes from 128 * i to 128 * i + 127. Over the short tail, block 2 starts at
  // 256 and takes the file from 300 to 384 bytes. Past the end, the same block leaves bytes 100 to
  // 255 unwritten, and those 156 read as zeros.
  const Case kCases[] = {
      {"into a longer file", std::string(300, 'o'), 0,
       n + std::string(172, 'o')},
      {"in the middle", std::string(400, 'o'), 1,
       std::string(128, 'o') + n + std::string(144, 'o')},
      {"over a short tail", std::string(300, 'o'), 2,
       std::string(256, 'o') + n},
      {"over a shorter file", std::string(50, 'o'), 0, n},
      {"past the end", std::string(100, 'o'), 2,
       std::string(100, 'o') + std::string(156, '\0') + n},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write_file("A", c.before);
    HostDisk disk(dir.path());
    const std::optional<pc::FileId> file = disk.open(pc::file_name("A"));
    ASSERT_TRUE(file);
    EXPECT_EQ(disk.write_block(*file, c.block_index, block_of('n')),
              pc::DiskStatus::kOk);
    // Read through the same id before it is closed, so a write has to be visible at once; the
    // check after close() then looks at the host's file.
    EXPECT_EQ(contents(disk, *file), c.after);
    disk.close(*file);
    EXPECT_EQ(dir.read_file("A"), c.after);
  }
}

// Sets the process's file-size limit for the length of one test.
class FileSizeLimit {
 public:
  // The limit binds every file that this process makes longer, not just the disk's, so the scope
  // should hold little besides the writes under test.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Starts from the saved limits so that the hard limit stays as it was. Only the soft one is
    // lowered, and a process without privileges may raise that again up to the hard one, which the
    // destructor relies on.
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    // A constructor has no result to return, so the outcome is kept for the test to assert;
    // without the limit the writes would succeed and the test would fail for the wrong reason.
    is_set_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool is_set() const { return is_set_; }

 private:
  rlimit saved_{};
  bool is_set_ = false;
};

// The host refuses the write with EFBIG and raises SIGXFSZ, whose default
// would end the process; the disk reports a failed write and the run goes on.
TEST(HostDiskFailures, WritePastTheFileSizeLimitFails) {
  TempDir dir;
  HostDisk disk(dir.path());
  const std::optional<pc::FileId> file = disk.create(pc::file_name("A"));
  ASSERT_TRUE(file);
  {
    // Block 0 ends at byte 128 and fits. Block 1 would end at 256, so the host can take only its
    // first 72 bytes, and such a part must count as a failed write. Block 5 starts at 640, wholly
    // past the limit.
    FileSizeLimit limit(200);
    ASSERT_TRUE(limit.is_set());
    EXPECT_EQ(disk.write_block(*file, 0, block_of('a')), pc::DiskStatus::kOk);
    EXPECT_EQ(disk.write_block(*file, 1, block_of('b')),
              pc::DiskStatus::kFailed);
    EXPECT_EQ(disk.write_block(*file, 5, block_of('c')),
              pc::DiskStatus::kFailed);
  }
  // With the limit lifted the same id still works, and the whole block replaces whatever part of
  // it was written before.
  EXPECT_EQ(disk.write_block(*file, 1, block_of('b')), pc::DiskStatus::kOk);
  disk.close(*file);
  // 256 bytes exactly: the failed write of block 5 has not made the file longer.
  EXPECT_EQ(dir.read_file("A"), std::string(128, 'a') + std::string(128, 'b'));
}

TEST(HostDiskFailures, MissingDirectoryHoldsNothing) {
  TempDir dir;
  // Making a disk on a missing directory raises no error; the calls on it just find nothing, and
  // create() does not make the directory either.
  HostDisk disk(dir.path() / "gone");
  EXPECT_EQ(disk.open(pc::file_name("A")), std::nullopt);
  EXPECT_EQ(disk.create(pc::file_name("A")), std::nullopt);
  EXPECT_FALSE(disk.remove(pc::file_name("A")));
  EXPECT_TRUE(listing(dir.path()).empty());
}

// Restores the working directory when the test ends, however it ends.
class WorkingDirectory {
 public:
  WorkingDirectory() : saved_(fs::current_path()) {}
  ~WorkingDirectory() { fs::current_path(saved_); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path saved_;
};

TEST(HostDiskDirectory, StaysWhereItWasMadeWhenTheWorkingDirectoryMoves) {
  TempDir dir;
  TempDir elsewhere;
  dir.write_file("A", "in the disk's directory");
  elsewhere.write_file("A", "somewhere else");
  // Declared after both TempDirs and so destroyed before them: the process has left `elsewhere` by
  // the time their destructors run.
  WorkingDirectory restore;
  fs::current_path(dir.path());
  // A relative path means something else once the working directory changes, so the disk has to
  // settle on its directory here and not at each call. Both directories hold an "A", and the bytes
  // tell which one was read.
  HostDisk disk(".");
  fs::current_path(elsewhere.path());
  EXPECT_EQ(opened_contents(disk, pc::file_name("A")),
            "in the disk's directory");
  EXPECT_TRUE(disk.create(pc::file_name("B")));
  EXPECT_TRUE(dir.exists("B"));
  EXPECT_FALSE(elsewhere.exists("B"));
}

int open_descriptor_count() {
  // The listing opens a descriptor of its own and counts it, so the number is one too high each
  // time; the difference between two counts is still right.
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"),
                                        fs::directory_iterator{}));
}

TEST(HostDiskDirectory, ClosedAndUnknownFilesAreNotThere) {
  TempDir dir;
  dir.write_file("A", std::string(200, 'a'));
  HostDisk disk(dir.path());
  const std::optional<pc::FileId> file = disk.open(pc::file_name("A"));
  ASSERT_TRUE(file);
  disk.close(*file);
  // A second close() of the same id must be harmless.
  disk.close(*file);
  // A closed id, and others that were never given out. Taken for host descriptors, 0 would be
  // standard input and -1 none at all. Reading from such an id gives the end of the file, while
  // writing to it fails.
  const pc::FileId kNotFiles[] = {*file, 0, -1, 12345};
  for (pc::FileId id : kNotFiles) {
    SCOPED_TRACE(id);
    pc::Block block;
    EXPECT_EQ(disk.read_block(id, 0, block), pc::ReadStatus::kEndOfFile);
    EXPECT_EQ(disk.write_block(id, 0, block_of('x')), pc::DiskStatus::kFailed);
  }
  EXPECT_EQ(dir.read_file("A"), std::string(200, 'a'));
}

TEST(HostDiskDirectory, GivesBackEveryDescriptor) {
  TempDir dir;
  dir.write_file("A", "a");
  const int before = open_descriptor_count();
  {
    HostDisk disk(dir.path());
    const std::optional<pc::FileId> a = disk.open(pc::file_name("A"));
    const std::optional<pc::FileId> b = disk.create(pc::file_name("B"));
    const std::optional<pc::FileId> a_again = disk.open(pc::file_name("A"));
    ASSERT_TRUE(a && b && a_again);
    // Two opens of one file give two ids, so that either can be closed without the other.
    // `a_again` and `b` are never closed here, which leaves their descriptors for the disk's
    // destructor to give back.
    EXPECT_NE(*a, *a_again);
    disk.close(*a);
    EXPECT_EQ(opened_contents(disk, pc::file_name("A")), "a");
    // B is removed while its id is still open; its descriptor has to be given back all the same.
    EXPECT_TRUE(disk.remove(pc::file_name("B")));
  }
  // Counted after the inner scope, once the disk is gone, so the descriptor for its directory is
  // covered as well as those of its files.
  EXPECT_EQ(open_descriptor_count(), before);
}

}  // namespace
}  // namespace korva::host
