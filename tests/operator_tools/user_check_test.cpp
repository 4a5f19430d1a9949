// korva --check --user: the menu as another user meets it, judged by root
// from owners and modes; the table of known programs that lead to a shell;
// and the mode-bit rule under both.
#include "operator_tools/user_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "operator_tools/entry_commands.h"
#include "operator_tools/entry_reader.h"
#include "operator_tools/sample_menu.h"
#include "operator_tools/set_entry.h"
#include "operator_tools/shell_escapes.h"
#include "operator_tools/started_program_check.h"
#include "operator_tools/user_access.h"
#include "support/recording_runner.h"
#include "support/stream_sink.h"
#include "support/temp_dir.h"
#include "wrapper/wrapper.h"

namespace korva::operator_tools {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Checks, from the pure rules up to whole menus on disk, what an operator could reach or change
// through a menu. The first tests pass command lines and file texts as strings, and the next ones
// pass invented owners and modes, so none of them needs files or privileges. The last two build
// real menus in temporary directories, give files to other users and compare the findings; they
// skip unless run as root with a user nobody. There the order matters: build the menu, set known
// modes, apply the change, then judge.
TEST(ShellEscapes, NamesTheProgramsThatLeadToAShellAndWhy) {
  struct Case {
    std::string command;
    // The words expected back, in command order, empty when nothing leads to a shell. Quoting is
    // removed ('b'ash gives bash), but a path stays whole and a variable is not expanded, so
    // ${EDITOR:-vi} comes back as written.
    std::vector<std::string> words;
  };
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
      // the shell that runs the command, and names hidden by quoting
      {"$0", {"$0"}},
      {"exec \"$0\"", {"$0"}},
      {"\\sh", {"sh"}},
      {"s\\h", {"sh"}},
      {"'b'ash", {"bash"}},
      {"echo \"a\\\"b\"; ash", {"ash"}},
      {"busybox ash", {"ash"}},
      {"busybox", {"busybox"}},
      {"busybox df -h", {}},
      {"posh", {"posh"}},
      {"yash", {"yash"}},
      // interpreters with a version after the name
      {"lua5.4", {"lua5.4"}},
      {"tclsh8.6", {"tclsh8.6"}},
      {"perl5.36 -d x", {}},
      {"R", {"R"}},
      {"julia", {"julia"}},
      {"ghci", {"ghci"}},
      {"octave", {"octave"}},
      // programs with a shell command of their own
      {"sqlite3 data.db", {"sqlite3"}},
      {"mysql -u report", {"mysql"}},
      {"psql", {"psql"}},
      {"dc", {"dc"}},
      {"gnuplot", {"gnuplot"}},
      {"mail", {"mail"}},
      {"mailx -f box", {"mailx"}},
      {"mutt", {"mutt"}},
      {"ftp host", {"ftp"}},
      {"lftp host", {"lftp"}},
      {"sftp host", {"sftp"}},
      {"telnet host", {"telnet"}},
      {"irssi", {"irssi"}},
      {"weechat", {"weechat"}},
      // file managers, browsers, editors
      {"w3m /srv/doc", {"w3m"}},
      {"lynx", {"lynx"}},
      {"mc", {"mc"}},
      {"ranger", {"ranger"}},
      {"nnn", {"nnn"}},
      {"vifm", {"vifm"}},
      {"ncdu /srv", {"ncdu"}},
      {"tig", {"tig"}},
      {"nvi x", {"nvi"}},
      {"elvis x", {"elvis"}},
      {"zile x", {"zile"}},
      // pagers behind a list or a manual
      {"dpkg -l", {"dpkg"}},
      {"dpkg --list", {"dpkg"}},
      {"dpkg -s bash", {}},
      {"apt changelog bash", {"apt"}},
      {"apt list --installed", {}},
      {"pydoc3 os", {"pydoc3"}},
      {"perldoc perl", {"perldoc"}},
      {"ri Array", {"ri"}},
      // programs given a program to start
      {"strace df", {"strace"}},
      {"ltrace df", {"ltrace"}},
      {"nc -l -p 9 -e /bin/sh", {"nc"}},
      {"nc -z host 22", {}},
      {"socat - EXEC:sh", {"socat"}},
      {"socat - TCP:host:22", {}},
      {"chsh", {"chsh"}},
  };
  // The words are gathered in the order found and compared as a whole, so a missing, extra or
  // reordered word fails. For the reason the test asks just that there is one, which leaves its
  // wording free to change.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> words;
    for (const ShellEscape& escape : shell_escapes(c.command)) {
      words.push_back(escape.word);
      EXPECT_FALSE(escape.why.empty());
    }
    EXPECT_EQ(words, c.words);
  }
}

