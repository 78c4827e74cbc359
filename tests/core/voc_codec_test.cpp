/*
 * Checks the ZVD to VOC and VOC to ZVD conversions end to end: sources are built from bytes,
 * written to the test's folder and converted through a codec opened on two paths, and the target
 * is read back. Most tests go through two fixture helpers that open, convert and return the
 * status, while those about devices, opening or failing reads and writes hold the codec
 * themselves. Expected bytes come from Decode and Encode, which drive the ADPCM coder directly, so
 * what is tested is the work around it: block walking, lead-in, fill, volume and the handling of
 * targets. Small fakes for the progress bar and the CELP coder script aborts and record calls.
 */
#include "core/voc_codec.h"

#include <gtest/gtest.h>

#include "core/adpcm.h"
#include "core/celp_coder.h"
#include "core/wav_codec.h"
#include "core/voc.h"
#include "platform/files.h"
#include "test_support.h"

#include <sys/resource.h>

#include <cmath>
#include <csignal>

namespace varkel {
namespace {

using test::Append16;
using test::Append24;
using test::Cat;
using test::Append;
using test::Bytes;

// A bar that records its updates and aborts after a given number of events.
class ScriptedBar : public Progress {
 public:
  // The default of -1 never matches, because the event count starts at 1 and goes up.
  explicit ScriptedBar(int abort_after = -1) : abortAfter_(abort_after) {}
  void Update(std::int64_t count) override { updates.push_back(count); }
  // The flag is true only for the event whose number matches; one more event would clear it, so a
  // conversion has to look at Aborted before it handles another.
  void HandleNextEvent() override { aborted_ = ++events_ == abortAfter_; }
  bool Aborted() const override { return aborted_; }
  std::vector<std::int64_t> updates;

 private:
  int abortAfter_;
  int events_ = 0;
  bool aborted_ = false;
};

class VocCodecTest : public test::TempDir {
 protected:
  VocConvStatus ZvdToVoc(const Bytes& zvd, CelpSourceRule rule = CelpSourceRule::kRefuse,
                         std::uint16_t volume = 10, Progress* bar = nullptr, const CelpCoder* celp = nullptr) {
    // The file names are fixed, so a second call in one test overwrites the source but meets the
    // target of the first. Tests that expect no target must start without one.
    Write("in.zvd", zvd);
    VocCodec codec = OpenVocCodec(Path("in.zvd"), Path("out.voc"), 0, volume, bar, TargetNames::kDos, celp);
    // Opening must succeed here, so a failure status from this helper belongs to the conversion
    // and not to a path that could not be opened.
    EXPECT_TRUE(codec.IsOpen());
    return codec.ZvdToVoc(rule);
  }
  VocConvStatus VocToZvd(const Bytes& voc, std::uint8_t compression = 1, std::uint16_t volume = 10,
                         Progress* bar = nullptr) {
    Write("in.voc", voc);
    // The codec lives only inside this call, so a test looks at the target after the codec has
    // been destroyed.
    VocCodec codec = OpenVocCodec(Path("in.voc"), Path("out.zvd"), compression, volume, bar);
    EXPECT_TRUE(codec.IsOpen());
    return codec.VocToZvd();
  }
};

// The decoded samples of ADPCM data, by the coder itself.
Bytes Decode(std::uint8_t bits, const Bytes& data) {
  // One coder serves the whole run because ADPCM is adaptive: each sample depends on those before
  // it, so the codes must go through in file order.
  AdpcmCoder coder(bits);
  Bytes out;
  // A value of 1 means 2-bit data, four samples to a byte; otherwise the data is 3-bit, eight
  // samples to three bytes.
  if (bits == 1) {
    for (std::uint8_t b : data)
      for (std::uint8_t c : UnpackAdpcm2(b)) out.push_back(coder.DecodeSample(c));
  } else {
    for (std::size_t i = 0; i < data.size(); i += 3) {
      // Reads zero past the end, so a last group of one or two bytes still yields eight samples: 4
      // bytes make two groups and 16 samples.
      auto at = [&](std::size_t k) -> std::uint8_t { return k < data.size() ? data[k] : 0; };
      for (std::uint8_t c : UnpackAdpcm3(at(i), at(i + 1), at(i + 2))) out.push_back(coder.DecodeSample(c));
    }
  }
  return out;
}

TEST_F(VocCodecTest, ZvdToVocSizesAndFill) {
  struct Case {
    const char* name;
    std::uint8_t bits;
    std::size_t dataBytes;
    std::size_t samples;  // decoded
    std::size_t count;    // in the sound block
  };
  // The block's count is the decoded samples raised to a multiple of 128: 3201 bytes give 12804
  // samples, and 101 times 128 is 12928. An empty source stays at 0 and is not raised.
  const Case cases[] = {
      {"2-bit, whole 128s", 1, 3200, 12800, 12800},
      {"2-bit, raised to 128", 1, 3201, 12804, 12928},
      {"3-bit, one group", 2, 3, 8, 128},
      // A final group of one or two bytes is completed with zeros.
      {"3-bit, one byte left", 2, 4, 16, 128},
      {"3-bit, 36000 bytes", 2, 36000, 96000, 96000},
      {"2-bit, empty", 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = test::Random(c.dataBytes, 11);
    ASSERT_EQ(ZvdToVoc(test::Zvd(c.bits, data)), VocConvStatus::kOk);
    const Bytes voc = Read("out.voc");
    // 32 is the 26-byte file header, 4 bytes of block type and length, and the time constant and
    // pack; the last 1 is the terminator. The empty case is thus 33 bytes long.
    ASSERT_EQ(voc.size(), 32 + c.count + 1);
    const auto head = kVocFileHeader;
    EXPECT_TRUE(std::equal(head.begin(), head.end(), voc.begin()));
    EXPECT_EQ(voc[26], 1);
    EXPECT_EQ(test::Le24(voc, 27), c.count + 2);
    EXPECT_EQ(voc[30], 152);
    EXPECT_EQ(voc[31], 0);
    const Bytes expected = Decode(c.bits, data);
    ASSERT_EQ(expected.size(), c.samples);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), voc.begin() + 32));
    // The samples added to reach the multiple of 128 are 127, the same level the encoder uses for
    // its lead-in.
    for (std::size_t i = 32 + c.samples; i < 32 + c.count; ++i) ASSERT_EQ(voc[i], 127) << i;
    EXPECT_EQ(voc.back(), 0);
  }
}

