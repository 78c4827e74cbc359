// Every parser and converter takes truncated, oversized and random files
// without a crash, a hang or a read past its data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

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

// A conversion of bad input fails with one of its statuses and leaves no
// target behind; one that succeeds leaves a target of its kind. Reading and
// writing themselves never fail here: the folder is the test's own.
template <typename Status>
void ExpectOutcome(Status status, const std::string& target, std::string_view magic, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_NE(status, Status::kReadFailed);
  EXPECT_NE(status, Status::kWriteFailed);
  EXPECT_NE(status, Status::kSameFile);
  if (status == Status::kOk) {
    std::ifstream f(target, std::ios::binary);
    std::string head(magic.size(), '\0');
    f.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, magic) << "a whole target of its kind";
  } else {
    EXPECT_FALSE(std::filesystem::exists(target)) << "no partial target";
  }
  std::filesystem::remove(target);
}

class RobustnessTest : public test::TempDir {
 protected:
  template <typename Codec, typename Run>
  void Convert(Codec codec, Run convert, const std::string& target, std::string_view magic,
               const std::string& what) {
    const auto status = convert(codec);
    codec = Codec();  // closed: the target is in place, or gone
    ExpectOutcome(status, target, magic, what);
  }

  void RunAll(const Bytes& file) {
    const std::string in = Write("in.bin", file);
    const std::string size = " of a source of " + std::to_string(file.size()) + " bytes";
    const ZvdInfo zvd = ReadZvdInfo(in);
    // Never more data than the file holds (a truncated header counts below 0).
    EXPECT_LE(zvd.DataBytes, std::max<std::int64_t>(0, static_cast<std::int64_t>(file.size()) - 16)) << size;
    const VocInfo voc = ReadVocInfo(in);
    EXPECT_GE(voc.DataBytes, 0) << size;
    EXPECT_GE(voc.Duration, 0) << size;
    ReadWavInfo(in);
    for (CelpSourceRule rule : {CelpSourceRule::kRefuse, CelpSourceRule::kRefuseFirst}) {
      Convert(
          OpenVocCodec(in, Path("o.voc"), 1, 15), [rule](VocCodec& c) { return c.ZvdToVoc(rule); }, Path("o.voc"),
          "Creative Voice File\x1A", "ZVD to VOC" + size);
    }
    for (std::uint8_t compression : {1, 2}) {
      Convert(
          OpenVocCodec(in, Path("o.zvd"), compression, 10), [](VocCodec& c) { return c.VocToZvd(); },
          Path("o.zvd"), "ZyXEL\x02", "VOC to ZVD" + size);
      Convert(
          OpenWavCodec(in, Path("o2.zvd"), compression, 10), [](WavCodec& c) { return c.WavToZvd(); },
          Path("o2.zvd"), "ZyXEL\x02", "WAV to ZVD" + size);
    }
    Convert(
        OpenWavCodec(in, Path("o.wav"), 0, 15), [](WavCodec& c) { return c.ZvdToWav(); }, Path("o.wav"), "RIFF",
        "ZVD to WAV" + size);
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
