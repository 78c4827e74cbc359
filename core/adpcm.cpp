#include "core/adpcm.h"

namespace varkel {

namespace {

template <class Sample>
std::size_t Encode(AdpcmCoder& coder, const Sample* samples, std::size_t n, std::uint8_t* out) {
  AdpcmCoder local = coder;
  std::uint8_t* to = out;
  for (std::size_t i = 0; i < n; ++i) local.EncodeSample(samples[i], [&to](std::uint8_t b) { *to++ = b; });
  coder = local;
  return static_cast<std::size_t>(to - out);
}

}  // namespace

std::size_t EncodeAdpcm(AdpcmCoder& coder, const std::uint8_t* samples, std::size_t n, std::uint8_t* out) {
  return Encode(coder, samples, n, out);
}

std::size_t EncodeAdpcm(AdpcmCoder& coder, const std::int16_t* samples, std::size_t n, std::uint8_t* out) {
  return Encode(coder, samples, n, out);
}

void DecodeAdpcm2(AdpcmCoder& coder, const std::uint8_t* data, std::size_t n, std::uint8_t* out) {
  AdpcmCoder local = coder;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = data[i];
    out[4 * i] = local.DecodeSample(b >> 6);
    out[4 * i + 1] = local.DecodeSample((b >> 4) & 3);
    out[4 * i + 2] = local.DecodeSample((b >> 2) & 3);
    out[4 * i + 3] = local.DecodeSample(b & 3);
  }
  coder = local;
}

void DecodeAdpcm3(AdpcmCoder& coder, const std::uint8_t* data, std::size_t n, std::uint8_t* out) {
  AdpcmCoder local = coder;
  for (std::size_t i = 0; i < n; ++i)
    for (std::uint8_t code : UnpackAdpcm3(data[3 * i], data[3 * i + 1], data[3 * i + 2]))
      *out++ = local.DecodeSample(code);
  coder = local;
}

}  // namespace varkel