TEST_F(VocCodecTest, ZvdToVocStatuses) {
  const Bytes data(30, 0x55);
  Bytes not_zvd = test::Zvd(1, data);
  // Only the case of one letter differs, so the magic has to be compared exactly.
  not_zvd[1] = 'Y';
  Bytes not_zvd_celp = not_zvd;
  // Byte 10 holds the compression. With 0 there the file is both badly marked and CELP, which is
  // where the two refusing rules give different answers.
  not_zvd_celp[10] = 0;
  struct Case {
    const char* name;
    Bytes file;
    CelpSourceRule rule;
    VocConvStatus status;
  };
  const Case cases[] = {
      {"byte 5 not 2", test::Zvd(1, data, 3), CelpSourceRule::kRefuse, VocConvStatus::kBadZvd},
      {"bad magic", not_zvd, CelpSourceRule::kRefuse, VocConvStatus::kBadZvd},
      {"shorter than a header", Bytes{'Z', 'y', 'X'}, CelpSourceRule::kRefuse, VocConvStatus::kBadZvd},
      {"CELP", test::Zvd(0, data), CelpSourceRule::kRefuse, VocConvStatus::kUnsupportedCompression},
      {"compression 3", test::Zvd(3, data), CelpSourceRule::kRefuse, VocConvStatus::kUnsupportedCompression},
      {"compression 255", test::Zvd(255, data), CelpSourceRule::kRefuseFirst, VocConvStatus::kUnsupportedCompression},
      // The main program's unit keeps "not a ZyXEL file" for any bad header;
      // Zvdunpak's lets compression 0 override it.
      {"bad magic, byte 10 is 0", not_zvd_celp, CelpSourceRule::kRefuse, VocConvStatus::kBadZvd},
      {"bad magic, byte 10 is 0, Zvdunpak", not_zvd_celp, CelpSourceRule::kRefuseFirst,
       VocConvStatus::kUnsupportedCompression},
      // A file too short to hold byte 10 has no compression that could override.
      {"empty, Zvdunpak", Bytes{}, CelpSourceRule::kRefuseFirst, VocConvStatus::kBadZvd},
      {"magic only, Zvdunpak", Bytes{'Z', 'y', 'X', 'E', 'L'}, CelpSourceRule::kRefuseFirst,
       VocConvStatus::kBadZvd},
      {"ten bytes, Zvdunpak", Bytes{'Z', 'y', 'X', 'E', 'L', 2, 0, 0, 0, 0}, CelpSourceRule::kRefuseFirst,
       VocConvStatus::kBadZvd},
      {"CELP without a decoder", test::Zvd(0, data), CelpSourceRule::kDecode,
       VocConvStatus::kUnsupportedCompression},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZvdToVoc(c.file, c.rule), c.status);
    // No row succeeds, so a target found here could only come from a refused source.
    EXPECT_FALSE(Exists("out.voc"));
  }
}

