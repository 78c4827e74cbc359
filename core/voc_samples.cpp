/*
 * Walks the blocks of a VOC stream and hands their sound to a sink as mono 8-bit samples, or only
 * tests the blocks when the sink is empty. ReadVocSamples builds one Walk per call; its Run loop
 * takes each block head, checks it and passes sound to Samples and silence to Silence, and a
 * result other than kEndOfData ends the walk at once. Two things carry over between blocks: the
 * channel count for continuations and the settings of an extended block.
 */
#include "core/voc_samples.h"

#include <algorithm>
#include <array>

#include "core/voc_blocks.h"

namespace varkel {

namespace {

constexpr std::uint8_t kSilence = 128;
constexpr std::uint64_t kLowestDivisor = 256 - 157;   // 1,000,000 / 99 samples/s
constexpr std::uint64_t kHighestDivisor = 256 - 147;  // 1,000,000 / 109 samples/s

// The divisor d of rate = 1,000,000 / d, times 256, lies in the modem's range.
bool IsModemDivisor256(std::uint64_t d256) {
  // Scaling by 256 keeps the fraction without a division. The range is 25344 to 27904; two
  // channels at extended time constant 52224 give 2 * 13312 = 26624, which is divisor 104.
  return d256 >= kLowestDivisor * 256 && d256 <= kHighestDivisor * 256;
}

class Walk {
 public:
  Walk(ByteReader& bytes, const VocSampleRules& rules, const VocSampleSink& sink)
      : blocks_(bytes), rules_(rules), sink_(sink) {}

  VocSamplesEnd Run() {
    VocBlock b;
    while (blocks_.Next(b)) {
      if (b.type == kVocTerminator) return VocSamplesEnd::kTerminator;
      // Must come before the switch, which relies on the fields of the head.
      if (b.headCut) return VocSamplesEnd::kTruncated;
      VocSamplesEnd end = VocSamplesEnd::kEndOfData;
      switch (b.type) {
        case kVocSound: {
          unsigned channels = 1;
          std::uint8_t pack = b.pack;
          bool rate_ok = IsModemRate(b.timeConstant);
          // Extended settings replace the block's own rate and pack for one sound block; clearing
          // the flag lets the next one go by its own head again.
          if (extended_.set) {
            channels = extended_.channels;
            pack = extended_.pack;
            rate_ok = extended_.rateOk;
            extended_.set = false;
          }
          // Rate comes before pack, so a block that fails both ends with kBadRate.
          if (!rate_ok) return VocSamplesEnd::kBadRate;
          if (pack != 0) return VocSamplesEnd::kPacked;
          channels_ = channels;
          end = Samples(channels);
          break;
        }
        case kVocContinuation:
          end = Samples(channels_);
          break;
        case kVocSilence:
          if (!b.short_length()) end = Silence(b.silenceLength);
          // A continuation that follows silence is read as mono, whatever came before.
          channels_ = 1;
          break;
        case kVocExtended:
          if (b.short_length()) {
            if (rules_.stopAtUnknown) return VocSamplesEnd::kOtherBlock;
            break;
          }
          extended_.set = true;
          extended_.channels = b.channels;
          extended_.pack = b.pack;
          extended_.rateOk = IsModemDivisor256(std::uint64_t{b.channels} * (65536u - b.extendedTimeConstant));
          break;
        // The rate test multiplies instead of dividing, so nothing is rounded: 9175 to 10101 pass,
        // as 10101 * 99 = 999,999 but 10102 * 99 = 1,000,098.
        case kVocSoundNew:
          if (b.short_length() || b.codec != kVocCodecPcm8 || b.bits != 8 || b.channels < 1 ||
              b.channels > 2) {
            if (rules_.stopAtUnknown) return VocSamplesEnd::kPacked;
            break;
          }
          // 1,000,000 / rate within 99..109.
          if (std::uint64_t{b.rate} * kLowestDivisor > 1000000 ||
              std::uint64_t{b.rate} * kHighestDivisor < 1000000)
            return VocSamplesEnd::kBadRate;
          channels_ = b.channels;
          end = Samples(b.channels);
          break;
        case kVocMarker:
        case kVocText:
        case kVocRepeatStart:
        case kVocRepeatEnd:
          break;
        default:
          if (rules_.stopAtUnknown) return VocSamplesEnd::kOtherBlock;
          break;
      }
      if (end != VocSamplesEnd::kEndOfData) return end;
      // Tested after the data, so the sink has already had the samples present in a cut block, and
      // kStopped wins over kTruncated.
      if (b.Truncated()) return VocSamplesEnd::kTruncated;
      // Every block but a sound block ends where its length says (a sound
      // block at least after its pack byte).
      if (b.type != kVocSound) blocks_.NextAt(b.body + b.length);
    }
    return VocSamplesEnd::kEndOfData;
  }

 private:
  VocSamplesEnd Samples(unsigned channels) {
    if (!sink_) {
      blocks_.SkipData();
    } else if (channels == 1) {
      for (auto piece = blocks_.Data(); !piece.empty(); piece = blocks_.Data()) {
        const bool go_on = sink_(piece.data(), piece.size());
        blocks_.Consume(piece.size());
        if (!go_on) return VocSamplesEnd::kStopped;
      }
    } else {
      // Frames may straddle two pieces of the buffer.
      std::uint64_t bytes = blocks_.DataLeft() & ~std::uint64_t{1};
      // First byte of a frame whose second byte has not been seen yet; -1 can't be a sample, so it
      // marks that none is waiting.
      int left = -1;
      while (bytes > 0) {
        auto piece = blocks_.Data();
        // A file that ends early runs out of pieces while bytes is still above 0; without this the
        // loop would not end.
        if (piece.empty()) break;
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>({piece.size(), bytes, mixed_.size()}));
        std::size_t m = 0;
        for (std::size_t i = 0; i < n; ++i) {
          if (left < 0) {
            left = piece[i];
          } else {
            mixed_[m++] = static_cast<std::uint8_t>((left + piece[i]) / 2);
            left = -1;
          }
        }
        blocks_.Consume(n);
        bytes -= n;
        // A piece of one byte may complete no frame, and the sink is not called for an empty run.
        if (m > 0 && !sink_(mixed_.data(), m)) return VocSamplesEnd::kStopped;
      }
    }
    return VocSamplesEnd::kEndOfData;
  }

  VocSamplesEnd Silence(std::uint64_t n) {
    if (!sink_) return VocSamplesEnd::kEndOfData;
    std::array<std::uint8_t, 1024> quiet;
    quiet.fill(kSilence);
    // A length of 2500 goes out as runs of 1024, 1024 and 452.
    while (n > 0) {
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, quiet.size()));
      if (!sink_(quiet.data(), take)) return VocSamplesEnd::kStopped;
      n -= take;
    }
    return VocSamplesEnd::kEndOfData;
  }

  VocBlockReader blocks_;
  // Both are references, so the caller's rules and sink must outlive the walk.
  const VocSampleRules& rules_;
  const VocSampleSink& sink_;
  unsigned channels_ = 1;  // of the last sound block, for its continuations
  struct {
    bool set = false;
    unsigned channels = 1;
    std::uint8_t pack = 0;
    bool rateOk = false;
  } extended_;
  std::array<std::uint8_t, 8192> mixed_;
};

}  // namespace

bool IsModemRate(std::uint8_t tc) { return tc >= 147 && tc <= 157; }

VocSamplesEnd ReadVocSamples(ByteReader& bytes, const VocSampleRules& rules,
                             const VocSampleSink& sink) {
  Walk walk(bytes, rules, sink);
  return walk.Run();
}

}  // namespace varkel
