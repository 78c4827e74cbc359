/*
 * Tables of inputs and expected results pin down the small text and file helpers. Most checks are
 * pure calls that share no state, so their order does not matter. The file check works in its
 * fixture's temporary folder: it creates the files first, then asks for them by names in another
 * case, by wildcard and by relative name.
 */
#include "app/helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"

namespace varkel::app {
namespace {

TEST(Helpers, NameExtDropsTheFolder) {
  EXPECT_EQ(NameExt("/home/u/voice/HELLO.ZVD"), "HELLO.ZVD");
  EXPECT_EQ(NameExt("HELLO.ZVD"), "HELLO.ZVD");
  EXPECT_EQ(NameExt("/a/b/"), "");
  EXPECT_EQ(NameExt("/a/with blank.voc"), "with blank.voc");
  EXPECT_EQ(NameExt(""), "");
}

TEST(Helpers, RealStrFormatsLikeTheOldStr) {
  struct Case {
    double value;
    int width, decimals;
    const char* text;
  } cases[] = {
      {11025, 5, 2, "11025.00"},  // wider than the field: never cut
      {9615, 6, 0, "  9615"},
      {12.345, 5, 2, "12.35"},
      {2.5, 3, 0, "  3"},   // halves away from zero
      {-2.5, 3, 0, " -3"},
      {0.125, 6, 2, "  0.13"},
      {0, 6, 2, "  0.00"},
      {1234567, 0, 0, "1234567"},
  };
  // 2.5 and 0.125 are exact in binary, so these rows are true ties; printf's usual half-to-even
  // rounding would give 2 and 0.12.
  for (const auto& c : cases) EXPECT_EQ(RealStr(c.value, c.width, c.decimals), c.text) << c.value;
}

TEST(Helpers, UpperStrTouchesOnlyAToZ) {
  EXPECT_EQ(UpperStr("noname.voc"), "NONAME.VOC");
  EXPECT_EQ(UpperStr("Grüße 1/2"), "GRüßE 1/2");
  EXPECT_EQ(UpperStr("äz"), "äZ");
  EXPECT_EQ(UpperStr(""), "");
}

TEST(Helpers, InfoWindowSizes) {
  struct Case {
    const char* text;
    int width, height;
  } cases[] = {
      {"Initializing...", 23, 5},
      {"No Modem configured!", 28, 5},
      {"", 8, 5},
      // The first line is not measured; inner lines count their return.
      {"a very long first line\rbb\rccc", 11, 7},
      {"x\rlonger line\rz", 8 + 12, 7},
      {"x\r", 8, 6},
      {"\x03\xe2\x96\x84/\xe2\x96\x8c\r\x03" "abc", 12, 6},  // characters, not bytes
  };
  // The width is the longest measured line plus 8, the height 5 plus one row for each return. In
  // "a very long first line\rbb\rccc" both "bb" with its return and "ccc" count 3, so 3 + 8 = 11
  // and 5 + 2 = 7.
  for (const auto& c : cases) {
    const auto size = MeasureInfoText(c.text);
    EXPECT_EQ(size.Width, c.width) << c.text;
    EXPECT_EQ(size.Height, c.height) << c.text;
  }
}

TEST(Helpers, ErrorBoxLinesShareTheFirstLinesMargin) {
  struct Case {
    const char* text;
    int width;
    const char* shown;
  } cases[] = {
      {" /v/MISSING.ZVD\rcould not be read! \r No such file or directory", 40,
       " /v/MISSING.ZVD\r could not be read! \r No such file or directory"},
      {" vplay could not play A.VOC\r    usage: vplay FILE", 40,
       " vplay could not play A.VOC\r usage: vplay FILE"},
      {"Cannot open file Varkel.DOC.", 40, "Cannot open file Varkel.DOC."},
      {" Cannot save\r\r The settings stay", 40, " Cannot save\r\r The settings stay"},
      // Too long for the box: the parts keep the margin.
      {" Cannot delete /a/very/long/folder/name.zvd:\r Permission denied", 20,
       " Cannot delete\r /a/very/long/folder\r /name.zvd:\r Permission denied"},
  };
  // The margin counts towards the width: in the last row one blank and the 19 characters of
  // "/a/very/long/folder" fill the 20 columns exactly, so the path breaks there although it has no
  // blank.
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.text, c.width), c.shown) << c.text;
}


class FileExistsTest : public TempDir {};

TEST_F(FileExistsTest, FindsRegularFilesWithoutRegardToCase) {
  WriteText(Path("NoName.VOC"), "x");
  WriteText(Path(".hidden"), "x");
  std::filesystem::create_directory(Path("sub.voc"));
  EXPECT_TRUE(FileExists(Path("NONAME.VOC")));
  EXPECT_TRUE(FileExists(Path("noname.voc")));
  EXPECT_TRUE(FileExists(Path("*.VOC")));
  EXPECT_FALSE(FileExists(Path("sub.voc")));  // a folder is no file
  EXPECT_FALSE(FileExists(Path(".hidden")));
  EXPECT_FALSE(FileExists(Path("NONAME.ZVD")));
  EXPECT_FALSE(FileExists(Path("missing/NONAME.VOC")));
  CwdGuard cwd(dir_);
  EXPECT_TRUE(FileExists("Noname.Voc"));
}

}  // namespace
}  // namespace varkel::app
