// ZVD data decoded and encoded in runs: the coders' array loops between a
// byte reader and whoever takes the samples or the coded bytes, with the
// volume applied on the way.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/adpcm.h"
#include "core/adpcm_search.h"
#include "core/byte_io.h"
#include "core/celp_coder.h"

namespace varkel {

// Samples pass through the coder's array loops in runs of this many, in
// local arrays: the loops then store through no pointer that may alias the
// writer's own members.
inline constexpr std::size_t kBatchBytes = 16384;

// Volume scaling: x * volume / 10, truncated. The decoding side writes one
// byte and clips at 255; the encoding side hands the full value to the coder.
struct VolumeTables {
  std::uint8_t decode[256];
  std::int16_t encode[256];

  bool identity = true;  // volume 10: every byte as it is

  explicit VolumeTables(unsigned volume) {
    for (unsigned x = 0; x < 256; ++x) {
      const unsigned v = x * volume * 10 / 100;
      decode[x] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
      encode[x] = static_cast<std::int16_t>(v);
      if (v != x) identity = false;
    }
  }
};

// Decodes ZVD data from the reader into runs(span of samples), unscaled,
// until `data_bytes` have been taken, the file ends, or stop() says so
// (checked after each block the reader fetched, or before each group or
// frame). Returns the number of samples decoded. A final 3-bit group of one
// or two bytes is completed with zero bytes. Data that ends before
// `data_bytes` has shrunk: in.Failure() says so. The samples are decoded by the
// coder's own loops into a local array and handed on from there.
template <class Runs, class Stop>
std::uint64_t DecodeAdpcmRuns(ByteReader& in, std::uint8_t bits, std::uint64_t data_bytes, Runs&& runs,
                              Stop&& stop) {
  AdpcmCoder coder(bits);
  std::array<std::uint8_t, kBatchBytes> buf;
  std::size_t n = 0;
  auto flush = [&] {
    if (n > 0) runs(std::span<const std::uint8_t>(buf.data(), n));
    n = 0;
  };
  std::uint64_t consumed = 0, samples = 0;
  if (stop()) return 0;
  if (bits == 1) {
    while (consumed < data_bytes) {
      auto avail = in.Buffered();
      if (avail.empty()) {
        flush();
        if (in.Peek().empty() || stop()) break;
        continue;
      }
      // As many bytes as the array has room for, in one run of the coder.
      const std::size_t take = std::min<std::uint64_t>(std::min(avail.size(), (buf.size() - n) / 4),
                                                       data_bytes - consumed);
      if (take == 0) {
        flush();
        continue;
      }
      DecodeAdpcm2(coder, avail.data(), take, buf.data() + n);
      n += 4 * take;
      in.Consume(take);
      consumed += take;
      samples += 4 * take;
    }
    flush();
    return samples;
  }
  while (consumed < data_bytes) {
    flush();
    if (stop()) break;
    // Whole groups straight from the buffer; a group across its end, or the
    // last one, byte by byte.
    auto avail = in.Buffered();
    const std::size_t whole = std::min(
        static_cast<std::size_t>(std::min<std::uint64_t>(avail.size(), data_bytes - consumed)) / 3, buf.size() / 8);
    if (whole > 0) {
      DecodeAdpcm3(coder, avail.data(), whole, buf.data());  // empty after the flush above
      n = 8 * whole;
      in.Consume(3 * whole);
      consumed += 3 * whole;
      samples += 8 * whole;
      continue;
    }
    std::uint8_t g[3] = {0, 0, 0};
    std::size_t got = 0;
    while (got < 3 && consumed + got < data_bytes && in.Get(g[got])) ++got;
    if (got == 0) break;
    DecodeAdpcm3(coder, g, 1, buf.data());  // empty after the flush above
    n = 8;
    consumed += got;
    samples += 8;
    if (got < 3) break;
  }
  flush();
  return samples;
}

// CELP frames through the registered decoder, one run per frame; a final
// partial frame is not decoded.
template <class Runs, class Stop>
std::uint64_t DecodeCelpRuns(ByteReader& in, CelpFrameDecoder& decoder, std::uint64_t data_bytes,
                             Runs&& runs, Stop&& stop) {
  std::array<std::uint8_t, CelpFrameDecoder::kFrameBytes> frame;
  std::array<std::uint8_t, CelpFrameDecoder::kFrameSamples> out;
  std::uint64_t consumed = 0, samples = 0;
  while (consumed + frame.size() <= data_bytes && !stop()) {
    if (in.Read(frame.data(), frame.size()) != frame.size()) break;
    consumed += frame.size();
    decoder.DecodeFrame(frame, out);
    runs(std::span<const std::uint8_t>(out.data(), out.size()));
    samples += out.size();
  }
  return samples;
}

// The data of either kind: CELP frames when there is a decoder, ADPCM of
// `bits` otherwise.
template <class Runs, class Stop>
std::uint64_t DecodeRuns(ByteReader& in, CelpFrameDecoder* celp, std::uint8_t bits, std::uint64_t data_bytes,
                         Runs&& runs, Stop&& stop) {
  return celp ? DecodeCelpRuns(in, *celp, data_bytes, runs, stop) : DecodeAdpcmRuns(in, bits, data_bytes, runs, stop);
}

// Decodes with the runs handed to put(span) after the volume.
template <class Put, class Stop>
std::uint64_t DecodeScaled(ByteReader& in, CelpFrameDecoder* celp, std::uint8_t bits, std::uint64_t data_bytes,
                           const VolumeTables& volume, Put&& put, Stop&& stop) {
  std::array<std::uint8_t, kBatchBytes> scaled;
  auto runs = [&](std::span<const std::uint8_t> run) {
    if (volume.identity) return put(run);
    for (std::size_t i = 0; i < run.size(); ++i) scaled[i] = volume.decode[run[i]];
    put(std::span<const std::uint8_t>(scaled.data(), run.size()));
  };
  return DecodeRuns(in, celp, bits, data_bytes, runs, stop);
}

// The encoder of a conversion into ZVD: the plain one, or above search
// level 0 the searching one, which takes the samples on the 16-bit scale.
class DataCoder {
 public:
  DataCoder(std::uint8_t bits, int search) : plain_(bits) {
    if (search > 0) search_.emplace(bits, search);
  }