TEST_F(VocCodecTest, LoudVolumeClipsInsteadOfWrapping) {
  // Silence-ish samples near the top: 2-bit data of many upward codes.
  ASSERT_EQ(ZvdToVoc(test::Zvd(1, Bytes(200, 0x55)), CelpSourceRule::kRefuse, 15), VocConvStatus::kOk);
  const Bytes loud = Read("out.voc");
  const Bytes plain = Decode(1, Bytes(200, 0x55));
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // The product is taken before the division, and in unsigned int, so it can pass 255 before it
    // is clipped: 180 gives 270 and is stored as 255, while 101 gives 151.
    const unsigned scaled = plain[i] * 15u / 10u;
    ASSERT_EQ(loud[32 + i], scaled > 255 ? 255 : scaled) << i;
  }
}

class FakeCelpDecoder : public CelpFrameDecoder {
 public:
  void DecodeFrame(const std::array<std::uint8_t, kFrameBytes>& frame,
                   std::array<std::uint8_t, kFrameSamples>& samples) override {
    // Each sample repeats the first byte of its frame, so a value in the target tells which frame
    // it was decoded from.
    samples.fill(frame[0]);
  }
};

// Decodes by the fake decoder; an encoding is only seen and answered with a
// coder program's start code.
class FakeCelp : public CelpCoder {
 public:
  VocConvStatus Encode(const CelpEncodeRequest& request) const override {
    seen = request;
    // The codec must hand this number back unchanged, which CelpTargetGoesToTheCoderGiven checks.
    return static_cast<VocConvStatus>(8);
  }
  std::unique_ptr<CelpFrameDecoder> NewDecoder() const override { return std::make_unique<FakeCelpDecoder>(); }
  // Mutable because Encode is const, yet the test needs to see the request afterwards.
  mutable CelpEncodeRequest seen{};
};

TEST_F(VocCodecTest, CelpThroughTheCoderGiven) {
  const FakeCelp celp;
  Bytes data;
  // Builds three frames of 24 bytes filled with 1, 2 and 3; resize only fills the bytes it adds.
  for (std::uint8_t f = 1; f <= 3; ++f) data.resize(data.size() + 24, f);
  data.resize(data.size() + 10, 9);  // a partial frame is not decoded
  EXPECT_EQ(ZvdToVoc(test::Zvd(0, data), CelpSourceRule::kDecode), VocConvStatus::kUnsupportedCompression)
      << "no coder, no decoding";
  EXPECT_EQ(ZvdToVoc(test::Zvd(0, data), CelpSourceRule::kDecode, 10, nullptr, &celp), VocConvStatus::kOk);
  const Bytes voc = Read("out.voc");
  // Three frames of 192 samples make 576, and the next multiple of 128 is 640. Had the 10 trailing
  // bytes been decoded as a fourth frame, the count would be 768.
  ASSERT_EQ(voc.size(), 32u + 640 + 1);  // 576 samples raised to 640
  EXPECT_EQ(voc[32], 1);
  // Index 192 is the first sample of the second frame, 575 the last of the third, and 576 the
  // first of the fill.
  EXPECT_EQ(voc[32 + 192], 2);
  EXPECT_EQ(voc[32 + 575], 3);
  EXPECT_EQ(voc[32 + 576], 127);
  // The command-line rule still refuses it.
  EXPECT_EQ(ZvdToVoc(test::Zvd(0, data), CelpSourceRule::kRefuseFirst, 10, nullptr, &celp),
            VocConvStatus::kUnsupportedCompression);
}

// A VOC file of one sound block (and a terminator).
Bytes Voc(const Bytes& samples, std::uint8_t tc = 152, std::uint8_t pack = 0) {
  // The result is 33 bytes longer than the samples: 26 of file header, 6 of block head and the
  // terminator.
  Bytes b = test::VocHead();
  Append(b, test::VocSound(samples, tc, pack));
  b.push_back(0);
  return b;
}

