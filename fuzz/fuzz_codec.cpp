// The four file converters of the core, one per build of this file (the
// macro FUZZ_CONVERSION picks it). The first input byte chooses the
// compression, the volume and the CELP rule; the rest is the source file.
// Whatever the source holds, the converter must end with a status, leave its
// source as it was and leave no temporary file beside its target.
#include "celp/celp_in_core.h"
#include "core/voc_codec.h"
#include "core/wav_codec.h"
#include "fuzz_support.h"

namespace {

const varkel::CelpCoder* const kCelp = &varkel::celp::InProcessCelpCoder();
constexpr varkel::TargetNames kDos = varkel::TargetNames::kDos;

constexpr varkel::CelpSourceRule kRules[] = {varkel::CelpSourceRule::kRefuse,
                                             varkel::CelpSourceRule::kRefuseFirst,
                                             varkel::CelpSourceRule::kDecode};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  ++data, --size;
  auto& dir = varkel::fuzz::Scratch();
  dir.Clear();
  const std::string in = dir.Put("in", data, size);
  const std::string out = dir.Path("out");
  // Volumes 0 to 14 tenths, and the largest a damaged setting can hold.
  const std::uint16_t volume = (choice >> 4) == 15 ? 0xFFFF : choice >> 4;
  // Each build of this file uses some of these.
  [[maybe_unused]] const auto wav_volume = static_cast<std::uint8_t>(volume);
  [[maybe_unused]] const varkel::CelpSourceRule rule = kRules[(choice >> 2) % 3];
#if FUZZ_CONVERSION == 1
  // 1 and 2 are the ADPCM kinds, 3 hands the source to the CELP encoder.
  varkel::VocCodec codec = varkel::OpenVocCodec(in, out, 1 + choice % 3, volume, nullptr, kDos, kCelp);
  codec.VocToZvd();
#elif FUZZ_CONVERSION == 2
  varkel::VocCodec codec = varkel::OpenVocCodec(in, out, 1, volume, nullptr, kDos, kCelp);
  codec.ZvdToVoc(rule);
#elif FUZZ_CONVERSION == 3
  varkel::WavCodec codec = varkel::OpenWavCodec(in, out, 0, wav_volume, nullptr, kDos, kCelp);
  codec.ZvdToWav(rule, choice & 1 ? varkel::WavRate::kNative : varkel::WavRate::kSuite);
#elif FUZZ_CONVERSION == 4
  varkel::WavCodec codec = varkel::OpenWavCodec(in, out, 1 + choice % 2, wav_volume, nullptr, kDos, kCelp);
  codec.WavToZvd();
#else
#error "FUZZ_CONVERSION picks the converter"
#endif
  dir.ExpectOnly("in", "out");
  dir.ExpectUnchanged("in", data, size);
  return 0;
}
