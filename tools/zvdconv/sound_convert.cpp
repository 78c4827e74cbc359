#include "tools/zvdconv/sound_convert.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "celp/celp_encoder.h"
#include "celp/celp_in_core.h"
#include "core/adpcm_search.h"
#include "core/codec_files.h"
#include "core/codec_runs.h"
#include "core/rmd.h"
#include "core/byte_io.h"
#include "core/voc.h"
#include "core/voc_blocks.h"
#include "core/voc_samples.h"
#include "core/status.h"
#include "core/wav.h"
#include "core/zvd.h"
#include "tools/zvdconv/audio_io.h"
#include "tools/zvdconv/pipeline.h"

namespace varkel::zvdconv {

namespace {

// The most samples handled in one step, both when reading a sound file and when writing one.
constexpr std::size_t kFrames = 4096;

Outcome Fail(int code, std::string message) {
  Outcome o;
  o.exitCode = code;
  o.message = std::move(message);
  return o;
}

std::string Said(VocConvStatus status) { return std::string(TrimmedMessage(StatusMessage(status))); }

// The core's file handling: the source opened, the target under a working
// name beside it (or standard output, or a device written in place).
bool Open(CodecFiles& f, const Source& source, const std::string& target, Outcome& o,
          OutputFile* given = nullptr) {
  OutputFile stream = OutputFile::StandardOutput();
  OutputFile* into = given ? given : target == "-" ? &stream : nullptr;
  switch (OpenCodecFiles(f, source.path, target, into, TargetNames::kLiteral)) {
    case OpenOutcome::kOk:
      return true;
    case OpenOutcome::kSourceFailed:
      o = Fail(kExitSource, source.shown + ": " + ErrorText(f.error));
      return false;
    case OpenOutcome::kTargetFailed:
      o = Fail(kExitWrite, target + ": " + ErrorText(f.error));
      return false;
    case OpenOutcome::kSameFile:
      o = Fail(kExitUsage, source.shown + ": " + Said(VocConvStatus::kSameFile));
      return false;
  }
  return false;
}

bool ReadDataHeader(File& file, const Source& source, std::uint8_t& compression, std::size_t& header_size,
                    Outcome& o);

// Puts the target in place after a success, removes it otherwise.
Outcome Close(CodecFiles& f, Outcome o, const std::string& target) {
  const bool keep = o.exitCode == kExitOk;
  CloseCodecFiles(f, keep);
  if (keep && f.error) return Fail(kExitWrite, target + ": " + ErrorText(f.error));
  return o;
}

// The ZVD compression byte of options.bits.
std::uint8_t CompressionOf(const Options& options) {
  // CELP (0) gives 0, 3 bits give 2, and 2 bits give 1.
  return options.bits == 0 ? 0 : options.bits == 3 ? 2 : 1;
}

// Samples in -1 to 1 into the modem's coder with the volume applied about
// the silence level: quantised to the coder's 8-bit samples (128 silence),
// or at a search level above 0 to 16 bits for the searching encoder.
class DataEncoder {
 public:
  DataEncoder(std::uint8_t compression, float gain, int search, ByteWriter& out)
      : out_(out), gain_(gain * 128.0f), adpcm_(compression) {
    if (compression == 0)
      celp_ = std::make_unique<celp::CelpEncoder>([this](const celp::celpcode& frame) { out_.Put(frame); });
    else if (search > 0)
      search_.emplace(compression, search);
  }

  void Push(std::span<const float> samples) {
    if (search_) {
      wide_.resize(samples.size());
      for (std::size_t i = 0; i < samples.size(); ++i)
        wide_[i] = static_cast<std::int16_t>(std::clamp(std::lrint(samples[i] * gain_ * 256.0f), -32768L, 32767L));
      coded_.resize(AdpcmSearchEncoder::MaxBytes(wide_.size()));
      out_.Put(std::span<const std::uint8_t>(coded_.data(), search_->Encode(wide_.data(), wide_.size(), coded_.data())));
      return;
    }
    bytes_.resize(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const long v = std::lrint(samples[i] * gain_) + 128;
      bytes_[i] = static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
    }
    if (celp_) {
      celp_->Push(bytes_.data(), bytes_.size());
      return;
    }
    coded_.resize(bytes_.size() / 2 + 2);  // the bytes completed: 3 n / 8 and one carried in, at most
    out_.Put(std::span<const std::uint8_t>(coded_.data(), EncodeAdpcm(adpcm_, bytes_.data(), bytes_.size(), coded_.data())));
  }

  // The CELP encoder codes a frame only once it has seen 480 samples past its
  // start: silence after the end lets it code the last frames too, so that
  // the data plays as long as the sound.
  void Finish() {
    if (search_) {
      coded_.resize(AdpcmSearchEncoder::MaxBytes(0));
      out_.Put(std::span<const std::uint8_t>(coded_.data(), search_->Finish(coded_.data())));
    }
    if (!celp_) return;
    const std::uint64_t n = celp_->Samples();
    const std::size_t frame = celp::kFrameSamples;
    const std::vector<std::uint8_t> silence(480 + (frame - n % frame) % frame, 128);
    celp_->Push(silence.data(), silence.size());
  }