// What VocToZvd must write: header, 4801 lead-in samples of 127, the samples.
Bytes Encode(std::uint8_t bits, const Bytes& samples, unsigned volume = 10) {
  AdpcmCoder coder(bits);
  // Zvd with no data leaves just the 16-byte header, and the sink appends the coder's bytes after
  // it.
  Bytes out = test::Zvd(bits, {});
  auto sink = [&](std::uint8_t b) { out.push_back(b); };
  // The lead-in passes through the same coder as the samples, so it shapes the state they start
  // from. It is not scaled by the volume.
  for (int i = 0; i < 4801; ++i) coder.EncodeSample(127, sink);
  // Integer division rounds down: at volume 5, 15 becomes 7. There is no clipping here, so callers
  // keep the volume at 10 or below.
  for (std::uint8_t s : samples) coder.EncodeSample(static_cast<std::int16_t>(s * volume / 10), sink);
  return out;
}

TEST_F(VocCodecTest, VocToZvdEncodesLeadInAndSamples) {
  const Bytes samples = test::Random(10000, 3);
  for (std::uint8_t bits : {1, 2}) {
    SCOPED_TRACE(int{bits});
    ASSERT_EQ(VocToZvd(Voc(samples), bits), VocConvStatus::kOk);
    EXPECT_EQ(Read("out.zvd"), Encode(bits, samples));
  }
  // The lead-in alone fills 1200 whole bytes of 2-bit data.
  ASSERT_EQ(VocToZvd(Voc({}), 1), VocConvStatus::kOk);
  // 4801 codes of 2 bits fill 1200 bytes and leave one code over, which is not written.
  EXPECT_EQ(Read("out.zvd").size(), 16u + 1200);
}

TEST_F(VocCodecTest, VocToZvdVolumeScalesSilenceDown) {
  const Bytes silence(1000, 128);
  ASSERT_EQ(VocToZvd(Voc(silence), 1, 5), VocConvStatus::kOk);
  // 128 * 5 / 10 is 64. The expected samples are already scaled, so Encode runs at its default
  // volume, and its lead-in stays at 127.
  EXPECT_EQ(Read("out.zvd"), Encode(1, Bytes(1000, 64)));
}

TEST_F(VocCodecTest, VocToZvdTakesContinuationsAndSkipsOtherBlocks) {
  Bytes voc = test::VocHead();
  Append(voc, test::VocSound(Bytes(100, 140)));
  Append(voc, {5, 3, 0, 0, 'a', 'b', 'c'});   // text
  Append(voc, {3, 3, 0, 0, 100, 0, 152});     // silence: 100 samples of 128
  // A continuation has no time constant or pack of its own, so its length of 50 is all samples.
  Append(voc, {2, 50, 0, 0});                 // continuation of 50
  voc.resize(voc.size() + 50, 90);
  voc.push_back(0);
  Append(voc, test::VocSound(Bytes(100, 200)));  // after the terminator: ignored
  ASSERT_EQ(VocToZvd(voc, 1), VocConvStatus::kOk);
  Bytes expected = Bytes(100, 140);
  // resize takes the total length, so these two lines add 100 samples of 128 and then 50 of 90.
  expected.resize(200, 128);
  expected.resize(250, 90);
  EXPECT_EQ(Read("out.zvd"), Encode(1, expected));
}

