/*
 * Converts between ZVD and VOC through a source reader and a target writer held by one unit. Each
 * conversion calls Start first, streams the data, and leaves through Close or Fail, which settle
 * whether the target is kept. The status in Impl steers this: a refusal is stored there and the
 * common ending drops the target. ZvdToVoc decodes into a VocWriter, VocToZvd feeds the sound from
 * ReadVocSamples to an ADPCM coder or hands the whole job to the CELP coder, and TestVocSource
 * makes the same walk without output.
 */
#include "core/voc_codec.h"

#include <algorithm>

#include "core/codec_common.h"
#include "core/voc.h"
#include "core/voc_samples.h"
#include "core/voc_writer.h"
#include "core/zvd.h"

namespace varkel {

namespace {

// Longer data than one block holds goes on in continuation blocks of this
// many samples each: a multiple of 128.
constexpr std::uint64_t kVocChunk = 0xFFFF80;

}  // namespace

struct VocCodec::Impl : internal::CodecState<VocConvStatus> {
  bool Aborted() const { return bar && bar->Aborted(); }

  // Closes without keeping the target, whatever status held before, and leaves the error and the
  // file it concerns in `files` for the caller's message.
  VocConvStatus Fail(VocConvStatus s, const std::error_code& ec, const std::string& file) {
    files.error = ec;
    files.errorFile = file;
    CloseCodecFiles(files, false);
    return status = s;
  }

  // The end of every conversion: I/O errors first, then the status.
  VocConvStatus Finish(ByteReader& in, ByteWriter& out, bool flush) {
    if (flush) {
      out.Flush();
    } else {
      out.Stop();
    }
    // A read error outranks a write error and also replaces a refusal already in status.
    if (in.Failure()) return Fail(VocConvStatus::kReadFailed, in.Failure(), files.sourceName);
    if (out.Failed()) return Fail(VocConvStatus::kWriteFailed, out.Error(), files.targetName);
    return Close();
  }

