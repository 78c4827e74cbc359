/*
 * Checks what is read from a ZVD file's header, how compression codes map to one another, and
 * which paths count as existing files. The record tests write small files, some cut or damaged,
 * and compare each field of the result; a file that cannot be used must leave the record clear.
 * The code tables are checked in both directions without files. The test of an unreadable file
 * gives up root in a child process and reports back through its exit code.
 */
#include "core/zvd_info.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/zvd.h"
#include "test_support.h"

namespace varkel {
namespace {

using test::Bytes;

class ZvdInfoTest : public test::TempDir {};

TEST_F(ZvdInfoTest, Describes) {
  // Twelve bytes end inside the 16-byte header but still include the compression at offset 10. The
  // record is therefore filled, with a data size of 12 - 16 = -4.
  Bytes twelve = test::Zvd(1, {});
  twelve.resize(12);
  Bytes short_header = test::Zvd(1, {});
  short_header.resize(9);
  Bytes no_magic = test::Zvd(1, Bytes(100, 0));
  // The magic is compared with case: a small l in place of the last letter is enough to leave the
  // record clear.
  no_magic[4] = 'l';
  struct Case {
    const char* name;
    Bytes file;
    std::int32_t dataBytes, seconds;
    std::uint8_t compression;
    const char* compressionName;
  };
  // Seconds are whole and rounded down, at 2400 data bytes per second for 2-bit, 3600 for 3-bit
  // and 1200 for CELP; 3599 bytes of 3-bit data are thus 0 s. Byte 5 is not checked here, and an
  // unknown compression keeps its number but gets no size or name.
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
    EXPECT_EQ(info.DataBytes, c.dataBytes);
    EXPECT_EQ(info.Seconds, c.seconds);
    EXPECT_EQ(info.Compression, c.compression);
    EXPECT_EQ(info.CompressionName, c.compressionName);
  }
}

// Each compression in the header, the modem's AT+VSM and the setup; values
// past the three come back as none.
TEST(ZvdCompressionCodes, EveryEncodingNamesTheSameChoice) {
  struct Case {
    ZvdCompression compression;
    std::uint8_t byte;
    int vsm;
    std::uint16_t format;
    const char* formatName;
  };
  // The three numberings differ in order as well as in start: CELP is 0 in the header, 1 for the
  // modem and 2 in the setup, so no code can stand in for another.
  const Case cases[] = {
      {ZvdCompression::kCelp, 0, 1, 2, "CELP"},
      {ZvdCompression::kAdpcm2, 1, 2, 0, "2Bit-ADPCM"},
      {ZvdCompression::kAdpcm3, 2, 3, 1, "3BitADPCM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formatName);
    EXPECT_EQ(ZvdByte(c.compression), c.byte);
    EXPECT_EQ(CompressionFromZvdByte(c.byte), c.compression);
    EXPECT_EQ(VsmNumber(c.compression), c.vsm);
    EXPECT_EQ(CompressionFromVsm(c.vsm), c.compression);
    EXPECT_EQ(AdpcmFormat(c.compression), c.format);
    EXPECT_EQ(CompressionFromAdpcmFormat(c.format), c.compression);
    EXPECT_EQ(ZvdFormatName(c.compression), c.formatName);
  }
  EXPECT_EQ(CompressionFromZvdByte(3), std::nullopt);
  EXPECT_EQ(CompressionFromZvdByte(255), std::nullopt);
  // The modem's numbers start at 1, so 0 is no choice here although it is CELP in the header.
  EXPECT_EQ(CompressionFromVsm(0), std::nullopt);
  EXPECT_EQ(CompressionFromVsm(4), std::nullopt);
  EXPECT_EQ(CompressionFromAdpcmFormat(3), std::nullopt);
  EXPECT_EQ(CompressionFromAdpcmFormat(0xFFFF), std::nullopt);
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
  // The name may be a DOS pattern; this one finds Speech.zvd, again without regard to case.
  EXPECT_TRUE(FileExists(Path("*.ZVD")));
}

// Root reads any file, so as root the reader runs in a child process as an
// unprivileged user. The child's exit code: 0 a clear record, 1 a filled
// one, 2 the file could be read after all (nothing was tested).
TEST_F(ZvdInfoTest, UnreadableFileLeavesTheRecordClear) {
  constexpr uid_t kNobody = 65534;
  const std::string path = Write("locked.zvd", test::Zvd(1, Bytes(2400, 0)));
  std::filesystem::permissions(path, std::filesystem::perms::none);
  // Others may pass through the directory, so the open in the child fails at the file's own
  // permissions and not on the way to it.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  const auto read_as_user = [&path] {
    // A clear record proves nothing if the file can be opened, so the same user tries that first.
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
      close(fd);
      return 2;
    }
    const ZvdInfo info = ReadZvdInfo(path);
    return info.DataBytes == 0 && info.CompressionName.empty() ? 0 : 1;
  };
  // Without root the owner is locked out by the empty permissions too, and no child is needed.
  if (geteuid() != 0) {
    EXPECT_EQ(read_as_user(), 0);
    return;
  }
  // Setting the real, effective and saved ids gives root up for good, so it must happen in a child
  // and not in the test process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The groups go first: once the user id has changed, the process may no longer change them.
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      _exit(3);
    }
    // _exit skips the exit handlers and buffered output copied from the parent, which would
    // otherwise run or appear twice.
    _exit(read_as_user());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a record was filled, 2: the file was readable, 3: no user change";
}

}  // namespace
}  // namespace varkel