 private:
  ByteWriter& out_;
  float gain_;
  AdpcmCoder adpcm_;
  std::optional<AdpcmSearchEncoder> search_;
  std::unique_ptr<celp::CelpEncoder> celp_;
  std::vector<std::int16_t> wide_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> coded_;
};

// Samples at any rate to coded ZVD data at 9600 samples/s.
class ZvdPipeline {
 public:
  ZvdPipeline(int rate, std::uint8_t compression, float gain, int search, ByteWriter& out)
      : out_(out), encoder_(compression, gain, search, out) {
    if (rate != kZvdSampleRate) resampler_.emplace(rate, kZvdSampleRate);
  }

  void Push(std::span<const float> samples) {
    if (Failed()) return;
    if (!resampler_) return encoder_.Push(samples);
    resampled_.clear();
    if (!Resample(samples, resampled_)) ResampleFailed();
    encoder_.Push(resampled_);
  }
  // Push in two steps, which may run on two threads: the rate conversion
  // appends to `out` (false after a failure, which the thread that codes
  // then notes), then the coding.
  bool Resample(std::span<const float> samples, std::vector<float>& out) {
    if (!resampler_) {
      out.insert(out.end(), samples.begin(), samples.end());
      return true;
    }
    return resampler_->Process(samples, out);
  }
  void ResampleFailed() { error_ = "the rate conversion failed: " + resampler_->Error(); }
  void Code(std::span<const float> samples) { encoder_.Push(samples); }
  void Finish() {
    if (Failed()) return;
    if (resampler_) {
      resampled_.clear();
      if (!resampler_->Finish(resampled_)) error_ = "the rate conversion failed: " + resampler_->Error();
      encoder_.Push(resampled_);
    }
    encoder_.Finish();
  }
  bool Failed() const { return out_.Failed() || !error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  ByteWriter& out_;
  DataEncoder encoder_;
  std::optional<Resampler> resampler_;
  std::vector<float> resampled_;
  std::string error_;
};

// The reading loop of SoundToZvd on three threads: decoding, mixing and
// rate conversion, coding. `read` reports each block read. A FLAC file is
// decoded by two readers at once, taking turns at stretches of a bundle,
// the second on its own opening of `file`: the decoder is the slowest stage.
// `failure` is set when that second reader could not be had or be moved.
template <class Report>
void ReadIntoPipeline(SoundReader& reader, File& file, std::size_t frames, ZvdPipeline& pipeline, Report&& read,
                      std::string& failure) {
  const int channels = reader.Description().channels;
  const std::size_t width = static_cast<std::size_t>(channels);
  const std::uint64_t stretch = frames * kRunsPerBundle;
  const auto total = static_cast<std::uint64_t>(std::max<std::int64_t>(reader.Description().frames, 0));
  File again;  // outlives the reader that reads it
  std::unique_ptr<SoundReader> second;
  if (reader.SeeksExactly() && total > 4 * stretch) {
    std::error_code ec;
    again = File::OpenRead("/proc/self/fd/" + std::to_string(file.Fd()), ec);
    std::string why;
    if (!ec) second = SoundReader::Open(again, why);
  }
  std::vector<SoundReader*> readers = {&reader};
  if (second) readers.push_back(second.get());
  std::vector<bool> lost(readers.size(), false);  // a reader that could not go to its stretch
  bool resample_failed = false;  // by the middle stage; read once all are done
  RunStages<float, float>(
      readers.size(),
      [&](std::size_t k, auto&& give, auto&& fresh) {
        SoundReader& from = *readers[k];
        for (std::uint64_t at = k * stretch;; at += readers.size() * stretch) {
          if (readers.size() > 1) {
            if (at >= total) return;
            if (at > 0 && !from.SeekFrame(at)) {
              lost[k] = true;
              return;
            }
          }
          Runs<float> bundle = fresh();
          std::size_t n = frames;
          while (n == frames && bundle.Count() < kRunsPerBundle) {
            // Straight into the bundle: no copy of the decoded sound.
            const std::size_t start = bundle.data.size();
            bundle.data.resize(start + frames * width);
            n = from.ReadFrames(bundle.data.data() + start, frames);
            bundle.data.resize(start + n * width);
            if (n == 0) break;
            bundle.ends.push_back(bundle.data.size());
            if (k == 0) read();
          }
          if (bundle.Count() > 0 && !give(std::move(bundle))) return;
          if (n < frames) return;  // the end, or an error the reader tells
        }
      },
      [&](const Runs<float>& in, Runs<float>& out) {
        std::vector<float> mono, resampled;
        for (std::size_t i = 0; i < in.Count(); ++i) {
          const std::size_t n = in[i].size() / width;
          mono.resize(n);
          SoundReader::MixToMono(in[i].data(), n, channels, mono.data());
          resampled.clear();
          resample_failed = !pipeline.Resample(mono, resampled);
          out.Add(resampled);
          if (resample_failed) return false;
        }
        return true;
      },
      [&](const Runs<float>& in) {
        for (std::size_t i = 0; i < in.Count() && !pipeline.Failed(); ++i) pipeline.Code(in[i]);
        return !pipeline.Failed();
      });
  if (resample_failed) pipeline.ResampleFailed();
  if (second) reader.Merge(*second);
  for (bool l : lost)
    if (l) failure = "the sound data is damaged (a place in it could not be found)";
}

// What the sound blocks of a VOC file hold, by the core's block reader.
struct VocLayout {
  bool signature = false;
  bool packed = false;  // a sound block of Creative's ADPCM, which no reader here decodes
  bool suite = true;    // only 8-bit mono sound blocks at time constants 147 to 157
  bool plain = true;    // only 8-bit mono sound blocks (types 1 and 2) at one time constant
  // The value of the last sound block read; it holds for the whole file when plain is true.
  std::uint8_t timeConstant = 0;
  // Counts bytes of sound data, which are samples as long as the data is 8-bit and not packed.
  std::uint64_t samples = 0;
  std::error_code error;
};

// Walks the blocks; with `samples`, hands each piece of sound data of the
// plain layout to it.
// For a walk that reads the layout and not the sound.
struct LayoutOnly {};

template <class Samples>
VocLayout WalkVoc(File& file, std::uint64_t size, Progress* bar, Samples&& samples) {
  // The type of the callback chooses the mode at compile time: LayoutOnly passes over the sound
  // and counts it, any other callback gets the bytes piece by piece. The flags start out
  // favourable and are taken back as blocks contradict them.
  VocLayout v;
  FileInput input(file, size);
  ByteReader bytes(input, 4096, bar);
  std::array<std::uint8_t, kVocFileHeaderSize> head{};
  // A file that is too short or has another signature must not pass as plain, or its bytes would
  // be taken for sound.
  if (bytes.Read(head.data(), head.size()) != head.size() || !HasVocSignature(head)) {
    v.suite = v.plain = false;
    v.error = bytes.Error();
    return v;
  }
  v.signature = true;
  bytes.Seek(VocFirstBlock(head, bytes.Size()));
  VocBlockReader blocks(bytes);
  VocBlock b;
  bool rate_known = false;
  while (blocks.Next(b) && b.type != kVocTerminator) {
    if ((b.type == kVocSound || b.type == kVocExtended) && b.fields && b.pack != 0) v.packed = true;
    if (b.type == kVocSound && b.fields) {
      if (b.timeConstant < 147 || b.timeConstant > 157) v.suite = false;
      // The first sound block sets the rate and each later one is compared with the block before
      // it. Time constants 151 and then 165 make the file not plain, because a pipeline is built
      // for a single source rate.
      if (rate_known && b.timeConstant != v.timeConstant) v.plain = false;
      v.timeConstant = b.timeConstant;
      rate_known = true;
    } else if (b.type == kVocExtended || b.type == kVocSoundNew) {
      v.suite = v.plain = false;
    }
    // A continuation block has no rate of its own and goes on with that of the sound before it, so
    // its data is counted and delivered in the same way.
    if ((b.type == kVocSound && b.fields) || b.type == kVocContinuation) {
      if constexpr (std::is_same_v<std::decay_t<Samples>, LayoutOnly>) {
        v.samples += blocks.SkipData();
      } else {
        for (auto data = blocks.Data(); !data.empty(); data = blocks.Data()) {
          v.samples += data.size();
          samples(data);
          blocks.Consume(data.size());
        }
      }
    }
  }
  // Without a sound block there is no time constant from which a rate could be worked out.
  if (!rate_known) v.plain = false;
  v.error = bytes.Error();
  return v;
}

VocLayout ReadVocLayout(const std::string& path) {
  std::error_code ec;
  File file = File::OpenRead(path, ec);
  const std::uint64_t size = ec ? 0 : file.Size(ec);
  if (ec) {
    // Here plain keeps its initial true although nothing was read. Callers therefore have to test
    // error or signature before they rely on it.
    VocLayout v;
    v.error = ec;
    return v;
  }
  return WalkVoc(file, size, nullptr, LayoutOnly{});
}

// The samples of a VOC file of the plain layout into the pipeline, at the rate
// of its time constant: libsndfile reads no continuation blocks, and the
// suite's own VOC files have them.
bool VocToPipeline(CodecFiles& f, std::optional<ZvdPipeline>& pipeline, std::uint8_t compression,
                   float gain, int search, ByteWriter& out, ReportProgress& progress) {
  std::error_code ec;
  if (!f.source.Seek(0, ec)) return false;
  VocLayout layout = WalkVoc(f.source, f.sourceSize, nullptr, LayoutOnly{});
  if (!layout.plain || layout.packed || layout.error || !f.source.Seek(0, ec)) return false;
  pipeline.emplace(static_cast<int>(std::lround(VocSampleRate(layout.timeConstant))), compression, gain, search,
                   out);
  std::vector<float> block;
  layout = WalkVoc(f.source, f.sourceSize, &progress, [&](std::span<const std::uint8_t> data) {
    block.resize(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) block[i] = (data[i] - 128) / 128.0f;
    pipeline->Push(block);
  });
  pipeline->Finish();
  return !layout.error;
}

// Builds the phrase for the notice, such as "16-bit stereo at 44100 samples/s"; the bits are left
// out for codings that have none.
std::string Describe(const SoundDescription& d) {
  std::string s;
  if (d.bits) s += std::to_string(*d.bits) + "-bit ";
  s += d.channels == 1 ? "mono" : d.channels == 2 ? "stereo" : std::to_string(d.channels) + " channels";
  return s + " at " + std::to_string(d.sampleRate) + " samples/s";
}

// The header of ZVD or RMD data in `file`: the compression byte it stands for.
// False with the outcome when the data is none this program decodes.
bool ReadDataHeader(File& file, const Source& source, std::uint8_t& compression, std::size_t& header_size,
                    Outcome& o) {
  std::error_code ec;
  std::array<std::uint8_t, RmdHeader::kSize> raw{};
  header_size = source.kind == Kind::kRmd ? RmdHeader::kSize : ZvdHeader::kSize;
  const std::size_t got = file.Read(raw.data(), header_size, ec);
  if (ec) {
    o = Fail(kExitSource, source.shown + ": " + ErrorText(ec));
    return false;
  }
  if (source.kind == Kind::kRmd) {
    const RmdHeader h = RmdHeader::From(raw);
    const auto c = got == RmdHeader::kSize ? ZvdCompressionOf(h) : std::nullopt;
    if (!c) {
      o = Fail(kExitRefused, source.shown + ": " +
                                 (got == RmdHeader::kSize ? RmdRefusal(h) : "is too short for an RMD file"));
      return false;
    }
    compression = *c;
    return true;
  }
  const ZvdHeader h = ZvdHeader::From(std::span<const std::uint8_t, ZvdHeader::kSize>(raw.data(), ZvdHeader::kSize));
  if (got < ZvdHeader::kSize || !h.IsConvertible()) {
    o = Fail(kExitRefused, source.shown + ": " + Said(VocConvStatus::kBadZvd));
    return false;
  }
  compression = h.Compression();
  if (compression > 2) {
    o = Fail(kExitRefused, source.shown + ": " + Said(VocConvStatus::kUnsupportedCompression));
    return false;
  }
  return true;
}

// The header of ZVD or RMD data (`to`) of this compression.
void PutDataHeader(ByteWriter& out, Kind to, std::uint8_t compression) {
  if (to == Kind::kRmd)
    out.Put(RmdHeader::ForZvd(compression).bytes);
  else
    out.Put(ZvdHeader::Make(compression).bytes);
}

// Source and target opened and the source's ZVD or RMD header read; false
// with the outcome, and nothing left, when either failed.
bool OpenData(CodecFiles& f, const Source& source, const std::string& target, OutputFile* stream,
              std::uint8_t& compression, std::size_t& header_size, Outcome& o) {
  if (!Open(f, source, target, o, stream)) return false;
  if (ReadDataHeader(f.source, source, compression, header_size, o)) return true;
  o = Close(f, o, target);
  return false;
}

}  // namespace

void ReportProgress::Report(std::uint64_t done) const {
  // A source can deliver more bytes than its size at the start, so the count is held at the total.
  // Without a callback nothing happens.
  if (options_.progress) options_.progress(options_.slot, std::min(done, total_), total_);
}

Outcome SoundToZvd(const Source& source, const std::string& target, Kind to, const Options& options) {
  CodecFiles f;
  Outcome o;
  if (!Open(f, source, target, o)) return o;
  const std::uint8_t compression = CompressionOf(options);
  FileOutput sink(f.target.Handle());
  ByteWriter out(sink);
  PutDataHeader(out, to, compression);
  const float gain = static_cast<float>(options.volume) / 10.0f;
  // Sound of today is coded at the default search level unless told.
  const int search = options.search < 0 ? AdpcmSearchEncoder::kDefaultLevel : options.search;
  ReportProgress progress(options, f.sourceSize);

  std::string why, split_failure;
  std::optional<ZvdPipeline> pipeline;
  if (auto reader = SoundReader::Open(f.source, why)) {
    const SoundDescription& d = reader->Description();
    pipeline.emplace(d.sampleRate, compression, gain, search, out);
    // A very low source rate makes many samples of each one read: fewer read
    // at a time keep the rate converter's output small.
    const auto frames = static_cast<std::size_t>(
        std::clamp<std::int64_t>(std::int64_t{d.sampleRate} * 65536 / kZvdSampleRate, 1, kFrames));
    if (options.pipelined) {
      ReadIntoPipeline(*reader, f.source, frames, *pipeline, [&] { progress.Report(reader->Position()); },
                       split_failure);
    } else {
      std::vector<float> block(frames);
      while (!pipeline->Failed()) {
        const std::size_t n = reader->ReadMono(block);
        if (n == 0) break;
        pipeline->Push(std::span<const float>(block.data(), n));
        progress.Report(reader->Position());
      }
    }
    pipeline->Finish();
    if (reader->IoError()) o = Fail(kExitSource, source.shown + ": " + ErrorText(reader->IoError()));
    else if (const std::string failure = reader->Failure(); !failure.empty())
      o = Fail(kExitRefused, source.shown + ": " + failure);
    else if (!split_failure.empty())
      o = Fail(kExitRefused, source.shown + ": " + split_failure);
    else if (const std::string damage = reader->Damage(); !damage.empty())
      // What could be read is kept, and the loss said even with -q.
      o = reader->FramesRead() == 0 ? Fail(kExitRefused, source.shown + ": " + damage + "; no sound was decoded")
                                    : Outcome{kExitOk, source.shown + ": " + damage, {}};
    if (source.kind == Kind::kVoc || source.kind == Kind::kWav)
      o.notice = source.shown + ": " + Describe(d) +
                 ", which the suite's conversion does not take: converted at true speed";
  } else if (source.kind == Kind::kVoc && VocToPipeline(f, pipeline, compression, gain, search, out, progress)) {
    // libsndfile reads no continuation blocks; the suite's own VOC files have them.
  } else {
    o = Fail(kExitRefused, source.shown + ": is no sound file that can be read (" + why + ")");
  }
  out.Flush();
  if (out.Failed()) o = Fail(kExitWrite, target + ": " + ErrorText(out.Error()));
  else if (o.exitCode == kExitOk && pipeline && !pipeline->Error().empty())
    o = Fail(kExitRefused, source.shown + ": " + pipeline->Error());
  if (o.exitCode == kExitOk) progress.Report(f.sourceSize);  // what the library left unread included
  return Close(f, o, target);
}

namespace {

Outcome ZvdToSoundInto(const Source& source, const std::string& target, Kind to, const Options& options,
                       OutputFile* stream) {
  const std::string ext(KindName(to));
  const int format = SoundFormatFor(ext);
  if (format == 0) return Fail(kExitUsage, target + ": this system's libsndfile writes no ." + ext + " files");
  const int rate = options.rate ? (SoundWriter::Accepts(format, options.rate) ? options.rate : 0)
                                : RateFor(format, kZvdSampleRate);
  if (rate == 0)
    return Fail(kExitUsage, target + ": a ." + ext + " file cannot have " +
                                std::to_string(options.rate ? options.rate : kZvdSampleRate) + " samples/s");

  CodecFiles f;
  Outcome o;
  std::uint8_t compression = 0;
  std::size_t header_size = 0;
  if (!OpenData(f, source, target, stream, compression, header_size, o)) return o;

  std::string why;
  auto writer = SoundWriter::Open(f.target.Handle(), format, rate, why);
  if (!writer) return Close(f, Fail(kExitWrite, target + ": " + why), target);

  std::optional<Resampler> resampler;
  if (rate != kZvdSampleRate) resampler.emplace(kZvdSampleRate, rate);
  const int volume = options.volume;
  const float gain = static_cast<float>(volume) / 10.0f / 128.0f;
  // The decoders' 8-bit values scaled up exactly; the rate conversion and the
  // volume work on the same values as real numbers.
  auto to_floats = [&](std::span<const std::uint8_t> decoded, std::vector<float>& floats, std::vector<float>& out) {
    floats.resize(decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) floats[i] = (decoded[i] - 128) * gain;
    return resampler->Process(floats, out);
  };
  auto to_pcm = [&](std::span<const std::uint8_t> decoded, std::vector<std::int16_t>& pcm) {
    pcm.resize(decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i)
      pcm[i] = static_cast<std::int16_t>(std::clamp((decoded[i] - 128) * 256 * volume / 10, -32768, 32767));
  };
  std::vector<std::uint8_t> decoded;
  decoded.reserve(kFrames);
  std::vector<std::int16_t> pcm;
  std::vector<float> floats, resampled;
  bool failed = false;

  auto flush = [&] {
    if (failed || decoded.empty()) return;
    if (resampler) {
      resampled.clear();
      failed = !to_floats(decoded, floats, resampled) || !writer->Write(std::span<const float>(resampled));
    } else {
      to_pcm(decoded, pcm);
      failed = !writer->Write(std::span<const std::int16_t>(pcm));
    }
    decoded.clear();
  };
  // After a failed write flush keeps the buffer: stop taking runs then.
  auto runs = [&](std::span<const std::uint8_t> run) {
    while (!run.empty() && !failed) {
      const std::size_t take = std::min(run.size(), kFrames - decoded.size());
      decoded.insert(decoded.end(), run.begin(), run.begin() + static_cast<std::ptrdiff_t>(take));
      run = run.subspan(take);
      if (decoded.size() == kFrames) flush();
    }
  };
  auto stop = [&] { return failed; };

  ReportProgress progress(options, f.sourceSize);
  FileInput input(f.source, f.sourceSize);
  ByteReader in(input, 4096, &progress);
  in.Seek(header_size);
  const std::uint64_t data_bytes = f.sourceSize > header_size ? f.sourceSize - header_size : 0;
  const auto celp = compression == 0 ? celp::InProcessCelpCoder().NewDecoder() : nullptr;
  if (!options.pipelined) {
    DecodeRuns(in, celp.get(), compression, data_bytes, runs, stop);
    flush();
  } else {
    // The same on three threads: decoding in runs of kFrames, the samples
    // scaled (and their rate converted), the sound library's coding.
    auto decode = [&](auto&& give, auto&& fresh) {
      Runs<std::uint8_t> bundle = fresh();
      bool stopped = false;
      auto hand_on = [&] {
        if (bundle.Count() > 0 && !give(std::move(bundle))) stopped = true;
        bundle = fresh();
      };
      auto chunks = [&](std::span<const std::uint8_t> run) {
        while (!run.empty() && !stopped) {
          const std::size_t take = std::min(run.size(), kFrames - decoded.size());
          decoded.insert(decoded.end(), run.begin(), run.begin() + static_cast<std::ptrdiff_t>(take));
          run = run.subspan(take);
          if (decoded.size() < kFrames) continue;
          bundle.Add(decoded);
          decoded.clear();
          if (bundle.Count() == kRunsPerBundle) hand_on();
        }
      };
      DecodeRuns(in, celp.get(), compression, data_bytes, chunks, [&] { return stopped; });
      if (!stopped && !decoded.empty()) bundle.Add(decoded);
      if (!stopped) hand_on();
    };
    bool convert_failed = false;  // by the middle stage; read once all are done
    auto write = [&](const auto& bundle) {
      for (std::size_t i = 0; i < bundle.Count() && !failed; ++i) failed = !writer->Write(bundle[i]);
      return !failed;
    };
    if (resampler) {
      RunStages<std::uint8_t, float>(
          decode,
          [&](const Runs<std::uint8_t>& bundle, Runs<float>& out) {
            std::vector<float> scaled, made;
            for (std::size_t i = 0; i < bundle.Count(); ++i) {
              made.clear();
              convert_failed = !to_floats(bundle[i], scaled, made);
              out.Add(made);
              if (convert_failed) return false;
            }
            return true;
          },
          write);
    } else {
      RunStages<std::uint8_t, std::int16_t>(
          decode,
          [&](const Runs<std::uint8_t>& bundle, Runs<std::int16_t>& out) {
            std::vector<std::int16_t> made;
            for (std::size_t i = 0; i < bundle.Count(); ++i) {
              to_pcm(bundle[i], made);
              out.Add(made);
            }
            return true;
          },
          write);
    }
    failed = failed || convert_failed;
  }
  if (resampler && !failed) {
    resampled.clear();
    failed = !resampler->Finish(resampled) || !writer->Write(std::span<const float>(resampled));
  }
  const bool closed = writer->Close(why);
  if (in.Failure()) o = Fail(kExitSource, source.shown + ": " + ErrorText(in.Failure()));
  else if (failed || !closed) o = Fail(kExitWrite, target + ": " + (why.empty() ? std::string("could not be written") : why));
  if (o.exitCode == kExitOk) progress.Report(f.sourceSize);  // the header included
  return Close(f, o, target);
}

}  // namespace

Outcome ZvdToSound(const Source& source, const std::string& target, Kind to, const Options& options) {
  if (target != "-" || ::lseek(STDOUT_FILENO, 0, SEEK_CUR) >= 0)
    return ZvdToSoundInto(source, target, to, options, nullptr);
  // Most formats go back to their header at the end, which a pipe cannot:
  // the file is made aside and then sent.
  std::error_code ec;
  auto aside = TempFile::Create(ec);
  OutputFile stream;
  if (aside) stream = aside->Writer(ec);
  if (ec) return Fail(kExitWrite, "no temporary file for standard output in " + TempFile::Folder() + ": " + ErrorText(ec));
  Outcome o = ZvdToSoundInto(source, target, to, options, &stream);
  if (o.exitCode != kExitOk) return o;
  File made = File::OpenRead(aside->Path(), ec);
  File out = File::StandardOutput();
  std::vector<std::uint8_t> buffer(1 << 16);
  for (std::size_t n; !ec && (n = made.Read(buffer.data(), buffer.size(), ec)) > 0;)
    if (!out.Write(buffer.data(), n, ec)) break;
  if (ec) return Fail(kExitWrite, "standard output: " + ErrorText(ec));
  return o;
}

Outcome SwapHeader(const Source& source, const std::string& target, Kind to, const Options& options,
                   OutputFile* stream) {
  CodecFiles f;
  Outcome o;
  std::uint8_t compression = 0;
  std::size_t header_size = 0;
  if (!OpenData(f, source, target, stream, compression, header_size, o)) return o;
  if (to == Kind::kRmd && compression == 0)
    return Close(f, Fail(kExitRefused, source.shown + ": is CELP; an RMD file holds 2-bit or 3-bit ADPCM only"),
                 target);
  FileOutput sink(f.target.Handle());
  ByteWriter out(sink);
  PutDataHeader(out, to, compression);
  std::vector<std::uint8_t> buffer(1 << 16);
  std::error_code ec;
  ReportProgress progress(options, f.sourceSize);
  for (std::uint64_t done = header_size; !out.Failed();) {
    const std::size_t n = f.source.Read(buffer.data(), buffer.size(), ec);
    if (ec || n == 0) break;
    out.Put(std::span<const std::uint8_t>(buffer.data(), n));
    progress.Report(done += n);
  }
  out.Flush();
  if (ec) o = Fail(kExitSource, source.shown + ": " + ErrorText(ec));
  else if (out.Failed()) o = Fail(kExitWrite, target + ": " + ErrorText(out.Error()));
  return Close(f, o, target);
}

bool SuiteTakes(const std::string& path, Kind kind, std::string& why, std::uint64_t* samples) {
  // True sends the file to the suite's conversion, and that includes files it will refuse, so that
  // its own message is the one shown. False means that the true-speed path should be tried. For a
  // WAV file the header decides alone, and why and samples are left untouched.
  if (kind == Kind::kWav) {
    std::error_code ec;
    File file = File::OpenRead(path, ec);
    if (ec) return true;  // the suite's conversion reports it
    std::array<std::uint8_t, kWavHeaderSize> header{};
    const std::size_t got = file.Read(header.data(), header.size(), ec);
    return !ec && TestWavSource(std::span<const std::uint8_t>(header.data(), got)) == WavConvStatus::kOk;
  }
  const VocLayout v = ReadVocLayout(path);
  if (samples) *samples = v.samples;
  if (v.error || !v.signature) return true;  // the suite's conversion reports it
  // Packed sound is nobody's to read here: the suite refuses it.
  if (v.packed) return true;
  // Exactly what the suite's own walk takes.
  std::error_code ec;
  File file = File::OpenRead(path, ec);
  const std::uint64_t size = ec ? 0 : file.Size(ec);
  if (ec) return true;
  FileInput input(file, size);
  ByteReader bytes(input, 4096);
  std::array<std::uint8_t, kVocFileHeaderSize> head{};
  bytes.Read(head.data(), head.size());
  bytes.Seek(VocFirstBlock(head, bytes.Size()));
  const VocSamplesEnd end = ReadVocSamples(bytes, {}, {});
  // Any other way for the walk to end, damage included, leaves the file to the suite's conversion.
  // The test thus follows the suite's reader itself and not a second set of rules.
  if (end == VocSamplesEnd::kBadRate || end == VocSamplesEnd::kPacked) {
    why = "its sound blocks are not at the suite's rates";
    return false;
  }
  return true;
}

bool TrueSpeedReads(const Source& source) {
  // Tries the same two readers in the same order as SoundToZvd, so that IntoZvd does not choose
  // the true-speed path for a file that path cannot open.
  if (SoundLibraryReads(source.path)) return true;
  if (source.kind != Kind::kVoc) return false;
  const VocLayout v = ReadVocLayout(source.path);
  return v.plain && !v.packed && !v.error;
}

// ---- file information

CommonInfo DescribeFile(const Source& source) {
  std::error_code ec;
  File file = File::OpenRead(source.path, ec);
  if (ec) {
    CommonInfo info;
    info.error = ErrorText(ec);
    return info;
  }
  const Container* row = ContainerOf(source.kind);
  return row ? row->describe(source, file) : DescribeSound(source, file);
}

CommonInfo DescribeData(const Source& source, File& file) {
  CommonInfo info;
  std::error_code ec;
  std::uint8_t compression = 0;
  std::size_t header_size = 0;
  Outcome o;
  if (!ReadDataHeader(file, source, compression, header_size, o)) {
    info.error = o.message.substr(std::min(o.message.size(), source.shown.size() + 2));
    return info;
  }
  const std::uint64_t size = file.Size(ec);
  const std::uint64_t bytes = size > header_size ? size - header_size : 0;
  // Whole codes only: the coders drop a partial byte or frame.
  const std::uint64_t samples = compression == 1   ? bytes * 4
                                : compression == 2 ? bytes * 8 / 3
                                                   : bytes / celp::kFrameBytes * celp::kFrameSamples;
  info.valid = true;
  info.seconds = static_cast<double>(samples) / kZvdSampleRate;
  info.sampleRate = kZvdSampleRate;
  info.channels = 1;
  if (compression != 0) info.bits = compression + 1;
  info.format = std::string(ZvdCompressionName(compression));
  return info;
}

CommonInfo DescribeVoc(const Source& source, File& file) {
  // The suite's own VOC files go on in continuation blocks, which libsndfile
  // does not read, and it takes packed blocks for plain ones: such files
  // are told by the core's walk.
  const VocLayout v = ReadVocLayout(source.path);
  if (!v.signature || !(v.plain || v.packed)) return DescribeSound(source, file);
  CommonInfo info;
  const double rate = VocSampleRate(v.timeConstant);
  info.valid = true;
  info.sampleRate = static_cast<int>(std::lround(rate));
  info.channels = 1;
  if (v.packed) {
    info.seconds = ReadVocInfo(source.path).Duration / 100.0;
    info.format = "VOC (Creative Labs), " + std::string(PackName(ReadVocInfo(source.path).Pack));
  } else {
    info.seconds = static_cast<double>(v.samples) / rate;
    info.bits = 8;
    info.format = "VOC (Creative Labs), Unsigned 8 bit PCM";
  }
  return info;
}

CommonInfo DescribeSound(const Source&, File& file) {
  CommonInfo info;
  std::string why;
  if (auto reader = SoundReader::Open(file, why)) {
    const SoundDescription& d = reader->Description();
    info.valid = true;
    // An Ogg stream cut short, for one, tells no length.
    if (d.frames >= 0 && d.frames != std::numeric_limits<std::int64_t>::max())
      info.seconds = static_cast<double>(d.frames) / d.sampleRate;
    info.sampleRate = d.sampleRate;
    info.channels = d.channels;
    info.bits = d.bits;
    info.format = d.formatName;
    return info;
  }
  info.error = "is no sound file that can be read (" + why + ")";
  return info;
}

// ---- temporary files

std::string TempFile::Folder() {
  const char* env = std::getenv("TMPDIR");
  return env && *env ? env : "/tmp";
}

std::unique_ptr<TempFile> TempFile::Create(std::error_code& ec) {
  const std::string dir = Folder();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a fresh name that nothing else
    // had (O_EXCL, so never through a link), taken away at once.
    std::string name = dir + "/zvdconv-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) {
    ec = std::error_code(errno, std::generic_category());
    return nullptr;
  }
  std::unique_ptr<TempFile> t(new TempFile());
  t->path_ = "/proc/self/fd/" + std::to_string(fd);
  t->file_ = File::Adopt(fd, t->path_);
  ec.clear();
  return t;
}

OutputFile TempFile::Writer(std::error_code& ec) const {
  File file = File::OpenReadWrite(Path(), ec);
  // The stream begins as standard output and then has its handle exchanged for the temporary file.
  // After a failure it still stands for standard output, so callers test ec before they write.
  OutputFile stream = OutputFile::StandardOutput();
  if (!ec) stream.Handle() = std::move(file);
  return stream;
}

std::unique_ptr<TempFile> SpoolStandardInput(Kind from, Kind& kind, std::string& error, int& code) {
  code = kExitWrite;
  std::error_code ec;
  auto spool = TempFile::Create(ec);
  OutputFile writer;
  if (spool) writer = spool->Writer(ec);
  File& out = writer.Handle();
  if (ec) {
    error = "standard input: no temporary file for it in " + TempFile::Folder() + ": " + ErrorText(ec);
    return nullptr;
  }
  std::vector<std::uint8_t> buffer(1 << 16);
  std::array<std::uint8_t, 20> head{};
  std::size_t head_size = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "standard input: " + ErrorText(std::error_code(errno, std::generic_category()));
      code = kExitSource;
      return nullptr;
    }
    if (n == 0) break;
    const std::size_t take = std::min(head.size() - head_size, static_cast<std::size_t>(n));
    std::copy_n(buffer.begin(), take, head.begin() + head_size);
    head_size += take;
    if (!out.Write(buffer.data(), static_cast<std::size_t>(n), ec)) {
      error = "standard input: no room for a copy of it: " + ErrorText(ec);
      return nullptr;
    }
  }
  if (!out.Close(ec)) {
    error = "standard input: no room for a copy of it: " + ErrorText(ec);
    return nullptr;
  }
  code = kExitRefused;
  if (head_size == 0) {
    error = "standard input is empty";
    return nullptr;
  }
  kind = from != Kind::kUnknown ? from : KindOfStart(std::span<const std::uint8_t>(head.data(), head_size));
  if (kind == Kind::kUnknown) {
    // The other formats libsndfile tells by their headers.
    File copy = File::OpenRead(spool->Path(), ec);
    std::string why;
    const auto reader = ec ? nullptr : SoundReader::Open(copy, why);
    if (reader && !reader->Description().headerless) kind = Kind::kSound;
  }
  if (kind == Kind::kUnknown) {
    error = "standard input: not a known kind; name it with --from KIND";
    return nullptr;
  }
  code = kExitOk;
  return spool;
}

std::unique_ptr<TempFile> RmdAsZvd(const Source& source, Outcome& outcome) {
  std::error_code ec;
  auto copy = TempFile::Create(ec);
  if (!copy) {
    outcome = Fail(kExitWrite, "no temporary file for " + source.shown + " in " + TempFile::Folder() + ": " + ErrorText(ec));
    return nullptr;
  }
  OutputFile stream = copy->Writer(ec);
  if (ec) {
    outcome = Fail(kExitWrite, "no temporary file for " + source.shown + ": " + ErrorText(ec));
    return nullptr;
  }
  outcome = SwapHeader(source, copy->Path(), Kind::kZvd, Options{}, &stream);
  if (outcome.exitCode != kExitOk) return nullptr;
  return copy;
}

}  // namespace varkel::zvdconv