// The sources sound writers make beside the suite's own: the mono samples
// each must come to.
TEST_F(VocCodecTest, VocToZvdReadsOffsetStereoAndSilence) {
  // Builds a type-8 block: a 16-bit time constant, a pack and a mode, where 1 means stereo. Its
  // values replace those of the sound block that follows.
  auto ext = [](std::uint16_t t, std::uint8_t pack, std::uint8_t mode) {
    Bytes b = {8};
    Append24(b, 4);
    Append16(b, t);
    Append(b, {pack, mode});
    return b;
  };
  auto new_sound = [](std::uint32_t rate, std::uint8_t channels, std::uint16_t codec, const Bytes& data) {
    Bytes b = {9};
    // The 12 bytes counted before the data are the rate (4), bits per sample (1), channels (1),
    // codec (2) and four zeros.
    Append24(b, static_cast<std::uint32_t>(12 + data.size()));
    test::Append32(b, rate);
    Append(b, {8, channels});
    Append16(b, codec);
    Append(b, {0, 0, 0, 0});
    Append(b, data);
    return b;
  };
  const Bytes stereo = {100, 200, 10, 21, 255, 254, 7};  // the odd last byte drops
  // Each pair is averaged and rounded down: (100 + 200) / 2 is 150, (10 + 21) / 2 is 15 and (255 +
  // 254) / 2 is 254.
  const Bytes mixed = {150, 15, 254};
  // Stereo 9615 frames/s: 65536 - 256000000 / (2 * 9615).
  const std::uint16_t t_stereo = 65536 - 13312;
  Bytes offset32 = test::VocHead();
  // Byte 20 is the low byte of the offset of the first block.
  offset32[20] = 32;
  // Six filler bytes lead up to offset 32. Taken as a block from 26 they would be a sound with
  // time constant 5 and pack 6, so ignoring the offset cannot pass.
  Append(offset32, {1, 2, 3, 4, 5, 6});
  Append(offset32, test::VocSound({50, 60}));

  struct Case {
    const char* name;
    Bytes blocks;  // after the header
    Bytes samples;
    VocConvStatus status = VocConvStatus::kOk;
  };
  // Several sound blocks carry a time constant of 0 or a pack of 3, which would be refused by
  // themselves; those rows succeed only if the extended block's values are used. They also show
  // that the extension covers one sound block and its continuations, not the next sound.
  Case cases[] = {
      {"stereo through an extended block", Cat({ext(t_stereo, 0, 1), test::VocSound(stereo, 0, 3)}), mixed},
      {"stereo goes on in a continuation", Cat({ext(t_stereo, 0, 1), test::VocSound({1, 3}, 0, 0), {2, 2, 0, 0, 5, 9}}),
       {2, 7}},
      {"an extended mono block", Cat({ext(65536 - 26624, 0, 0), test::VocSound({9, 8}, 0, 0)}), {9, 8}},
      {"a sound block after it is mono again", Cat({ext(t_stereo, 0, 1), test::VocSound({1, 3}), test::VocSound({1, 3})}),
       {2, 1, 3}},
      {"the extended rate is tested", Cat({ext(65536 - 256000000 / 2 / 22050, 0, 1), test::VocSound(stereo)}), {},
       VocConvStatus::kBadRate},
      {"the extended pack is tested", Cat({ext(t_stereo, 2, 1), test::VocSound(stereo)}), {}, VocConvStatus::kBadVoc},
      {"a type-9 stereo block", new_sound(9600, 2, 0, stereo), mixed},
      {"a type-9 block of another coding is skipped", Cat({new_sound(9600, 1, 4, {1, 2}), test::VocSound({3})}), {3}},
      {"a type-9 block at 22050 is refused", new_sound(22050, 1, 0, {1}), {}, VocConvStatus::kBadRate},
      {"silence between sounds", Cat({test::VocSound({200}), {3, 3, 0, 0, 3, 0, 100}, test::VocSound({60})}),
       {200, 128, 128, 128, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes voc = test::VocHead();
    Append(voc, c.blocks);
    voc.push_back(0);
    for (unsigned volume : {10u, 5u}) {
      // A refused row may leave the target of an earlier row in the folder, so only its status is
      // checked.
      ASSERT_EQ(VocToZvd(voc, 2, static_cast<std::uint16_t>(volume)), c.status);
      if (c.status == VocConvStatus::kOk) {
        EXPECT_EQ(Read("out.zvd"), Encode(2, c.samples, volume));
      }
    }
  }
  // The header's first-block offset: blocks at 32, not 26.
  ASSERT_EQ(VocToZvd(offset32, 1), VocConvStatus::kOk);
  EXPECT_EQ(Read("out.zvd"), Encode(1, {50, 60}));
}

TEST_F(VocCodecTest, VocToZvdStatuses) {
  Bytes not_voc = Voc(Bytes(10, 1));
  not_voc[5] = 'x';
  Bytes later_bad = test::VocHead();
  Append(later_bad, test::VocSound(Bytes(40, 150)));
  // The first block is good and the second has time constant 160, so the failure comes after
  // samples have already been encoded, and still no target may remain.
  Append(later_bad, test::VocSound(Bytes(40, 150), 160));
  struct Case {
    const char* name;
    Bytes file;
    VocConvStatus status;
    std::size_t samplesEncoded;
  };
  // Time constants 147 to 157 are accepted, and both edges are tested from each side. The rate is
  // 1000000 / (256 - tc): 147 gives about 9174 and 157 about 10101, around the usual 9615 of 152.
  const Case cases[] = {
      {"time constant 146", Voc(Bytes(40, 1), 146), VocConvStatus::kBadRate, 0},
      {"time constant 158", Voc(Bytes(40, 1), 158), VocConvStatus::kBadRate, 0},
      {"time constant 147", Voc(Bytes(40, 150), 147), VocConvStatus::kOk, 40},
      {"time constant 157", Voc(Bytes(40, 150), 157), VocConvStatus::kOk, 40},
      {"packed", Voc(Bytes(40, 1), 152, 1), VocConvStatus::kBadVoc, 0},
      {"no signature", not_voc, VocConvStatus::kBadVoc, 0},
      {"shorter than a header", Bytes{'C', 'r', 'e'}, VocConvStatus::kBadVoc, 0},
      {"bad rate in a later block", later_bad, VocConvStatus::kBadRate, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VocToZvd(c.file, 1), c.status);
    if (c.status == VocConvStatus::kOk) {
      // The sample count is read only for rows that succeed, and those use the value 150
      // throughout.
      EXPECT_EQ(Read("out.zvd"), Encode(1, Bytes(c.samplesEncoded, 150)));
    } else {
      EXPECT_FALSE(Exists("out.zvd"));
    }
    // Without this, the target of a successful row would trip the check for no target in the next
    // failing one.
    std::filesystem::remove(Path("out.zvd"));
  }
}

TEST_F(VocCodecTest, OnlyAFinishedConversionReplacesTheTarget) {
  const Bytes earlier = {1, 2, 3};
  Write("out.zvd", earlier);
  EXPECT_EQ(VocToZvd(Voc(Bytes(40, 1), 146), 1), VocConvStatus::kBadRate);
  EXPECT_EQ(Read("out.zvd"), earlier);
  // With this target the folder comes to four files: in.voc, out.zvd, in.zvd and out.voc. A
  // working file left behind would make five.
  Write("out.voc", earlier);
  EXPECT_EQ(ZvdToVoc(test::Zvd(0, Bytes(24, 1))), VocConvStatus::kUnsupportedCompression);
  EXPECT_EQ(Read("out.voc"), earlier);
  // No working file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 4);

  EXPECT_EQ(VocToZvd(Voc(Bytes(40, 150)), 1), VocConvStatus::kOk);
  EXPECT_EQ(Read("out.zvd"), Encode(1, Bytes(40, 150)));
  // An earlier file of another spelling is replaced under its own.
  Write("OTHER.ZVD", earlier);
  Write("in.voc", Voc(Bytes(40, 150)));
  // The codec is still alive during the checks below, so the target must be in place as soon as
  // the conversion returns.
  VocCodec codec = OpenVocCodec(Path("in.voc"), Path("other.zvd"), 1, 10);
  EXPECT_EQ(codec.VocToZvd(), VocConvStatus::kOk);
  EXPECT_FALSE(Exists("other.zvd"));
  EXPECT_EQ(Read("OTHER.ZVD"), Encode(1, Bytes(40, 150)));
}

// Replacing a target by way of a working file would put an ordinary file where the link or device
// was, so a device is written directly. An empty WorkingPath shows that this way was taken.
TEST_F(VocCodecTest, ADeviceTargetIsWrittenInPlaceAndNeverRemoved) {
  std::filesystem::create_symlink("/dev/null", Path("sink.voc"));
  Write("in.zvd", test::Zvd(1, Bytes(100, 1)));
  VocCodec ok = OpenVocCodec(Path("in.zvd"), Path("sink.voc"), 0, 10);
  EXPECT_TRUE(ok.WorkingPath().empty());
  EXPECT_EQ(ok.ZvdToVoc(), VocConvStatus::kOk);
  Write("bad.zvd", Bytes(100, 1));
  // The source has no magic and fails. The cleanup that removes a partial target must then leave
  // the link and the device alone.
  VocCodec bad = OpenVocCodec(Path("bad.zvd"), Path("sink.voc"), 0, 10);
  EXPECT_EQ(bad.ZvdToVoc(), VocConvStatus::kBadZvd);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("sink.voc")));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST_F(VocCodecTest, ABlockLongerThanTheFileEndsAtTheRealEnd) {
  Bytes voc = test::VocHead();
  Append(voc, {1});
  // The length claims 4998 samples after the time constant and pack, but 300 follow, and there is
  // no terminator. Those 300 are encoded and the conversion succeeds.
  test::Append24(voc, 5000);
  Append(voc, {152, 0});
  voc.resize(voc.size() + 300, 170);
  ASSERT_EQ(VocToZvd(voc, 2), VocConvStatus::kOk);
  EXPECT_EQ(Read("out.zvd"), Encode(2, Bytes(300, 170)));
}

TEST_F(VocCodecTest, CelpTargetGoesToTheCoderGiven) {
  Write("in.voc", Voc(Bytes(10, 1)));
  {
    // 3 asks for a CELP target here, whereas a ZVD file marks CELP by compression 0. With no coder
    // given, the conversion fails before it makes a target.
    VocCodec codec = OpenVocCodec(Path("in.voc"), Path("out.zvd"), 3, 10);
    EXPECT_EQ(codec.VocToZvd(), VocConvStatus::kCelpUnavailable);
    EXPECT_FALSE(Exists("out.zvd"));
  }
  const FakeCelp celp;
  // A volume other than 10 shows that the caller's value reaches the coder.
  VocCodec codec = OpenVocCodec(Path("in.voc"), Path("out.zvd"), 3, 7, nullptr, TargetNames::kDos, &celp);
  EXPECT_EQ(codec.VocToZvd(), static_cast<VocConvStatus>(8));
  EXPECT_EQ(celp.seen.source, Path("in.voc"));
  EXPECT_EQ(celp.seen.target, Path("out.zvd"));
  EXPECT_EQ(celp.seen.volume, 7);
}

TEST_F(VocCodecTest, ProgressAfterEachBlockAndAbort) {
  const Bytes data = test::Random(10000, 5);
  ScriptedBar bar;
  ASSERT_EQ(ZvdToVoc(test::Zvd(1, data), CelpSourceRule::kRefuse, 10, &bar), VocConvStatus::kOk);
  // The counts are positions in the source, header included: two steps of 4096 and then the end at
  // 10000 + 16.
  EXPECT_EQ(bar.updates, (std::vector<std::int64_t>{4096, 8192, 10016}));

  // Escape with the second block stops the conversion there; it leaves no output.
  std::filesystem::remove(Path("out.voc"));
  ScriptedBar aborting(2);
  // An abort is reported as kOk, so a caller must ask the bar whether the conversion was stopped.
  ASSERT_EQ(ZvdToVoc(test::Zvd(1, data), CelpSourceRule::kRefuse, 10, &aborting), VocConvStatus::kOk);
  EXPECT_TRUE(aborting.Aborted());
  EXPECT_EQ(aborting.updates.size(), 2u);
  EXPECT_FALSE(Exists("out.voc"));

  ScriptedBar aborting_encoder(2);
  Bytes voc = Voc(Bytes(20000, 99));
  EXPECT_EQ(VocToZvd(voc, 1, 10, &aborting_encoder), VocConvStatus::kOk);
  EXPECT_EQ(aborting_encoder.updates.size(), 2u);
  EXPECT_FALSE(Exists("out.zvd"));
}

TEST_F(VocCodecTest, OpenFailuresCreateNothing) {
  // The failure is kept from opening: Status reports it at once, and a conversion called anyway
  // returns the same status.
  VocCodec missing = OpenVocCodec(Path("none.zvd"), Path("out.voc"), 0, 10);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.Status(), VocConvStatus::kReadFailed);
  EXPECT_TRUE(missing.Error());
  EXPECT_EQ(missing.ZvdToVoc(), VocConvStatus::kReadFailed);
  EXPECT_FALSE(Exists("out.voc"));

  Write("in.zvd", test::Zvd(1, Bytes(10, 1)));
  VocCodec no_dir = OpenVocCodec(Path("in.zvd"), Path("no/such/dir/out.voc"), 0, 10);
  EXPECT_EQ(no_dir.Status(), VocConvStatus::kWriteFailed);
  EXPECT_EQ(no_dir.ErrorFile(), Path("no/such/dir/out.voc"));

  // A target that is the source itself (any spelling) is refused, not truncated.
  VocCodec same = OpenVocCodec(Path("in.zvd"), Path("IN.ZVD"), 0, 10);
  EXPECT_EQ(same.Status(), VocConvStatus::kSameFile);
  // The 16-byte header and 10 data bytes are still there, so the source was not opened for
  // writing.
  EXPECT_EQ(Read("in.zvd").size(), 26u);
}

