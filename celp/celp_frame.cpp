/*
 * Moves a frame's parameters between FrameFields and its 24 bytes through a bit cursor that splits
 * fields at byte boundaries. PackFrame and UnpackFrame walk the fields in the same order with the
 * same widths, so a change to one needs its twin in the other.
 */
#include "celp/celp_frame.h"

namespace varkel::celp {

// A 7-bit field starting at bit 2 puts 6 bits in this byte and the last at the top of the next.
// Bits are ORed in, so the frame must be zeroed first.
void BitWriter::Put(std::uint32_t value, int width) {
  while (width > 0) {
    const int room = 8 - bit_;
    const int take = width < room ? width : room;
    const std::uint32_t chunk = (value >> (width - take)) & ((1u << take) - 1);
    frame_[byte_] = static_cast<std::uint8_t>(frame_[byte_] | (chunk << (room - take)));
    width -= take;
    bit_ += take;
    if (bit_ == 8) {
      bit_ = 0;
      byte_ = (byte_ + 1) % kFrameBytes;
    }
  }
}

std::uint32_t BitReader::Get(int width) {
  std::uint32_t value = 0;
  while (width > 0) {
    const int room = 8 - bit_;
    const int take = width < room ? width : room;
    const std::uint32_t chunk = (frame_[byte_] >> (room - take)) & ((1u << take) - 1);
    value = (value << take) | chunk;
    width -= take;
    bit_ += take;
    if (bit_ == 8) {
      bit_ = 0;
      byte_ = (byte_ + 1) % kFrameBytes;
    }
  }
  return value;
}

int BitReader::GetSigned(int width) {
  const std::uint32_t raw = Get(width);
  const std::uint32_t sign = 1u << (width - 1);
  // Flipping the top bit and subtracting its weight extends the sign: 7-bit 125 gives 125 ^ 64 =
  // 61, then 61 - 64 = -3.
  return static_cast<int>(raw ^ sign) - static_cast<int>(sign);
}

void PackFrame(const FrameFields& fields, celpcode& frame) {
  frame.fill(0);
  BitWriter w(frame);
  w.Put(fields.marker, kMarkerBits);
  // Put's mask drops the high bits of a negative q: -3 goes out as 125.
  for (int q : fields.q) w.Put(static_cast<std::uint32_t>(q), kReflectionBits);
  for (const SubframeFields& s : fields.sub) {
    w.Put(s.code_index, kCodeIndexBits);
    w.Put(s.code_gain, kCodeGainBits);
    w.Put(s.pitch_lag, kPitchLagBits);
    w.Put(s.pitch_gain, kPitchGainBits);
  }
}

FrameFields UnpackFrame(const celpcode& frame) {
  FrameFields f;
  BitReader r(frame);
  f.marker = r.Get(kMarkerBits);
  for (int& q : f.q) q = r.GetSigned(kReflectionBits);
  for (SubframeFields& s : f.sub) {
    s.code_index = r.Get(kCodeIndexBits);
    s.code_gain = r.Get(kCodeGainBits);
    s.pitch_lag = r.Get(kPitchLagBits);
    s.pitch_gain = r.Get(kPitchGainBits);
  }
  return f;
}

}  // namespace varkel::celp
