// Every parser and converter takes truncated, oversized and random files
// without a crash, a hang or a read past its data.
#include <gtest/gtest.h>

#include "core/voc.h"
#include "core/voc_codec.h"
#include "core/wav.h"
#include "core/wav_codec.h"
#include "core/zvd_info.h"
#include "test_support.h"

namespace varkel {
namespace {

using test::Append;
using test::Bytes;

class RobustnessTest : public test::TempDir {
 protected:
  void RunAll(const Bytes& file) {
    const std::string in = Write("in.bin", file);
    ReadVocInfo(in);
    ReadWavInfo(in);
    ReadZvdInfo(in);
    for (CelpSourceRule rule : {CelpSourceRule::kRefuse, CelpSourceRule::kRefuseFirst}) {
      VocCodec a = OpenVocCodec(in, Path("o.voc"), 1, 15);
      a.ZvdToVoc(rule);
    }
    for (std::uint8_t compression : {1, 2}) {
      VocCodec b = OpenVocCodec(in, Path("o.zvd"), compression, 10);
      b.VocToZvd();
      WavCodec d = OpenWavCodec(in, Path("o2.zvd"), compression, 10);
      d.WavToZvd();
    }
    WavCodec c = OpenWavCodec(in, Path("o.wav"), 0, 15);
    c.ZvdToWav();
  }
};

TEST_F(RobustnessTest, TruncatedValidFiles) {
  Bytes voc = test::VocHead();
  Append(voc, test::VocSound(test::Random(300, 1)));
  Append(voc, {2, 10, 0, 0});
  Append(voc, test::Random(10, 2));
  Append(voc, {3, 3, 0, 0, 10, 0, 152, 0});
  Bytes wav = test::WavHead(11025, 11025, 200);
  Append(wav, test::Random(200, 3));
  const Bytes zvd2 = test::Zvd(1, test::Random(100, 4));
  const Bytes zvd3 = test::Zvd(2, test::Random(100, 5));
  for (const Bytes* f : std::vector<const Bytes*>{&voc, &wav, &zvd2, &zvd3})
    for (std::size_t n = 0; n <= f->size(); ++n) RunAll(Bytes(f->begin(), f->begin() + n));
}

TEST_F(RobustnessTest, RandomFiles) {
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    Bytes f = test::Random(50 + seed * 97, seed);
    // Give some of them a valid start so the walks get past the headers.
    if (seed % 4 == 1) {
      Bytes head = test::VocHead();
      std::copy(head.begin(), head.end(), f.begin());
    } else if (seed % 4 == 2) {
      Bytes head = test::Zvd(1 + seed % 2, {});
      std::copy(head.begin(), head.end(), f.begin());
    }
    RunAll(f);
  }
}

TEST_F(RobustnessTest, HugeBlockLengthsEndAtTheRealEnd) {
  Bytes voc = test::VocHead();
  Append(voc, {1, 0xFF, 0xFF, 0xFF, 152, 0});
  Append(voc, test::Random(1000, 9));
  Write("big.voc", voc);
  const VocInfo info = ReadVocInfo(Path("big.voc"));
  EXPECT_EQ(info.DataBytes, 0xFFFFFF - 2);
  VocCodec codec = OpenVocCodec(Path("big.voc"), Path("o.zvd"), 1, 10);
  EXPECT_EQ(codec.VocToZvd(), VocConvStatus::kOk);
  EXPECT_EQ(Read("o.zvd").size(), 16u + (4801 + 1000) / 4);
}

}  // namespace
}  // namespace varkel
