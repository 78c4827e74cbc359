// The encoder's VOC block walk (the core's, by the encoder's rule of
// stopping at unknown blocks) and the decoder's output blocks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "celp/celp_voc.h"
#include "core/voc_samples.h"

namespace varkel::celp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A block starts with its type and a 24-bit length, low byte first, which counts the body alone.
// The terminator has no length, so the tests write it as a single 0 byte instead.
Bytes Block(int type, const Bytes& body) {
  Bytes b = {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(body.size()),
             static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size() >> 16)};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
// The rate byte and the packing byte belong to the body, so the block's length is the number of
// samples plus 2.
Bytes Sound(int tc, int pack, const Bytes& samples) {
  Bytes body = {static_cast<std::uint8_t>(tc), static_cast<std::uint8_t>(pack)};
  body.insert(body.end(), samples.begin(), samples.end());
  return Block(1, body);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Walked {
  VocSamplesEnd end;
  Bytes samples;
};
Walked Walk(const Bytes& blocks) {
  MemoryInput src(blocks);
  ByteReader in(src, 5);  // a small buffer crosses its end inside blocks
  Walked w;
  // Samples arrive in pieces, so they are appended; returning true asks for the next piece.
  w.end = ReadVocSamples(in, {.stopAtUnknown = true}, [&w](const std::uint8_t* p, std::size_t n) {
    w.samples.insert(w.samples.end(), p, p + n);
    return true;
  });
  return w;
}

// The same walk with no sink: the layout alone, the sound not read.
VocSamplesEnd WalkWithoutSound(const Bytes& blocks) {
  MemoryInput src(blocks);
  ByteReader in(src, 5);
  return ReadVocSamples(in, {.stopAtUnknown = true}, {});
}

// Rate bytes 147 to 157 are accepted, and 146 and 158 are the nearest ones refused. Whatever stops
// the walk, the samples before that point are kept. The silence length 0xE8, 3 is 3 x 256 + 232 =
// 1000 samples of 128.
TEST(CelpVocWalk, Blocks) {
  const Bytes a = {1, 2, 3}, b = {4, 5};
  struct Case {
    const char* what;
    Bytes blocks;
    VocSamplesEnd end;
    Bytes samples;
  } cases[] = {
      {"empty", {}, VocSamplesEnd::kEndOfData, {}},
      {"terminator", Cat({Sound(152, 0, a), {0}, Sound(152, 0, b)}), VocSamplesEnd::kTerminator, a},
      {"no terminator", Sound(152, 0, a), VocSamplesEnd::kEndOfData, a},
      {"continuation", Cat({Sound(152, 0, a), Block(2, b)}), VocSamplesEnd::kEndOfData, {1, 2, 3, 4, 5}},
      {"silence kept", Cat({Sound(152, 0, a), Block(3, {0xE8, 3, 152}), Sound(152, 0, b)}),
       VocSamplesEnd::kEndOfData, Cat({a, Bytes(1000, 128), b})},
      {"markers, text, repeats skipped",
       Cat({Block(4, {1, 0}), Block(5, Bytes(300, 'x')), Block(6, {2, 0}), Sound(152, 0, a), Block(7, {})}),
       VocSamplesEnd::kEndOfData, a},
      {"tc 147", Sound(147, 0, a), VocSamplesEnd::kEndOfData, a},
      {"tc 157", Sound(157, 0, a), VocSamplesEnd::kEndOfData, a},
      {"tc 146 stops", Cat({Sound(152, 0, a), Sound(146, 0, b)}), VocSamplesEnd::kBadRate, a},
      {"tc 158 stops", Sound(158, 0, a), VocSamplesEnd::kBadRate, {}},
      {"packed stops", Sound(152, 1, a), VocSamplesEnd::kPacked, {}},
      {"a damaged extended block stops", Cat({Sound(152, 0, a), Block(8, b), Sound(152, 0, b)}), VocSamplesEnd::kOtherBlock, a},
      {"length cut", Cat({Sound(152, 0, a), {2, 9}}), VocSamplesEnd::kTruncated, a},
      {"data cut", Bytes{1, 10, 0, 0, 152, 0, 7, 8, 9}, VocSamplesEnd::kTruncated, {7, 8, 9}},
      {"length 2", Cat({Block(1, {152, 0}), Sound(152, 0, a)}), VocSamplesEnd::kEndOfData, a},
  };
  for (const Case& c : cases) {
    const Walked w = Walk(c.blocks);
    EXPECT_EQ(w.end, c.end) << c.what;
    EXPECT_EQ(w.samples, c.samples) << c.what;
    // Leaving out the sink must not change how the walk ends, even where the data is cut short.
    EXPECT_EQ(WalkWithoutSound(c.blocks), c.end) << c.what;
  }
}

TEST(CelpVocWalk, LongLengthsAndRandomBytesNeverReadPastTheEnd) {
  // A 24-bit length of 16 MiB on a short file.
  EXPECT_EQ(Walk({2, 0xFF, 0xFF, 0xFF, 1, 2}).end, VocSamplesEnd::kTruncated);
  std::mt19937 rng(17);
  for (int round = 0; round < 2000; ++round) {
    Bytes junk(rng() % 64);
    // Values below 10 are mostly real block types and give small lengths, so the walk gets further
    // into the junk than it would with full-range bytes.
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng() % 10);
    const Walked w = Walk(junk);
    EXPECT_EQ(WalkWithoutSound(junk), w.end);
    // Data bytes come from the file; a silence block of 7 bytes gives at most 65535.
    EXPECT_LE(w.samples.size(), junk.size() + (junk.size() / 7 + 1) * 65535);
  }
}