  // n samples on the 8-bit scale (louder ones too) into out, which holds
  // AdpcmSearchEncoder::MaxBytes(n); returns the bytes completed.
  template <class Sample>
  std::size_t Encode(const Sample* samples, std::size_t n, std::uint8_t* out) {
    if (!search_) return EncodeAdpcm(plain_, samples, n, out);
    std::array<std::int16_t, 1024> wide;
    std::size_t written = 0;
    for (std::size_t done = 0; done < n;) {
      const std::size_t take = std::min(n - done, wide.size());
      for (std::size_t i = 0; i < take; ++i)
        wide[i] = static_cast<std::int16_t>(std::clamp((samples[done + i] - 128) * 256, -32768, 32767));
      written += search_->Encode(wide.data(), take, out + written);
      done += take;
    }
    return written;
  }

  // The codes the search still holds, after the last sample; put(span)
  // takes their bytes.
  template <class Put>
  void Finish(Put&& put) {
    if (!search_) return;
    std::array<std::uint8_t, AdpcmSearchEncoder::MaxBytes(0)> bytes;
    put(std::span<const std::uint8_t>(bytes.data(), search_->Finish(bytes.data())));
  }

 private:
  AdpcmCoder plain_;
  std::optional<AdpcmSearchEncoder> search_;
};

// Encodes n samples after the volume, in runs of the coder's array loop;
// the coded bytes go to put(span).
template <class Put>
void EncodeScaled(DataCoder& coder, const VolumeTables& volume, const std::uint8_t* samples, std::size_t n,
                  Put&& put) {
  std::array<std::int16_t, kBatchBytes> scaled;
  std::array<std::uint8_t, AdpcmSearchEncoder::MaxBytes(kBatchBytes)> bytes;
  for (std::size_t done = 0; done < n;) {
    const std::size_t take = std::min(n - done, kBatchBytes);
    const std::uint8_t* run = samples + done;
    std::size_t k;
    if (volume.identity) {
      k = coder.Encode(run, take, bytes.data());
    } else {
      for (std::size_t i = 0; i < take; ++i) scaled[i] = volume.encode[run[i]];
      k = coder.Encode(scaled.data(), take, bytes.data());
    }
    put(std::span<const std::uint8_t>(bytes.data(), k));
    done += take;
  }
}

// Decoded samples of `data_bytes` of ZVD data in a compression.
inline std::uint64_t DecodedSampleCount(std::uint8_t compression, std::uint64_t data_bytes) {
  switch (compression) {
    case 0: return data_bytes / CelpFrameDecoder::kFrameBytes * CelpFrameDecoder::kFrameSamples;
    case 1: return data_bytes * 4;
    default: return (data_bytes + 2) / 3 * 8;
  }
}

}  // namespace varkel
