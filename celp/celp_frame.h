// The 24-byte CELP frame `celpcode`: its field layout and the bit writer and
// reader that move fields in and out of it, most significant bit first.
#pragma once

#include <array>
#include <cstdint>

namespace varkel::celp {

inline constexpr int kFrameBytes = 24;
inline constexpr int kFrameBits = kFrameBytes * 8;
inline constexpr int kFrameSamples = 192;
inline constexpr int kSubframes = 4;
inline constexpr int kOrder = 10;  // reflection coefficients per frame

using celpcode = std::array<std::uint8_t, kFrameBytes>;

// Field widths in stream order.
inline constexpr int kMarkerBits = 2;
inline constexpr std::uint32_t kFrameMarker = 1;  // binary 01
inline constexpr int kReflectionBits = 7;
inline constexpr int kCodeIndexBits = 11;
inline constexpr int kCodeGainBits = 6;
inline constexpr int kPitchLagBits = 7;
inline constexpr int kPitchGainBits = 6;
inline constexpr int kSubframeBits = kCodeIndexBits + kCodeGainBits + kPitchLagBits + kPitchGainBits;

inline constexpr int kMinLag = 20;
inline constexpr int kMaxLag = kMinLag + (1 << kPitchLagBits) - 1;  // 147

static_assert(kSubframeBits == 30);
static_assert(kMarkerBits + kOrder * kReflectionBits + kSubframes * kSubframeBits == kFrameBits,
              "the fields of a frame fill its 192 bits exactly");
static_assert(kMaxLag == 147);

// One subframe's coded parameters.
struct SubframeFields {
  std::uint32_t code_index = 0;   // 11 bits; bit 10 is the sign of basis vector 0
  std::uint32_t code_gain = 0;    // index into code_gain_table
  std::uint32_t pitch_lag = 0;    // lag T - 20
  std::uint32_t pitch_gain = 0;   // index into pitch_gain_table
};

// A whole frame's parameters: the reflection coefficient indices q1..q10
// (k = q / 64) and the four subframes.
struct FrameFields {
  std::uint32_t marker = kFrameMarker;
  std::array<int, kOrder> q{};
  std::array<SubframeFields, kSubframes> sub{};
};

// Cursor in bits over one frame; byte index and bit count as the old coder
// kept them, wrapping from byte 23 back to byte 0.
class BitWriter {
 public:
  explicit BitWriter(celpcode& frame) : frame_(frame) {}
  // Writes the low `width` bits of value (1 to 11), most significant first.
  void Put(std::uint32_t value, int width);

 private:
  celpcode& frame_;
  int byte_ = 0;
  int bit_ = 0;  // bits already used in frame_[byte_]
};

class BitReader {
 public:
  explicit BitReader(const celpcode& frame) : frame_(frame) {}
  std::uint32_t Get(int width);
  // Reads a two's complement field and sign-extends it from its top bit.
  int GetSigned(int width);

 private:
  const celpcode& frame_;
  int byte_ = 0;
  int bit_ = 0;
};

void PackFrame(const FrameFields& fields, celpcode& frame);
FrameFields UnpackFrame(const celpcode& frame);

}  // namespace varkel::celp
