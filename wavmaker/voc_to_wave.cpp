/*
 * Walks the blocks of a VOC file and writes their sound as 8-bit WAVE samples at the target rate
 * and channel count. BlockWalker::Step handles one block at the position of in_, which the block
 * heads and the samples share, so each step must leave it at the next block. Sound data passes
 * through DataBlock and ConvertDataBlock to Convert, which picks one of five methods by the ratio
 * of the rates and writes frame by frame. The source rate lasts from block to block, while the
 * channel count falls back to mono after each converted data block. Repeat loops call Step again
 * and seek back for each pass.
 */
#include "wavmaker/voc_to_wave.h"

#include <cmath>

#include "core/le.h"

namespace varkel::wave {

namespace {

// The middle of the unsigned 8-bit range, where a wave is at rest.
constexpr std::uint8_t kSilence = 128;

// One source frame; `r` equals `l` for mono.
struct Frame {
  int l, r;
};

// Past the end of the data a byte reads as 255.
inline int ByteOf(ByteReader& in) {
  std::uint8_t b = 0xFF;
  in.Get(b);
  return b;
}

template <int Cs>
inline Frame ReadFrame(ByteReader& in) {
  int l = ByteOf(in);
  int r = Cs == 2 ? ByteOf(in) : l;
  return {l, r};
}

// Writes a frame of target channels: the byte twice for mono to stereo, the
// mean of both channels for stereo to mono.
template <int Cs, int Ct>
inline void PutFrame(ByteWriter& out, Frame f) {
  if constexpr (Ct == 1) {
    out.Put(static_cast<std::uint8_t>(Cs == 2 ? (f.l + f.r) / 2 : f.l));
  } else {
    out.Put(static_cast<std::uint8_t>(f.l));
    out.Put(static_cast<std::uint8_t>(f.r));
  }
}

// The extra frame between two source frames when T <= 2S.
template <int Cs, int Ct>
inline void PutAverage(ByteWriter& out, Frame p, Frame c) {
  // One division of the whole sum, not a mean of means: (1, 0) and (0, 3) give 4 / 4 = 1, while
  // averaging each channel first gives 0 and 1, whose mean truncates to 0.
  if constexpr (Cs == 2 && Ct == 1) {
    out.Put(static_cast<std::uint8_t>((p.l + p.r + c.l + c.r) / 4));
  } else {
    PutFrame<Cs, Ct>(out, {(p.l + c.l) / 2, (p.r + c.r) / 2});
  }
}

// previous + (current - previous) / n, the division truncating towards zero.
inline int Step(int p, int c, int n) { return p + (c - p) / n; }

template <int Cs, int Ct>
void Convert(ByteReader& in, ByteWriter& out, std::uint64_t frames, std::uint32_t S, std::uint32_t T) {
  // The methods below that handle a first frame ahead of their loop rely on there being one.
  if (frames == 0) return;
  const std::uint32_t D = T > S ? T - S : S - T;
  // Collects the rate difference frame by frame; passing a threshold inserts or drops a frame. It
  // starts at 0 for each block.
  std::uint32_t A = 0;

  // Rates this close are copied unchanged: 10989 against 11025 differs by only 36.
  if (D <= 120) {
    for (std::uint64_t k = 0; k < frames; ++k) PutFrame<Cs, Ct>(out, ReadFrame<Cs>(in));
    return;
  }
  if (S < T && static_cast<std::uint64_t>(T) <= 2ull * S) {
    Frame prev = ReadFrame<Cs>(in);
    PutFrame<Cs, Ct>(out, prev);
    for (std::uint64_t k = 1; k < frames; ++k) {
      Frame cur = ReadFrame<Cs>(in);
      A += D;
      // From 8000 to 11025, D is 3025 and A runs 3025, 6050, 9075: the third gap gets an average
      // and A falls to 1075. At exactly double the rate A only equals S in the first gap, which
      // gets none; each later gap gets one.
      if (A > S) {
        A -= S;
        PutAverage<Cs, Ct>(out, prev, cur);
      }
      PutFrame<Cs, Ct>(out, cur);
      prev = cur;
    }
    return;
  }
  if (S < T) {
    // T is above 2S here, so T / S is at least 2 and n at least 1, which Step needs as its
    // divisor. From 8000 to 44100, n is 4 and a gap takes 4 or 5 inserted frames.
    const int n = static_cast<int>(T / S) - 1;
    Frame prev = ReadFrame<Cs>(in);
    for (std::uint64_t k = 1; k < frames; ++k) {
      A += D;
      PutFrame<Cs, Ct>(out, prev);
      Frame cur = ReadFrame<Cs>(in);
      if constexpr (Cs == 2 && Ct == 1) {
        int inserted = prev.l;
        while (A > S) {
          // Each inserted value feeds the next: from (100, 100) to (120, 120) they run 110, 112,
          // 113.
          inserted = (inserted + prev.r + cur.l + cur.r) / 4;
          out.Put(static_cast<std::uint8_t>(inserted));
          A -= S;
        }
      } else {
        const Frame mid{Step(prev.l, cur.l, n), Step(prev.r, cur.r, n)};
        while (A > S) {
          PutFrame<Cs, Ct>(out, mid);
          A -= S;
        }
      }
      prev = cur;
    }
    // The loop writes a frame only when it reads the one after it, so the last, or a single one,
    // is written here.
    PutFrame<Cs, Ct>(out, prev);
    return;
  }
  if (static_cast<std::uint64_t>(S) <= 2ull * T) {
    PutFrame<Cs, Ct>(out, ReadFrame<Cs>(in));
    for (std::uint64_t k = 1; k < frames; ++k) {
      Frame cur = ReadFrame<Cs>(in);
      A += D;
      // From 22050 to 11025 mono first drops frame 2 and stereo frame 3, then both drop every
      // second frame.
      if (Cs == 2 ? A > S : A >= S) {
        A -= S;
      } else {
        PutFrame<Cs, Ct>(out, cur);
      }
    }
    return;
  }
  for (std::uint64_t k = 0; k < frames; ++k) {
    Frame cur = ReadFrame<Cs>(in);
    // From 44100 to 11025, D is 33075: a kept frame raises A to that, the next three each take
    // 11025 off, and the fifth is kept again.
    if (A >= T) {
      A -= T;
    } else {
      PutFrame<Cs, Ct>(out, cur);
      A += D;
    }
  }
}


}  // namespace

std::array<std::uint8_t, kWaveHeaderBytes> WaveHeader(const WaveOptions& o, std::uint32_t outBytes) {
  std::array<std::uint8_t, kWaveHeaderBytes> h{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                               'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0};
  // The RIFF size counts the pad byte and the data size does not: 5 bytes give 42 here and 5 at
  // offset 40. The 36 is the header without its first 8 bytes.
  Put32(&h[4], (outBytes + (outBytes & 1u)) + 36);
  Put16(&h[22], o.channels);
  Put32(&h[24], o.rate);
  Put32(&h[28], o.channels * o.rate);
  Put16(&h[32], o.channels);
  Put16(&h[34], 8);
  h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
  Put32(&h[40], outBytes);
  return h;
}

// By the usual formula, 1000000 / (256 - tc), 211 would give 22222, which is 172 away from 22050
// and too far for Convert to copy the block unchanged.
std::uint32_t SourceRateOf(std::uint8_t tc) {
  if (tc == 166) return 11025;
  if (tc == 211) return 22050;
  return VocSampleRate(tc, RateRounding::kDown);
}

void ConvertDataBlock(ByteReader& in, ByteWriter& out, std::uint64_t bytes, std::uint32_t S, int Cs,
                      const WaveOptions& o) {
  const std::uint32_t T = o.rate;
  // The limit of 120 used with D below has to match the one in Convert.
  const std::uint32_t D = T > S ? T - S : S - T;
  if (Cs == 2) {
    if (o.channels == 2) Convert<2, 2>(in, out, bytes / 2, S, T);
    else Convert<2, 1>(in, out, bytes / 2, S, T);
  } else if (o.channels == 2) {
    Convert<1, 2>(in, out, bytes, S, T);
  } else {
    // Without a rate change mono is copied in pairs; an odd last byte drops.
    Convert<1, 1>(in, out, D <= 120 ? bytes & ~std::uint64_t{1} : bytes, S, T);
  }
}

void WriteSilence(ByteWriter& out, std::uint16_t n, std::uint8_t tc, const WaveOptions& o) {
  // The plain formula, without the exceptions of SourceRateOf. With n = 1000 and a rate of 10000,
  // a 22050 target gets 2205 frames, or 4410 bytes in stereo.
  const double r = VocSampleRate(tc, RateRounding::kDown);
  const auto frames = static_cast<std::uint64_t>(std::trunc(n * static_cast<double>(o.rate) / r));
  for (std::uint64_t k = 0; k < frames * o.channels; ++k) out.Put(kSilence);
}

void BlockWalker::Run() {
  while (Step(false) == Next::Go && !Stopped()) {
  }
}

void BlockWalker::DataBlock(std::uint64_t bytes) {
  // A continuation before any rate is known plays at the suite's 9600.
  std::uint32_t rate = sourceRate_ != 0 ? sourceRate_ : SourceRateOf(kVocTimeConstant);
  // Cut to what the file still holds, so that a missing tail is not filled with 255s; the inner
  // min keeps the subtraction from wrapping when the position is past the end.
  ConvertDataBlock(in_, out_, std::min(bytes, in_.Size() - std::min(in_.Size(), in_.Position())), rate, sourceChannels_, options_);
  sourceChannels_ = 1;
}

BlockWalker::Next BlockWalker::Step(bool inLoop) {
  // The head reader is set to in_ again for each block, since samples and loops move in_ on their
  // own.
  blocks_.NextAt(in_.Position());
  VocBlock b;
  if (!blocks_.Next(b) || b.type == kVocTerminator || b.lengthCut) return Next::Ended;
  // A block whose fields the file cuts off ends the list.
  const bool fields = b.fields;
  const std::uint64_t end = b.body + b.length;

  switch (b.type) {
    case kVocSound: {
      if (!fields) return Next::Ended;
      // Only fills in an unknown rate: one set by an earlier sound block or by an extended block
      // stays in force.
      if (sourceRate_ == 0) sourceRate_ = SourceRateOf(b.timeConstant);
      if (b.pack != 0) {
        if (console_) std::fputs("Pack data, skip \n", console_);
      } else {
        in_.Seek(b.dataOffset);
        // The length includes the time constant and the packing byte; a length under 2 means no
        // samples.
        DataBlock(b.length >= 2 ? b.length - 2 : 0);
      }
      break;
    }
    case kVocContinuation:
      in_.Seek(b.body);
      DataBlock(b.length);
      break;
    case kVocSilence:
      if (!fields) return Next::Ended;
      if (options_.expandSilence) WriteSilence(out_, b.silenceLength, b.timeConstant, options_);
      break;
    case kVocRepeatStart: {
      if (inLoop) break;  // loops do not nest
      if (!fields) return Next::Ended;
      const std::uint32_t count = b.repeatCount;
      // The count gives the repeats after the first pass, so 2 means 3 passes. 65535 stands for an
      // endless loop and is played once.
      const std::uint32_t passes = options_.expandLoops && count != 65535 ? count + 1 : 1;
      bool ended = false;
      for (std::uint32_t p = 0; p < passes && !Stopped(); ++p) {
        in_.Seek(end);
        Next r;
        while ((r = Step(true)) == Next::Go && !Stopped()) {
        }
        if (r == Next::Ended) ended = true;
      }
      // Goes on after the type-7 block of the last pass.
      return ended || Stopped() ? Next::Ended : Next::Go;
    }
    case kVocRepeatEnd:
      if (inLoop) {
        // This return skips the common seek at the end, so the position is set here.
        in_.Seek(end);
        return Next::LoopEnd;
      }
      break;
    case kVocExtended:
      if (!fields) return Next::Ended;
      // Set before the rate, which is worked out from the channel count.
      sourceChannels_ = (b.mode & 1) ? 2 : 1;
      sourceRate_ = VocExtendedRate(b.extendedTimeConstant, static_cast<unsigned>(sourceChannels_),
                                    RateRounding::kDown);
      break;
    default:  // 4 marker, 5 text, 9 and above: nothing to write
      break;
  }
  // Every block ends where its length says, whatever its fields held.
  in_.Seek(end);
  return Next::Go;
}

}  // namespace varkel::wave
