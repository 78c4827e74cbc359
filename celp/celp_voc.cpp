/*
 * Cuts a stream of samples into fixed-size sound blocks, however the calls to Put divide it;
 * Finish must come once, after the last Put.
 */
#include "celp/celp_voc.h"

#include <algorithm>

namespace varkel::celp {

void VocBlockWriter::Put(const std::uint8_t* samples, std::size_t n) {
  static constexpr std::uint8_t kFirstHeader[] = {0x01, 0x82, 0x70, 0x00, 0x98, 0x00};
  static constexpr std::uint8_t kNextHeader[] = {0x02, 0x80, 0x70, 0x00};
  while (n > 0) {
    // A full block is closed only when more samples arrive, so Finish after exactly 28800 adds no
    // padding and no empty block.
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

// After 30000 samples the second block holds 1200 and gets 27600 fill bytes, which Samples() does
// not count. With no samples, only the terminator is written.
void VocBlockWriter::Finish() {
  // 127, not 128: the old decoder's fill, kept for its bytes.
  if (!first_) {
    for (; count_ < kBlockSamples; ++count_) out_.Put(0x7F);
  }
  out_.Put(0x00);
}

}  // namespace varkel::celp
