// WRITE and READ: one record between the program and a unit, with the
// keyboard check before each word of the list and before its end.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "services/run_state.h"
#include "services/values.h"

namespace korva::services {

// A record layout such as "(6A6)" or "('Change ',A1,'?    Y or N')".
struct Layout {
  std::string_view text;
};

// The free form: a stored text written as it stands, then the line end.
struct FreeForm {
  std::string_view text;
};

// An item of a WRITE list: one word, or a whole buffer of six words (which
// counts as its six words in order).
class WriteItem {
 public:
  // Implicit, so that a list names its words and buffers as the program
  // does: WRITE(run, unit, layout, {menu.CMD}).
  WriteItem(const Word& word)  // NOLINT(google-explicit-constructor)
      : words_(&word), count_(1) {}
  WriteItem(const SixWords& words)  // NOLINT(google-explicit-constructor)
      : words_(words.data()), count_(words.size()) {}
  const Word* begin() const { return words_; }
  const Word* end() const { return words_ + count_; }

 private:
  const Word* words_;
  std::size_t count_;
};

// An item of a READ list.
class ReadItem {
 public:
  ReadItem(Word& word)  // NOLINT(google-explicit-constructor)
      : words_(&word), count_(1) {}
  ReadItem(SixWords& words)  // NOLINT(google-explicit-constructor)
      : words_(words.data()), count_(words.size()) {}
  Word* begin() const { return words_; }
  Word* end() const { return words_ + count_; }

 private:
  Word* words_;
  std::size_t count_;
};

void WRITE(RunState& run, Number unit, Layout layout,
           std::span<const WriteItem> list);
void WRITE(RunState& run, Number unit, FreeForm text);
void READ(RunState& run, Number unit, Layout layout,
          std::span<const ReadItem> list);

// The list written out in the call, as the program does.
inline void WRITE(RunState& run, Number unit, Layout layout,
                  std::initializer_list<WriteItem> list = {}) {
  WRITE(run, unit, layout, std::span(list.begin(), list.size()));
}
inline void READ(RunState& run, Number unit, Layout layout,
                 std::initializer_list<ReadItem> list) {
  READ(run, unit, layout, std::span(list.begin(), list.size()));
}

}  // namespace korva::services
