#include "app/jobs/resample.h"


#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "core/byte_io.h"
#include "core/voc_blocks.h"
#include "core/voc_writer.h"
#include "platform/output_file.h"

namespace varkel {

namespace {

constexpr std::int64_t kMicro = 1000000;
constexpr std::uint8_t kSilence = 128;

using VolumeTable = std::array<std::uint8_t, 256>;

VolumeTable MakeVolumeTable(unsigned volume) {
  VolumeTable t;
  for (unsigned x = 0; x < 256; ++x) t[x] = static_cast<std::uint8_t>(std::min(255u, x * volume / 10));
  return t;
}

// The output after the copied file header: one sound block at time constant
// 152, opened by the first block that holds sound, that continues in type-2
// blocks when it outgrows 24 bits; its lengths are known only at the end.
class ResampledVoc {
 public:
  explicit ResampledVoc(ByteWriter& out) : out_(out) {}

  bool Opened() const { return voc_.has_value(); }
  void Open(std::uint8_t pack) {
    voc_.emplace(out_, VocSoundLayout{.timeConstant = kModemTimeConstant, .pack = pack});
    voc_->BeginPatched();
  }
  void Samples(const std::uint8_t* p, std::size_t n) { voc_->Put({p, n}); }
  void Silence(std::uint8_t value, std::uint64_t n) { voc_->PutRepeated(value, n); }
  // Ends the file with a terminator once a block was opened.
  bool Finish() {
    if (voc_) voc_->Finish();
    return out_.Flush();
  }
  bool Failed() const { return out_.Failed(); }
  const std::error_code& Error() const { return out_.Error(); }

 private:
  ByteWriter& out_;
  std::optional<VocWriter> voc_;
};

std::uint16_t ScaledChunk(std::span<const std::uint8_t> in, std::uint8_t previous, std::int16_t rateStep,
                          const VolumeTable& scale, std::uint8_t* out);

// Walks the source's blocks and feeds their samples, each block at its own
// rate, into the one output block.
class Resampler {
 public:
  Resampler(ByteReader& in, ResampledVoc& out, unsigned volume, Progress* bar)
      : in_(in), out_(out), scale_(MakeVolumeTable(volume)), bar_(bar) {}

  void Run() {
    VocBlockReader blocks(in_);
    VocBlock b;
    while (blocks.Next(b)) {
      if (b.type == kVocTerminator || b.headCut) return;
      switch (b.type) {
        case kVocSound:
          tc_ = b.timeConstant;
          if (!out_.Opened()) out_.Open(b.pack);
          Sound(blocks);
          break;
        case kVocContinuation:
          if (!out_.Opened()) out_.Open(0);
          Sound(blocks);
          break;
        case kVocSilence: {
          const std::uint64_t n = b.silenceLength;
          if (!out_.Opened()) out_.Open(0);
          // The same playing time at the output's rate.
          out_.Silence(scale_[kSilence], (n * (256u - b.timeConstant) + 52) / 104);
          // The sample before the next chunk, also when the file starts silent.
          previous_ = kSilence;
          first_ = false;
          break;
        }
        default:  // markers, text, repeats (the body plays once), others
          break;
      }
      if (in_.Error() || out_.Failed()) return;
      // Every block ends where its length says, whatever its fields held.
      blocks.NextAt(b.body + b.length);
    }
  }

 private:
  void Sound(VocBlockReader& blocks) {
    const std::int16_t step = RateStep(tc_);
    std::uint8_t src[kResampleChunkBytes];
    std::uint8_t dst[2 * kResampleChunkBytes];
    std::uint64_t samples = blocks.DataLeft();
    while (samples > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(samples, kResampleChunkBytes));
      const std::size_t got = blocks.ReadData(src, want);
      if (got == 0) return;
      if (first_) previous_ = src[0], first_ = false;
      const std::uint16_t n = ScaledChunk({src, got}, previous_, step, scale_, dst);
      previous_ = src[got - 1];
      out_.Samples(dst, n);
      if (bar_) bar_->Update(static_cast<std::int64_t>(in_.Position()));
      if (got < want || out_.Failed()) return;
      samples -= got;
    }
  }
  ByteReader& in_;
  ResampledVoc& out_;
  VolumeTable scale_;
  Progress* bar_;
  std::uint8_t tc_ = kModemTimeConstant;  // continuation blocks before any sound block
  std::uint8_t previous_ = kSilence;
  bool first_ = true;
};

}  // namespace

std::int16_t RateStep(std::uint8_t tc) {
  // Where N x |q - 1| meets 1 exactly the old floating-point rule chose these.
  if (tc == 131) return 5;
  if (tc == 156) return -26;
  const std::int64_t p = 9600 * static_cast<std::int64_t>(256 - tc);
  if (p > kMicro) return static_cast<std::int16_t>(kMicro / (p - kMicro) + 1);  // smallest N with N(p-M) > M
  return static_cast<std::int16_t>(-((kMicro + (kMicro - p) - 1) / (kMicro - p)));  // smallest N with N(M-p) >= M
}

