// The VOC block reader and the RIFF chunk reader over bytes in memory.
#include <gtest/gtest.h>

#include "core/riff.h"
#include "core/voc_blocks.h"
#include "test_support.h"

namespace varkel {
namespace {

using test::Append;
using test::Append16;
using test::Append24;
using test::Append32;
using test::Bytes;

// Builds a block as a type byte, a 24-bit length and the body. A negative length means the body's
// true size; any other value, 0 included, is written as it stands, so a test can make the length
// disagree with the body.
Bytes Block(std::uint8_t type, const Bytes& body, long length = -1) {
  Bytes b = {type};
  Append24(b, length < 0 ? static_cast<std::uint32_t>(body.size()) : static_cast<std::uint32_t>(length));
  Append(b, body);
  return b;
}

// What a walk saw of one block. The truncated flag is taken before any data is read, so it must
// already be right when Next returns.
struct Seen {
  std::uint8_t type;
  Bytes data;
  bool truncated;
};

// Every block from the header's first-block offset on, with its data.
std::vector<Seen> Walk(const Bytes& file, std::vector<VocBlock>* blocks = nullptr) {
  MemoryInput input(file);
  ByteReader bytes(input, 7);  // a small buffer: pieces cross its edges
  std::array<std::uint8_t, kVocFileHeaderSize> head{};
  bytes.Read(head.data(), head.size());
  bytes.Seek(VocFirstBlock(head, bytes.Size()));
  VocBlockReader reader(bytes);
  std::vector<Seen> seen;
  VocBlock b;
  while (reader.Next(b)) {
    Seen s{b.type, {}, b.Truncated()};
    // Data gives only the piece at hand, so a block may take several rounds. Consume moves on by
    // the piece just copied, and an empty piece marks the block's end.
    for (auto piece = reader.Data(); !piece.empty(); piece = reader.Data()) {
      s.data.insert(s.data.end(), piece.begin(), piece.end());
      reader.Consume(piece.size());
    }
    seen.push_back(s);
    if (blocks) blocks->push_back(b);
    // Nothing after a terminator counts as a block. A file without one ends the walk when Next
    // returns false.
    if (b.type == kVocTerminator) break;
  }
  return seen;
}

TEST(VocBlockReaderTest, HandsOutEveryBlockWithItsData) {
  Bytes f = test::VocHead();
  Append(f, test::VocSound({1, 2, 3}, 150));
  Append(f, Block(2, {4, 5}));
  // The silence length is stored low byte first: 0x10, 0x00 is 16. The time constant follows it.
  Append(f, Block(3, {0x10, 0x00, 152}));
  Append(f, Block(5, {'h', 'i'}));
  // The bytes 0x00, 0xD3 are the 16-bit time constant 0xD300, and the last byte, 1, must come back
  // as two channels.
  Append(f, Block(8, {0x00, 0xD3, 0, 1}));
  // A type with no meaning of its own must still be handed out with its data, not end the walk.
  Append(f, Block(200, {9, 9}));
  // The terminator is a lone type byte with no length after it.
  Append(f, {0});
  std::vector<VocBlock> blocks;
  const auto seen = Walk(f, &blocks);
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0].data, (Bytes{1, 2, 3}));
  EXPECT_EQ(blocks[0].timeConstant, 150);
  EXPECT_EQ(seen[1].data, (Bytes{4, 5}));
  EXPECT_EQ(blocks[2].silenceLength, 16);
  EXPECT_EQ(blocks[2].timeConstant, 152);
  EXPECT_EQ(seen[3].data, (Bytes{'h', 'i'}));
  EXPECT_EQ(blocks[4].extendedTimeConstant, 0xD300);
  EXPECT_EQ(blocks[4].channels, 2);
  EXPECT_EQ(seen[5].data, (Bytes{9, 9}));
  EXPECT_EQ(seen[6].type, kVocTerminator);
}

