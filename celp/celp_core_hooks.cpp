#include "celp/celp_core_hooks.h"

#include <algorithm>
#include <memory>

#include "celp/celp_decoder.h"
#include "celp/celp_encoder.h"
#include "celp/celp_io.h"
#include "celp/celp_voc.h"
#include "core/codec_common.h"
#include "core/progress.h"
#include "platform/files.h"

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
  CelpDecoder decoder_;
};

// Reads in the converters' blocks of 4096 bytes and reports each to the bar.
class BarSource final : public ByteSource {
 public:
  BarSource(File& file, Progress* bar) : file_(file), bar_(bar) {}
  std::size_t Read(std::uint8_t* buf, std::size_t n) override {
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
  std::error_code ec;
  File in = File::OpenRead(request.source, ec);
  if (ec) return VocConvStatus::kReadFailed;
  // As the core's own conversions do: the result is written under a working
  // name beside the target and replaces it only when the conversion succeeded,
  // so a refused source leaves nothing and an earlier file stays as it was.
  // A device is written in place.
  std::string final_path;
  OutputFile out;
  if (request.target == "-") {
    out = OutputFile::StandardOutput();
  } else if (auto existing = ResolvePath(request.target); existing && !IsRegularFile(*existing)) {
    out = OutputFile::Create(request.target, ec);
  } else {
    final_path = CreationPath(request.target);
    out = OutputFile::Create(internal::WorkingName(final_path), ec);
  }
  if (ec) return VocConvStatus::kWriteFailed;
  const std::string working = out.Path();

  BarSource source(in, request.bar);
  BufferedReader reader(source, 4096);
  FileSink sink(out.file());
  BufferedWriter writer(sink);

  static constexpr char kSignature[] = "Creative Voice Fi";
  std::uint8_t header[kVocHeaderBytes];
  const std::size_t got = reader.Take(header, sizeof header);
  const bool is_voc = got == sizeof header && std::equal(kSignature, kSignature + 17, header);

  writer.Put(kCelpZvdHeader.data(), kCelpZvdHeader.size());
  VocConvStatus status = VocConvStatus::kOk;
  if (!is_voc) {
    status = VocConvStatus::kBadVoc;
  } else {
    const int volume = request.volume;
    CelpEncoder encoder([&writer](const celpcode& frame) { writer.Put(frame.data(), frame.size()); });
    const VocWalkEnd end = WalkVocSamples(reader, [&](const std::uint8_t* p, std::size_t n) {
      if (request.bar && request.bar->Aborted()) return false;
      encoder.Push(p, n, volume);
      return true;
    });
    if (end == VocWalkEnd::kBadRate) status = VocConvStatus::kBadRate;
    if (end == VocWalkEnd::kPacked) status = VocConvStatus::kBadVoc;
  }
  if (source.error()) {
    out.Discard();
    return VocConvStatus::kReadFailed;
  }
  // Like the core's converters: only a finished conversion leaves a target.
  if (status != VocConvStatus::kOk || (request.bar && request.bar->Aborted())) {
    out.Discard();
    return status;
  }
  if (!writer.Flush() || !out.Commit(ec)) {
    out.Discard();
    return VocConvStatus::kWriteFailed;
  }
  if (!final_path.empty() && !RenameFile(working, final_path, ec)) {
    std::error_code cleanup;
    RemoveFile(working, cleanup);
    return VocConvStatus::kWriteFailed;
  }
  return status;
}

void RegisterCelpCoder() {
  SetCelpEncodeHook(EncodeVocToCelp);
  SetCelpDecoderFactory([] { return std::make_unique<FrameDecoder>(); });
}

}  // namespace varkel::celp
