#include "app/jobs/resample.h"


#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/output_file.h"

namespace varkel {

namespace {

constexpr std::int64_t kMicro = 1000000;
constexpr std::size_t kVocHeaderBytes = 26;
constexpr std::uint8_t kSilence = 128;
// The sample counts a 24-bit block length can announce.
constexpr std::uint64_t kSoundBlockSamples = 0xFFFFFF - 2;
constexpr std::uint64_t kContinuationSamples = 0xFFFFFF;

using VolumeTable = std::array<std::uint8_t, 256>;

VolumeTable MakeVolumeTable(unsigned volume) {
  VolumeTable t;
  for (unsigned x = 0; x < 256; ++x) t[x] = static_cast<std::uint8_t>(std::min(255u, x * volume / 10));
  return t;
}

// Reads the source through a buffer, with its position known for the bar
// and for skipping blocks by their length.
class SourceReader {
 public:
  SourceReader(File& f, std::uint64_t size)
      : file_(f), size_(size), buf_(1 << 16), cur_(buf_.data()), end_(buf_.data()) {}

  int Get() {
    if (cur_ == end_ && !Refill()) return -1;
    return *cur_++;
  }
  std::size_t Read(std::uint8_t* dst, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
      if (cur_ == end_ && !Refill()) break;
      std::size_t take = std::min<std::size_t>(n - done, static_cast<std::size_t>(end_ - cur_));
      std::memcpy(dst + done, cur_, take);
      cur_ += take;
      done += take;
    }
    return done;
  }
  std::uint64_t Position() const { return base_ + static_cast<std::uint64_t>(cur_ - buf_.data()); }
  void SeekTo(std::uint64_t pos) {
    if (pos >= base_ && pos <= base_ + static_cast<std::uint64_t>(end_ - buf_.data())) {
      cur_ = buf_.data() + (pos - base_);
    } else {
      base_ = pos;
      cur_ = end_ = buf_.data();
      seek_ = true;
    }
  }
  std::uint64_t Size() const { return size_; }
  const std::error_code& error() const { return ec_; }

 private:
  bool Refill() {
    base_ = Position();
    cur_ = end_ = buf_.data();
    if (ec_ || base_ >= size_) return false;
    if (seek_ && !file_.Seek(base_, ec_)) return false;
    seek_ = false;
    std::size_t n = file_.Read(buf_.data(), buf_.size(), ec_);
    end_ = buf_.data() + n;
    return n > 0;
  }

  File& file_;
  std::uint64_t size_;
  std::vector<std::uint8_t> buf_;
  std::uint64_t base_ = 0;
  const std::uint8_t* cur_;
  const std::uint8_t* end_;
  bool seek_ = false;
  std::error_code ec_;
};

// The output: the copied file header, then one sound block at time
// constant 152 that continues in type-2 blocks when it outgrows 24 bits.
class VocWriter {
 public:
  explicit VocWriter(File& f) : file_(f) { buf_.reserve(1 << 16); }

  void Raw(std::span<const std::uint8_t> bytes) {
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
    pos_ += bytes.size();
  }
  bool opened() const { return headerPos_ != 0; }
  void Open(std::uint8_t pack) {
    headerPos_ = pos_;
    const std::uint8_t h[6] = {1, 0, 0, 0, kModemTimeConstant, pack};
    Raw(h);
    room_ = kSoundBlockSamples;
  }
  void Samples(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      if (room_ == 0) Continue();
      std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, room_));
      Raw({p, take});
      if (buf_.size() >= (1 << 16)) Flush();
      inBlock_ += take;
      room_ -= take;
      p += take;
      n -= take;
    }
  }
  void Silence(std::uint8_t value, std::uint64_t n) {
    std::uint8_t chunk[1024];
    std::memset(chunk, value, sizeof chunk);
    while (n > 0) {
      std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof chunk));
      Samples(chunk, take);
      n -= take;
    }
  }
  // Patches the open block's length and ends the file with a terminator.
  bool Finish() {
    if (opened()) {
      const std::uint8_t end = 0;
      Raw({&end, 1});
      Patch();
    }
    return Flush();
  }
  const std::error_code& error() const { return ec_; }

 private:
  bool Flush() {
    if (!ec_ && !buf_.empty()) file_.Write(buf_.data(), buf_.size(), ec_);
    buf_.clear();
    return !ec_;
  }
  void Continue() {
    Patch();
    headerPos_ = pos_;
    const std::uint8_t h[4] = {2, 0, 0, 0};
    Raw(h);
    continuation_ = true;
    inBlock_ = 0;
    room_ = kContinuationSamples;
  }
  void Patch() {
    const std::uint32_t len = static_cast<std::uint32_t>(inBlock_ + (continuation_ ? 0 : 2));
    const std::uint8_t l[3] = {static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8),
                               static_cast<std::uint8_t>(len >> 16)};
    const std::uint64_t at = headerPos_ + 1;
    if (at >= pos_ - buf_.size()) {
      std::memcpy(&buf_[at - (pos_ - buf_.size())], l, 3);  // still in the buffer
      return;
    }
    if (Flush() && file_.Seek(at, ec_) && file_.Write(l, 3, ec_)) file_.Seek(pos_, ec_);
  }

  File& file_;
  std::vector<std::uint8_t> buf_;
  std::uint64_t pos_ = 0;        // file position after the buffered bytes
  std::uint64_t headerPos_ = 0;  // the open block's type byte; 0 = none yet
  std::uint64_t inBlock_ = 0;
  std::uint64_t room_ = 0;
  bool continuation_ = false;
  std::error_code ec_;
};

