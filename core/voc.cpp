/*
 * Reads a VOC file's block list and sums up its playing time, data bytes, highest rate, packing
 * and repeat mark. One pass walks the blocks in file order, carrying rate, pack and channels
 * along, because a continuation block is timed by what came before it and an extended block
 * describes the sound block that follows. The playing time is handed over only when the walk meets
 * a terminator; any other end returns the remaining fields as gathered so far.
 */
#include "core/voc.h"

#include <cmath>

#include "core/voc_blocks.h"
#include "platform/files.h"

namespace varkel {

std::string_view PackName(std::uint8_t pack) {
  return pack < PackNames.size() ? PackNames[pack] : std::string_view{};
}

// An unknown pack gets factor 0, so its blocks add no playing time.
double PackFactor(std::uint8_t pack) { return pack < PackFactors.size() ? PackFactors[pack] : 0.0; }

namespace {

// Each block is rounded on its own before it is added, so the total is a sum of whole hundredths.
std::int64_t RoundHalfAway(double v) { return std::llround(v); }

}  // namespace

VocInfo ReadVocInfo(std::string_view name, const VocContinuationObserver& on_continuation) {
  return WithFileInput(name, [&](ByteInput& input) { return ReadVocInfo(input, on_continuation); });
}

VocInfo ReadVocInfo(ByteInput& input, const VocContinuationObserver& on_continuation) {
  VocInfo info;
  const std::uint64_t size = input.Size();
  ByteReader bytes(input, 4096);
  // A file of 26 bytes or fewer has no header to skip.
  if (size > kVocFileHeaderSize) {
    std::array<std::uint8_t, kVocFileHeaderSize> header;
    if (bytes.Read(header.data(), header.size()) != header.size()) return info;
    bytes.Seek(VocFirstBlock(header, size));
  }

  std::int64_t total = 0;     // playing time so far, hundredths
  double current_rate = 0.0;  // frames per second; 0 until a sound data or silence block set it
  std::uint8_t current_pack = 0;
  unsigned current_channels = 1;
  // An extended block gives rate, pack and channels of the sound block after it.
  struct {
    bool set = false;
    double rate = 0.0;
    std::uint8_t pack = 0;
    unsigned channels = 1;
  } extended;

  VocBlockReader blocks(bytes);
  VocBlock b;
  while (blocks.Next(b)) {
    // The one place that sets Duration; blocks after the terminator are not looked at.
    if (b.type == kVocTerminator) {
      info.Duration = total;
      return info;
    }
    // A block without its fields ends the walk, since the values the cases below use would be
    // missing.
    if (!b.fields) return info;
    const std::int64_t l = b.length;
    switch (b.type) {
      case kVocSound: {
        info.DataBytes += l - 2;
        std::uint8_t pack = b.pack;
        current_rate = VocSampleRate(b.timeConstant);
        current_channels = 1;
        // The extended values replace the block's own, once: clearing the flag lets the next sound
        // block go by its own fields again.
        if (extended.set) {
          pack = extended.pack;
          current_rate = extended.rate;
          current_channels = extended.channels;
          extended.set = false;
        }
        info.Pack = pack;
        info.PackName = std::string(PackName(pack));
        current_pack = pack;
        if (current_rate > info.SampleRate) info.SampleRate = current_rate;
        // Any time counted earlier, even that of a silence, makes this a multi-block file.
        if (total > 0) info.MultiBlock = true;
        // Bytes times 100 over bytes per second gives hundredths: 20000 bytes at 10000 frames/s in
        // mono make 200, two seconds, before the pack factor stretches them.
        total += RoundHalfAway(static_cast<double>(l * 100) / (current_rate * current_channels) *
                               PackFactor(pack));
        break;
      }
      case kVocContinuation:
        info.DataBytes += l - 2;
        if (on_continuation) on_continuation(static_cast<std::int32_t>(l - 2));
        // A continuation before any rate has nothing to be timed by.
        if (current_rate > 0)
          total += RoundHalfAway(static_cast<double>(l * 100) / (current_rate * current_channels) *
                                 PackFactor(current_pack));
        break;
      case kVocSilence:
        // The silence's rate also becomes the one a following continuation is timed by, in mono;
        // the pack stays that of the last sound block.
        current_rate = VocSampleRate(b.timeConstant);
        current_channels = 1;
        if (current_rate > info.SampleRate) info.SampleRate = current_rate;
        total += RoundHalfAway(static_cast<double>(b.silenceLength * 100) / current_rate);
        blocks.NextAt(b.dataOffset);  // the walk goes on after the fields, whatever the length
        break;
      case kVocMarker:
        info.DataBytes += l - 2;
        blocks.NextAt(b.dataOffset);
        break;
      case kVocText:
        info.DataBytes += l - 2;
        break;
      case kVocRepeatStart:
        // Only the count is noted: the repeated blocks enter the playing time once.
        info.RepeatCount = b.repeatCount;
        info.HasRepeat = true;
        blocks.NextAt(b.dataOffset);
        break;
      case kVocRepeatEnd:
        blocks.NextAt(b.dataOffset);
        break;
      case kVocExtended:
        // Kept aside until the next block of type kVocSound takes it; a second extended block
        // before that replaces the first.
        if (!b.short_length())
          extended = {true, VocExtendedRate(b.extendedTimeConstant, b.channels), b.pack, b.channels};
        break;
      case kVocSoundNew: {
        // Only the 8-bit layout that the converters read is timed; others
        // are skipped as unknown blocks.
        if (b.short_length() || b.codec != kVocCodecPcm8 || b.bits != 8 || b.channels < 1 ||
            b.channels > 2 || b.rate == 0)
          break;
        // At 8 bits each channel takes one byte of a frame, so 44100 bytes at 22050 frames/s in
        // stereo last 100 hundredths.
        const unsigned frame_bytes = b.channels;
        current_rate = b.rate;
        current_channels = b.channels;
        // This layout is unpacked, and a continuation after it must not inherit an earlier block's
        // pack.
        current_pack = 0;
        if (current_rate > info.SampleRate) info.SampleRate = current_rate;
        if (total > 0) info.MultiBlock = true;
        total += RoundHalfAway(static_cast<double>(b.dataLength) * 100 /
                               (static_cast<double>(b.rate) * frame_bytes));
        break;
      }
      default:
        break;
    }
  }
  return info;
}

}  // namespace varkel
