/*
 * Checks wildcard matching, the splitting of paths, the case-insensitive lookup of names and the
 * file and folder calls that use it. The NameLayer tests run inside a fresh folder: they create
 * files in one spelling, ask for them in another and expect the spelling on disk back. Failures
 * are read from the std::error_code handed to the call, next to an empty list, a closed File or a
 * false result.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "folder_test.h"

namespace fs = std::filesystem;
using namespace varkel;

namespace {

// Adds nothing to the folder fixture but a suite name of its own.
class NameLayer : public test::FolderTest {};

// The whole name must match, so "*.ZVD" refuses "a.zvd.bak". An ending ".*" also takes a name
// without a dot: "NONAME.*" fits "noname" but not "nonamex". A "?" stands for one character, and
// case is folded for umlauts too.
TEST(Wildcard, DosPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.ZVD", "a.zvd", true},       {"*.ZVD", "A.ZVD", true},
      {"*.ZVD", "a.voc", false},      {"*.ZVD", "a.zvd.bak", false},
      {"*.*", "README", true},        {"*.*", "x.y.z", true},
      {"*", "anything.at.all", true}, {"NONAME.*", "noname", true},
      {"NONAME.*", "NoName.Voc", true}, {"NONAME.*", "nonamex", false},
      {"?.VOC", "a.voc", true},       {"?.VOC", "ab.voc", false},
      {"MSG*.ZVD", "msg0001.zvd", true}, {"*.WAV", "my voice.wav", true},
      {"a*b*c", "aXbYbZc", true},     {"a*b*c", "aXbYbZ", false},
      {"GRÜSSE.*", "grüsse", true},    {"GRÜSSE.*", "Grüsse.Zvd", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// The extension is the last component's own: a dot in a folder name is none.
TEST(Names, NameAndExtension) {
  constexpr auto npos = std::string_view::npos;
  // Offsets into the path: where the last component starts, and its last dot or npos. In
  // "voice/a.b.zvd" the component starts at 6 and has dots at 7 and 9, so 9 counts. After "dir/"
  // the name is empty and starts at the path's length, 4.
  const struct {
    std::string_view path;
    std::size_t name, dot;
  } cases[] = {
      {"SPEECH.VOC", 0, 6},      {"voice/a.b.zvd", 6, 9}, {"my.dir/NONAME", 7, npos},
      {"README", 0, npos},       {"dir/", 4, npos},       {".hidden", 0, 0},
      {"/v/x.", 3, 4},           {"", 0, npos},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameStart(c.path), c.name) << c.path;
    EXPECT_EQ(ExtensionDot(c.path), c.dot) << c.path;
  }
}

TEST_F(NameLayer, ResolvesEveryComponentCaseInsensitively) {
  fs::create_directories("Voice/Mail");
  Touch("Voice/Mail/Msg1.ZVD");
  EXPECT_EQ(ResolvePath("voice/mail/msg1.zvd"), "Voice/Mail/Msg1.ZVD");
  EXPECT_EQ(ResolvePath("VOICE/MAIL/MSG1.ZVD"), "Voice/Mail/Msg1.ZVD");
  // An absolute path is resolved the same way, its folders included.
  EXPECT_EQ(ResolvePath((root_ / "voice/MAIL/msg1.zvd").string()),
            (root_ / "Voice/Mail/Msg1.ZVD").string());
  // One component without a match fails the whole path, though "voice" exists.
  EXPECT_FALSE(ResolvePath("voice/other/msg1.zvd"));
  EXPECT_FALSE(ResolvePath(""));
  EXPECT_TRUE(IsRegularFile("voice/mail/MSG1.zvd"));
  EXPECT_FALSE(IsRegularFile("voice/mail"));
  EXPECT_TRUE(IsDirectory("VOICE/mail"));
}

TEST_F(NameLayer, ExactMatchWinsOverOtherSpellings) {
  Touch("speech.voc", "lower");
  Touch("SPEECH.VOC", "upper");
  EXPECT_EQ(ResolvePath("SPEECH.VOC"), "SPEECH.VOC");
  EXPECT_EQ(ResolvePath("speech.voc"), "speech.voc");
  // Neither spelling is exact, so the test asks only that one is found, not which.
  EXPECT_TRUE(ResolvePath("Speech.Voc"));
}

TEST_F(NameLayer, CreatingOverAMatchKeepsItsSpelling) {
  Touch("NoName.VOC", "old");
  fs::create_directory("Voice");
  EXPECT_EQ(CreationPath("NONAME.VOC"), "NoName.VOC");
  // The folder exists and lends its spelling; the file does not exist in there, so its name stays
  // as given. The NoName.VOC one level up has no say.
  EXPECT_EQ(CreationPath("VOICE/NONAME.VOC"), "Voice/NONAME.VOC");
  EXPECT_EQ(CreationPath("fresh.zvd"), "fresh.zvd");
}

TEST_F(NameLayer, SearchFindsRegularVisibleFilesSorted) {
  // A folder whose name fits the pattern, which the file search must leave out.
  fs::create_directories("sub/dir.zvd");
  Touch("b.zvd");
  Touch("A.ZVD");
  Touch(".hidden.zvd");
  Touch("c.voc");
  Touch("sub/x.Zvd");
  std::error_code ec;
  auto found = FindFiles("*.ZVD", ec);
  ASSERT_FALSE(ec);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "A.ZVD");
  EXPECT_EQ(found[1].name, "b.zvd");
  // One byte, the "x" that Touch writes by default.
  EXPECT_EQ(found[1].size, 1u);

  auto inSub = FindFiles("SUB/*.zvd", ec);
  ASSERT_EQ(inSub.size(), 1u);
  EXPECT_EQ(inSub[0].name, "x.Zvd");
  // The path carries the folder's spelling on disk, not the "SUB" of the pattern.
  EXPECT_EQ(inSub[0].path, "sub/x.Zvd");

  EXPECT_TRUE(FindFiles("missing/*.zvd", ec).empty());
  EXPECT_TRUE(ec);

  // An empty name stands for the current folder.
  auto dirs = FindDirectories("", ec);
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_EQ(dirs[0], "sub");
}

// Links count as what they point to: link.zvd has the 3 bytes of a.zvd, and Linked is a folder.
// Hidden names, the dangling link and the FIFO are left out. Folders are listed whatever the
// pattern, so "Sub" comes back for "*.ZVD".
TEST_F(NameLayer, FolderReadFollowsLinksAndSkipsTheRest) {
  fs::create_directories("Voice/Sub");
  Touch("Voice/a.zvd", "abc");
  Touch("Voice/b.voc");
  Touch("Voice/.c.zvd");
  fs::create_directory("Voice/.hidden");
  fs::create_directory("Voice/dir.zvd");
  fs::create_symlink("a.zvd", "Voice/link.zvd");
  fs::create_symlink("Sub", "Voice/Linked");
  fs::create_symlink("gone.zvd", "Voice/dangling.zvd");
  ::mkfifo("Voice/pipe.zvd", 0600);

  // Turns entries into "name/" for folders and "name:size" for files, sorted so that the
  // comparison does not rest on the order of the listing.
  auto names = [](std::vector<FolderEntry> found) {
    std::vector<std::string> n;
    for (const auto& e : found) n.push_back(e.directory ? e.name + "/" : e.name + ":" + std::to_string(e.size));
    std::sort(n.begin(), n.end());
    return n;
  };
  std::error_code ec;
  EXPECT_EQ(names(ReadFolder("VOICE", "*.ZVD", ec)),
            (std::vector<std::string>{"Linked/", "Sub/", "a.zvd:3", "dir.zvd/", "link.zvd:3"}));
  EXPECT_FALSE(ec);
  // An empty pattern leaves the folders alone.
  EXPECT_EQ(names(ReadFolder("voice", "", ec)), (std::vector<std::string>{"Linked/", "Sub/", "dir.zvd/"}));
  EXPECT_TRUE(ReadFolder("nowhere", "*.*", ec).empty());
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_TRUE(ReadFolder("Voice/a.zvd", "*.*", ec).empty());
  EXPECT_EQ(ec, std::errc::not_a_directory);
}

TEST_F(NameLayer, ErrorsAreReportedNotSwallowed) {
  std::error_code ec;
  File missing = File::OpenRead("nothing.voc", ec);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(ErrorText(ec).empty());

  fs::create_directory("folder");
  File dir = File::OpenRead("FOLDER", ec);
  EXPECT_FALSE(dir.IsOpen());
  EXPECT_EQ(ec, std::errc::is_a_directory);

  // A FIFO with no writer is refused at once instead of blocking the open;
  // an endless device is no source either.
  ASSERT_EQ(mkfifo("pipe.voc", 0644), 0);
  fs::create_symlink("/dev/zero", "zero.voc");
  // Asked for in capitals or through a link, the answer is the same: the kind of the file found
  // decides.
  for (const char* name : {"PIPE.VOC", "zero.voc"}) {
    File f = File::OpenRead(name, ec);
    EXPECT_FALSE(f.IsOpen()) << name;
    EXPECT_EQ(ec, NotRegularFile()) << name;
    EXPECT_EQ(ErrorText(ec), "not a regular file");
  }

  EXPECT_FALSE(RemoveFile("nothing.voc", ec));
  EXPECT_TRUE(ec);
}

// Of ten bytes the first read takes 4 and the second the 6 that remain, short of the 16 asked for.
// At the end a read gives 0 with no error set, so a caller tells the end from a failure by ec.
// From offset 8 two bytes are left.
TEST_F(NameLayer, ReadFillsTheBufferUntilTheEnd) {
  Touch("data.bin", "0123456789");
  std::error_code ec;
  File f = File::OpenRead("DATA.BIN", ec);
  char buf[16];
  EXPECT_EQ(f.Read(buf, 4, ec), 4u);
  EXPECT_EQ(f.Read(buf, 16, ec), 6u);
  EXPECT_EQ(f.Read(buf, 16, ec), 0u);
  EXPECT_FALSE(ec);
  EXPECT_EQ(f.Size(ec), 10u);
  ASSERT_TRUE(f.Seek(8, ec));
  EXPECT_EQ(f.Read(buf, 16, ec), 2u);
}

// Only the case is folded: "ü" meets "Ü" but not a plain "U", and "ß" stands for itself.
TEST_F(NameLayer, UmlautsFoldLikeTheToolsUpperCaseThem) {
  Touch("grüße.voc");
  EXPECT_EQ(ResolvePath("GRÜßE.VOC"), "grüße.voc");
  EXPECT_TRUE(WildcardMatch("GRÜ*.VOC", "grüße.voc"));
  EXPECT_FALSE(WildcardMatch("GRU*.VOC", "grüße.voc"));
}

TEST_F(NameLayer, RenameResolvesBothNames) {
  Touch("NONAME.ZVD", "v");
  Touch("Greeting.zvd", "old");
  std::error_code ec;
  // The target resolves to the existing Greeting.zvd, which is replaced and keeps its spelling.
  ASSERT_TRUE(RenameFile("noname.zvd", "GREETING.ZVD", ec)) << ErrorText(ec);
  EXPECT_FALSE(fs::exists("NONAME.ZVD"));
  EXPECT_EQ(Slurp("Greeting.zvd"), "v");
  EXPECT_FALSE(RenameFile("gone.zvd", "x.zvd", ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

}  // namespace
