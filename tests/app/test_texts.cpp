/*
 * Checks that the program's fixed texts fit the boxes that show them. Each text is split at its
 * carriage returns, and the lines are then compared with their expected wording or measured with
 * TextLength. A leading \x03 marks a line as centred and counts as one character in that length,
 * which is why the width limits have one added. A change of wording must keep both the row count
 * and the line widths within the limits given here.
 */
#include "app/texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/helpers.h"

namespace varkel::app {
namespace {

// Empty lines are kept, since they hold rows in the box. An empty text gives one empty line, and a
// closing carriage return adds one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\r', start);
    // With no further separator, end is npos and the length comes out huge; substr cuts it to the
    // rest of the text, so the last line is stored before the loop ends.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

TEST(Texts, BannerEmblemRowsAreAlikeAndEveryLineCentred) {
  const auto lines = Lines(BannerText());
  ASSERT_EQ(lines.size(), 8u);
  for (const auto& line : lines) EXPECT_EQ(line.substr(0, 1), "\x03") << line;
  EXPECT_EQ(lines[1], "\x03▀\\▌  Varkel Voicefile Utility  ");
  EXPECT_EQ(TextLength(lines[0]), TextLength(lines[1]));
  // Eight bytes: one for the mark, three for each block character and one for the slash.
  EXPECT_EQ(lines[0].substr(0, 1 + 7), "\x03▄/▌");
  EXPECT_EQ(lines[2], "\x03     Version 3.00, 23 Mai 1993");
  std::string rule = "\x03";
  for (int i = 0; i < 33; ++i) rule += "─";
  EXPECT_EQ(lines[3], rule);
  EXPECT_EQ(lines[4], "\x03");
  EXPECT_EQ(lines[6], "\x03");
  // The window is sized by the rule, the widest measured line.
  const auto size = MeasureInfoText(BannerText());
  EXPECT_EQ(size.Width, 8 + 35);
  // Eight lines of text and four further rows.
  EXPECT_EQ(size.Height, 12);
}

TEST(Texts, AboutFitsItsBox) {
  const auto lines = Lines(AboutText());
  ASSERT_EQ(lines.size(), 10u);  // the static text is 10 rows high
  EXPECT_EQ(TextLength(lines[0]), TextLength(lines[1]));
  EXPECT_EQ(lines[1], "\x03▀\\▌    Varkel Voicefile Utility");
  EXPECT_EQ(lines[2], "\x03      Version 3.00, 23 Mai 1993");
  for (const auto& line : lines) EXPECT_LE(TextLength(line), 1u + 43u) << line;
  // Rows 8 and 9 lie under the OK button.
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "");
}

TEST(Texts, CreditsShowTheModemOnlyWhenItAnswered) {
  struct Case {
    const char* ident;
    const char* ident1;
    bool shown;
  } cases[] = {{"", "", true}, {"1496", "VOICE 1496 REV 1.0", true}, {"?", "x", false},
               {"?ERROR", "x", false}};
  for (const auto& c : cases) {
    const auto lines = Lines(CreditsText(c.ident, c.ident1));
    EXPECT_LE(lines.size(), 12u);  // the static text's rows
    EXPECT_EQ(lines.front(), "");
    const bool last_is_zyxel = lines.back() == "\x03 ■ ZyXEL Corporation ";
    // An ident that begins with a question mark adds no line, so the list still ends with its
    // fixed entry. An empty ident does add one, which is then the bare mark.
    EXPECT_EQ(!last_is_zyxel, c.shown) << c.ident;
    if (c.shown) {
      EXPECT_EQ(lines.back(), std::string("\x03") + c.ident1);
    }
    for (const auto& line : lines) EXPECT_LE(TextLength(line), 1u + 38u) << line;
  }
}

TEST(Texts, NoticeFitsBesideItsButton) {
  const auto lines = Lines(NoticeText());
  EXPECT_LE(lines.size(), 13u);
  // Rows count from zero here. From row 9 on, text must end before column 35; above that it may
  // use 48 columns.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The OK button covers columns 35 to 44 of text rows 9 to 12.
    const std::size_t limit = i >= 9 ? 34 : 48;
    EXPECT_LE(TextLength(lines[i]), limit + 1) << lines[i];
  }
}

// A centring mark written as a hex escape swallows a following hex letter
// ("\x03every" is '>' and "very").
TEST(Texts, NoticeIntroductionIsCentredWhole) {
  const auto lines = Lines(NoticeText());
  ASSERT_GE(lines.size(), 5u);
  const char* const expected[] = {"This edition of Varkel runs in any", "terminal of 80 x 25 or more. It keeps",
                                  "every voice file byte for byte as", "the old one wrote it."};
  // The mark is a string of its own and joined at run time, so its hex escape cannot take in the
  // first letter of the expected text.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[1 + i], std::string("\x03") + expected[i]);
}

}  // namespace
}  // namespace varkel::app
