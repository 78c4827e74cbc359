/*
 * Codes a VOC into a CELP ZVD inside the process and hands out frame decoders, both through the
 * core's CelpCoder interface. In EncodeVocToCelp the reader feeds the walk over the sound blocks,
 * the walk pushes samples into the encoder, and the encoder's callback puts coded frames into the
 * writer. The status gathered on the way decides at the end whether the target is kept.
 */
#include "celp/celp_in_core.h"

#include <algorithm>
#include <memory>

#include "celp/celp_decoder.h"
#include "celp/celp_encoder.h"
#include "celp/celp_voc.h"
#include "core/byte_io.h"
#include "core/codec_files.h"
#include "core/voc_blocks.h"
#include "core/voc_samples.h"
#include "core/progress.h"
#include "platform/output_file.h"

namespace varkel::celp {

namespace {

class FrameDecoder final : public CelpFrameDecoder {
 public:
  void DecodeFrame(const std::array<std::uint8_t, kFrameBytes>& frame,
                   std::array<std::uint8_t, kFrameSamples>& samples) override {
    // The arrays pass straight through only while the interface and the coder agree on both frame
    // sizes.
    static_assert(kFrameBytes == celp::kFrameBytes && kFrameSamples == celp::kFrameSamples);
    decoder_.Decode(frame, samples);
  }

 private:
  CelpDecoder decoder_;
};

class InProcess final : public CelpCoder {
 public:
  VocConvStatus Encode(const CelpEncodeRequest& request) const override { return EncodeVocToCelp(request); }
  std::unique_ptr<CelpFrameDecoder> NewDecoder() const override { return std::make_unique<FrameDecoder>(); }
};

}  // namespace

VocConvStatus EncodeVocToCelp(const CelpEncodeRequest& request) {
  // The core's own file handling: the result goes under a working name beside
  // the target and replaces it only when the conversion succeeded; a device
  // or standard output is written in place.
  CodecFiles files;
  OutputFile stream = OutputFile::StandardOutput();
  const OpenOutcome opened = OpenCodecFiles(
      files, request.source, request.target, request.target == "-" ? &stream : nullptr, request.names);
  // Both out-parameters are optional; the status is passed through so that a failure can be
  // returned in one statement.
  auto failed = [&](VocConvStatus status, const std::error_code& ec, const std::string& file) {
    if (request.error) *request.error = ec;
    if (request.errorFile) *request.errorFile = file;
    return status;
  };
  if (opened != OpenOutcome::kOk)
    return failed(StatusOfOpen<VocConvStatus>(opened), files.error, files.errorFile);

  // The converters' blocks of 4096 bytes, each reported to the bar.
  FileInput input(files.source, files.sourceSize);
  ByteReader reader(input, 4096, request.bar);
  FileOutput sink(files.target.Handle());
  ByteWriter writer(sink);

  std::array<std::uint8_t, kVocFileHeaderSize> header{};
  // A file shorter than the header, even an empty one, fails the length test and ends as kBadVoc.
  const bool is_voc = reader.Read(header.data(), header.size()) == header.size() && HasVocSignature(header);

  writer.Put(kCelpZvdHeader.data(), kCelpZvdHeader.size());
  VocConvStatus status = VocConvStatus::kOk;
  if (!is_voc) {
    status = VocConvStatus::kBadVoc;
  } else {
    reader.Seek(VocFirstBlock(header, reader.Size()));
    const int volume = request.volume;
    CelpEncoder encoder([&writer](const celpcode& frame) { writer.Put(frame.data(), frame.size()); });
    const VocSamplesEnd end =
        ReadVocSamples(reader, {.stopAtUnknown = true}, [&](const std::uint8_t* p, std::size_t n) {
          if (request.bar && request.bar->Aborted()) return false;
          encoder.Push(p, n, volume);
          return true;
        });
    // Other ends, an unknown block among them, leave kOk, so the frames coded up to there are
    // kept.
    if (end == VocSamplesEnd::kBadRate) status = VocConvStatus::kBadRate;
    if (end == VocSamplesEnd::kPacked) status = VocConvStatus::kBadVoc;
  }
  // Tested before the status counts: a failed read may have cut the header short and set kBadVoc,
  // which would hide the real cause.
  if (reader.Error()) {
    CloseCodecFiles(files, false);
    return failed(VocConvStatus::kReadFailed, reader.Error(), request.source);
  }
  // An abort clears finished but leaves the status at kOk: nothing is flushed here, the files are
  // closed as unsuccessful, and the caller has to ask the bar to tell an abort from success.
  const bool finished = status == VocConvStatus::kOk && !(request.bar && request.bar->Aborted());
  if (finished && !writer.Flush()) {
    CloseCodecFiles(files, false);
    return failed(VocConvStatus::kWriteFailed, writer.Error(), request.target);
  }
  CloseCodecFiles(files, finished && status == VocConvStatus::kOk);
  // Closing can fail too, after every write went well, so success is settled only here.
  if (files.error) return failed(VocConvStatus::kWriteFailed, files.error, request.target);
  return status;
}

const CelpCoder& InProcessCelpCoder() {
  // Built at the first call and shared by all callers, which works because InProcess has no data
  // members.
  static const InProcess coder;
  return coder;
}

}  // namespace varkel::celp
