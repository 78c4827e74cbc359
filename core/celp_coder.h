// What the converter units need of a CELP coder, which lives outside the core.
//
// The core converts ADPCM itself. CELP goes through the coder its caller
// hands the unit on opening (the CELP code's own, or the main program's
// hand-over to the coder programs); without one, CELP conversions fail with
// a clear status.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "core/status.h"
#include "platform/output_file.h"

namespace varkel {

class Progress;

// What VocToZvd hands over when it was opened with compression 3. The source
// and target files are closed, and the target has been removed, when the
// coder runs: the coder creates the target itself.
struct CelpEncodeRequest {
  std::string source;   // the VOC file, as given to OpenVocCodec
  std::string target;   // the ZVD file to write, as given to OpenVocCodec
  std::uint16_t volume; // the volume of OpenVocCodec (the coder programs ignore it)
  Progress* bar;        // the bar of OpenVocCodec, or nullptr
  TargetNames names = TargetNames::kDos;  // how the target's name is found
  // Where the coder leaves the system's reason and the file it is about after
  // kReadFailed or kWriteFailed; nullptr for no one.
  std::error_code* error = nullptr;
  std::string* errorFile = nullptr;
};

// A decoder for one CELP stream: frames in order, from a fresh state.
class CelpFrameDecoder {
 public:
  static constexpr std::size_t kFrameBytes = 24;
  static constexpr std::size_t kFrameSamples = 192;

  virtual ~CelpFrameDecoder() = default;
  // Decodes one 24-byte frame into 192 unsigned 8-bit samples (128 = silence).
  virtual void DecodeFrame(const std::array<std::uint8_t, kFrameBytes>& frame,
                           std::array<std::uint8_t, kFrameSamples>& samples) = 0;
};

class CelpCoder {
 public:
  virtual ~CelpCoder() = default;
  // Runs the whole VOC to CELP ZVD conversion; its result becomes VocToZvd's
  // status.
  virtual VocConvStatus Encode(const CelpEncodeRequest& request) const = 0;
  // A decoder for one stream; nullptr when the coder decodes nothing here
  // (CELP sources are then refused as with no coder).
  virtual std::unique_ptr<CelpFrameDecoder> NewDecoder() const = 0;
};

}  // namespace varkel
