#include "wavmaker/wav_to_voc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/le.h"
#include "core/riff.h"
#include "core/voc_blocks.h"
#include "core/voc_writer.h"

namespace varkel::wave {

namespace {

// One frame of any supported layout as an unsigned 8-bit sample: the top
// byte of each channel, channels averaged.
inline std::uint8_t FrameSample(const std::uint8_t* f, unsigned channels, unsigned width) {
  unsigned sum = 0;
  for (unsigned ch = 0; ch < channels; ++ch) {
    // Samples are little-endian, so the last byte is the top one. Wider samples are signed, and
    // flipping the top bit maps them to unsigned: 0x8000 becomes 0, 0x0000 becomes 128.
    const std::uint8_t top = f[ch * width + width - 1];
    sum += width == 1 ? top : static_cast<std::uint8_t>(top ^ 0x80);  // signed to offset
  }
  return static_cast<std::uint8_t>(sum / channels);
}

}  // namespace

bool ParseWav(ByteReader& in, WavLayout& layout, std::string& why) {
  RiffReader riff(in);
  if (!riff.ReadWaveHead()) {
    why = "not a RIFF WAVE file";
    return false;
  }
  bool haveFormat = false;
  RiffChunk c;
  while (riff.Next(c)) {
    if (c.Is("fmt ")) {
      std::uint8_t f[40] = {};
      const std::size_t got = c.length < 16 ? 0 : riff.ReadBody(f, std::min<std::uint64_t>(c.length, 40));
      WaveFormat w;
      if (got < 16 || !ParseWaveFormat({f, got}, w)) {
        why = "format chunk too short";
        return false;
      }
      layout.channels = w.channels;
      layout.rate = w.rate;
      layout.blockAlign = w.blockAlign;
      layout.bits = w.bits;
      if (w.tag != kWaveFormatPcm) {
        why = "not integer PCM (format " + std::to_string(w.tag) + ")";
        return false;
      }
      const unsigned width = (layout.bits + 7u) / 8u;
      if (layout.channels == 0 || layout.channels > 8 || layout.bits == 0 || width > 4 || layout.blockAlign != layout.channels * width) {
        why = "unsupported sample layout (channels " + std::to_string(layout.channels) + ", bits " +
              std::to_string(layout.bits) + ")";
        return false;
      }
      if (layout.rate < kLowestWavRate || layout.rate > kHighestWavRate) {
        why = "sample rate " + std::to_string(layout.rate) + " outside 4000 to 44100";
        return false;
      }
      haveFormat = true;
    } else if (c.Is("data")) {
      if (!haveFormat) {
        why = "data chunk before the format chunk";
        return false;
      }
      layout.dataOffset = c.body;
      // A streaming writer leaves the size at its largest value.
      layout.dataBytes = c.available;
      return true;
    }
  }
  why = haveFormat ? "no data chunk" : "no format chunk";
  return false;
}

// Tries all 256 values and compares the distances as fractions by cross-multiplying, so nothing is
// rounded. For 11025, 165 is off by 3275 / 91, about 36, and 166 by 7750 / 90, about 86, so 165
// wins. On a tie the lower value stays.
std::uint8_t NearestTimeConstant(std::uint32_t rate) {
  // |1000000 / d - rate| compared as |1000000 - rate * d| / d, exactly.
  std::uint8_t best = 0;
  // A negative bestNum marks that no candidate has been taken yet.
  std::int64_t bestNum = -1, bestDen = 1;
  for (int tc = 0; tc < 256; ++tc) {
    const std::int64_t d = 256 - tc;
    const std::int64_t num = std::llabs(1000000 - static_cast<std::int64_t>(rate) * d);
    if (bestNum < 0 || num * bestDen < bestNum * d) {
      best = static_cast<std::uint8_t>(tc);
      bestNum = num;
      bestDen = d;
    }
  }
  return best;
}

bool WriteVoc(ByteReader& in, ByteWriter& out, const WavLayout& layout) {
  const unsigned width = (layout.bits + 7u) / 8u;
  const std::uint64_t frames = layout.dataBytes / layout.blockAlign;
  out.Put(kVocFileHeader);
  VocWriter voc(out, {.timeConstant = NearestTimeConstant(layout.rate)});
  voc.Begin(frames);

  in.Seek(layout.dataOffset);
  std::vector<std::uint8_t> buf(std::size_t{layout.blockAlign} * 4096);
  std::vector<std::uint8_t> mixed(4096);
  for (std::uint64_t left = frames; left > 0 && !out.Failed();) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(4096, left));
    const std::size_t bytes = n * layout.blockAlign;
    if (in.Read(buf.data(), bytes) != bytes) return false;  // the file shrank or failed
    if (layout.channels == 1 && width == 1) {
      voc.Put(std::span<const std::uint8_t>(buf.data(), bytes));
    } else {
      for (std::size_t k = 0; k < n; ++k) mixed[k] = FrameSample(&buf[k * layout.blockAlign], layout.channels, width);
      voc.Put(std::span<const std::uint8_t>(mixed.data(), n));
    }
    left -= n;
  }
  voc.Finish();
  return out.Flush();
}

}  // namespace varkel::wave
