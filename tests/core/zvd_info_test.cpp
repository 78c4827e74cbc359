#include "core/zvd_info.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace varkel {
namespace {

using test::Bytes;

class ZvdInfoTest : public test::TempDir {};

TEST_F(ZvdInfoTest, Describes) {
  Bytes twelve = test::Zvd(1, {});
  twelve.resize(12);
  Bytes short_header = test::Zvd(1, {});
  short_header.resize(9);
  Bytes no_magic = test::Zvd(1, Bytes(100, 0));
  no_magic[4] = 'l';
  struct Case {
    const char* name;
    Bytes file;
    std::int32_t data_bytes, seconds;
    std::uint8_t compression;
    const char* compression_name;
  };
  const Case cases[] = {
      {"2-bit, 10 s", test::Zvd(1, Bytes(24000, 0)), 24000, 10, 1, "2-Bit-ADPCM"},
      {"3-bit, truncated to 0 s", test::Zvd(2, Bytes(3599, 0)), 3599, 0, 2, "3-Bit-ADPCM"},
      {"CELP, 1 s", test::Zvd(0, Bytes(1200, 0)), 1200, 1, 0, "CELP"},
      {"compression 3", test::Zvd(3, Bytes(1200, 0)), 0, 0, 3, ""},
      {"12 bytes in all", twelve, -4, 0, 1, "2-Bit-ADPCM"},
      {"header ends before offset 10", short_header, 0, 0, 0, ""},
      {"byte 5 not 2", test::Zvd(1, Bytes(2400, 0), 9), 2400, 1, 1, "2-Bit-ADPCM"},
      {"no magic", no_magic, 0, 0, 0, ""},
      {"empty", {}, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZvdInfo info = ReadZvdInfo(Write("f.zvd", c.file));
    EXPECT_EQ(info.DataBytes, c.data_bytes);
    EXPECT_EQ(info.Seconds, c.seconds);
    EXPECT_EQ(info.Compression, c.compression);
    EXPECT_EQ(info.CompressionName, c.compression_name);
  }
}

TEST_F(ZvdInfoTest, FindsNamesTheDosWay) {
  Write("Speech.zvd", test::Zvd(1, Bytes(2400, 0)));
  EXPECT_EQ(ReadZvdInfo(Path("SPEECH.ZVD")).Seconds, 1);
  EXPECT_TRUE(FileExists(Path("speech.ZVD")));

  // Directories and hidden files are not ordinary files.
  std::filesystem::create_directory(Path("dir.zvd"));
  EXPECT_FALSE(FileExists(Path("dir.zvd")));
  EXPECT_EQ(ReadZvdInfo(Path("dir.zvd")).CompressionName, "");
  Write(".hidden.zvd", test::Zvd(1, Bytes(2400, 0)));
  EXPECT_FALSE(FileExists(Path(".hidden.zvd")));
  EXPECT_EQ(ReadZvdInfo(Path(".hidden.zvd")).DataBytes, 0);
  EXPECT_FALSE(FileExists(Path("none.zvd")));
  EXPECT_TRUE(FileExists(Path("*.ZVD")));
}

TEST_F(ZvdInfoTest, UnreadableFileLeavesTheRecordClear) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const std::string path = Write("locked.zvd", test::Zvd(1, Bytes(2400, 0)));
  std::filesystem::permissions(path, std::filesystem::perms::none);
  EXPECT_EQ(ReadZvdInfo(path).DataBytes, 0);
}

}  // namespace
}  // namespace varkel
