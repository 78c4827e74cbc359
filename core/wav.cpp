/*
 * Writes, checks and measures the one WAV header layout in use. MakeWavHeader is the single
 * template: TestWavSource builds a header with it and compares, so a change to a fixed byte there
 * also changes which sources are accepted. ReadWavInfo stands apart and reads two fields without
 * testing the layout.
 */
#include "core/wav.h"

#include <algorithm>
#include <cstring>

#include "core/le.h"
#include "platform/files.h"

namespace varkel {

namespace {

std::int32_t Get32(const std::uint8_t* p) { return static_cast<std::int32_t>(Le32(p)); }

// Signed on purpose: a stored rate of 0x80000000 or more turns negative and fails the lower bound.
bool RateAccepted(std::int32_t rate) { return rate >= 10000 && rate <= 12000; }

}  // namespace

std::array<std::uint8_t, kWavHeaderSize> MakeWavHeader(std::uint32_t data_size, std::uint32_t rate) {
  std::array<std::uint8_t, kWavHeaderSize> h{};
  std::memcpy(h.data(), "RIFF", 4);
  // The sum wraps for data sizes above 4294967259, so ZvdToWav caps its count there before
  // calling.
  Put32(h.data() + 4, data_size + 36);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  Put32(h.data() + 16, 16);
  h[20] = 1;  // PCM
  h[22] = 1;  // mono
  Put32(h.data() + 24, rate);
  Put32(h.data() + 28, rate);  // bytes per second of 8-bit mono
  h[32] = 1;  // block alignment
  h[34] = 8;  // bits per sample
  std::memcpy(h.data() + 36, "data", 4);
  Put32(h.data() + 40, data_size);
  return h;
}

WavConvStatus TestWavSource(std::span<const std::uint8_t> header) {
  // Both rates end at byte 32, so they are judged before the full length is required.
  if (header.size() >= 32 &&
      (!RateAccepted(Get32(header.data() + 24)) || !RateAccepted(Get32(header.data() + 28))))
    return WavConvStatus::kBadRate;
  if (header.size() < kWavHeaderSize) return WavConvStatus::kBadWav;
  // Compare with a written header that carries the file's own sizes and rates.
  std::array<std::uint8_t, kWavHeaderSize> expected = MakeWavHeader(0);
  // Copying these four fields makes them compare equal; everything else must match, so a stereo
  // file fails at byte 22.
  for (std::size_t off : {4u, 24u, 28u, 40u})
    std::copy_n(header.begin() + off, 4, expected.begin() + off);
  return std::equal(expected.begin(), expected.end(), header.begin()) ? WavConvStatus::kOk
                                                                       : WavConvStatus::kBadWav;
}

WavInfo ReadWavInfo(std::string_view name) {
  return WithFileInput(name, [](ByteInput& input) { return ReadWavInfo(input); });
}

WavInfo ReadWavInfo(ByteInput& input) {
  WavInfo info;
  std::error_code ec;
  std::uint8_t b[4];
  if (input.ReadAt(28, b, 4, ec) == 4) info.ByteRate = Le32(b);
  ec.clear();
  if (input.ReadAt(40, b, 4, ec) == 4) info.DataBytes = Le32(b);
  // For example, 22050 data bytes at 11025 bytes per second give 2.0.
  if (info.ByteRate != 0) info.Seconds = static_cast<double>(info.DataBytes) / info.ByteRate;
  return info;
}

}  // namespace varkel
