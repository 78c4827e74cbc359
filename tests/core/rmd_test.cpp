// The RMD header: the bytes written, and what is taken or refused on reading.
#include "core/rmd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varkel {
namespace {

// Copies s over an array of zeros, so a shorter string is padded to the header's size. The string
// must not be longer than kSize, as the copy has no limit of its own.
std::array<std::uint8_t, RmdHeader::kSize> Bytes(const std::string& s) {
  std::array<std::uint8_t, RmdHeader::kSize> b{};
  std::copy(s.begin(), s.end(), b.begin());
  return b;
}

// The explicit length of 25 keeps the zeros inside the literal: 4 + 16 + 2 + 2 + 1. The rate bytes
// 0x25, 0x80 are 9600.
TEST(RmdHeaderTest, WrittenAsThe32BytesLinuxAnsweringMachinesRead) {
  // "RMD1", the modem type padded with zeros to 16, compression and rate
  // big-endian, the bits, seven zeros.
  EXPECT_EQ(RmdHeader::ForZvd(1).bytes,
            Bytes(std::string("RMD1ZyXEL 1496\0\0\0\0\0\0\x00\x02\x25\x80\x02", 25)));
  // The stored compression is one more than the ZVD number and equals the bits per code: 2 becomes
  // 3.
  EXPECT_EQ(RmdHeader::ForZvd(2).bytes,
            Bytes(std::string("RMD1ZyXEL 1496\0\0\0\0\0\0\x00\x03\x25\x80\x03", 25)));
}

TEST(RmdHeaderTest, TakesOnlyTheModemsAdpcmAt9600) {
  struct Case {
    const char* what;
    std::string bytes;
    // The ZVD number expected back, or nothing where the header must be refused.
    std::optional<std::uint8_t> compression;
    // Pieces the refusal text must contain; the words around them are free to change.
    std::vector<std::string> refusalNames;
  };
  const std::string zyxel("ZyXEL 1496\0\0\0\0\0\0", 16);
  const std::vector<Case> cases = {
      {"2-bit", "RMD1" + zyxel + std::string("\x00\x02\x25\x80\x02", 5), 1, {}},
      {"3-bit", "RMD1" + zyxel + std::string("\x00\x03\x25\x80\x03", 5), 2, {}},
      {"4-bit", "RMD1" + zyxel + std::string("\x00\x04\x25\x80\x04", 5), std::nullopt, {"ZyXEL 1496", "compression 4"}},
      {"7200", "RMD1" + zyxel + std::string("\x00\x02\x1c\x20\x02", 5), std::nullopt, {"7200 samples/s"}},
      {"other modem", "RMD1" + std::string("ZyXEL 2864\0\0\0\0\0\0", 16) + std::string("\x00\x02\x25\x80\x02", 5),
       std::nullopt, {"ZyXEL 2864", "compression 2"}},
      {"unprintable type", "RMD1" + std::string("Bad\x01\x7f", 5) + std::string(11, '\0') +
                               std::string("\x00\x02\x25\x80\x02", 5),
       std::nullopt, {"Bad??"}},
      {"no magic", "RIFF" + zyxel + std::string("\x00\x02\x25\x80\x02", 5), std::nullopt, {"not an RMD file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RmdHeader h = RmdHeader::From(Bytes(c.bytes));
    EXPECT_EQ(ZvdCompressionOf(h), c.compression);
    for (const std::string& name : c.refusalNames) EXPECT_NE(RmdRefusal(h).find(name), std::string::npos);
  }
}

TEST(RmdHeaderTest, ModemTypeStopsAtItsFieldEvenWithoutAZero) {
  // The 28 letters fill the header to its end, so a read past the 16-byte field would show as a
  // longer name.
  const RmdHeader h = RmdHeader::From(Bytes("RMD1" + std::string(28, 'A')));
  EXPECT_EQ(h.ModemType(), std::string(16, 'A'));
}

}  // namespace
}  // namespace varkel
