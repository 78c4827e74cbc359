// What both converter units share (internal to core): their state, their
// opening and the test of a ZVD source.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/codec_files.h"
#include "core/codec_runs.h"
#include "core/celp_coder.h"
#include "core/progress.h"
#include "core/voc_codec.h"
#include "core/zvd.h"

namespace varkel::internal {

// The unit's block size when a bar hears of every block; without one, large
// reads.
inline std::size_t ReadBlock(std::size_t unit_block, const Progress* bar) {
  return bar ? unit_block : std::size_t{1} << 16;
}

// The buffered source and target of one conversion: the source in the
// unit's blocks, each reported to the bar; the target written in the
// background unless it is a stream or a device.
struct UnitStreams {
  UnitStreams(CodecFiles& f, std::size_t unit_block, Progress* bar)
      : input(f.source, f.sourceSize),
        in(input, ReadBlock(unit_block, bar), bar),
        sink(f.target.Handle()),
        out(sink, TargetWrites(f)) {}
  FileInput input;
  ByteReader in;
  FileOutput sink;
  ByteWriter out;
};

// The state of one conversion of a converter unit; each unit adds its steps.
template <class S>
struct CodecState {
  virtual ~CodecState() = default;
  CodecFiles files;
  std::uint8_t compression = 0;
  std::uint16_t volume = 10;
  int search = 0;  // the ADPCM encoder's search level
  Progress* bar = nullptr;
  TargetNames names = TargetNames::kDos;
  const CelpCoder* celp = nullptr;  // none: CELP is unavailable
  S status = S::kOk;

  // A conversion begins: false when the open failed (status says why) or a
  // conversion ran already.
  bool Start() {
    if (!files.opened) return false;
    status = S::kOk;
    return true;
  }
};

// The opening of both units, which let it at their state: `stream` set
// writes there instead of `target`.
struct UnitOpener {
  template <class Codec>
  static Codec Open(std::string_view source, std::string_view target, OutputFile* stream,
                    std::uint8_t compression, std::uint16_t volume, Progress* bar, TargetNames names,
                    const CelpCoder* celp, WorkingFile working = WorkingFile::kNamed) {
    Codec codec;
    auto& unit = codec.Details();
    unit.compression = compression;
    unit.volume = volume;
    unit.bar = bar;
    unit.names = names;
    unit.celp = celp;
    unit.status = StatusOfOpen<decltype(unit.status)>(OpenCodecFiles(unit.files, source, target, stream, names, working));
    return codec;
  }
};

// Reads the header of a ZVD source and decides how its data is decoded:
// `bits` its compression, `celp` a decoder for CELP data from `coder`; kOk,
// or why the source is refused under the rule.
template <class S>
S ReadZvdSource(ByteReader& in, CelpSourceRule rule, const CelpCoder* coder, std::uint8_t& bits,
                std::unique_ptr<CelpFrameDecoder>& celp) {
  std::array<std::uint8_t, ZvdHeader::kSize> raw{};
  const std::size_t got = in.Read(raw.data(), raw.size());
  const ZvdHeader header = ZvdHeader::From(raw);
  bits = header.Compression();
  S status = got == raw.size() && header.IsConvertible() ? S::kOk : S::kBadZvd;
  if (bits == 0) {
    // A file too short to hold the byte has no compression to refuse.
    if (rule == CelpSourceRule::kRefuseFirst && got > ZvdHeader::kCompressionOffset) {
      status = S::kUnsupportedCompression;
    } else if (status == S::kOk) {
      if (rule == CelpSourceRule::kDecode && coder) celp = coder->NewDecoder();
      if (!celp) status = S::kUnsupportedCompression;
    }
  } else if (bits > 2 && status == S::kOk) {
    status = S::kUnsupportedCompression;
  }
  return status;
}

}  // namespace varkel::internal
