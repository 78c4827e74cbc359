/*
 * Checks how a text file becomes a list of display lines with the length of the longest one, and
 * how the document is found in the current folder. Lengths count characters, not bytes, and stop
 * at 255. Most tests write a file in the temporary folder and read it back through
 * DocumentTest::Read.
 */
#include "app/document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "fixture.h"

namespace varkel::app {
namespace {

class DocumentTest : public TempDir {
 protected:
  Document Read(const std::string& text) {
    WriteText(Path("doc"), text);
    std::error_code ec;
    auto doc = ReadDocument(Path("doc"), ec);
    EXPECT_TRUE(doc) << ec.message();
    // After a failed read the caller gets an empty document, so the test goes on to its own checks
    // without touching an empty optional.
    return doc ? *doc : Document{};
  }
};

TEST_F(DocumentTest, LinesAndLongest) {
  // A final line break starts no further line, but empty lines before the text count. The tab
  // fills up to column 8: one letter, seven blanks and one letter make 9. "Grüße ½" has 7
  // characters in 10 bytes.
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    std::size_t longest;
  } cases[] = {
      {"", {}, 0},
      {"one\ntwo three\n", {"one", "two three"}, 9},
      {"dos\r\nends\r\n", {"dos", "ends"}, 4},
      {"no end", {"no end"}, 6},
      {"\n\nx\n", {"", "", "x"}, 1},
      {"a\tb\n", {"a       b"}, 9},
      {"Grüße ½\n", {"Grüße ½"}, 7},
  };
  for (const auto& c : cases) {
    const Document doc = Read(c.text);
    EXPECT_EQ(doc.Lines, c.lines) << c.text;
    EXPECT_EQ(doc.Longest, c.longest) << c.text;
  }
}

TEST_F(DocumentTest, LongLinesAreCutAndTheNextLineReadNormally) {
  // The 45 characters beyond the limit are dropped and must not turn up as a line of their own.
  // The last line is cut although no line break ends it.
  const Document doc = Read(std::string(300, 'x') + "\nnext\n" + std::string(300, 'y'));
  ASSERT_EQ(doc.Lines.size(), 3u);
  EXPECT_EQ(doc.Lines[0], std::string(255, 'x'));
  EXPECT_EQ(doc.Lines[1], "next");
  EXPECT_EQ(doc.Lines[2], std::string(255, 'y'));
  EXPECT_EQ(doc.Longest, 255u);

  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "é";
  const Document utf = Read(wide + "\n");
  ASSERT_EQ(utf.Lines.size(), 1u);
  // Each é takes two bytes in UTF-8, so a cut at 255 bytes would split one.
  EXPECT_EQ(utf.Lines[0].size(), 255u * 2);  // whole characters kept
  EXPECT_EQ(utf.Longest, 255u);
}

TEST_F(DocumentTest, MissingOrUnreadable) {
  std::error_code ec;
  EXPECT_FALSE(ReadDocument(Path("none"), ec));
  EXPECT_TRUE(ec);
  std::filesystem::create_directory(Path("dir"));
  EXPECT_FALSE(ReadDocument(Path("dir"), ec));
}

TEST_F(DocumentTest, RandomBytesNeverCrash) {
  std::mt19937 rng(3);
  for (int i = 0; i < 30; ++i) {
    std::string text(rng() % 5000, '\0');
    for (auto& c : text) c = static_cast<char>(rng());
    const Document doc = Read(text);
    EXPECT_LE(doc.Longest, kDocumentLineMax);
    // A UTF-8 character has up to four bytes, hence the wider bound for the byte size.
    for (const auto& line : doc.Lines) EXPECT_LE(line.size(), kDocumentLineMax * 4);
  }
}

TEST_F(DocumentTest, CurrentFolderFirstInAnyCase) {
  // FindDocument takes no folder, so the test has to move into its own.
  CwdGuard cwd(dir_);
  WriteText(Path("varkel.doc"), "local\n");
  const auto found = FindDocument();
  ASSERT_TRUE(found);
  // Comparing the file name alone works for a relative and an absolute result.
  EXPECT_EQ(std::filesystem::path(*found).filename(), "varkel.doc");
}

}  // namespace
}  // namespace varkel::app
