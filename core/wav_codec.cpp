#include "core/wav_codec.h"

#include <cstring>

#include <algorithm>
#include <array>
#include <limits>

#include "core/codec_common.h"
#include "core/wav.h"
#include "core/zvd.h"

namespace varkel {

struct WavCodec::Impl : internal::CodecState<WavConvStatus> {
  WavConvStatus Fail(WavConvStatus s, const std::error_code& ec, const std::string& file) {
    files.error = ec;
    files.errorFile = file;
    CloseCodecFiles(files, false);
    return status = s;
  }

  // The unit removes its target after any failure.
  WavConvStatus Finish(ByteReader& in, ByteWriter& out) {
    if (status != WavConvStatus::kOk) {
      out.Stop();
      CloseCodecFiles(files, false);
      return status;
    }
    out.Flush();
    if (in.Failure()) return Fail(WavConvStatus::kReadFailed, in.Failure(), files.sourceName);
    if (out.Failed()) return Fail(WavConvStatus::kWriteFailed, out.Error(), files.targetName);
    CloseCodecFiles(files, true);
    if (files.error) return Fail(WavConvStatus::kWriteFailed, files.error, files.targetName);
    return status;
  }
};

WavCodec::WavCodec() : CodecUnit(std::make_unique<Impl>()) {}
WavCodec::Impl& WavCodec::Details() { return static_cast<Impl&>(*state_); }

namespace {

// The data size announced by ZvdToWav, reckoned from the source size before
// decoding. 64-bit: (size - 16) x 11025 overflows 32 bits from 194,784 data
// bytes on.
std::int64_t SuiteWavCount(std::uint8_t bits, std::int64_t data_bytes) {
  std::int64_t count;
  if (bits == 0) {
    count = static_cast<std::int64_t>(DecodedSampleCount(0, data_bytes)) * 11025 / 9600;
  } else {
    count = data_bytes * 11025 / 9600;
    count = bits == 1 ? (count - 16) * 4 : (count - 16) * 8 / 3;
  }
  if (count <= 0) return 0;  // a source of at most 13 data bytes
  return (count + 15) / 16 * 16;
}

}  // namespace

WavCodec OpenWavCodec(std::string_view source, std::string_view target, std::uint8_t compression,
                      std::uint8_t volume, Progress* bar, TargetNames names, const CelpCoder* celp,
                      WorkingFile working) {
  return internal::UnitOpener::Open<WavCodec>(source, target, nullptr, compression, volume, bar, names, celp,
                                              working);
}

WavCodec OpenWavCodec(std::string_view source, OutputFile&& target, std::uint8_t compression,
                      std::uint8_t volume, Progress* bar, const CelpCoder* celp) {
  return internal::UnitOpener::Open<WavCodec>(source, {}, &target, compression, volume, bar, TargetNames::kDos, celp);
}

WavConvStatus WavCodec::ZvdToWav(CelpSourceRule celp, WavRate rate) {
  Impl& m = Details();
  if (!m.Start()) return m.status;
  internal::UnitStreams io(m.files, kWavBlockSize, m.bar);
  ByteReader& in = io.in;
  ByteWriter& out = io.out;

  std::uint8_t bits = 0;
  std::unique_ptr<CelpFrameDecoder> celp_decoder;
  m.status = internal::ReadZvdSource<WavConvStatus>(in, celp, m.celp, bits, celp_decoder);
  if (m.status != WavConvStatus::kOk) return m.Finish(in, out);

  const std::uint64_t data = m.files.sourceSize - ZvdHeader::kSize;
  const bool native = rate == WavRate::kNative;
  const std::int64_t count = native ? static_cast<std::int64_t>(DecodedSampleCount(bits, data))
                                    : SuiteWavCount(bits, static_cast<std::int64_t>(data));
  constexpr std::int64_t kMaxData = std::numeric_limits<std::uint32_t>::max() - 36;
  out.Put(MakeWavHeader(static_cast<std::uint32_t>(std::min(count, kMaxData)),
                        native ? kZvdSampleRate : kWavWrittenRate));

  const VolumeTables volume(m.volume);
  auto never = [] { return false; };  // a WAV conversion always runs to its end
  std::uint64_t decoded;
  if (native) {
    decoded = DecodeScaled(in, celp_decoder.get(), bits, data, volume,
                                     [&](std::span<const std::uint8_t> run) { out.Put(run); }, never);
  } else {
    // 11 samples in, 12 out: every eleventh is preceded by the mean of it and
    // the one before. Done on runs of decoded samples, apart from the coder.
    unsigned counter = 0;
    std::uint8_t previous = 0;
    auto stretch = [&](std::span<const std::uint8_t> run) {
      const std::uint8_t* in_run = run.data();
      const std::size_t len = run.size();
      const auto& decode = volume.decode;
      // Straight into the writer's buffer: room for twelve of every eleven,
      // and the four the wide copy writes ahead.
      const std::span<std::uint8_t> room = out.Room(len + len / 11 + 1 + 4);
      std::uint8_t* to = room.data();
      // One sample, the eleventh preceded by the mean.
      auto one = [&](std::size_t i) {
        if (counter == 10) {
          const std::uint8_t before = i > 0 ? in_run[i - 1] : previous;
          *to++ = decode[static_cast<std::uint8_t>(before / 2 + in_run[i] / 2)];
          counter = 0;
        } else {
          ++counter;
        }
        *to++ = decode[in_run[i]];
      };
      std::size_t i = 0;
      while (i < len && counter != 0) one(i++);
      // Whole groups of eleven at a fixed stride: the common case, kept
      // free of branches and calls. At full volume each group is one wide
      // copy of sixteen, whose last four the next group writes over (so it
      // stops five short of the run's end, and the room has four to spare).
      if (volume.identity) {
        for (; i + 16 <= len; i += 11) {
          const std::uint8_t* g = in_run + i;
          std::memcpy(to, g, 16);
          to[10] = static_cast<std::uint8_t>(g[9] / 2 + g[10] / 2);
          to[11] = g[10];
          to += 12;
        }
      }
      for (; i + 11 <= len; i += 11) {
        const std::uint8_t* g = in_run + i;
        if (volume.identity) {
          std::memcpy(to, g, 10);
        } else {
          for (std::size_t j = 0; j < 10; ++j) to[j] = decode[g[j]];
        }
        to[10] = decode[static_cast<std::uint8_t>(g[9] / 2 + g[10] / 2)];
        to[11] = decode[g[10]];
        to += 12;
      }
      while (i < len) one(i++);
      if (len > 0) previous = in_run[len - 1];
      out.Commit(static_cast<std::size_t>(to - room.data()));
    };
    decoded = DecodeRuns(in, celp_decoder.get(), bits, data, stretch, never);
    const std::int64_t fill = count - static_cast<std::int64_t>(decoded);
    if (fill > 0) out.PutRepeated(127, static_cast<std::uint64_t>(fill));
    out.Put(0);
  }
  (void)decoded;
  return m.Finish(in, out);
}

WavConvStatus WavCodec::WavToZvd() {
  Impl& m = Details();
  if (!m.Start()) return m.status;
  internal::UnitStreams io(m.files, kWavBlockSize, m.bar);
  ByteReader& in = io.in;
  ByteWriter& out = io.out;

  std::array<std::uint8_t, kWavHeaderSize> head{};
  const std::size_t got = in.Read(head.data(), head.size());
  m.status = TestWavSource(std::span<const std::uint8_t>(head.data(), got));
  if (m.status == WavConvStatus::kOk && m.compression != 1 && m.compression != 2)
    m.status = WavConvStatus::kUnsupportedCompression;
  if (m.status != WavConvStatus::kOk) return m.Finish(in, out);

  out.Put(ZvdHeader::Make(m.compression).bytes);
  DataCoder coder(m.compression, m.search);
  const VolumeTables volume(m.volume);
  auto put = [&](std::span<const std::uint8_t> run) { out.Put(run); };
  std::array<std::uint8_t, kBatchBytes> samples;
  std::size_t n = 0;
  // Ten bytes in, nine samples out: the ninth is the mean of two bytes (the
  // ninth byte alone when the file ends after it). `place` is the next
  // byte's place in its group of ten; the ninth waits in `held`. A block of
  // the reader at a time, and the writer asked for a failure once a block.
  unsigned place = 0;
  std::uint8_t held = 0;
  while (!out.Failed()) {
    const std::span<const std::uint8_t> block = in.Peek();
    if (block.empty()) break;
    const std::uint8_t* p = block.data();
    const std::uint8_t* const end = p + block.size();
    while (p < end && n < samples.size()) {
      if (place == 0) {
        // Whole groups at a fixed stride, the common case.
        const std::size_t groups = std::min(static_cast<std::size_t>(end - p) / 10, (samples.size() - n) / 9);
        std::uint8_t* to = samples.data() + n;
        for (std::size_t g = 0; g < groups; ++g, p += 10, to += 9) {
          std::memcpy(to, p, 8);
          to[8] = static_cast<std::uint8_t>(p[8] / 2 + p[9] / 2);
        }
        n += groups * 9;
        if (p == end || n == samples.size()) break;
      }
      if (place == 8) {
        held = *p++;
        place = 9;
      } else if (place == 9) {
        samples[n++] = static_cast<std::uint8_t>(held / 2 + *p++ / 2);
        place = 0;
      } else {
        samples[n++] = *p++;
        ++place;
      }
    }
    in.Consume(static_cast<std::size_t>(p - block.data()));
    if (n == samples.size()) {
      EncodeScaled(coder, volume, samples.data(), n, put);
      n = 0;
    }
  }
  if (place == 9 && !out.Failed()) samples[n++] = held;
  EncodeScaled(coder, volume, samples.data(), n, put);
  coder.Finish(put);
  return m.Finish(in, out);
}

}  // namespace varkel
