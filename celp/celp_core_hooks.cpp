/*
 * Plugs the codec into the core through two hooks, one that encodes a whole VOC and one that makes
 * frame decoders. Encoding pulls bytes through BarSource and a buffered reader, passes the sample
 * runs to the encoder, and appends its frames to the buffered target. One status gathers the
 * outcome of these steps and decides at the close whether the result is kept.
 */
#include "celp/celp_core_hooks.h"

#include <algorithm>
#include <memory>

#include "celp/celp_decoder.h"
#include "celp/celp_encoder.h"
#include "celp/celp_io.h"
#include "celp/celp_voc.h"
#include "core/codec_common.h"
#include "core/progress.h"
#include "platform/output_file.h"

namespace varkel::celp {

namespace {

class FrameDecoder final : public CelpFrameDecoder {
 public:
  void DecodeFrame(const std::array<std::uint8_t, kFrameBytes>& frame,
                   std::array<std::uint8_t, kFrameSamples>& samples) override {
    static_assert(kFrameBytes == celp::kFrameBytes && kFrameSamples == celp::kFrameSamples);
    decoder_.Decode(frame, samples);
  }

 private:
  // Carries excitation history and filter state from frame to frame, so one object serves one
  // stream, with its frames in order.
  CelpDecoder decoder_;
};

// Reads in the converters' blocks of 4096 bytes and reports each to the bar.
class BarSource final : public ByteSource {
 public:
  BarSource(File& file, Progress* bar) : file_(file), bar_(bar) {}
  std::size_t Read(std::uint8_t* buf, std::size_t n) override {
    // After a failure the reader sees an end of data; the error stays here for the check after the
    // walk.
    if (ec_) return 0;
    const std::size_t got = file_.Read(buf, std::min<std::size_t>(n, kBlock), ec_);
    position_ += got;
    if (bar_ && got > 0) {
      bar_->Update(static_cast<std::int64_t>(position_));
      bar_->HandleNextEvent();
    }
    return got;
  }
  const std::error_code& error() const { return ec_; }

 private:
  static constexpr std::size_t kBlock = 4096;
  File& file_;
  Progress* bar_;
  std::error_code ec_;
  std::uint64_t position_ = 0;
};

}  // namespace

VocConvStatus EncodeVocToCelp(const CelpEncodeRequest& request) {
  // The core's own file handling: the result goes under a working name beside
  // the target and replaces it only when the conversion succeeded; a device
  // or standard output is written in place.
  internal::CodecFiles files;
  OutputFile stream = OutputFile::StandardOutput();
  switch (internal::OpenCodecFiles(files, request.source, request.target,
                                   request.target == "-" ? &stream : nullptr)) {
    case internal::OpenOutcome::kOk: break;
    case internal::OpenOutcome::kSourceFailed: return VocConvStatus::kReadFailed;
    case internal::OpenOutcome::kTargetFailed: return VocConvStatus::kWriteFailed;
    case internal::OpenOutcome::kSameFile: return VocConvStatus::kSameFile;
  }

  BarSource source(files.source, request.bar);
  BufferedReader reader(source, 4096);
  FileSink sink(files.target.file());
  BufferedWriter writer(sink);

  static constexpr char kSignature[] = "Creative Voice Fi";
  std::uint8_t header[kVocHeaderBytes];
  const std::size_t got = reader.Take(header, sizeof header);
  // Compares 17 characters, leaving out the literal's closing NUL; a source shorter than the
  // header fails before the comparison.
  const bool is_voc = got == sizeof header && std::equal(kSignature, kSignature + 17, header);

  writer.Put(kCelpZvdHeader.data(), kCelpZvdHeader.size());
  VocConvStatus status = VocConvStatus::kOk;
  if (!is_voc) {
    status = VocConvStatus::kBadVoc;
  } else {
    const int volume = request.volume;
    // Samples left over at the end give no frame: 480 samples yield the file header alone, 481
    // yield one frame.
    CelpEncoder encoder([&writer](const celpcode& frame) { writer.Put(frame.data(), frame.size()); });
    const VocWalkEnd end = WalkVocSamples(reader, [&](const std::uint8_t* p, std::size_t n) {
      if (request.bar && request.bar->Aborted()) return false;
      encoder.Push(p, n, volume);
      return true;
    });
    if (end == VocWalkEnd::kBadRate) status = VocConvStatus::kBadRate;
    if (end == VocWalkEnd::kPacked) status = VocConvStatus::kBadVoc;
  }
  // Comes after the other verdicts because a failed read looks like a short header or an early
  // end, and must not be reported as a bad VOC.
  if (source.error()) status = VocConvStatus::kReadFailed;
  // An abort leaves status at kOk, so the bar is asked again here to keep a partial result from
  // replacing the target.
  const bool finished = status == VocConvStatus::kOk && !(request.bar && request.bar->Aborted());
  if (finished && !writer.Flush()) status = VocConvStatus::kWriteFailed;
  // Status is tested again because the flush may just have failed.
  internal::CloseCodecFiles(files, finished && status == VocConvStatus::kOk);
  if (files.error) return VocConvStatus::kWriteFailed;
  return status;
}

void RegisterCelpCoder() {
  SetCelpEncodeHook(EncodeVocToCelp);
  SetCelpDecoderFactory([] { return std::make_unique<FrameDecoder>(); });
}

}  // namespace varkel::celp
