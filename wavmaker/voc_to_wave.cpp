#include "wavmaker/voc_to_wave.h"

#include <cmath>

#include "core/le.h"

namespace varkel::wave {

namespace {

constexpr std::uint8_t kSilence = 128;

// One source frame; `r` equals `l` for mono.
struct Frame {
  int l, r;
};

template <int Cs>
inline Frame ReadFrame(ByteSource& in) {
  int l = static_cast<std::uint8_t>(in.Get());
  int r = Cs == 2 ? static_cast<std::uint8_t>(in.Get()) : l;
  return {l, r};
}

// Writes a frame of target channels: the byte twice for mono to stereo, the
// mean of both channels for stereo to mono.
template <int Cs, int Ct>
inline void PutFrame(ByteSink& out, Frame f) {
  if constexpr (Ct == 1) {
    out.Put(static_cast<std::uint8_t>(Cs == 2 ? (f.l + f.r) / 2 : f.l));
  } else {
    out.Put(static_cast<std::uint8_t>(f.l));
    out.Put(static_cast<std::uint8_t>(f.r));
  }
}

// The extra frame between two source frames when T <= 2S.
template <int Cs, int Ct>
inline void PutAverage(ByteSink& out, Frame p, Frame c) {
  if constexpr (Cs == 2 && Ct == 1) {
    out.Put(static_cast<std::uint8_t>((p.l + p.r + c.l + c.r) / 4));
  } else {
    PutFrame<Cs, Ct>(out, {(p.l + c.l) / 2, (p.r + c.r) / 2});
  }
}

// previous + (current - previous) / n, the division truncating towards zero.
inline int Step(int p, int c, int n) { return p + (c - p) / n; }

template <int Cs, int Ct>
void Convert(ByteSource& in, ByteSink& out, std::uint64_t frames, std::uint32_t S, std::uint32_t T) {
  if (frames == 0) return;
  const std::uint32_t D = T > S ? T - S : S - T;
  std::uint32_t A = 0;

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
    const int n = static_cast<int>(T / S) - 1;
    Frame prev = ReadFrame<Cs>(in);
    for (std::uint64_t k = 1; k < frames; ++k) {
      A += D;
      PutFrame<Cs, Ct>(out, prev);
      Frame cur = ReadFrame<Cs>(in);
      if constexpr (Cs == 2 && Ct == 1) {
        int inserted = prev.l;
        while (A > S) {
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
    PutFrame<Cs, Ct>(out, prev);
    return;
  }
  if (static_cast<std::uint64_t>(S) <= 2ull * T) {
    PutFrame<Cs, Ct>(out, ReadFrame<Cs>(in));
    for (std::uint64_t k = 1; k < frames; ++k) {
      Frame cur = ReadFrame<Cs>(in);
      A += D;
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
    if (A >= T) {
      A -= T;
    } else {
      PutFrame<Cs, Ct>(out, cur);
      A += D;
    }
  }
}

std::uint32_t Read16(ByteSource& in, bool& end) {
  int a = in.Get();
  int b = in.Get();
  if (b == ByteSource::kEnd) end = true;
  return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8;
}

}  // namespace

std::array<std::uint8_t, kWaveHeaderBytes> WaveHeader(const WaveOptions& o, std::uint32_t outBytes) {
  std::array<std::uint8_t, kWaveHeaderBytes> h{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                               'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0};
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

std::uint32_t SourceRateOf(std::uint8_t tc) {
  if (tc == 166) return 11025;
  if (tc == 211) return 22050;
  return VocSampleRate(tc, RateRounding::kDown);
}

void ConvertDataBlock(ByteSource& in, ByteSink& out, std::uint64_t bytes, std::uint32_t S, int Cs,
                      const WaveOptions& o) {
  const std::uint32_t T = o.rate;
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

void WriteSilence(ByteSink& out, std::uint16_t n, std::uint8_t tc, const WaveOptions& o) {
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
  ConvertDataBlock(in_, out_, std::min(bytes, in_.Remaining()), rate, sourceChannels_, options_);
  sourceChannels_ = 1;
}

BlockWalker::Next BlockWalker::Step(bool inLoop) {
  int type = in_.Get();
  if (type == ByteSource::kEnd || type == 0) return Next::Ended;
  std::uint8_t len[3];
  if (in_.Read(len, 3) != 3) return Next::Ended;
  const std::uint32_t L = len[0] | len[1] << 8 | static_cast<std::uint32_t>(len[2]) << 16;
  const std::uint64_t end = in_.Position() + L;
  bool eof = false;

  switch (type) {
    case 1: {
      int tc = in_.Get();
      int pack = in_.Get();
      if (pack == ByteSource::kEnd) return Next::Ended;
      if (sourceRate_ == 0) sourceRate_ = SourceRateOf(static_cast<std::uint8_t>(tc));
      std::uint64_t bytes = L >= 2 ? L - 2 : 0;
      if (pack != 0) {
        if (console_) std::fputs("Pack data, skip \n", console_);
      } else {
        DataBlock(bytes);
      }
      break;
    }
    case 2:
      DataBlock(L);
      break;
    case 3: {
      std::uint32_t n = Read16(in_, eof);
      int tc = in_.Get();
      if (eof || tc == ByteSource::kEnd) return Next::Ended;
      if (options_.expandSilence) WriteSilence(out_, static_cast<std::uint16_t>(n), static_cast<std::uint8_t>(tc), options_);
      break;
    }
    case 6: {
      if (inLoop) break;  // loops do not nest
      std::uint32_t count = Read16(in_, eof);
      if (eof) return Next::Ended;
      const std::uint32_t passes = options_.expandLoops && count != 65535 ? count + 1 : 1;
      bool ended = false;
      for (std::uint32_t p = 0; p < passes && !Stopped(); ++p) {
        in_.SeekTo(end);
        Next r;
        while ((r = Step(true)) == Next::Go && !Stopped()) {
        }
        if (r == Next::Ended) ended = true;
      }
      // Goes on after the type-7 block of the last pass.
      return ended || Stopped() ? Next::Ended : Next::Go;
    }
    case 7:
      if (inLoop) {
        in_.SeekTo(end);
        return Next::LoopEnd;
      }
      break;
    case 8: {
      std::uint32_t t = Read16(in_, eof);
      in_.Get();  // pack, not used
      int mode = in_.Get();
      if (eof || mode == ByteSource::kEnd) return Next::Ended;
      sourceChannels_ = (mode & 1) ? 2 : 1;
      sourceRate_ = VocExtendedRate(static_cast<std::uint16_t>(t), static_cast<unsigned>(sourceChannels_),
                                    RateRounding::kDown);
      break;
    }
    default:  // 4 marker, 5 text, 9 and above: nothing to write
      break;
  }
  // Every block ends where its length says, whatever its fields held.
  in_.SeekTo(end);
  return Next::Go;
}

}  // namespace varkel::wave