TEST(VocBlockReaderTest, HonoursTheFirstBlockOffset) {
  struct Case {
    const char* name;
    std::uint16_t offset;
    std::size_t leadIn;
    Bytes first;
  } cases[] = {
      {"offset 32 skips a lead-in", 32, 6, {7, 8}},
      {"offset 26", 26, 0, {7, 8}},
      // An offset before the header's end, or past the file, means 26.
      {"offset 10", 10, 0, {7, 8}},
      {"offset past the end", 60000, 0, {7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = test::VocHead();
    // The first-block offset sits in header bytes 20 and 21, low byte first. The header is 26
    // bytes long, so a lead-in of 6 puts the sound block at 32.
    f[20] = static_cast<std::uint8_t>(c.offset);
    f[21] = static_cast<std::uint8_t>(c.offset >> 8);
    // Read as a block, this filler would have type 0x55 and a huge length, so a walk that ignored
    // the offset would give other data than 7, 8.
    f.resize(f.size() + c.leadIn, 0x55);
    Append(f, test::VocSound({7, 8}));
    const auto seen = Walk(f);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data, c.first);
  }
}

TEST(VocBlockReaderTest, EndsAtTheRealEndOfTheFile) {
  // Each tail follows one whole sound block, so blocks counts that one too. In the first case a
  // length of 10 promises 8 samples after the two field bytes, but only 3 are there. A block cut
  // inside its length or its fields is still reported, truncated and without data.
  struct Case {
    const char* name;
    Bytes tail;
    std::size_t blocks;
    Bytes lastData;
    bool truncated;
  } cases[] = {
      {"data cut", {1, 10, 0, 0, 152, 0, 7, 8, 9}, 2, {7, 8, 9}, true},
      {"length cut", {2, 9}, 2, {}, true},
      {"fields cut", {1, 10, 0, 0, 152}, 2, {}, true},
      {"largest length", {2, 0xFF, 0xFF, 0xFF, 1, 2}, 2, {1, 2}, true},
      {"nothing after the last block", {}, 1, {1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = test::VocHead();
    Append(f, test::VocSound({1}));
    Append(f, c.tail);
    const auto seen = Walk(f);
    ASSERT_EQ(seen.size(), c.blocks);
    EXPECT_EQ(seen.back().data, c.lastData);
    EXPECT_EQ(seen.back().truncated, c.truncated);
    // Skipping the data counts what reading it gives.
    MemoryInput input(f);
    ByteReader bytes(input, 7);
    bytes.Seek(kVocFileHeaderSize);
    VocBlockReader reader(bytes);
    VocBlock b;
    // Overwritten for each block, so it ends as the count of the last one, the block whose data is
    // known.
    std::uint64_t skipped = 0;
    while (reader.Next(b)) skipped = reader.SkipData();
    EXPECT_EQ(skipped, c.lastData.size());
  }
}

TEST(VocBlockReaderTest, ShortLengthsStillGiveTheirFields) {
  // A sound block of length 0 holds no samples; the next block follows its
  // pack byte. An extended block is skipped by its length.
  Bytes f = test::VocHead();
  // The length says 0 although the two field bytes are there. A reader that trusted it would take
  // 152 as the next block's type and miss the sound block behind.
  Append(f, Block(1, {152, 0}, 0));
  Append(f, test::VocSound({5}));
  std::vector<VocBlock> blocks;
  const auto seen = Walk(f, &blocks);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(blocks[0].fields);
  EXPECT_TRUE(blocks[0].short_length());
  EXPECT_TRUE(seen[0].data.empty());
  EXPECT_EQ(seen[1].data, (Bytes{5}));
}

TEST(VocBlockReaderTest, NextAtRereadsABlock) {
  Bytes f = test::VocHead();
  Append(f, test::VocSound({1, 2}));
  MemoryInput input(f);
  ByteReader bytes(input, 4096);
  bytes.Seek(kVocFileHeaderSize);
  VocBlockReader reader(bytes);
  VocBlock b;
  ASSERT_TRUE(reader.Next(b));
  // Leaves the reader in the middle of the data, so the reread must start the block afresh: both
  // bytes have to come back, not just the second.
  reader.Consume(1);
  reader.NextAt(b.offset);
  ASSERT_TRUE(reader.Next(b));
  Bytes again(2);
  EXPECT_EQ(reader.ReadData(again.data(), 2), 2u);
  EXPECT_EQ(again, (Bytes{1, 2}));
  EXPECT_FALSE(reader.Next(b));
}

TEST(VocRatesTest, RoundingAndExtendedTimeConstants) {
  // The rate is 1,000,000 / (256 - t), here with its fraction kept; the calls below that name a
  // rounding give whole numbers.
  EXPECT_DOUBLE_EQ(VocSampleRate(152), 1000000.0 / 104);
  // 1,000,000 / 104 = 9615.38: both ways 9615; 1,000,000 / 90 = 11111.1;
  // 1,000,000 / 3 = 333333.3; 1,000,000 / 6 = 166666.67 differs.
  EXPECT_EQ(VocSampleRate(152, RateRounding::kNearest), 9615u);
  EXPECT_EQ(VocSampleRate(152, RateRounding::kDown), 9615u);
  EXPECT_EQ(VocSampleRate(250, RateRounding::kNearest), 166667u);
  EXPECT_EQ(VocSampleRate(250, RateRounding::kDown), 166666u);
  // The lowest rate: 1,000,000 / 256 = 3906.25.
  EXPECT_EQ(VocSampleRate(0, RateRounding::kDown), 3906u);
  // Stereo 11025 is stored as t = 65536 - round(256000000 / 22050) = 53926,
  // which comes back as 11024.98.
  EXPECT_EQ(VocExtendedRate(53926, 2, RateRounding::kNearest), 11025u);
  EXPECT_EQ(VocExtendedRate(53926, 2, RateRounding::kDown), 11024u);
  // With one channel the quotient is not halved: 256,000,000 / 11610 = 22049.96, which rounds to
  // 22050.
  EXPECT_EQ(VocExtendedRate(53926, 1, RateRounding::kNearest), 22050u);
  EXPECT_EQ(VocExtendedRate(0, 2, RateRounding::kDown), 1953u);
  // The largest time constant leaves a divisor of 1, so the result is the full 256,000,000.
  EXPECT_EQ(VocExtendedRate(65535, 1, RateRounding::kDown), 256000000u);
}

// Copies the four id characters without the string's closing zero, then a 32-bit length and the
// body. It adds no pad byte itself: an odd chunk needs one in its body and the true length passed
// apart.
Bytes Chunk(const char* id, const Bytes& body, long length = -1) {
  Bytes b(id, id + 4);
  Append32(b, length < 0 ? static_cast<std::uint32_t>(body.size()) : static_cast<std::uint32_t>(length));
  Append(b, body);
  return b;
}

TEST(RiffReaderTest, WalksChunksWithPadding) {
  // The RIFF length is left 0, and the walk must find the chunks all the same.
  Bytes f = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  Append(f, Chunk("LIST", {1, 2, 3, 0}, 3));  // odd length, padded
  Bytes fmt;
  Append16(fmt, 1);
  Append16(fmt, 2);
  Append32(fmt, 22050);
  Append32(fmt, 88200);
  Append16(fmt, 4);
  Append16(fmt, 16);
  Append(f, Chunk("fmt ", fmt));
  Append(f, Chunk("data", {9, 9, 9, 9}, 100));  // promises more than it holds
  MemoryInput input(f);
  // Five bytes are fewer than a chunk's eight-byte head, so even the heads cross the buffer's
  // edge.
  ByteReader bytes(input, 5);
  RiffReader riff(bytes);
  ASSERT_TRUE(riff.ReadWaveHead());
  RiffChunk c;
  ASSERT_TRUE(riff.Next(c));
  EXPECT_TRUE(c.Is("LIST"));
  // The LIST body was never read, so Next itself must pass its three bytes and the pad byte to
  // land on the next id.
  ASSERT_TRUE(riff.Next(c));
  ASSERT_TRUE(c.Is("fmt "));
  // More room than the 16 bytes the chunk holds; ReadBody returns what it copied, and the parser
  // sees only that much.
  Bytes body(40);
  body.resize(riff.ReadBody(body.data(), body.size()));
  WaveFormat w;
  ASSERT_TRUE(ParseWaveFormat(body, w));
  EXPECT_EQ(w.tag, kWaveFormatPcm);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.rate, 22050u);
  EXPECT_EQ(w.blockAlign, 4);
  EXPECT_EQ(w.bits, 16);
  ASSERT_TRUE(riff.Next(c));
  EXPECT_TRUE(c.Is("data"));
  EXPECT_TRUE(c.Truncated());
  EXPECT_EQ(c.available, 4u);
  EXPECT_FALSE(riff.Next(c));
}

TEST(RiffReaderTest, RefusesWhatIsNoWaveFile) {
  // An empty file, one that stops after the first id, and a whole head of another form type.
  for (const Bytes& f : {Bytes{}, Bytes{'R', 'I', 'F', 'F'}, Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}}) {
    MemoryInput input(f);
    ByteReader bytes(input, 64);
    RiffReader riff(bytes);
    EXPECT_FALSE(riff.ReadWaveHead());
  }
  WaveFormat w;
  // One byte short of the 16 that the format fields take up.
  EXPECT_FALSE(ParseWaveFormat(Bytes(15), w));
}

}  // namespace
}  // namespace varkel
