// Whole runs of the menu written as data: every folder of tests/scenarios/
// with a story.txt is one test, named after its folder. The story says which
// files lie on disk, which keys the user types and what the run must end
// with; tests/scenarios/README.md describes its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "menu_run.h"
#include "story.h"
#include "support/golden.h"

namespace korva::menu_testing {
namespace {

using test_support::matches_golden;
using test_support::TempDir;

const std::filesystem::path kScenarios =
    std::filesystem::path(KORVA_SOURCE_DIR) / "tests" / "scenarios";

std::string text_of(const std::filesystem::path& path) {
  // Binary mode keeps CR LF as it is on every platform. A file that cannot be opened reads as
  // empty text.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> scenario_folders() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kScenarios)) {
    // Plain files beside the folders are no scenarios.
    if (entry.is_directory()) {
      names.push_back(entry.path().filename().string());
    }
  }
  // The directory iterator promises no order; sorting gives the tests the same order on every
  // machine.
  std::sort(names.begin(), names.end());
  return names;
}

bool has_story(const std::string& folder) {
  return std::filesystem::exists(kScenarios / folder / "story.txt");
}

std::vector<std::string> scenario_names() {
  std::vector<std::string> names = scenario_folders();
  std::erase_if(names,
                [](const std::string& name) { return !has_story(name); });
  return names;
}

// Throws std::invalid_argument for a story it cannot read, so callers catch it. The folder's name
// goes along because a story without a screen line uses its own folder's screen.
Story story_of(const std::string& name) {
  return read_story(name, text_of(kScenarios / name / "story.txt"));
}

void put(const TempDir& dir, const FileState& file) {
  const std::filesystem::path path = dir.path() / file.name;
  if (file.link != Link::kNone) {
    // Neither kind of link can be created over an existing name. Removing a name that is not there
    // is no error.
    std::filesystem::remove(path);
    if (file.link == Link::kSymbolic) {
      // A relative target is resolved from the link's own directory, so the bare name "D" leads to
      // D beside the link.
      std::filesystem::create_symlink(file.target, path);
    } else {
      // A hard link's target is resolved from the working directory instead, so it needs the full
      // path, and the file must already exist.
      std::filesystem::create_hard_link(dir.path() / file.target, path);
    }
  } else if (file.bytes) {
    dir.write_file(file.name, *file.bytes);
  } else {
    std::filesystem::remove(path);
  }
}

// A link reads as the file it leads to.
void expect(Files& files, const FileState& file) {
  if (file.link != Link::kNone) {
    // This copies the target's bytes as they are expected now. The target must already be in the
    // map, and a later line that changes it does not change the link's entry.
    files[file.name] = files[file.target];
  } else if (file.bytes) {
    files[file.name] = *file.bytes;
  } else {
    files.erase(file.name);
  }
}

class Scenario : public testing::TestWithParam<std::string> {};

TEST_P(Scenario, EndsAsItsStoryTells) {
  Story story;
  try {
    // Reading inside the test lets a bad story fail under its own name with the parser's message,
    // while the other scenarios still run.
    story = story_of(GetParam());
  } catch (const std::invalid_argument& error) {
    FAIL() << error.what();
  }
  TempDir dir;
  write_standard_entries(dir);
  Files expected = standard_files();
  // Disk and expectation move on together in the story's order, so a link can name a file that an
  // earlier line has set up.
  for (const FileState& file : story.before) {
    put(dir, file);
    expect(expected, file);
  }
  // The world changes while the menu waits; afterwards the files hold what
  // the change left unless an after line says otherwise.
  for (const ChangeAtWait& change : story.at_waits) {
    expect(expected, change.file);
  }
  // The after lines come last because the later entry for a name wins over before and at-wait
  // lines.
  for (const FileState& file : story.after) {
    expect(expected, file);
  }
  const auto change_files = [&](int wait) {
    for (const ChangeAtWait& change : story.at_waits) {
      // Stories count waits from 1 and the callback from 0: "at-wait 2" acts when wait is 1.
      if (change.wait == wait + 1) {
        put(dir, change.file);
      }
    }
  };
  const Outcome outcome =
      run_menu_in(dir, story.keys, {story.fault, change_files});

  // Without an ends line the script is expected to run out at a key wait, which gives 255. An
  // explicit "ends 255" expects the same code but checks the final screen instead of the last
  // wait.
  EXPECT_EQ(outcome.exit_code, story.ends.value_or(255));
  const Snapshot seen =
      outcome.seen(story.ends ? Seen::kAtEnd : Seen::kWaiting);
  EXPECT_TRUE(matches_golden("scenarios/" + story.screen_of + "/screen.txt",
                             seen.screen));
  EXPECT_EQ(seen.cursor, story.cursor);
  EXPECT_EQ(outcome.files, expected);
  // Every key of the story must have been released; one left over means the run ended earlier than
  // the story assumes.
  EXPECT_EQ(outcome.unreleased_keys, 0u);
  // A calls line with no names still counts and allows nothing beyond the loading; without the
  // line the calls go unchecked.
  if (story.calls) {
    std::vector<std::string> calls = loading_calls();
    calls.insert(calls.end(), story.calls->begin(), story.calls->end());
    EXPECT_EQ(outcome.disk_calls, calls);
  }
  if (story.waits) {
    EXPECT_EQ(outcome.waits.size(), *story.waits);
  }
}

INSTANTIATE_TEST_SUITE_P(Stories, Scenario, testing::ValuesIn(scenario_names()),
                         [](const testing::TestParamInfo<std::string>& folder) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // folder names must keep to them.
                           return folder.param;
                         });

