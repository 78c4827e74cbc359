// The WAV converter unit: ZVD to WAV and WAV to ZVD in 2-bit or 3-bit ADPCM,
// with the rate change between 9600 (ZVD) and 11025 (WAV) samples/s.
//
//   WavCodec codec = OpenWavCodec("NOTE.ZVD", "NONAME.WAV", 0, 10, &bar);
//   WavConvStatus status = codec.ZvdToWav();
//
// Built like the VOC unit, with 1024-byte source blocks. It hands every block's
// event to the bar but never looks at Aborted: a WAV conversion always runs to
// its end. The target is written as in the VOC unit: it replaces an earlier
// file only after a conversion that ended with kOk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "core/progress.h"
#include "core/status.h"
#include "core/voc_codec.h"

namespace varkel {

inline constexpr std::size_t kWavBlockSize = 1024;

// The sample rate of a WAV written from ZVD data.
enum class WavRate : std::uint8_t {
  // Every eleventh sample preceded by the mean of it and the one before, and
  // the file marked 11025: the suite's WAV, which plays about 5 % fast.
  kSuite,
  // The decoded samples as they are, marked 9600 (zvdconv --native).
  kNative,
};

class WavCodec : public CodecUnit<WavConvStatus> {
 public:
  WavCodec();

  // The header's data size is reckoned from the source size before decoding;
  // the decoded samples are followed by fill bytes of 127 and a byte 0.
  WavConvStatus ZvdToWav(CelpSourceRule celp = CelpSourceRule::kRefuseFirst,
                         WavRate rate = WavRate::kSuite);

  // Ten source bytes become nine samples (the ninth the mean of two); no lead-in.
  WavConvStatus WavToZvd();

 private:
  friend struct internal::UnitOpener;
  struct Impl;
  Impl& Details();
};

// compression: 1 or 2 for WavToZvd; not used by ZvdToWav. volume: 0 to 15 tenths.
WavCodec OpenWavCodec(std::string_view source, std::string_view target, std::uint8_t compression,
                      std::uint8_t volume, Progress* bar = nullptr, TargetNames names = TargetNames::kDos,
                      const CelpCoder* celp = nullptr, WorkingFile working = WorkingFile::kNamed);
WavCodec OpenWavCodec(std::string_view source, OutputFile&& target, std::uint8_t compression,
                      std::uint8_t volume, Progress* bar = nullptr, const CelpCoder* celp = nullptr);

// Both over a source its caller has open already (`source_name` names it in
// messages), read from its start; one not open is opened by its name.
WavCodec OpenWavCodec(File&& source, std::string_view source_name, std::string_view target, std::uint8_t compression,
                      std::uint8_t volume, Progress* bar = nullptr, TargetNames names = TargetNames::kDos,
                      const CelpCoder* celp = nullptr, WorkingFile working = WorkingFile::kNamed);
WavCodec OpenWavCodec(File&& source, std::string_view source_name, OutputFile&& target, std::uint8_t compression,
                      std::uint8_t volume, Progress* bar = nullptr, const CelpCoder* celp = nullptr);

}  // namespace varkel