// The list covers command words and also files handed to an interpreter. For sh -c the quoted text
// is parsed as a command line of its own, so './a && b' yields sh, ./a and b. A program named by a
// variable yields nothing, since its name is unknown until the command runs.
TEST(ShellEscapes, NamesTheProgramsAndScriptsACommandStarts) {
  struct Case {
    std::string command;
    // The flag is true for a file that an interpreter is to read, as ./report in "sh ./report",
    // and false for a program started by its own name.
    std::vector<StartedProgram> programs;
  };
  const Case kCases[] = {
      {"df -h", {{"df", false}}},
      {"./backup-report", {{"./backup-report", false}}},
      {"LANG=C nice -n 5 /usr/bin/du -s x", {{"/usr/bin/du", false}}},
      {"uptime; who | sort",
       {{"uptime", false}, {"who", false}, {"sort", false}}},
      {"sh ./report", {{"sh", false}, {"./report", true}}},
      {"python3 -u report.py", {{"python3", false}, {"report.py", true}}},
      {"sh -c './a && b'", {{"sh", false}, {"./a", false}, {"b", false}}},
      {"$SHELL x", {}},
      {"\\df", {{"df", false}}},
      {"X=1", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(started_programs(c.command), c.programs);
  }
}

// An argument counts as a menu when korva would open it. Options such as --locked are stepped over
// and a bare korva means the current directory, while --run, --list and -c yield no menu. The name
// must match exactly, so korvas is ignored, though a path in front of korva is accepted.
TEST(ShellEscapes, FindsTheMenusThatKorvaOpens) {
  struct Case {
    std::string command;
    // Directories as written in the command, still relative to the menu that holds the entry.
    std::vector<std::string> menus;
  };
  const Case kCases[] = {
      {"korva /srv/operators/network", {"/srv/operators/network"}},
      {"../bin/korva network", {"network"}},
      {"korva --locked --pause net", {"net"}},
      {"korva", {"."}},
      {"exec korva net; korva other", {"net", "other"}},
      {"korva --run B net", {}},
      {"korva --list net", {}},
      {"korva -c date", {}},
      {"df; korvas net", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(sub_menus(c.command), c.menus);
  }
}

TEST(StartedPrograms, TheLoginPathAndTheScriptsInterpreter) {
  // ENV_SUPATH stands first here to show that it is not mistaken for ENV_PATH, the setting for
  // ordinary users. The PATH= in front of the value is stripped.
  EXPECT_EQ(
      login_path("ENV_SUPATH\tPATH=/sbin:/bin\nENV_PATH\tPATH=/usr/bin:/bin\n"),
      "/usr/bin:/bin");
  // A setting behind # does not count, so the built-in default path is returned.
  EXPECT_EQ(login_path("# ENV_PATH PATH=/x\nUMASK 022\n"),
            "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games");
  // The value is also accepted without PATH= and with a space in place of the tab.
  EXPECT_EQ(login_path("ENV_PATH /opt/bin:/usr/bin"), "/opt/bin:/usr/bin");
  // The interpreter is the first word after #!, with or without a space before it, and its
  // arguments are dropped. For env that means /usr/bin/env itself, not the python3 it would go on
  // to start.
  EXPECT_EQ(script_interpreter("#!/bin/sh -e"), "/bin/sh");
  EXPECT_EQ(script_interpreter("#! /usr/bin/env python3"), "/usr/bin/env");
  // A #! with nothing after it gives no interpreter, not an empty path.
  EXPECT_EQ(script_interpreter("#!"), std::nullopt);
  EXPECT_EQ(script_interpreter("echo hello"), std::nullopt);
}

// The way to the program is passed in as data, so the ownerships are invented and no such files
// need exist. A fault arises when someone other than root can write the program or a directory
// leading to it, as either lets them choose what op runs.
TEST(StartedPrograms, AProgramOrADirectoryOnItsWayThatOthersCanWriteIsAFault) {
  // 4242 is a group id expected to have no name on the machine, which is why the texts below show
  // it as a number.
  const UserIds op{"op", 1000, 1000, {1000, 4242}};
  const WayStep root_dir{"/", {0, 0, S_IFDIR | 0755}};
  const WayStep srv{"/srv", {0, 0, S_IFDIR | 0755}};
  struct Case {
    std::string name;
    // The steps from / down to the program, each with its owner, group and mode. The last case
    // stops at the directory, so its finding must come from the directory alone.
    std::vector<WayStep> way;
    std::vector<std::string> texts;  // a part of each fault, in order
  };
  const Case kCases[] = {
      {"root's alone",
       {root_dir, srv, {"/srv/report", {0, 0, S_IFREG | 0755}}},
       {}},
      {"anybody may write the script",
       {root_dir, srv, {"/srv/report", {0, 0, S_IFREG | 0777}}},
       {"/srv/A: entry A runs /srv/report, and op, the group root and anybody "
        "can write it (mode 0777, owner root, group root): they could change "
        "it and run anything as op"}},
      {"the operator's own script",
       {root_dir, srv, {"/srv/report", {1000, 1000, S_IFREG | 0755}}},
       {"and op can write it (mode 0755"}},
      {"a directory on the way the operator's group may write",
       {root_dir,
        {"/srv", {0, 4242, S_IFDIR | 0775}},
        {"/srv/report", {0, 0, S_IFREG | 0755}}},
       {"and op and the group 4242 can write the directory /srv (mode 0775, "
        "owner root, group 4242): they could put another program in its "
        "place"}},
      {"a link to it in a directory anybody may write (the link passed over)",
       {root_dir, {"/srv", {0, 0, S_IFDIR | 0777}}},
       {"and op, the group root and anybody can write the directory /srv"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The arguments are the entry file, its letter, the program, the way to it and the user it
    // would run as.
    const std::vector<AccessFinding> findings =
        judge_started_program("/srv/A", 'A', "/srv/report", c.way, op);
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(findings.size(), c.texts.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
      EXPECT_TRUE(findings[i].is_fault);
      EXPECT_NE(findings[i].text.find(c.texts[i]), std::string::npos)
          << findings[i].text;
    }
  }
}

// The rule picks one set of bits, the owner's, else the group's, else the others', and looks at no
// other set. For uid 1000 a file of his own with mode 0066 is unreadable, because the owner digit
// is 0 and the two 6s are not consulted. With mode 0640 and group 50 the digit 4 lets him read;
// with group 51, which he is not in, the final 0 refuses.
TEST(UserAccess, TheModeBitsOfOwnerGroupOrOthersDecide) {
  const UserIds user{"op", 1000, 1000, {1000, 50}};
  // Root passes even mode 0000 for reading, writing or searching a directory, but a regular file
  // without an execute bit, such as 0644, is still refused for kSearch.
  const UserIds root{"root", 0, 0, {0}};
  struct Case {
    FileOwnership file;
    // Points at one of the two users above, which outlive the table.
    const UserIds* who;
    Access access;
    bool allowed;
  };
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
    // The mode is printed in octal and includes the file type, so a regular file with 0600 shows
    // as 100600.
    SCOPED_TRACE(testing::Message()
                 << std::oct << c.file.mode << " for " << c.who->name);
    EXPECT_EQ(may(*c.who, c.file, c.access), c.allowed);
  }
}

// A menu as root sets one up for an operator, changed by each case.
struct MenuCase {
  std::string name;
  // Runs as root once the menu has its normal modes, so whatever it sets is what gets judged.
  std::function<void(const fs::path& menu)> change;
  // Handed to the check as the answer on the system log, so the result does not hang on whether
  // the machine runs a daemon.
  bool can_reach_log = true;
  // Each finding, in order: a fault or a warning, and a part of its text.
  std::vector<std::pair<bool, std::string>> findings;
};

// These name the first half of each expected pair, which is compared with is_fault.
constexpr bool kFault = true;
constexpr bool kWarning = false;

// chmod ignores the umask, so the mode is exact. A failed ASSERT leaves just this helper; the
// calling test carries on, already marked as failed.
void set_mode(const fs::path& path, mode_t mode) {
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void give_to(const fs::path& path, uid_t owner, gid_t group) {
  ASSERT_EQ(chown(path.c_str(), owner, group), 0) << path;
}

// The stream is a temporary that closes at the end of the statement, so the bytes are written
// before a caller changes the mode or owner. An existing file is replaced.
void put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(CheckForUser, JudgesTheMenuAsTheUserMeetsIt) {
  const std::optional<UserIds> nobody = look_up_user("nobody");
  // Root is needed to give files to other users. The table is built after this point because its
  // lambdas capture the ids of nobody.
  if (geteuid() != 0 || !nobody) {
    GTEST_SKIP() << "needs root and the user nobody";
  }
  const uid_t uid = nobody->uid;
  const gid_t gid = nobody->gid;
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
         // With group nobody's and mode 0640 the group digit 4 grants the read. The case before
         // has the same mode but group root, and there it is a fault.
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
         // The menu itself stays root's, but whoever can write the directory above can rename it
         // away and put another in its place.
         give_to(menu.parent_path(), uid, gid);
       },
       true,
       {{kWarning,
         "nobody can write it (mode 0755, owner nobody, group "
         "nogroup): nobody could put another menu in place of"}}},
      {"the directory above it the group's to write",
       [](const fs::path& menu) { set_mode(menu.parent_path(), 0775); },
       true,
       {
           {kWarning,
            "(mode 0775, owner root, group root): they could put another "
            "menu in place of"},
           {kWarning,
            "/menu: warning: the hand-off goes to a private directory: "},
       }},
      {"the directory above it another user's, sticky",
       [](const fs::path& menu) {
         // The sticky bit does not bind the directory's own owner, so user 1 could still swap the
         // menu.
         give_to(menu.parent_path(), 1, 1);
         set_mode(menu.parent_path(), 01777);
       },
       true,
       {{kWarning, "could put another menu in place of"},
        // /tmp, sticky, holds it under another user's name
        {kWarning,
         ", on the way to it, is sticky, but the name followed "
         "out of it is " +
             user_name(1) + "'s"}}},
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
         // A locked menu is meant to keep the user from a shell, so a program that opens one is
         // reported, with a warning and not a fault.
         set_entry(menu, 'F', "Notes", "vi notes.txt");
         set_entry(menu, 'G', "Manual", "man korva");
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
         // Once the directory and the entry files are all the user's, neither the write access nor
         // vi is reported. Handing over the directory alone, as in the home directory case above,
         // does give a warning. The files are given away after set_entry so that F is included.
         set_entry(menu, 'F', "Notes", "vi notes.txt");
         give_to(menu, uid, gid);
         for (const char letter : std::string_view("ABCDEFGHIJ")) {
           give_to(menu / std::string(1, letter), uid, gid);
         }
       },
       true,
       {}},
      {"a script the entry runs that anybody may change",
       [](const fs::path& menu) {
         // Both entries lead to one file, ./report by its path and sh report as a script, yet the
         // single finding names B, the first to reach it.
         put(menu / "report", "#!/bin/sh\ndf\n");
         set_mode(menu / "report", 0777);
         set_entry(menu, 'B', "Report", "./report");
         // the same script once more: judged once
         set_entry(menu, 'C', "Report again", "sh report");
       },
       true,
       {{kFault, "/menu/B: entry B runs "}}},
      {"a script of root's alone",
       [](const fs::path& menu) {
         // Same script and entry as above with 0755 in place of 0777, which shows that the mode
         // alone caused the fault.
         put(menu / "report", "#!/bin/sh\ndf\n");
         set_mode(menu / "report", 0755);
         set_entry(menu, 'B', "Report", "./report");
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
         // An unreadable settings file stops korva from starting and is a fault, whereas the
         // unreadable help text above is just a warning.
         put(menu / "korva.conf", "pause = yes\n");
         set_mode(menu / "korva.conf", 0600);
       },
       true,
       {{kFault,
         "/menu/korva.conf (mode 0600, owner root, group root) cannot "
         "be read by nobody: korva would not start"}}},
      {"a settings file of another user",
       [](const fs::path& menu) {
         // The settings are ignored because of their owner, and a second warning covers the owner
         // himself.
         put(menu / "korva.conf", "log = no\n");
         give_to(menu / "korva.conf", 1, 1);
       },
       true,
       {{kWarning,
         "korva.conf belongs to user 1, neither you nor root; "
         "ignored (for nobody)"},
        {kWarning, "korva.conf: warning: its owner"}}},
  };
  // Every case gets a fresh directory, so no change carries over to the next.
  for (const MenuCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Opens the way for nobody, whatever mode the temporary directory was created with; otherwise
    // every case would report it as closed.
    set_mode(dir.path(), 0755);
    const fs::path menu = dir.path() / "menu";
    std::ostringstream ignored;
    ASSERT_FALSE(init_menu(menu, ignored, {}, {}, MenuForm::kBlank));
    set_entry(menu, 'A', "Free space", "df -h");
    set_mode(menu, 0755);
    // Brings the files to one known mode whatever the umask. This follows set_entry, which writes
    // files too, and comes before the change, which it would otherwise undo.
    for (const fs::directory_entry& file : fs::directory_iterator(menu)) {
      set_mode(file.path(), 0644);
    }
    c.change(menu);
    // The entries are read after the change so that those it added or rewrote are judged.
    const std::vector<AccessFinding> all = check_menu_access(
        menu, *nobody, read_entry_files(menu), c.can_reach_log);
    // Only what lies in the test's own directory: the machine's own
    // directories above it are not the test's business.
    std::vector<AccessFinding> findings;
    // A finding is kept when its text mentions the test's directory, which is why the sticky case
    // can still expect one about the directory above.
    for (const AccessFinding& finding : all) {
      if (finding.text.find(dir.path().string()) != std::string::npos) {
        findings.push_back(finding);
      }
    }
    std::string shown;
    for (const AccessFinding& finding : findings) {
      shown += (finding.is_fault ? "fault: " : "") + finding.text + "\n";
    }
    // Stops here on a mismatch, with all the findings printed, before the loop indexes both lists.
    ASSERT_EQ(findings.size(), c.findings.size()) << shown;
    for (std::size_t i = 0; i < findings.size(); ++i) {
      EXPECT_EQ(findings[i].is_fault, c.findings[i].first) << shown;
      EXPECT_NE(findings[i].text.find(c.findings[i].second), std::string::npos)
          << shown;
    }
  }
}

