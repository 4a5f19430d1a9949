// The layout scanner on its own: which items a layout gives, in which order,
// and where a fault is found.
#include "services/record_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace korva::services {
namespace {

// The first `calls` items of a layout, one token each: 'literal', A<width>,
// Z, ) for the record end, ! for a fault.
std::string scan(std::string_view layout, int calls) {
  LayoutScanner scanner(layout);
  std::string tokens;
  for (int i = 0; i < calls; ++i) {
    const LayoutItem item = scanner.next();
    if (!tokens.empty()) {
      tokens += ' ';
    }
    switch (item.kind) {
      case LayoutItemKind::kLiteral:
        tokens += "'" + std::string(item.literal) + "'";
        break;
      case LayoutItemKind::kField:
        tokens += "A" + std::to_string(item.width);
        break;
      case LayoutItemKind::kNoLineEnd:
        tokens += "Z";
        break;
      case LayoutItemKind::kRecordEnd:
        tokens += ")";
        break;
      case LayoutItemKind::kFault:
        tokens += "!";
        break;
    }
  }
  return tokens;
}

std::string repeated(std::string_view token, int times) {
  std::string tokens;
  for (int i = 0; i < times; ++i) {
    tokens += std::string(i == 0 ? "" : " ") + std::string(token);
  }
  return tokens;
}

struct Case {
  std::string_view layout;
  int calls;
  std::string expected;
};

TEST(LayoutScanner, GivesTheItemsInOrderAndRestartsAfterTheClosingParenthesis) {
  const Case kCases[] = {
      {"(6A6)", 8, repeated("A6", 6) + " ) A6"},
      {"(A1,'   ',6A6,' | ',Z)", 12,
       "A1 '   ' " + repeated("A6", 6) + " ' | ' Z ) A1"},
      {"('\x10')", 3, "'\x10' ) '\x10'"},
      {"('Change ',A1,'?    Y or N')", 4, "'Change ' A1 '?    Y or N' )"},
      // Two apostrophes inside a literal stand for one.
      {"('It''s','''','''''')", 4, "'It's' ''' '''' )"},
      // Blanks outside literals are ignored, inside they are kept; letters
      // in either case.
      {"  ( a 2 , z ,' x ' )", 5, "A2 Z ' x ' ) A2"},
      {"(1 2a 6)", 13, repeated("A6", 12) + " )"},
      {"(255A1)", 256, repeated("A1", 255) + " )"},
      {"()", 2, ") )"},
      // Commas only separate; a missing or doubled one changes nothing.
      {"(A1'x',,A2)", 4, "A1 'x' A2 )"},
      // Text behind the closing parenthesis is never scanned.
      {"(A1)(junk", 3, "A1 ) A1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(scan(c.layout, c.calls), c.expected);
  }
}

TEST(LayoutScanner, FindsAFaultOnlyWhenTheScanReachesItAndKeepsIt) {
  const Case kCases[] = {
      {"(A7)", 2, "! !"},
      {"(A)", 1, "!"},
      {"(A,A1)", 1, "!"},
      {"(A0)", 1, "!"},
      {"(A10)", 1, "!"},
      {"(256A1)", 1, "!"},
      {"(0A1)", 1, "!"},
      {"(99999999999A1)", 1, "!"},
      {"(6A6,A7)", 7, repeated("A6", 6) + " !"},
      {"('x',A1,Q)", 4, "'x' A1 ! !"},
      {"(A1,(A1))", 2, "A1 !"},
      {"(3Z)", 1, "!"},
      {"(2'x')", 1, "!"},
      {"(A1,'open", 2, "A1 !"},
      {"(A1", 2, "A1 !"},
      {"A1)", 1, "!"},
      {"", 1, "!"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(scan(c.layout, c.calls), c.expected);
  }
}

}  // namespace
}  // namespace korva::services
