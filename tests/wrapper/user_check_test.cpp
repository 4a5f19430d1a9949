// korva --check --user: the menu as another user meets it, judged by root
// from owners and modes; the table of known programs that lead to a shell;
// and the mode-bit rule under both.
#include "wrapper/user_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/recording_runner.h"
#include "support/temp_dir.h"
#include "wrapper/entry_commands.h"
#include "wrapper/entry_reader.h"
#include "wrapper/sample_menu.h"
#include "wrapper/set_entry.h"
#include "wrapper/shell_escapes.h"
#include "wrapper/user_access.h"
#include "wrapper/wrapper.h"

namespace korva::wrapper {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// shell_escapes must give the words in the order of the command line and exactly as written, path
// or ${...} included, each with a reason that is not empty.
TEST(ShellEscapes, NamesTheProgramsThatLeadToAShellAndWhy) {
  struct Case {
    std::string command;
    std::vector<std::string> words;
  };
  // The word judged is the one that runs. In "LANG=C nice -n 5 vim x" the assignment, nice and its
  // option are passed over to reach vim. The text after sh -c is searched in turn, so "sh -c 'df;
  // vi x'" names vi and not sh. Perl counts when bare, but not with -e 1.
  const Case kCases[] = {
      {"df -h", {}},
      {"ls -la /var/log", {}},
      {"vi notes.txt", {"vi"}},
      {"/usr/bin/vim.tiny /etc/motd", {"/usr/bin/vim.tiny"}},
      {"${EDITOR:-vi} notes.txt", {"${EDITOR:-vi}"}},
      {"${SHELL:-sh}", {"${SHELL:-sh}"}},
      {"$SHELL -l", {"$SHELL"}},
      {"bash", {"bash"}},
      {"python3 -i", {"python3"}},
      {"journalctl -e", {"journalctl"}},
      {"man ls", {"man"}},
      {"dmesg | less", {"less"}},
      {"date; sh", {"sh"}},
      {"uptime && top", {}},
      {"LANG=C nice -n 5 vim x", {"vim"}},
      {"timeout 10 nano x", {"nano"}},
      {"echo $(less x)", {"less"}},
      {"perl -e 1", {}},
      {"perl", {"perl"}},
      // an argument is no program: "less" here is a file name
      {"cat less", {}},
      {"grep vi /etc/passwd", {}},
      {"'vi' x", {"vi"}},
      // a shell or an interpreter given something to run gives no prompt
      {"sh ./report", {}},
      {"bash -i", {"bash"}},
      {"python3 report.py", {}},
      {"sh -c 'df; vi x'", {"vi"}},
      {"sh -c date", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> words;
    for (const ShellEscape& escape : shell_escapes(c.command)) {
      words.push_back(escape.word);
      EXPECT_FALSE(escape.why.empty());
    }
    // Comparing whole lists catches a word named too many as well as one missed.
    EXPECT_EQ(words, c.words);
  }
}

TEST(UserAccess, TheModeBitsOfOwnerGroupOrOthersDecide) {
  // The last list holds the groups of the user: group 50 is his although it is not his main group,
  // and 51 is a stranger's.
  const UserIds user{"op", 1000, 1000, {1000, 50}};
  const UserIds root{"root", 0, 0, {0}};
  struct Case {
    // Owner, group and mode, in that order; the mode carries the file type too, because root's
    // search right depends on it.
    FileOwnership file;
    const UserIds* who;
    Access access;
    bool allowed;
  };
  // Just one set of bits applies: the owner's, else the group's, else the others'. Mode 0066
  // refuses its owner 1000, though others may read. Mode 0640 with group 50 lets the user read
  // through the group's 4; with group 51 he falls to the others' 0. Root reads and writes
  // regardless and may search a directory of mode 0000, but gets no search right on a regular file
  // without an execute bit.
  const Case kCases[] = {
      {{1000, 0, S_IFREG | 0600}, &user, Access::kRead, true},
      // the owner's bits decide for the owner, even where others may more
      {{1000, 0, S_IFREG | 0066}, &user, Access::kRead, false},
      {{0, 50, S_IFREG | 0640}, &user, Access::kRead, true},  // a group of his
      {{0, 51, S_IFREG | 0640}, &user, Access::kRead, false},
      {{0, 51, S_IFREG | 0644}, &user, Access::kRead, true},
      {{0, 0, S_IFDIR | 0755}, &user, Access::kWrite, false},
      {{0, 0, S_IFDIR | 0700}, &user, Access::kSearch, false},
      {{0, 0, S_IFDIR | 0000}, &root, Access::kSearch, true},
      {{0, 0, S_IFREG | 0000}, &root, Access::kWrite, true},
      {{0, 0, S_IFREG | 0644}, &root, Access::kSearch, false},
  };
  for (const Case& c : kCases) {
    // Octal output makes the failing row recognisable: a regular file of mode 0600 shows as
    // "100600 for op".
    SCOPED_TRACE(testing::Message()
                 << std::oct << c.file.mode << " for " << c.who->name);
    EXPECT_EQ(may(*c.who, c.file, c.access), c.allowed);
  }
}

// A menu as root sets one up for an operator, changed by each case.
struct MenuCase {
  std::string name;
  // Runs as root after the menu has its normal modes, so a case states just what differs from a
  // good menu.
  std::function<void(const fs::path& menu)> change;
  // Handed to the check in place of a real probe, so the outcome does not depend on a log daemon
  // on the test machine.
  bool can_reach_log = true;
  // Each finding, in order: a fault or a warning, and a part of its text.
  std::vector<std::pair<bool, std::string>> findings;
};

constexpr bool kFault = true;
constexpr bool kWarning = false;

// chmod sets the exact mode, untouched by the umask. A failed ASSERT in a helper leaves the helper
// alone; the calling test runs on and is marked as failed.
void set_mode(const fs::path& path, mode_t mode) {
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void give_to(const fs::path& path, uid_t owner, gid_t group) {
  ASSERT_EQ(chown(path.c_str(), owner, group), 0) << path;
}

// Creates or overwrites. A new file takes its mode from the umask, 0644 under 022, because the
// cases call this after the loop that sets the modes.
void put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(CheckForUser, JudgesTheMenuAsTheUserMeetsIt) {
  const std::optional<UserIds> nobody = look_up_user("nobody");
  // Only root can hand files to other owners, and the expected texts name root as the owner of
  // what was not handed over.
  if (geteuid() != 0 || !nobody) {
    GTEST_SKIP() << "needs root and the user nobody";
  }
  const uid_t uid = nobody->uid;
  const gid_t gid = nobody->gid;
  // For a menu owned by root, the others' bits decide for nobody. Umask 077 turns 0777 into 0700,
  // leaving no way through. 0711 lets nobody pass but not list, a different fault. An unreadable
  // entry is a fault since it stops the menu, while an unreadable help text is a warning.
  const MenuCase kCases[] = {
      {"as root sets it up", [](const fs::path&) {}, true, {}},
      {"the directory made under umask 077",
       [](const fs::path& menu) { set_mode(menu, 0700); },
       true,
       {{kFault,
         "/menu (mode 0700, owner root, group root) does not let "
         "nobody through"}}},
      {"the way to it closed",
       [](const fs::path& menu) { set_mode(menu.parent_path(), 0750); },
       true,
       {{kFault, "does not let nobody through: korva cannot reach the menu"}}},
      {"a directory that cannot be listed",
       [](const fs::path& menu) { set_mode(menu, 0711); },
       true,
       {{kFault,
         "/menu (mode 0711, owner root, group root) cannot be read "
         "by nobody: korva would stop"}}},
      {"an entry file without its read bit",
       [](const fs::path& menu) { set_mode(menu / "C", 0640); },
       true,
       {{kFault,
         "/menu/C (mode 0640, owner root, group root) cannot be read "
         "by nobody: the menu would stop for nobody (DISK IS FULL)"}}},
      {"an entry file read through the user's group",
       [gid](const fs::path& menu) {
         // Mode 0640 was a fault in the case before, with group root. With nobody's own group the
         // same bits grant reading, and no finding is expected.
         give_to(menu / "C", 0, gid);
         set_mode(menu / "C", 0640);
       },
       true,
       {}},
      {"the help text unreadable",
       [](const fs::path& menu) { set_mode(menu / "KORVA.HLP", 0600); },
       true,
       {{kWarning, "KORVA.HLP: warning: nobody cannot read it"}}},
      {"a home directory the user can write",
       [uid, gid](const fs::path& menu) { give_to(menu, uid, gid); },
       true,
       {{kWarning,
         "/menu: warning: nobody can write it (mode 0755, owner "
         "nobody, group nogroup): nobody could replace the entry "
         "files"}}},
      {"the directory above it the user's",
       [uid, gid](const fs::path& menu) {
         // The menu itself stays root's. Write permission on the parent is enough to rename the
         // menu away and put another in its place, hence the warning.
         give_to(menu.parent_path(), uid, gid);
       },
       true,
       {{kWarning,
         "nobody can write it (mode 0755, owner nobody, group "
         "nogroup): nobody could put another menu in place of"}}},
      {"a group-writable entry file",
       [](const fs::path& menu) { set_mode(menu / "D", 0664); },
       true,
       {{kWarning,
         "/menu/D: warning: the group root can write it (mode 0664"}}},
      {"a world-writable entry file",
       [](const fs::path& menu) { set_mode(menu / "E", 0666); },
       true,
       {{kWarning,
         "/menu/E: warning: nobody, the group root and anybody can "
         "write it (mode 0666, owner root, group root): nobody "
         "could change the entry"}}},
      {"vi in a locked menu",
       [](const fs::path& menu) {
         // set_entry keeps the owner and mode of the file it replaces, so F and G stay root's and
         // readable, and the two warnings concern the commands alone. They must come in the order
         // of the letters.
         std::ostringstream ignored;
         set_entry(menu, 'F', "Notes", "vi notes.txt", ignored);
         set_entry(menu, 'G', "Manual", "man korva", ignored);
       },
       true,
       {{kWarning,
         "/menu/F: warning: entry F runs vi, an editor, which can "
         "start a shell: nobody could get a shell from this locked "
         "menu"},
        {kWarning,
         "/menu/G: warning: entry G runs man, shows its text in a "
         "pager"}}},
      {"vi in the user's own menu",
       [uid, gid](const fs::path& menu) {
         // The same vi gives no finding when the menu belongs to its user. Nor does the writable
         // directory, which drew a warning above while the entry files were still root's.
         std::ostringstream ignored;
         set_entry(menu, 'F', "Notes", "vi notes.txt", ignored);
         give_to(menu, uid, gid);
         // A string_view leaves out the closing NUL; looping over the bare literal would visit it
         // as an eleventh letter.
         for (const char letter : std::string_view("ABCDEFGHIJ")) {
           give_to(menu / std::string(1, letter), uid, gid);
         }
       },
       true,
       {}},
      {"no system log where the log is on",
       [](const fs::path&) {},
       false,
       {{kWarning,
         "/menu: warning: the audit log is on for nobody, but no "
         "system log daemon listens"}}},
      {"no system log where the log is off",
       [](const fs::path& menu) { put(menu / "korva.conf", "log = no\n"); },
       false,
       {}},
      {"a settings file with an error",
       [](const fs::path& menu) {
         put(menu / "korva.conf", "# operators\nlocked = yes\npause = often\n");
       },
       true,
       {{kFault,
         "/menu/korva.conf:3: pause is yes or no, not 'often': korva "
         "would not start for nobody"}}},
      {"a settings file the user cannot read",
       [](const fs::path& menu) {
         put(menu / "korva.conf", "pause = yes\n");
         set_mode(menu / "korva.conf", 0600);
       },
       true,
       {{kFault,
         "/menu/korva.conf (mode 0600, owner root, group root) cannot "
         "be read by nobody: korva would not start"}}},
      {"a settings file of another user",
       [](const fs::path& menu) {
         // User 1 is neither nobody nor root, so the file is ignored for nobody. Two warnings
         // follow: one that it is ignored, one about its owner.
         put(menu / "korva.conf", "log = no\n");
         give_to(menu / "korva.conf", 1, 1);
       },
       true,
       {{kWarning,
         "korva.conf belongs to user 1, neither you nor root; "
         "ignored (for nobody)"},
        {kWarning, "korva.conf: warning: its owner"}}},
  };
  for (const MenuCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Nobody must be able to pass through this directory, or every case would end in the fault
    // about the way to the menu.
    set_mode(dir.path(), 0755);
    const fs::path menu = dir.path() / "menu";
    std::ostringstream ignored;
    ASSERT_EQ(init_menu(menu, ignored, ignored, {}, {}, MenuForm::kBlank), 0);
    set_entry(menu, 'A', "Free space", "df -h", ignored);
    // Fixed modes for the directory and its files make the findings independent of the umask of
    // the test run. They come before the change, which would otherwise be undone.
    set_mode(menu, 0755);
    for (const fs::directory_entry& file : fs::directory_iterator(menu)) {
      set_mode(file.path(), 0644);
    }
    c.change(menu);
    // The entries are read as root, so even a file closed to nobody has its content here; what
    // nobody may do has to be worked out from owners and modes.
    const std::vector<AccessFinding> all = check_menu_access(
        menu, *nobody, read_entry_files(menu), c.can_reach_log);
    // Only what lies in the test's own directory: the machine's own
    // directories above it are not the test's business.
    std::vector<AccessFinding> findings;
    for (const AccessFinding& finding : all) {
      // Matching on the temporary path keeps findings about this menu and its parent, and drops
      // those about directories further up, whose modes differ between machines.
      if (finding.text.find(dir.path().string()) != std::string::npos) {
        findings.push_back(finding);
      }
    }
    std::string shown;
    for (const AccessFinding& finding : findings) {
      shown += (finding.is_fault ? "fault: " : "") + finding.text + "\n";
    }
    // Must be an ASSERT: the loop below uses one index for both lists and would run past the end
    // of the shorter one.
    ASSERT_EQ(findings.size(), c.findings.size()) << shown;
    for (std::size_t i = 0; i < findings.size(); ++i) {
      EXPECT_EQ(findings[i].is_fault, c.findings[i].first) << shown;
      // Only a part of the text is compared, since the full text begins with a temporary path that
      // changes with each run.
      EXPECT_NE(findings[i].text.find(c.findings[i].second), std::string::npos)
          << shown;
    }
  }
}

}  // namespace
}  // namespace korva::wrapper