// Makes every write beyond `bytes` fail with EFBIG while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG instead
    // and the codec can report it.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int);
};

TEST_F(VocCodecTest, WriteFailureRemovesThePartialOutput) {
  Write("in.zvd", test::Zvd(1, Bytes(100000, 0x39)));
  Write("in.voc", Voc(Bytes(400000, 100)));
  // Set after both sources are written, because the limit holds for the whole process and in.voc
  // alone is 400033 bytes.
  FileSizeLimit limit(150000);
  VocCodec decoding = OpenVocCodec(Path("in.zvd"), Path("out.voc"), 0, 10);
  EXPECT_EQ(decoding.ZvdToVoc(), VocConvStatus::kWriteFailed);
  EXPECT_EQ(decoding.Error(), std::errc::file_too_large);
  EXPECT_EQ(decoding.ErrorFile(), Path("out.voc"));
  EXPECT_FALSE(Exists("out.voc"));

  // 3-bit data is needed to pass the limit: 404801 samples take about 151800 bytes, while 2-bit
  // data would take about 101200 and fit.
  VocCodec encoding = OpenVocCodec(Path("in.voc"), Path("out.zvd"), 2, 10);
  EXPECT_EQ(encoding.VocToZvd(), VocConvStatus::kWriteFailed);
  EXPECT_FALSE(Exists("out.zvd"));
  EXPECT_EQ(Read("in.voc").size(), 400033u);
}

