// Words from text and back.
#include "services/values.h"

#include <algorithm>

namespace korva::services {

// Converts text to fixed-size, blank-padded cells and back; the padding stays in the text that
// comes back.
Word make_word(std::string_view text) {
  Word word;
  word.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), word.size()), word.begin());
  return word;
}

SixWords make_six_words(std::string_view text) {
  SixWords words;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // substr throws for a start past the end; with 8 characters, word 2 starts at 8, not 12, and
    // comes out blank.
    const std::size_t start = std::min(text.size(), i * 6);
    words[i] = make_word(text.substr(start, 6));
  }
  return words;
}

std::string word_text(const Word& word) {
  return std::string(word.begin(), word.end());
}

}  // namespace korva::services
