// VOC resampling to the modem's 9600 samples/s (job 2): every sound block is
// brought to time constant 152 by inserting or merging single samples, one
// 512-byte chunk at a time, and scaled by the volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "core/progress.h"

namespace varkel {

inline constexpr std::size_t kResampleChunkBytes = 512;
// Time constant 152 (9615 samples/s) stands for the modem's 9600.
inline constexpr std::uint8_t kModemTimeConstant = 152;
inline constexpr char kResampleResultName[] = "NoName.Voc";

// +N: insert one sample every N source samples; -N: merge one away every N.
std::int16_t RateStep(std::uint8_t tc);

// Resamples one chunk of in.size() <= 512 samples into out (room for twice
// as many) and returns the output count. `previous` is the source sample
// before the chunk, or the chunk's own first sample at the start of the
// file (the first sample averages with it when rateStep is +1). Every
// written sample is scaled by volume / 10 and clipped at 255.
std::uint16_t ResampleChunk(std::span<const std::uint8_t> in, std::uint8_t previous, std::int16_t rateStep,
                            unsigned volume, std::uint8_t* out);

enum class ResampleStatus {
  Ok,
  SourceMissing,   // cannot be opened
  SourceTooShort,  // shorter than the 26-byte file header
  ReadFailed,
  TargetFailed,    // cannot be created or written
};

struct ResampleResult {
  ResampleStatus status = ResampleStatus::Ok;
  std::string name;    // the file the status is about
  std::error_code ec;  // the system's reason, if any
  bool Ok() const { return status == ResampleStatus::Ok; }
  // One line for a message box, such as "Cannot write NoName.Voc: No space left on device".
  std::string Message() const;
};

// Converts `source` into `target` (normally "NoName.Voc", created through
// the name layer; an existing file is replaced, a failed run leaves none).
// The bar gets the source size as total and the source position after each
// chunk; the job cannot be aborted.
ResampleResult ResampleVoc(std::string_view source, std::string_view target, unsigned volume, Progress* bar);

inline ResampleResult ResampleVoc(std::string_view source, unsigned volume, Progress* bar) {
  return ResampleVoc(source, kResampleResultName, volume, bar);
}

}  // namespace varkel