std::uint16_t ResampleChunk(std::span<const std::uint8_t> in, std::uint8_t previous, std::int16_t rateStep,
                            unsigned volume, std::uint8_t* out) {
  return ScaledChunk(in, previous, rateStep, MakeVolumeTable(volume), out);
}

namespace {

std::uint16_t ScaledChunk(std::span<const std::uint8_t> in, std::uint8_t previous, std::int16_t rateStep,
                          const VolumeTable& scale, std::uint8_t* out) {
  const std::size_t count = std::min(in.size(), kResampleChunkBytes);
  if (count == 0) return 0;
  const std::size_t N = static_cast<std::size_t>(rateStep < 0 ? -rateStep : rateStep);
  if (N == 0 || N > count) {  // no position of this chunk is touched
    for (std::size_t i = 0; i < count; ++i) out[i] = scale[in[i]];
    return static_cast<std::uint16_t>(count);
  }
  // s[1..count] are the samples, s[0] the one before, s[count + 1] a copy of
  // the last (merged into when the last position drops).
  std::uint8_t s[kResampleChunkBytes + 2];
  s[0] = previous;
  std::memcpy(s + 1, in.data(), count);
  s[count + 1] = s[count];
  std::size_t o = 0;
  std::size_t next = N;
  for (std::size_t i = 1; i <= count; ++i) {
    if (i == next) {
      next += N;
      if (rateStep > 0) {
        out[o++] = scale[(s[i - 1] + s[i]) / 2];  // placed before sample i
      } else {
        s[i + 1] = static_cast<std::uint8_t>((s[i - 1] + s[i] + s[i + 1]) / 3);  // sample i merges into i + 1
        ++i;
        if (next <= i) next += N;  // a step of -1 skips the merged position too
      }
    }
    out[o++] = scale[s[i]];
  }
  return static_cast<std::uint16_t>(o);
}

}  // namespace

std::string ResampleResult::Message() const {
  std::string reason = ec ? ": " + ErrorText(ec) : std::string();
  switch (status) {
    case ResampleStatus::Ok: return {};
    case ResampleStatus::SourceMissing: return "Cannot open " + name + reason;
    case ResampleStatus::SourceTooShort: return name + " is too short for a VOC file";
    case ResampleStatus::ReadFailed: return "Cannot read " + name + reason;
    case ResampleStatus::TargetFailed: return "Cannot write " + name + reason;
  }
  return {};
}

ResampleResult ResampleVoc(std::string_view sourceName, std::string_view targetName, unsigned volume,
                           Progress* bar) {
  ResampleResult r;
  std::error_code ec;
  const std::string sourcePath = ResolvePath(sourceName).value_or(std::string(sourceName));
  File source;
  if (IsRegularFile(sourcePath)) source = File::OpenRead(sourcePath, ec);
  std::uint64_t size = source.IsOpen() ? source.Size(ec) : 0;
  if (!source.IsOpen() || ec) {
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return {ResampleStatus::SourceMissing, std::string(sourceName), ec};
  }
  FileInput input(source, size);
  ByteReader in(input, 1 << 16);
  // The file header up to the first block, copied as it is.
  std::uint8_t header[kVocFileHeaderSize];
  if (in.Read(header, sizeof header) != sizeof header) {
    if (in.Error()) return {ResampleStatus::ReadFailed, std::string(sourceName), in.Error()};
    return {ResampleStatus::SourceTooShort, std::string(sourceName), {}};
  }
  std::vector<std::uint8_t> lead_in(VocFirstBlock(header, size) - kVocFileHeaderSize);
  if (in.Read(lead_in.data(), lead_in.size()) != lead_in.size())
    return {ResampleStatus::ReadFailed, std::string(sourceName), in.Error() ? in.Error() : SourceShrank()};

  // The result file itself may be the source: the working file keeps it
  // readable until the rename.
  OutputFile target = OutputFile::Create(targetName, ec);
  if (!target.IsOpen()) return {ResampleStatus::TargetFailed, std::string(targetName), ec};

  if (bar) bar->SetTotal(static_cast<std::int64_t>(size));
  FileOutput sink(target.Handle());
  ByteWriter bytes(sink);
  bytes.Put(std::span<const std::uint8_t>(header));
  bytes.Put(lead_in);
  ResampledVoc out(bytes);
  Resampler resampler(in, out, volume, bar);
  resampler.Run();
  if (in.Error()) return {ResampleStatus::ReadFailed, std::string(sourceName), in.Error()};
  if (!out.Finish() || !target.Commit(ec)) {
    return {ResampleStatus::TargetFailed, std::string(targetName), out.Error() ? out.Error() : ec};
  }
  return r;
}

}  // namespace varkel
