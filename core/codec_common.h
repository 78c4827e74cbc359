// What both converter units share (internal to core): opening the two files,
// and decoding ZVD data into a sample sink.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "core/adpcm.h"
#include "core/block_io.h"
#include "core/celp_hooks.h"
#include "core/progress.h"
#include "core/voc_codec.h"
#include "core/zvd.h"
#include "platform/output_file.h"

namespace varkel::internal {

enum class OpenOutcome { kOk, kSourceFailed, kTargetFailed, kSameFile };

// The target goes through the output policy: written under a working name
// beside it, it takes the target's name only when the conversion succeeded,
// so that a failed or aborted conversion leaves an earlier file as it was.
struct CodecFiles {
  std::string sourceName;
  std::string targetName;
  File source;
  OutputFile target;  // the working file, the stream, or the device written in place
  std::uint64_t sourceSize = 0;
  std::error_code error;
  std::string errorFile;
  bool opened = false;  // a conversion may run once
};

// Opens the source; then creates the target, or takes the given stream.
inline OpenOutcome OpenCodecFiles(CodecFiles& f, std::string_view source, std::string_view target,
                                  OutputFile* stream, TargetNames names = TargetNames::kDos,
                                  WorkingFile working = WorkingFile::kNamed) {
  f.sourceName = std::string(source);
  f.targetName = stream ? std::string("-") : std::string(target);
  f.source = File::OpenRead(source, f.error);
  if (!f.error) f.sourceSize = f.source.Size(f.error);
  if (f.error) {
    f.errorFile = f.sourceName;
    f.source = File();
    return OpenOutcome::kSourceFailed;
  }
  if (stream) {
    f.target = std::move(*stream);
    f.opened = true;
    return OpenOutcome::kOk;
  }
  f.target = OutputFile::Create(target, f.error, &f.source, names, working);
  if (f.error) {
    f.errorFile = f.targetName;
    f.source = File();
    if (f.error == SameFileError()) {
      f.error.clear();
      return OpenOutcome::kSameFile;
    }
    return OpenOutcome::kTargetFailed;
  }
  f.opened = true;
  return OpenOutcome::kOk;
}

// The working file being written now; empty when the target is written in
// place (a stream or a device), which nobody may remove.
inline const std::string& WorkingPath(const CodecFiles& f) {
  static const std::string kNone;
  return f.target.InPlace() ? kNone : f.target.Path();
}

// A result that goes to a file is written in the background; a stream or a
// device is written as it comes, so that a reader that goes away ends the
// program as before.
inline Writes TargetWrites(const CodecFiles& f) {
  return f.target.InPlace() ? Writes::kInline : Writes::kBackground;
}

// The status enums of both units name the outcomes of an open alike.
template <class S>
S StatusOfOpen(OpenOutcome o) {
  switch (o) {
    case OpenOutcome::kOk: return S::kOk;
    case OpenOutcome::kSourceFailed: return S::kReadFailed;
    case OpenOutcome::kTargetFailed: return S::kWriteFailed;
    case OpenOutcome::kSameFile: return S::kSameFile;
  }
  return S::kReadFailed;
}

// The state of one conversion of a converter unit; each unit adds its steps.
template <class S>
struct CodecState {
  virtual ~CodecState() = default;
  CodecFiles files;
  std::uint8_t compression = 0;
  std::uint16_t volume = 10;
  Progress* bar = nullptr;
  TargetNames names = TargetNames::kDos;
  S status = S::kOk;
};

// The opening of both units, which let it at their state: `stream` set
// writes there instead of `target`.
struct UnitOpener {
  template <class Codec>
  static Codec Open(std::string_view source, std::string_view target, OutputFile* stream,
                    std::uint8_t compression, std::uint16_t volume, Progress* bar, TargetNames names,
                    WorkingFile working = WorkingFile::kNamed) {
    Codec codec;
    auto& unit = codec.Details();
    unit.compression = compression;
    unit.volume = volume;
    unit.bar = bar;
    unit.names = names;
    unit.status = StatusOfOpen<decltype(unit.status)>(OpenCodecFiles(unit.files, source, target, stream, names, working));
    return codec;
  }
};

// Ends a conversion: the source closed; the target put in place (keep) or
// the working file removed.
inline void CloseCodecFiles(CodecFiles& f, bool keep_target) {
  std::error_code ignored;
  f.source.Close(ignored);
  f.opened = false;
  if (!keep_target) {
    f.target.Discard();
    return;
  }
  std::error_code ec;
  if (!f.target.Commit(ec) && !f.error) {
    f.error = ec;
    f.errorFile = f.targetName;
  }
}

// Reads the header of a ZVD source and decides how its data is decoded:
// `bits` its compression, `celp` a decoder for CELP data; kOk, or why the
// source is refused under the rule.
template <class S>
S ReadZvdSource(BlockReader& in, CelpSourceRule rule, std::uint8_t& bits,
                std::unique_ptr<CelpFrameDecoder>& celp) {
  std::array<std::uint8_t, ZvdHeader::kSize> raw{};
  const std::size_t got = in.GetSome(raw);
  const ZvdHeader header = ZvdHeader::From(raw);
  bits = header.Compression();
  S status = got == raw.size() && header.IsConvertible() ? S::kOk : S::kBadZvd;
  if (bits == 0) {
    // A file too short to hold the byte has no compression to refuse.
    if (rule == CelpSourceRule::kRefuseFirst && got > ZvdHeader::kCompressionOffset) {
      status = S::kUnsupportedCompression;
    } else if (status == S::kOk) {
      if (rule == CelpSourceRule::kDecode && GetCelpDecoderFactory()) celp = GetCelpDecoderFactory()();
      if (!celp) status = S::kUnsupportedCompression;
    }
  } else if (bits > 2 && status == S::kOk) {
    status = S::kUnsupportedCompression;
  }
  return status;
}

// Decodes ZVD data from the reader into runs(span of samples), unscaled,
// until `data_bytes` have been taken, the file ends, or stop() says so
// (checked after each block the reader fetched, or before each group or
// frame). Returns the number of samples decoded. A final 3-bit group of one
// or two bytes is completed with zero bytes. Data that ends before
// `data_bytes` is a read failure of `in`. The samples are decoded by the
// coder's own loops into a local array and handed on from there.
template <class Runs, class Stop>
std::uint64_t DecodeAdpcmRuns(BlockReader& in, std::uint8_t bits, std::uint64_t data_bytes, Runs&& runs,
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
      auto avail = in.Available();
      if (avail.empty()) {
        flush();
        if (in.Fill() == 0 || stop()) break;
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
    if (consumed < data_bytes && !stop()) in.NoteEndedEarly();
    return samples;
  }
  while (consumed < data_bytes) {
    flush();
    if (stop()) break;
    // Whole groups straight from the buffer; a group across its end, or the
    // last one, byte by byte.
    auto avail = in.Available();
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
  if (consumed < data_bytes && !stop()) in.NoteEndedEarly();
  return samples;
}

// CELP frames through the registered decoder, one run per frame; a final
// partial frame is not decoded.
template <class Runs, class Stop>
std::uint64_t DecodeCelpRuns(BlockReader& in, CelpFrameDecoder& decoder, std::uint64_t data_bytes,
                             Runs&& runs, Stop&& stop) {
  std::array<std::uint8_t, CelpFrameDecoder::kFrameBytes> frame;
  std::array<std::uint8_t, CelpFrameDecoder::kFrameSamples> out;
  std::uint64_t consumed = 0, samples = 0;
  while (consumed + frame.size() <= data_bytes && !stop()) {
    if (in.GetSome(frame) != frame.size()) break;
    consumed += frame.size();
    decoder.DecodeFrame(frame, out);
    runs(std::span<const std::uint8_t>(out.data(), out.size()));
    samples += out.size();
  }
  if (consumed + frame.size() <= data_bytes && !stop()) in.NoteEndedEarly();
  return samples;
}

// The data of either kind: CELP frames when there is a decoder, ADPCM of
// `bits` otherwise.
template <class Runs, class Stop>
std::uint64_t DecodeRuns(BlockReader& in, CelpFrameDecoder* celp, std::uint8_t bits, std::uint64_t data_bytes,
                         Runs&& runs, Stop&& stop) {
  return celp ? DecodeCelpRuns(in, *celp, data_bytes, runs, stop) : DecodeAdpcmRuns(in, bits, data_bytes, runs, stop);
}

// Decodes with the runs handed to put(span) after the volume.
template <class Put, class Stop>
std::uint64_t DecodeScaled(BlockReader& in, CelpFrameDecoder* celp, std::uint8_t bits, std::uint64_t data_bytes,
                           const VolumeTables& volume, Put&& put, Stop&& stop) {
  std::array<std::uint8_t, kBatchBytes> scaled;
  auto runs = [&](std::span<const std::uint8_t> run) {
    if (volume.identity) return put(run);
    for (std::size_t i = 0; i < run.size(); ++i) scaled[i] = volume.decode[run[i]];
    put(std::span<const std::uint8_t>(scaled.data(), run.size()));
  };
  return DecodeRuns(in, celp, bits, data_bytes, runs, stop);
}

// Encodes n samples after the volume, in runs of the coder's array loop;
// the coded bytes go to put(span).
template <class Put>
void EncodeScaled(AdpcmCoder& coder, const VolumeTables& volume, const std::uint8_t* samples, std::size_t n,
                  Put&& put) {
  std::array<std::int16_t, kBatchBytes> scaled;
  std::array<std::uint8_t, kBatchBytes / 2> bytes;  // 3 of 8 and one carried in, at most
  for (std::size_t done = 0; done < n;) {
    const std::size_t take = std::min(n - done, kBatchBytes);
    const std::uint8_t* run = samples + done;
    std::size_t k;
    if (volume.identity) {
      k = EncodeAdpcm(coder, run, take, bytes.data());
    } else {
      for (std::size_t i = 0; i < take; ++i) scaled[i] = volume.encode[run[i]];
      k = EncodeAdpcm(coder, scaled.data(), take, bytes.data());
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

}  // namespace varkel::internal