TEST_F(VocCodecTest, RoundTripKeepsTheSound) {
  // A slow sine survives VOC -> ZVD -> VOC within the coder's error.
  Bytes samples(9600);
  // One cycle is 9600 / 300 = 32 samples, and the values stay between 68 and 188, well away from
  // clipping.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint8_t>(128 + 60 * std::sin(i * 2 * 3.14159265 * 300 / 9600));
  for (std::uint8_t bits : {1, 2}) {
    SCOPED_TRACE(int{bits});
    ASSERT_EQ(VocToZvd(Voc(samples), bits), VocConvStatus::kOk);
    Write("in.zvd", Read("out.zvd"));
    VocCodec codec = OpenVocCodec(Path("in.zvd"), Path("back.voc"), 0, 10);
    ASSERT_EQ(codec.ZvdToVoc(), VocConvStatus::kOk);
    const Bytes back = Read("back.voc");
    double err = 0;
    // Skips the 32 bytes of headers and the decoded lead-in. In 2-bit data the 14401st code is
    // left over and not written, so the last comparison meets the 127 fill, which also keeps the
    // index in range.
    for (std::size_t i = 0; i < samples.size(); ++i) err += std::abs(back[32 + 4801 + i] - samples[i]);
    // The limit is on the mean error per sample, and 3-bit codes are held to half the error of
    // 2-bit ones.
    EXPECT_LT(err / samples.size(), bits == 1 ? 12.0 : 6.0);
  }
}

}  // namespace
}  // namespace varkel