// A sub-menu (korva OTHERDIR) is judged in its own directory, with the lock
// of the menu that opens it, and a loop of menus is judged once.
TEST(CheckForUser, FollowsSubMenusIntoTheirDirectories) {
  const std::optional<UserIds> nobody = look_up_user("nobody");
  if (geteuid() != 0 || !nobody) {
    GTEST_SKIP() << "needs root and the user nobody";
  }
  TempDir dir;
  set_mode(dir.path(), 0755);
  const fs::path menu = dir.path() / "menu";
  std::ostringstream ignored;
  ASSERT_FALSE(init_menu(menu, ignored, {}, {}, MenuForm::kBlank));
  // The second menu lies inside the first, so the outer one has to be made first.
  ASSERT_FALSE(init_menu(menu / "net", ignored, {}, {}, MenuForm::kBlank));
  // The two menus open each other: A leads into net, and B there leads back through "..", taken
  // from net's own directory. Without a record of menus already judged, following them would not
  // end.
  set_entry(menu, 'A', "Network", "korva net");
  set_entry(menu / "net", 'A', "Notes", "vi notes");
  set_entry(menu / "net", 'B', "Back", "korva ..");
  put(menu / "net" / "report", "#!/bin/sh\n");
  set_mode(menu / "net" / "report", 0777);
  set_entry(menu / "net", 'C', "Report", "./report");
  for (const fs::path& each : {menu, menu / "net"}) {
    set_mode(each, 0755);
    for (const fs::directory_entry& file : fs::directory_iterator(each)) {
      // The script must keep its 0777, and the net directory must keep its search bit, which 0644
      // would take away.
      if (file.is_regular_file() && file.path().filename() != "report") {
        set_mode(file.path(), 0644);
      }
    }
  }
  // Switching the log off in both menus keeps a missing system log daemon on the machine from
  // adding a warning to the output.
  put(menu / "korva.conf", "log = no\n");
  put(menu / "net" / "korva.conf", "log = no\n");
  std::ostringstream out;
  std::ostringstream errors;
  // The script anybody can write is a fault, and the result 1 reflects it.
  EXPECT_EQ(check_entries(menu, *nobody, out, errors), 1);
  const std::string text = out.str();
  EXPECT_NE(text.find(menu.string() + "/net/A: warning: entry A runs vi"),
            std::string::npos)
      << text;
  // The full path shows that ./report was looked up in net and not in the menu where the check
  // began.
  EXPECT_NE(text.find(menu.string() + "/net/C: entry C runs " + menu.string() +
                      "/net/report, and nobody"),
            std::string::npos)
      << text;
  // Each menu once: the way back to the first is not judged again.
  std::size_t count = 0;
  // Going round the loop again would print net's vi warning a second time. The search resumes one
  // character past each match so that it moves on.
  for (std::size_t at = text.find("entry A runs vi"); at != std::string::npos;
       at = text.find("entry A runs vi", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1U) << text;
  // Findings belong on the normal output, so nothing may appear here even though a fault was
  // found.
  EXPECT_EQ(errors.str(), "");
}

}  // namespace
}  // namespace korva::operator_tools
