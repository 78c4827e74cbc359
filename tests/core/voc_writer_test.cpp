// The VOC sound writer in each of its ways: lengths known up front, blocks
// written full and filled up, lengths put in at the end. Small block sizes
// stand for the 24-bit limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/voc_writer.h"
#include "test_support.h"

namespace varkel {
namespace {

using test::Bytes;
using test::Cat;

// Selects the opening call in Written: Begin with the total, BeginPadded with the fill byte, or
// BeginPatched with neither.
enum class Way { kKnown, kPadded, kPatched };

// Runs Begin, Put in runs of `piece` bytes and Finish, then returns what reached the sink. Sample
// i has the value i mod 256, so the result compares directly with Ramp(0, samples). With zero
// samples Put is not called at all.
Bytes Written(Way way, const VocSoundLayout& layout, std::size_t samples, std::size_t piece = 3) {
  MemoryOutput sink;
  ByteWriter out(sink, Writes::kInline, 16);  // patches reach bytes long written, too
  VocWriter voc(out, layout);
  if (way == Way::kKnown) voc.Begin(samples);
  if (way == Way::kPadded) voc.BeginPadded(0x7F);
  if (way == Way::kPatched) voc.BeginPatched();
  for (std::size_t done = 0; done < samples; done += piece) {
    Bytes run;
    for (std::size_t i = done; i < std::min(samples, done + piece); ++i) run.push_back(static_cast<std::uint8_t>(i));
    voc.Put(run);
  }
  voc.Finish();
  EXPECT_TRUE(out.Flush());
  return sink.Bytes();
}

// The length field counts tc and pack too, so ten samples need the length 12.
Bytes Sound(std::uint32_t length, std::uint8_t tc, std::uint8_t pack) {
  Bytes b{kVocSound};
  test::Append24(b, length);
  test::Append(b, {tc, pack});
  return b;
}
// There is no tc or pack here, so the length is the bare number of samples.
Bytes Continuation(std::uint32_t length) {
  Bytes b{kVocContinuation};
  test::Append24(b, length);
  return b;
}
Bytes Ramp(std::size_t from, std::size_t n) {
  Bytes b;
  for (std::size_t i = from; i < from + n; ++i) b.push_back(static_cast<std::uint8_t>(i));
  return b;
}

TEST(VocWriter, BlocksOfEachWay) {
  // Up to 10 samples stay in one block. One more switches to the split, where the first block
  // takes only 8: 11 samples become 8 + 3, and 20 become 8 + 8 + 4.
  const VocSoundLayout split{.timeConstant = 100, .pack = 3, .alone = 10, .first = 8, .next = 8};
  const VocSoundLayout even{.alone = 6, .first = 6, .next = 6};
  // The later blocks hold more than the first, so 30 samples must come out as 10 + 12 + 8.
  const VocSoundLayout limits{.alone = 10, .first = 10, .next = 12};
  struct Case {
    std::string name;
    Way way;
    VocSoundLayout layout;
    std::size_t samples;
    Bytes want;
  };
  const Case cases[] = {
      {"none: an empty sound block", Way::kKnown, split, 0, Cat({Sound(2, 100, 3), {0}})},
      {"all in one block", Way::kKnown, split, 10, Cat({Sound(12, 100, 3), Ramp(0, 10), {0}})},
      {"split once over the limit", Way::kKnown, split, 11,
       Cat({Sound(10, 100, 3), Ramp(0, 8), Continuation(3), Ramp(8, 3), {0}})},
      {"split in several", Way::kKnown, split, 20,
       Cat({Sound(10, 100, 3), Ramp(0, 8), Continuation(8), Ramp(8, 8), Continuation(4), Ramp(16, 4), {0}})},
      {"padded: no block without a sample", Way::kPadded, even, 0, Bytes{0}},
      {"padded: the last block filled up", Way::kPadded, even, 8,
       Cat({Sound(8, kVocTimeConstant, 0), Ramp(0, 6), Continuation(6), Ramp(6, 2), Bytes(4, 0x7F), {0}})},
      {"padded: a full block gets no fill and no empty block after it", Way::kPadded, even, 6,
       Cat({Sound(8, kVocTimeConstant, 0), Ramp(0, 6), {0}})},
      {"patched: one block", Way::kPatched, limits, 7, Cat({Sound(9, kVocTimeConstant, 0), Ramp(0, 7), {0}})},
      {"patched: each block its own length", Way::kPatched, limits, 30,
       Cat({Sound(12, kVocTimeConstant, 0), Ramp(0, 10), Continuation(12), Ramp(10, 12), Continuation(8), Ramp(22, 8),
            {0}})},
      {"patched: nothing put", Way::kPatched, limits, 0, Cat({Sound(2, kVocTimeConstant, 0), {0}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Written(c.way, c.layout, c.samples), c.want);
    // The pieces the samples come in do not matter.
    EXPECT_EQ(Written(c.way, c.layout, c.samples, 1), c.want);
    EXPECT_EQ(Written(c.way, c.layout, c.samples, 64), c.want);
  }
}

TEST(VocWriter, KnownAndPatchedLengthsAgreeAtTheLimits) {
  // The counts lie on both sides of the block edges at 10 and at 22 = 10 + 12. `alone` equals
  // `first`, so knowing the total in advance does not allow a longer first block.
  for (std::size_t n : {0u, 1u, 9u, 10u, 11u, 22u, 23u, 40u}) {
    SCOPED_TRACE(n);
    const VocSoundLayout limits{.alone = 10, .first = 10, .next = 12};
    EXPECT_EQ(Written(Way::kKnown, limits, n), Written(Way::kPatched, limits, n));
  }
}

TEST(VocWriter, NothingBeforeBeginAndNoSamplesPastTheTotal) {
  MemoryOutput sink;
  ByteWriter out(sink);
  VocWriter voc(out, {});
  // Finish before Begin must write nothing: the expected bytes start with the sound block, with no
  // terminator ahead of it.
  voc.Finish();
  EXPECT_FALSE(voc.Begun());
  // The total is a hard cap. Put loses its samples 3 and 4 and PutRepeated adds nothing, so the
  // length 4 = 2 + 2 still matches the block.
  voc.Begin(2);
  voc.Put(Bytes{1, 2, 3, 4});
  voc.PutRepeated(9, 5);
  voc.Finish();
  out.Flush();
  EXPECT_EQ(sink.Bytes(), Cat({Sound(4, kVocTimeConstant, 0), {1, 2}, {0}}));
}

}  // namespace
}  // namespace varkel