namespace varkel {
namespace {

// A ZVD source cut short after the conversion opened it (truncated while it
// is read): a read failure with the reason, and no target that claims more
// data than it holds; an earlier target stays.
TEST_F(VocCodecTest, ZvdSourceThatShrinksIsAReadFailure) {
  for (std::uint8_t bits : {1, 2}) {
    for (bool wav : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (wav ? " to WAV" : " to VOC"));
      Write("in.zvd", test::Zvd(bits, test::Random(100000, bits)));
      Write("out", {1, 2, 3});
      std::error_code ec;
      // Both codecs come back as one pair of types, so the checks below serve both. The status
      // becomes an int because the two codecs may use different enums, and the error is copied
      // before the codec is destroyed.
      auto convert = [&]() -> std::pair<int, std::error_code> {
        if (wav) {
          WavCodec codec = OpenWavCodec(Path("in.zvd"), Path("out"), 0, 10);
          // The cut must fall between opening and converting: a file that is short from the start
          // would simply be taken at its real length.
          std::filesystem::resize_file(Path("in.zvd"), 10000);
          const int st = static_cast<int>(codec.ZvdToWav());
          return {st, codec.Error()};
        }
        VocCodec codec = OpenVocCodec(Path("in.zvd"), Path("out"), 0, 10);
        std::filesystem::resize_file(Path("in.zvd"), 10000);
        const int st = static_cast<int>(codec.ZvdToVoc());
        return {st, codec.Error()};
      };
      const auto [status, error] = convert();
      EXPECT_EQ(status, static_cast<int>(VocConvStatus::kReadFailed));
      EXPECT_EQ(ErrorText(error), "the file ended before its expected length");
      // The earlier target is compared byte for byte, since data had already been converted when
      // the source ran out.
      EXPECT_EQ(Read("out"), (Bytes{1, 2, 3}));
    }
  }
}

}  // namespace
}  // namespace varkel
