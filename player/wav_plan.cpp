#include "player/wav_plan.h"

#include <algorithm>
#include <cstring>

namespace varkel {

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
unsigned Le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }

bool ReadAt(File& file, std::uint64_t pos, void* buf, std::size_t n, std::string& error) {
  std::error_code ec;
  if (!file.Seek(pos, ec) || file.Read(buf, n, ec) != n) {
    error = ec ? ErrorText(ec) : "the file became shorter while it was read";
    return false;
  }
  return true;
}

}  // namespace

std::optional<SoundPlan> ReadWavPlan(File& file, std::string& error) {
  std::error_code ec;
  const std::uint64_t size = file.Size(ec);
  if (ec) {
    error = ErrorText(ec);
    return std::nullopt;
  }
  std::uint8_t riff[12];
  if (size < sizeof riff || !ReadAt(file, 0, riff, sizeof riff, error) ||
      std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    if (error.empty()) error = "not a WAVE file";
    return std::nullopt;
  }

  SoundPlan plan;
  bool have_format = false;
  unsigned channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::uint64_t pos = sizeof riff;
  while (size - pos >= 8) {
    std::uint8_t chunk[8];
    if (!ReadAt(file, pos, chunk, 8, error)) return std::nullopt;
    const std::uint64_t length = Le32(chunk + 4);
    const std::uint64_t body = pos + 8;
    const std::uint64_t avail = std::min(length, size - body);

    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      std::uint8_t fmt[16];
      if (avail < sizeof fmt) {
        error = "damaged format chunk";
        return std::nullopt;
      }
      if (!ReadAt(file, body, fmt, sizeof fmt, error)) return std::nullopt;
      const unsigned tag = Le16(fmt);
      channels = Le16(fmt + 2);
      rate = Le32(fmt + 4);
      bits = Le16(fmt + 14);
      if (tag != 1) {
        error = "compressed WAVE data (format " + std::to_string(tag) + ") cannot be played";
        return std::nullopt;
      }
      if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) {
        error = "WAVE data of " + std::to_string(channels) + " channels with " +
                std::to_string(bits) + " bits cannot be played";
        return std::nullopt;
      }
      if (rate == 0) {
        error = "the WAVE file gives no sample rate";
        return std::nullopt;
      }
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) {
        error = "the WAVE file has no format chunk before its data";
        return std::nullopt;
      }
      if (avail < length)
        plan.warnings.push_back("the file ends inside the data: " + std::to_string(avail) + " of " +
                                std::to_string(length) + " bytes are there");
      Segment s;
      s.rate = rate;
      s.channels = static_cast<std::uint8_t>(channels);
      s.bits = static_cast<std::uint8_t>(bits);
      s.offset = body;
      s.frames = avail / (channels * bits / 8);
      if (s.frames > 0) plan.segments.push_back(s);
      return plan;
    }
    if (avail < length) break;
    pos = body + length + (length & 1);  // chunks are padded to even sizes
    if (pos > size) break;
  }
  error = have_format ? "the WAVE file has no data chunk" : "the WAVE file has no format chunk";
  return std::nullopt;
}

}  // namespace varkel
