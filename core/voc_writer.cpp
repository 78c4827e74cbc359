/*
 * Splits a run of samples into one sound block and as many continuation blocks as the layout calls
 * for. A Begin call picks how lengths are settled, Put and PutRepeated ask Room for space, which
 * opens the next block when needed, and Finish ends the list. The counters for the open block are
 * shared by all of these.
 */
#include "core/voc_writer.h"

#include <algorithm>

namespace varkel {

// With the default layout 16,777,214 samples become a sound block of 16,777,213 and a continuation
// of 1.
void VocWriter::Begin(std::uint64_t total) {
  mode_ = Mode::kKnown;
  remaining_ = total;
  StartBlock(total <= layout_.alone ? total : layout_.first);
}

// Writes nothing yet; Room opens the first block when a sample arrives.
void VocWriter::BeginPadded(std::uint8_t fill) {
  mode_ = Mode::kPadded;
  fill_ = fill;
}

void VocWriter::BeginPatched() {
  mode_ = Mode::kPatched;
  StartBlock(layout_.first);
}

void VocWriter::StartBlock(std::uint64_t samples) {
  // open_ is never cleared, so only the first block is a sound block.
  continuation_ = open_;
  open_ = true;
  head_ = out_.Count();
  blockLeft_ = samples;
  // 9600 samples in a sound block give 9602, stored low byte first as 82 25 00.
  inBlock_ = 0;
  // A patched length is 0 until the block closes.
  const std::uint64_t length = mode_ == Mode::kPatched ? 0 : samples + (continuation_ ? 0 : 2);
  out_.Put(continuation_ ? kVocContinuation : kVocSound);
  for (int i = 0; i < 3; ++i) out_.Put(static_cast<std::uint8_t>(length >> (8 * i)));
  if (!continuation_) {
    out_.Put(layout_.timeConstant);
    out_.Put(layout_.pack);
  }
}

void VocWriter::CloseBlock() {
  if (mode_ != Mode::kPatched || !open_) return;
  const std::uint64_t length = inBlock_ + (continuation_ ? 0 : 2);
  const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length >> 16)};
  out_.Patch(head_ + 1, bytes);
}

// Blocks open only on demand, so data that exactly fills one leaves no empty continuation behind.
// A result of 0 makes the callers drop the rest.
std::uint64_t VocWriter::Room() {
  if (open_ && blockLeft_ > 0) return blockLeft_;
  switch (mode_) {
    case Mode::kNone: return 0;
    case Mode::kKnown:
      if (remaining_ == 0) return 0;
      StartBlock(std::min(remaining_, layout_.next));
      break;
    case Mode::kPadded: StartBlock(open_ ? layout_.next : layout_.first); break;
    case Mode::kPatched:
      // Must precede StartBlock, which overwrites head_, inBlock_ and continuation_.
      CloseBlock();
      StartBlock(layout_.next);
      break;
  }
  return blockLeft_;
}

void VocWriter::Put(std::span<const std::uint8_t> samples) {
  while (!samples.empty()) {
    const std::uint64_t room = Room();
    if (room == 0) return;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), room));
    out_.Put(samples.first(take));
    blockLeft_ -= take;
    inBlock_ += take;
    // remaining_ stays 0 outside kKnown; the min keeps it from wrapping.
    remaining_ -= std::min<std::uint64_t>(remaining_, take);
    samples = samples.subspan(take);
  }
}

void VocWriter::PutRepeated(std::uint8_t sample, std::uint64_t n) {
  while (n > 0) {
    const std::uint64_t room = Room();
    if (room == 0) return;
    const std::uint64_t take = std::min(n, room);
    out_.PutRepeated(sample, take);
    blockLeft_ -= take;
    inBlock_ += take;
    remaining_ -= std::min(remaining_, take);
    n -= take;
  }
}

void VocWriter::Finish() {
  if (mode_ == Mode::kNone) return;
  if (mode_ == Mode::kPadded && open_) out_.PutRepeated(fill_, blockLeft_);
  // inBlock_ does not count the terminator, so patching the length afterwards is still exact.
  out_.Put(kVocTerminator);
  CloseBlock();
}

}  // namespace varkel
