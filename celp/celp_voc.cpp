#include "celp/celp_voc.h"

#include <algorithm>

namespace varkel::celp {

namespace {

bool ReadLength(BufferedReader& in, std::uint32_t& length) {
  std::uint8_t b[3];
  if (in.Take(b, 3) != 3) return false;
  length = b[0] + 256u * b[1] + 65536u * b[2];
  return true;
}

// Hands over (or with no sink, skips) `length` bytes.
VocWalkEnd Pass(BufferedReader& in, std::uint32_t length, const SampleSink* samples) {
  while (length > 0) {
    const std::uint8_t* data;
    const std::size_t avail = in.Peek(data);
    if (avail == 0) return VocWalkEnd::kTruncated;
    const std::size_t take = std::min<std::size_t>(avail, length);
    const bool go_on = !samples || (*samples)(data, take);
    in.Consume(take);
    if (!go_on) return VocWalkEnd::kStopped;
    length -= static_cast<std::uint32_t>(take);
  }
  return VocWalkEnd::kEndOfData;
}

}  // namespace

VocWalkEnd WalkVocSamples(BufferedReader& in, const SampleSink& samples) {
  for (;;) {
    std::uint8_t type;
    if (!in.Next(type)) return VocWalkEnd::kEndOfData;
    if (type == 0) return VocWalkEnd::kTerminator;
    if (type > 7) return VocWalkEnd::kOtherBlock;
    std::uint32_t length;
    if (!ReadLength(in, length)) return VocWalkEnd::kTruncated;
    const SampleSink* sink = nullptr;
    if (type == 1) {
      std::uint8_t tc, pack;
      if (!in.Next(tc)) return VocWalkEnd::kTruncated;
      if (tc < kMinTimeConstant || tc > kMaxTimeConstant) return VocWalkEnd::kBadRate;
      if (!in.Next(pack)) return VocWalkEnd::kTruncated;
      if (pack != 0) return VocWalkEnd::kPacked;
      // The time constant and pack byte count in the length; a length below 2
      // holds no samples.
      length = length >= 2 ? length - 2 : 0;
      sink = &samples;
    } else if (type == 2) {
      sink = &samples;
    }
    const VocWalkEnd end = Pass(in, length, sink);
    if (end != VocWalkEnd::kEndOfData) return end;
  }
}

void VocBlockWriter::Put(const std::uint8_t* samples, std::size_t n) {
  static constexpr std::uint8_t kFirstHeader[] = {0x01, 0x82, 0x70, 0x00, 0x98, 0x00};
  static constexpr std::uint8_t kNextHeader[] = {0x02, 0x80, 0x70, 0x00};
  while (n > 0) {
    if (count_ == kBlockSamples) count_ = 0;
    if (count_ == 0) {
      if (first_) {
        out_.Put(kFirstHeader, sizeof kFirstHeader);
        first_ = false;
      } else {
        out_.Put(kNextHeader, sizeof kNextHeader);
      }
    }
    const std::size_t take = std::min<std::size_t>(n, kBlockSamples - count_);
    out_.Put(samples, take);
    count_ += static_cast<std::uint32_t>(take);
    total_ += take;
    samples += take;
    n -= take;
  }
}

void VocBlockWriter::Finish() {
  // 127, not 128: the old decoder's fill, kept for its bytes.
  if (!first_) {
    for (; count_ < kBlockSamples; ++count_) out_.Put(0x7F);
  }
  out_.Put(0x00);
}

}  // namespace varkel::celp