// A folder without a story holds a screen that other stories compare with;
// one that no story names is a scenario whose story went missing.
TEST(ScenarioFolders, EachHoldsAStoryOrAScreenThatAStoryNames) {
  std::set<std::string> named;
  for (const std::string& name : scenario_names()) {
    // An exception from one unreadable story would otherwise end this test before the folders are
    // checked.
    try {
      named.insert(story_of(name).screen_of);
    } catch (const std::invalid_argument&) {
      // Reported by the scenario itself.
    }
  }
  for (const std::string& folder : scenario_folders()) {
    SCOPED_TRACE(folder);
    EXPECT_TRUE(has_story(folder) || named.contains(folder));
    // Only a named folder needs a screen.txt. A story that borrows another folder's screen can do
    // without its own.
    EXPECT_TRUE(std::filesystem::exists(kScenarios / folder / "screen.txt") ||
                !named.contains(folder));
  }
}

// The story language itself: each kind of bytes, and lines it cannot read.
TEST(StoryReading, BytesAndLines) {
  const Story story = read_story("here", R"(# a comment

keys Down 'ab'*3 ~2:'x y' F1
before C 'Data' #26 'base' CR LF 'x'*3
before D missing
before H link-to D
before I hard-link-to C
at-wait 2 E lines 'New' 'NEW.EXE'
after 0Z.BAT run 'NEW.EXE'
after F form 'F' 'F.EXE' 'tail'
after G help-form exit-form
fault refuse-create
ends 0
screen start_up
cursor 23 0
calls open C, remove 0Z.BAT
waits 1
)");
  EXPECT_EQ(story.keys, "Down 'ababab' ~2:'x y' F1");
  ASSERT_EQ(story.before.size(), 4u);
  EXPECT_EQ(story.before[0].name, "C");
  // The literal is split because a hex escape takes every hex digit that follows: "\x1Abase" would
  // read the 'b' and 'a' of "base" as part of the number.
  EXPECT_EQ(story.before[0].bytes,
            "Data\x1A"
            "base\r\nxxx");
  EXPECT_EQ(story.before[1].bytes, std::nullopt);
  EXPECT_EQ(story.before[2].link, Link::kSymbolic);
  EXPECT_EQ(story.before[2].target, "D");
  EXPECT_EQ(story.before[3].link, Link::kHard);
  EXPECT_EQ(story.before[3].target, "C");
  ASSERT_EQ(story.at_waits.size(), 1u);
  EXPECT_EQ(story.at_waits[0].wait, 2);
  EXPECT_EQ(story.at_waits[0].file.name, "E");
  EXPECT_EQ(story.at_waits[0].file.bytes, "New\r\nNEW.EXE\r\n");
  ASSERT_EQ(story.after.size(), 3u);
  EXPECT_EQ(story.after[0].bytes, run_form("NEW.EXE"));
  // The form is filled up to 128 bytes first, so "tail" starts at byte 128 and the file has 132.
  EXPECT_EQ(story.after[1].bytes, entry_form("F", "F.EXE") + "tail");
  EXPECT_EQ(story.after[2].bytes, kHelpForm + kExitForm);
  EXPECT_EQ(story.fault, DiskFault::kRefuseCreate);
  EXPECT_EQ(story.ends, 0);
  EXPECT_EQ(story.screen_of, "start_up");
  EXPECT_EQ(story.cursor, (CursorPosition{23, 0}));
  EXPECT_EQ(story.calls, (std::vector<std::string>{"open C", "remove 0Z.BAT"}));
  EXPECT_EQ(story.waits, 1u);

  // What the script's end leaves unsaid.
  const Story plain = read_story("here", "keys F3 n\ncalls\n");
  EXPECT_EQ(plain.ends, std::nullopt);
  EXPECT_EQ(plain.cursor, (CursorPosition{22, 20}));
  EXPECT_EQ(plain.screen_of, "here");
  // An empty list, not a missing one: the bare calls line was given.
  EXPECT_EQ(plain.calls, std::vector<std::string>{});

  // Each text breaks one rule: an unknown word, an open quote, a code above 255, a missing or
  // malformed argument, or a quoted link target where a bare name is due.
  for (const char* bad :
       {"kyes F1", "before C 'open", "before C #256", "before C nonsense",
        "after C form 'one'", "fault sometimes", "cursor 1", "ends x", "before",
        "at-wait x C ''", "before C link-to", "before C link-to 'D'"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(read_story("here", bad), std::invalid_argument);
  }
}

}  // namespace
}  // namespace korva::menu_testing