// The data value 0x55 differs from the fill, so the tests can see where the samples end. Finish
// pads the open block and writes the terminator, and Flush then has to empty the writer's buffer
// before the sink is read.
Bytes Written(std::size_t samples) {
  MemoryOutput sink;
  ByteWriter out(sink, Writes::kInline, 1000);
  VocWriter blocks(out, kVocLayout);
  blocks.BeginPadded(kVocFill);
  const Bytes s(samples, 0x55);
  blocks.Put(s);
  blocks.Finish();
  out.Flush();
  return sink.Bytes();
}

TEST(CelpVocBlocks, Shapes) {
  EXPECT_EQ(Written(0), Bytes{0});  // no block at all, only the terminator

  const Bytes one = Written(192);
  ASSERT_EQ(one.size(), 6u + 28800 + 1);
  // The length is 28800 samples plus the rate and packing bytes: 28802 is 0x7082, stored as 82 70
  // 00. The 192 real samples are followed by fill up to the full block.
  EXPECT_EQ(Bytes(one.begin(), one.begin() + 6), (Bytes{0x01, 0x82, 0x70, 0x00, 0x98, 0x00}));
  EXPECT_EQ(one[6 + 191], 0x55);
  EXPECT_EQ(one[6 + 192], 0x7F);
  EXPECT_EQ(one[6 + 28799], 0x7F);
  EXPECT_EQ(one.back(), 0);

  const Bytes full = Written(28800);  // 150 frames: no fill
  ASSERT_EQ(full.size(), 6u + 28800 + 1);
  EXPECT_EQ(full[6 + 28799], 0x55);

  // 151 x 192 = 28992 is 192 more than a block holds. The continuation has no rate or packing
  // byte, so its length is 28800, 0x7080, and its header takes 4 bytes instead of 6.
  const Bytes more = Written(28992);  // 151 frames: a continuation block
  ASSERT_EQ(more.size(), 6u + 28800 + 4 + 28800 + 1);
  EXPECT_EQ(Bytes(more.begin() + 6 + 28800, more.begin() + 6 + 28804), (Bytes{0x02, 0x80, 0x70, 0x00}));
  EXPECT_EQ(more[6 + 28804 + 191], 0x55);
  EXPECT_EQ(more[6 + 28804 + 192], 0x7F);
}

TEST(CelpVocBlocks, PiecesOfAnySizeMakeTheSameFile) {
  MemoryOutput sink;
  ByteWriter out(sink, Writes::kInline, 777);
  VocWriter blocks(out, kVocLayout);
  blocks.BeginPadded(kVocFill);
  std::mt19937 rng(19);
  Bytes all;
  // At least 70000 samples pass two block borders, at 28800 and 57600, and the uneven pieces fall
  // across them. Empty pieces can occur too and must add nothing.
  while (all.size() < 70000) {
    Bytes piece(rng() % 5000, static_cast<std::uint8_t>(rng()));
    blocks.Put(piece);
    all.insert(all.end(), piece.begin(), piece.end());
  }
  blocks.Finish();
  out.Flush();
  MemoryOutput whole_sink;
  // The buffer size differs from the 777 above as well, so neither the pieces nor the buffering
  // may show in the output.
  ByteWriter whole(whole_sink);
  VocWriter one(whole, kVocLayout);
  one.BeginPadded(kVocFill);
  one.Put(all);
  one.Finish();
  whole.Flush();
  EXPECT_EQ(sink.Bytes(), whole_sink.Bytes());
}

}  // namespace
}  // namespace varkel::celp
