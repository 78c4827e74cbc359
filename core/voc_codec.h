// The VOC converter unit: ZVD to VOC and VOC to ZVD in 2-bit or 3-bit ADPCM.
//
//   VocCodec codec = OpenVocCodec("SPEECH.VOC", "SPEECH.ZVD", 1, 10, &bar);
//   VocConvStatus status = codec.VocToZvd();
//
// OpenVocCodec opens the source and creates the target; one conversion then
// runs on them and closes both. Source data goes through 4096-byte blocks, and
// after each block the bar (if any) gets Update with the source position and
// one event; the conversions stop once the bar reports Aborted.
//
// The target is written under a hidden working name beside it and replaces
// any earlier file of the target's name only when the conversion has
// finished with kOk and was not aborted; otherwise nothing of it remains and
// an earlier file stays as it was. (The old unit left a partial target for
// its caller to delete; deleting it now finds nothing, or the earlier file.)
// A target that is a device or a pipe is written in place. An abort is no
// status: the caller looks at the bar.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "core/celp_coder.h"
#include "core/codec_unit.h"
#include "core/progress.h"
#include "core/status.h"
#include "platform/output_file.h"

namespace varkel {

// How ZvdToVoc and ZvdToWav meet a CELP source (compression byte 0).
enum class CelpSourceRule : std::uint8_t {
  // Refused with status 4, once the signature has passed (the main program's
  // ZvdToVoc: its callers send CELP files to the coder programs instead).
  kRefuse,
  // Refused with status 4 even over a bad signature (Zvdunpak, ZvdToWav).
  kRefuseFirst,
  // Decoded through the CELP coder the unit was opened with; status 4 without
  // one (zvdconv).
  kDecode,
};

inline constexpr std::size_t kVocBlockSize = 4096;

class VocCodec : public CodecUnit<VocConvStatus> {
 public:
  VocCodec();

  // Decodes the ZVD source into a VOC file of one sound data block at time
  // constant 152, padded with 127 up to a multiple of 128 samples. Sources
  // longer than one block can hold (16,777,213 samples, 29 minutes) go on in
  // continuation blocks.
  VocConvStatus ZvdToVoc(CelpSourceRule celp = CelpSourceRule::kRefuse);

  // Encodes the VOC source's sound blocks into a ZVD file, after a lead-in of
  // 4801 samples of 127. With compression 3 the whole conversion is handed to
  // the CELP coder the unit was opened with (kCelpUnavailable without one).
  VocConvStatus VocToZvd();

 private:
  friend struct internal::UnitOpener;
  struct Impl;
  Impl& Details();
};

// The test VocToZvd makes of a VOC source, without converting it: kBadVoc
// for a file that is no VOC file or holds packed sound, kBadRate for a
// sound block at a rate the coders do not take, kReadFailed (with `ec`)
// when it cannot be read, else kOk. Reads from the start of `source`.
VocConvStatus TestVocSource(File& source, std::error_code& ec);

// Resets the unit's state, opens `source` and creates `target` through the
// output policy (an existing file is replaced on success). compression: 1 or
// 2 (ADPCM) or 3 (CELP) for VocToZvd; not used by ZvdToVoc. volume: sample
// factor in tenths, 0 to 15, 10 leaves samples as they are. bar: nullptr for
// none. names: how the target's name is found. celp: the CELP coder, if any.
// working: where the target's bytes wait for the end.
VocCodec OpenVocCodec(std::string_view source, std::string_view target, std::uint8_t compression,
                      std::uint16_t volume, Progress* bar = nullptr, TargetNames names = TargetNames::kDos,
                      const CelpCoder* celp = nullptr, WorkingFile working = WorkingFile::kNamed);

// The same, writing to an already open stream (standard output) that the
// codec takes over; nothing is removed there after a failure.
VocCodec OpenVocCodec(std::string_view source, OutputFile&& target, std::uint8_t compression,
                      std::uint16_t volume, Progress* bar = nullptr, const CelpCoder* celp = nullptr);

// Both over a source its caller has open already (`source_name` names it in
// messages), read from its start; one not open is opened by its name.
VocCodec OpenVocCodec(File&& source, std::string_view source_name, std::string_view target, std::uint8_t compression,
                      std::uint16_t volume, Progress* bar = nullptr, TargetNames names = TargetNames::kDos,
                      const CelpCoder* celp = nullptr, WorkingFile working = WorkingFile::kNamed);
VocCodec OpenVocCodec(File&& source, std::string_view source_name, OutputFile&& target, std::uint8_t compression,
                      std::uint16_t volume, Progress* bar = nullptr, const CelpCoder* celp = nullptr);

}  // namespace varkel
