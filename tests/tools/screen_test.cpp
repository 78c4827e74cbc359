/*
 * Checks the text screen that the tools draw on, and the helpers for names and code page 437
 * characters around it. Columns and rows count from 1, cells hold UTF-8 text, and DrawFrame and
 * Write change the cells that the tests read back.
 */
#include "tools/common/screen.h"

#include <gtest/gtest.h>

#include "tools/common/names.h"

namespace varkel::tools {
namespace {

TEST(UpperName, AsciiAndTheGermanLetters) {
  EXPECT_EQ(UpperName("speech.voc"), "SPEECH.VOC");
  EXPECT_EQ(UpperName("grüße-ä-ö.voc"), "GRÜßE-Ä-Ö.VOC");  // ß has no capital in code page 437
  EXPECT_EQ(UpperName("é1_/x"), "é1_/X");
  EXPECT_EQ(UpperName(""), "");
}

TEST(RepeatChar, Cp437ToUnicode) {
  EXPECT_EQ(RepeatChar(3, 196), "───");
  EXPECT_EQ(RepeatChar(0, 196), "");
  EXPECT_EQ(Cp437(254), "■");
  EXPECT_EQ(Cp437(132), "ä");
  EXPECT_EQ(Cp437('A'), "A");
}

// A dot in a directory such as ../voice does not count, and the name is cut at its first dot:
// OUT.DAT.X becomes OUT.
TEST(Names, ExtensionRulesLookAtTheFileNameOnly) {
  EXPECT_TRUE(NameHasDot("a.voc"));
  EXPECT_FALSE(NameHasDot("../voice/a"));
  EXPECT_EQ(CutAtDot("OUT.DAT.X"), "OUT");
  EXPECT_EQ(CutAtDot("../voice/out.dat"), "../voice/out");
  EXPECT_EQ(CutAtDot("./out"), "./out");
}

// Styles 0 and 4 are outside the known range and get the single line of style 1.
TEST(DrawFrame, Styles) {
  struct Case {
    int style;
    const char* top;
    const char* side;
    const char* bottom;
  };
  const Case cases[] = {
      {1, "┌──┐", "│", "└──┘"}, {2, "╔══╗", "║", "╚══╝"}, {3, "████", "█", "████"},
      {0, "┌──┐", "│", "└──┘"}, {4, "┌──┐", "│", "└──┘"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    TextScreen s(80, 25);
    DrawFrame(s, 5, 8, 2, 4, c.style);
    // The frame starts at column 5, which is index 4 after four one-byte blanks. Its 4 columns and
    // 72 blanks fill the row to column 80.
    EXPECT_EQ(s.RowText(2).substr(4), std::string(c.top) + std::string(72, ' '));
    EXPECT_EQ(s.CellAt(5, 3), c.side);
    EXPECT_EQ(s.CellAt(8, 3), c.side);
    EXPECT_EQ(s.CellAt(6, 3), " ");
    // The length is in bytes, as each frame character takes three in UTF-8.
    EXPECT_EQ(s.RowText(4).substr(4, std::string(c.bottom).size()), c.bottom);
  }
}

TEST(DrawFrame, EdgesOfTheScreen) {
  TextScreen s(80, 25);
  s.GotoXY(7, 9);
  DrawFrame(s, 70, 80, 20, 25, 1);
  EXPECT_EQ(s.CellAt(70, 20), "┌");
  EXPECT_EQ(s.CellAt(79, 20), "─");
  EXPECT_EQ(s.CellAt(80, 20), " ");  // no right edge at column 80
  EXPECT_EQ(s.CellAt(80, 21), " ");
  EXPECT_EQ(s.CellAt(70, 24), "│");
  EXPECT_EQ(s.CellAt(70, 25), " ");  // no bottom row on row 25
  // Drawing a frame must leave the cursor where the caller had put it.
  EXPECT_EQ(s.WhereX(), 7);
  EXPECT_EQ(s.WhereY(), 9);
}

TEST(TextScreen, WindowWrapsAndScrolls) {
  TextScreen s(20, 10);
  s.SetAttribute(0x70);
  s.Window(3, 2, 8, 4);  // 6 columns, 3 rows
  s.ClrScr();
  // The first line stays empty, abcdef fills the second and gh wraps to the third. Each of the two
  // remaining line ends then scrolls the window by one row.
  s.Write("\nabcdefgh\nxy\nlast");
  // "abcdef" then "gh" wrapped; the window scrolled up twice.
  EXPECT_EQ(s.RowText(2).substr(2, 6), "gh    ");
  EXPECT_EQ(s.RowText(3).substr(2, 6), "xy    ");
  EXPECT_EQ(s.RowText(4).substr(2, 6), "last  ");
  EXPECT_EQ(s.AttributeAt(3, 2), 0x70);
  EXPECT_EQ(s.AttributeAt(2, 2), 0x07);  // outside the window: untouched
  EXPECT_EQ(s.CellAt(9, 2), " ");
}

}  // namespace
}  // namespace varkel::tools
