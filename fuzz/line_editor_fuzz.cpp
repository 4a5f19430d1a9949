// libFuzzer target for the line editor and the keyboard check: arbitrary PC
// key bytes typed into one line after another, each line after a prompt
// written to the console, whose WRITE makes the keyboard check (Ctrl-C
// ends the run, Ctrl-S pauses). A byte FFh is no key: it switches
// between keys typed ahead (waiting at once, so the check sees them) and
// keys that come only when the program waits. A byte FEh makes the byte
// after it a character typed beyond ASCII (a refused one when it is 00h).
// Checks that the editor never
// crashes, keeps the record within its buffer with blanks behind the line,
// and that the run ends when the keys run out.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "services/line_editor.h"
#include "services/records.h"
#include "services/run_state.h"
#include "support/memory_disk.h"
#include "support/scripted_console.h"

namespace {

using korva::pc::Byte;
using korva::pc::ScriptedKey;

void check_record(const korva::services::RunState& run) {
  if (run.record_length >= run.record.size()) {
    std::abort();
  }
  for (std::size_t at = run.record_length; at < run.record.size(); ++at) {
    if (run.record[at] != ' ') {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<ScriptedKey> script;
  bool is_typed_ahead = false;
  for (std::size_t at = 0; at < size; ++at) {
    if (data[at] == 0xFF) {
      is_typed_ahead = !is_typed_ahead;
      continue;
    }
    if (data[at] == 0xFE && at + 1 < size) {
      ScriptedKey key{{data[++at]}, is_typed_ahead, 0};
      key.source = data[at] == 0x00 ? korva::pc::KeySource::kRefusedCharacter
                                    : korva::pc::KeySource::kTypedCharacter;
      script.push_back(key);
      continue;
    }
    ScriptedKey key{{data[at]}, is_typed_ahead, 0};
    // 00h and the byte after it are one extended key.
    if (data[at] == 0x00 && at + 1 < size) {
      key.bytes.push_back(data[++at]);
    }
    script.push_back(key);
  }
  korva::pc::ScriptedConsole console(std::move(script));
  korva::pc::MemoryDisk disk;
  korva::services::RunState run(console, disk);
  try {
    // Each line takes at least one key, so this ends with the keys.
    for (std::size_t line = 0; line <= size; ++line) {
      korva::services::WRITE(run, 1, korva::services::FreeForm{"? "});
      korva::services::read_typed_line(run);
      check_record(run);
    }
  } catch (const korva::services::RunEnded&) {
    return 0;  // Ctrl-Z, a line too long, or no keys left
  }
  std::abort();  // the keys ran out and the run did not end
}