  // Only a finished conversion replaces the target.
  VocConvStatus Close() {
    // An abort leaves status at kOk, so it has to be tested separately here or a half-written
    // target would replace the earlier file.
    CloseCodecFiles(files, status == VocConvStatus::kOk && !Aborted());
    if (files.error) return Fail(VocConvStatus::kWriteFailed, files.error, files.targetName);
    return status;
  }
};

VocCodec::VocCodec() : CodecUnit(std::make_unique<Impl>()) {}
// The downcast relies on the constructor having put an Impl into state_.
VocCodec::Impl& VocCodec::Details() { return static_cast<Impl&>(*state_); }

VocCodec OpenVocCodec(std::string_view source, std::string_view target, std::uint8_t compression,
                      std::uint16_t volume, Progress* bar, TargetNames names, const CelpCoder* celp,
                      WorkingFile working) {
  return internal::UnitOpener::Open<VocCodec>(source, target, nullptr, compression, volume, bar, names, celp,
                                              working);
}

VocCodec OpenVocCodec(std::string_view source, OutputFile&& target, std::uint8_t compression,
                      std::uint16_t volume, Progress* bar, const CelpCoder* celp) {
  return internal::UnitOpener::Open<VocCodec>(source, {}, &target, compression, volume, bar, TargetNames::kDos, celp);
}

VocConvStatus VocCodec::ZvdToVoc(CelpSourceRule celp) {
  Impl& m = Details();
  if (!m.Start()) return m.status;
  internal::UnitStreams io(m.files, kVocBlockSize, m.bar);
  ByteReader& in = io.in;
  ByteWriter& out = io.out;

  std::uint8_t bits = 0;
  std::unique_ptr<CelpFrameDecoder> celp_decoder;
  m.status = internal::ReadZvdSource<VocConvStatus>(in, celp, m.celp, bits, celp_decoder);
  if (m.status != VocConvStatus::kOk) return m.Finish(in, out, false);

  // The block's length stands ahead of its samples, so the count comes from the source size. At
  // 1000 data bytes, 2-bit data gives 4000 samples and 3-bit data 8000 / 3 = 2666; rounded up to
  // multiples of 128 these become 4096 and 2688.
  const std::uint64_t data = m.files.sourceSize - ZvdHeader::kSize;
  // Reckoned from the size before decoding, so that the head comes first.
  std::uint64_t count = bits == 0 ? DecodedSampleCount(0, data)
                        : bits == 1 ? data * 4
                                    : data * 8 / 3;
  count = (count + 127) / 128 * 128;

  out.Put(kVocFileHeader);
  // `alone` keeps its default of 16,777,213. A count of 16,777,216 is above that, so it splits
  // into 16,777,088 samples and a continuation block of 128.
  VocWriter samples(out, {.first = kVocChunk, .next = kVocChunk});
  samples.Begin(count);
  const VolumeTables volume(m.volume);
  auto stop = [&] { return m.Aborted(); };
  const std::uint64_t decoded = DecodeScaled(
      in, celp_decoder.get(), bits, data, volume, [&](std::span<const std::uint8_t> run) { samples.Put(run); }, stop);
  if (m.Aborted()) return m.Finish(in, out, false);
  // After a read error padding and terminator are pointless: Finish returns kReadFailed and the
  // target is dropped.
  if (!in.Failure()) {
    // Begin has already announced `count` samples, so the shortfall must be filled. The comparison
    // keeps the unsigned subtraction from wrapping when the decoder gave more than reckoned;
    // VocWriter drops such a surplus.
    samples.PutRepeated(127, count > decoded ? count - decoded : 0);
    samples.Finish();
  }
  return m.Finish(in, out, true);
}

VocConvStatus VocCodec::VocToZvd() {
  Impl& m = Details();
  if (!m.Start()) return m.status;

  // Both files are closed first because the coder is given names, not open streams. It reports its
  // errors straight into `files`.
  if (m.compression == 3) {
    // CELP: the coder writes the target itself.
    CloseCodecFiles(m.files, false);
    if (!m.celp) return m.status = VocConvStatus::kCelpUnavailable;
    return m.status = m.celp->Encode(CelpEncodeRequest{m.files.sourceName, m.files.targetName, m.volume, m.bar,
                                                       m.names, &m.files.error, &m.files.errorFile});
  }

  internal::UnitStreams io(m.files, kVocBlockSize, m.bar);
  ByteReader& in = io.in;
  ByteWriter& out = io.out;

  std::array<std::uint8_t, kVocFileHeaderSize> head{};
  const bool whole = in.Read(head.data(), head.size()) == head.size();
  if (!whole || !HasVocSignature(head)) m.status = VocConvStatus::kBadVoc;
  // Tested last, so it wins over kBadVoc. Neither refusal returns here: header and lead-in are
  // still written, the walk is skipped, and Close discards the target.
  if (m.compression != 1 && m.compression != 2) m.status = VocConvStatus::kUnsupportedCompression;

  DataCoder coder(m.compression, m.search);
  auto put = [&](std::span<const std::uint8_t> run) { out.Put(run); };
  out.Put(ZvdHeader::Make(m.compression).bytes);
  // Half a second of near-silence before the first sample, not scaled.
  std::array<std::uint8_t, 4801> lead_in;
  std::array<std::uint8_t, AdpcmSearchEncoder::MaxBytes(4801)> coded;
  lead_in.fill(127);
  // Goes to the coder directly, since EncodeScaled would apply the volume. The same coder then
  // continues with the source's samples.
  put(std::span<const std::uint8_t>(coded.data(), coder.Encode(lead_in.data(), lead_in.size(), coded.data())));

  if (m.status == VocConvStatus::kOk) {
    in.Seek(VocFirstBlock(head, in.Size()));
    const VolumeTables volume(m.volume);
    const VocSamplesEnd end = ReadVocSamples(in, {}, [&](const std::uint8_t* p, std::size_t n) {
      // Returning false ends the walk with kStopped, which sets no status; the write error is
      // picked up below and the abort in Close.
      if (m.Aborted() || out.Failed()) return false;
      EncodeScaled(coder, volume, p, n, put);
      return true;
    });
    // The other endings leave kOk, so a source cut off inside a block is converted as far as it
    // goes.
    if (end == VocSamplesEnd::kBadRate) m.status = VocConvStatus::kBadRate;
    if (end == VocSamplesEnd::kPacked) m.status = VocConvStatus::kBadVoc;
  }
  // Must come before the flush, as it may still put bytes into `out`.
  coder.Finish(put);
  out.Flush();
  if (in.Error()) return m.Fail(VocConvStatus::kReadFailed, in.Error(), m.files.sourceName);
  if (out.Failed()) return m.Fail(VocConvStatus::kWriteFailed, out.Error(), m.files.targetName);
  return m.Close();
}

VocConvStatus TestVocSource(File& source, std::error_code& ec) {
  const std::uint64_t size = source.Size(ec);
  if (ec) return VocConvStatus::kReadFailed;
  FileInput input(source, size);
  ByteReader in(input, internal::ReadBlock(kVocBlockSize, nullptr));
  std::array<std::uint8_t, kVocFileHeaderSize> head{};
  // A file shorter than the header is kBadVoc with `ec` clear; only a real I/O error makes it
  // kReadFailed.
  if (in.Read(head.data(), head.size()) != head.size() || !HasVocSignature(head)) {
    ec = in.Error();
    return ec ? VocConvStatus::kReadFailed : VocConvStatus::kBadVoc;
  }
  in.Seek(VocFirstBlock(head, size));
  // The sink does nothing but is not empty: with an empty one the sound would not be read, and
  // read errors inside it would go unnoticed.
  const VocSamplesEnd end = ReadVocSamples(in, {}, [](const std::uint8_t*, std::size_t) { return true; });
  ec = in.Error();
  if (ec) return VocConvStatus::kReadFailed;
  if (end == VocSamplesEnd::kBadRate) return VocConvStatus::kBadRate;
  if (end == VocSamplesEnd::kPacked) return VocConvStatus::kBadVoc;
  return VocConvStatus::kOk;
}

}  // namespace varkel
