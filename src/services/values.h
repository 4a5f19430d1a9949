// The program's value cells as the services see them: a number, or one word
// of six characters. A description or a command is six words.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "pc/types.h"

namespace korva::services {

using Byte = pc::Byte;

// A numeric value cell. Numeric arguments (unit, row, column, character
// index) are taken by the integer-value rule.
using Number = double;

// Six characters of text held in one value cell.
using Word = std::array<Byte, 6>;

// Six words: a description or a command, 36 characters.
using SixWords = std::array<Word, 6>;

// A word from text, padded with blanks (text past six characters is cut).
Word make_word(std::string_view text);

// Six words from text, padded with blanks to 36 characters.
SixWords make_six_words(std::string_view text);

// The characters of a word as text.
std::string word_text(const Word& word);

}  // namespace korva::services
