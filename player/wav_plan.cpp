/*
 * Walks a WAVE file's chunks up to the first data chunk and describes that chunk as at most one
 * segment, without reading the samples themselves. The format chunk sets the rate, channels and
 * width by which the data is then measured, so it has to come first. Anything but plain 8- or
 * 16-bit PCM in one or two channels ends the walk with a message.
 */
#include "player/wav_plan.h"

#include <algorithm>

#include "core/byte_io.h"
#include "core/le.h"
#include "core/riff.h"

namespace varkel {

std::optional<SoundPlan> ReadWavPlan(File& file, std::string& error) {
  std::error_code ec;
  const std::uint64_t size = file.Size(ec);
  if (ec) {
    error = ErrorText(ec);
    return std::nullopt;
  }
  FileInput input(file, size);
  ByteReader bytes(input, 4096);
  RiffReader riff(bytes);
  // A read that fails is told by its reason; a file that is too short or
  // shrank while read is not what it claims.
  auto failed = [&](const char* otherwise) {
    if (bytes.Error()) error = ErrorText(bytes.Error());
    else if (bytes.Shrank()) error = "the file became shorter while it was read";
    else error = otherwise;
    return std::nullopt;
  };
  if (!riff.ReadWaveHead()) return failed("not a WAVE file");

  SoundPlan plan;
  bool have_format = false;
  WaveFormat format;
  RiffChunk chunk;
  while (riff.Next(chunk)) {
    if (chunk.Is("fmt ")) {
      std::uint8_t body[16];
      // A longer chunk passes too, but only its first 16 bytes are read.
      if (chunk.available < sizeof body) {
        error = "damaged format chunk";
        return std::nullopt;
      }
      if (riff.ReadBody(body, sizeof body) != sizeof body) return failed("damaged format chunk");
      ParseWaveFormat(body, format);
      const unsigned tag = Le16(body);  // the plain tag: an extensible chunk is not played
      if (tag != kWaveFormatPcm) {
        error = "compressed WAVE data (format " + std::to_string(tag) + ") cannot be played";
        return std::nullopt;
      }
      if ((format.channels != 1 && format.channels != 2) || (format.bits != 8 && format.bits != 16)) {
        error = "WAVE data of " + std::to_string(format.channels) + " channels with " +
                std::to_string(format.bits) + " bits cannot be played";
        return std::nullopt;
      }
      if (format.rate == 0) {
        error = "the WAVE file gives no sample rate";
        return std::nullopt;
      }
      have_format = true;
    } else if (chunk.Is("data")) {
      if (!have_format) {
        error = "the WAVE file has no format chunk before its data";
        return std::nullopt;
      }
      if (chunk.Truncated())
        plan.warnings.push_back("the file ends inside the data: " + std::to_string(chunk.available) +
                                " of " + std::to_string(chunk.length) + " bytes are there");
      Segment s;
      s.rate = format.rate;
      s.channels = static_cast<std::uint8_t>(format.channels);
      s.bits = static_cast<std::uint8_t>(format.bits);
      s.offset = chunk.body;
      // Whole frames only: 16-bit stereo takes 2 * 16 / 8 = 4 bytes a frame, so 1003 bytes give
      // 250 frames and the last 3 are dropped. The format checks above keep the divisor from being
      // zero.
      s.frames = chunk.available / (format.channels * format.bits / 8);
      if (s.frames > 0) plan.segments.push_back(s);
      return plan;
    }
  }
  // A read error also ends the loop and must not pass for a missing chunk. The empty text goes
  // unused, since the error is known to be set.
  if (bytes.Error()) return failed("");
  error = have_format ? "the WAVE file has no data chunk" : "the WAVE file has no format chunk";
  return std::nullopt;
}

}  // namespace varkel
