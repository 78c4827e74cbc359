// Writing the sound of a VOC file: one sound data block (type 1) that goes on
// in continuation blocks (type 2) where its 24-bit length runs out, and the
// terminator. Each program keeps its own layout (the block sizes, the time
// constant, the pack byte) and says when the lengths are known:
//
//   out.Put(kVocFileHeader);
//   VocWriter voc(out, {.first = kVocChunk, .next = kVocChunk});
//   voc.Begin(total);           // or BeginPadded(0x7F), BeginPatched()
//   voc.Put(samples); ...
//   voc.Finish();               // the last block closed, the terminator
#pragma once

#include <cstdint>
#include <span>

#include "core/byte_io.h"
#include "core/voc_blocks.h"

namespace varkel {

// The most samples a length of 24 bits announces: a sound block's length
// counts its time constant and pack byte as well.
inline constexpr std::uint64_t kVocMaxSoundSamples = 0xFFFFFF - 2;
inline constexpr std::uint64_t kVocMaxContinuationSamples = 0xFFFFFF;

struct VocSoundLayout {
  std::uint8_t timeConstant = kVocTimeConstant;
  std::uint8_t pack = 0;
  // Samples of the sound block when it holds them all.
  std::uint64_t alone = kVocMaxSoundSamples;
  // Samples of the sound block when continuation blocks follow, and of each
  // continuation block at most.
  std::uint64_t first = kVocMaxSoundSamples;
  std::uint64_t next = kVocMaxContinuationSamples;
};

class VocWriter {
 public:
  VocWriter(ByteWriter& out, const VocSoundLayout& layout) : out_(out), layout_(layout) {}

  // The lengths of `total` samples, written as each block starts; the
  // samples put must come to that many (more are dropped).
  void Begin(std::uint64_t total);
  // Every block written full; Finish fills the last one up with `fill`. No
  // block at all when no sample comes.
  void BeginPadded(std::uint8_t fill);
  // Each block's length put in when the block closes (the output must let
  // bytes written before be written over).
  void BeginPatched();
  bool Begun() const { return mode_ != Mode::kNone; }

  void Put(std::span<const std::uint8_t> samples);
  void PutRepeated(std::uint8_t sample, std::uint64_t n);

  // Closes the open block and writes the terminator; nothing before Begin.
  void Finish();

 private:
  enum class Mode { kNone, kKnown, kPadded, kPatched };

  std::uint64_t Room();  // samples the open block takes still, a new one started when it is full
  void StartBlock(std::uint64_t samples);
  void CloseBlock();

  ByteWriter& out_;
  VocSoundLayout layout_;
  Mode mode_ = Mode::kNone;
  std::uint8_t fill_ = 0;
  bool open_ = false;           // a block's head is written
  bool continuation_ = false;   // the open block is of type 2
  std::uint64_t remaining_ = 0;  // kKnown: samples still to come
  std::uint64_t blockLeft_ = 0;  // room in the open block
  std::uint64_t inBlock_ = 0;    // samples in the open block
  std::uint64_t head_ = 0;       // where the open block's type byte stands
};

}  // namespace varkel