std::uint16_t ScaledChunk(std::span<const std::uint8_t> in, std::uint8_t previous, std::int16_t rateStep,
                          const VolumeTable& scale, std::uint8_t* out);

// Walks the source's blocks and feeds their samples, each block at its own
// rate, into the one output block.
class Resampler {
 public:
  Resampler(SourceReader& in, VocWriter& out, unsigned volume, Progress* bar)
      : in_(in), out_(out), scale_(MakeVolumeTable(volume)), bar_(bar) {}

  void Run() {
    for (;;) {
      int type = in_.Get();
      if (type <= 0) return;  // the terminator, or the end of the file
      std::uint8_t len[3];
      if (in_.Read(len, 3) != 3) return;
      const std::uint64_t L = len[0] | len[1] << 8 | static_cast<std::uint64_t>(len[2]) << 16;
      const std::uint64_t end = in_.Position() + L;
      std::uint8_t f[3];
      switch (type) {
        case 1:
          if (in_.Read(f, 2) != 2) return;
          tc_ = f[0];
          if (!out_.opened()) out_.Open(f[1]);
          Sound(L >= 2 ? L - 2 : 0);
          break;
        case 2:
          if (!out_.opened()) out_.Open(0);
          Sound(L);
          break;
        case 3: {
          if (in_.Read(f, 3) != 3) return;
          const std::uint64_t n = f[0] | f[1] << 8;
          if (!out_.opened()) out_.Open(0);
          // The same playing time at the output's rate.
          out_.Silence(scale_[kSilence], (n * (256u - f[2]) + 52) / 104);
          // The sample before the next chunk, also when the file starts silent.
          previous_ = kSilence;
          first_ = false;
          break;
        }
        default:  // markers, text, repeats (the body plays once), others
          break;
      }
      if (in_.error() || out_.error()) return;
      in_.SeekTo(end);
    }
  }

 private:
  void Sound(std::uint64_t samples) {
    const std::int16_t step = RateStep(tc_);
    std::uint8_t src[kResampleChunkBytes];
    std::uint8_t dst[2 * kResampleChunkBytes];
    while (samples > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(samples, kResampleChunkBytes));
      const std::size_t got = in_.Read(src, want);
      if (got == 0) return;
      if (first_) previous_ = src[0], first_ = false;
      const std::uint16_t n = ScaledChunk({src, got}, previous_, step, scale_, dst);
      previous_ = src[got - 1];
      out_.Samples(dst, n);
      if (bar_) bar_->Update(static_cast<std::int64_t>(in_.Position()));
      if (got < want || out_.error()) return;
      samples -= got;
    }
  }
  SourceReader& in_;
  VocWriter& out_;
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
  SourceReader in(source, size);
  std::uint8_t header[kVocHeaderBytes];
  if (in.Read(header, sizeof header) != sizeof header) {
    if (in.error()) return {ResampleStatus::ReadFailed, std::string(sourceName), in.error()};
    return {ResampleStatus::SourceTooShort, std::string(sourceName), {}};
  }

  // The result file itself may be the source: the working file keeps it
  // readable until the rename.
  OutputFile target = OutputFile::Create(targetName, ec);
  if (!target.IsOpen()) return {ResampleStatus::TargetFailed, std::string(targetName), ec};

  if (bar) bar->SetTotal(static_cast<std::int64_t>(size));
  VocWriter out(target.file());
  out.Raw(header);
  Resampler resampler(in, out, volume, bar);
  resampler.Run();
  if (in.error()) return {ResampleStatus::ReadFailed, std::string(sourceName), in.error()};
  if (!out.Finish() || !target.Commit(ec)) {
    return {ResampleStatus::TargetFailed, std::string(targetName), out.error() ? out.error() : ec};
  }
  return r;
}

}  // namespace varkel
