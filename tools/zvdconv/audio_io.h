// Sound files of today's formats through libsndfile, and rate conversion
// through libsoxr. Files are read and written through the platform's File, so
// that names resolve as everywhere else and errors keep the system's reason.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace varkel::zvdconv {

// ASCII letters in lower case, for extensions and kind names.
std::string LowerAscii(std::string_view s);

// True when libsndfile names a format of this extension (any letter case).
bool SoundLibraryKnows(std::string_view extension);

// The format libsndfile writes for a file of this extension: its first simple
// format of that extension (16-bit PCM where the format has it), or 0.
int SoundFormatFor(std::string_view extension);

// True when libsndfile reads the file as sound.
bool SoundLibraryReads(const std::string& path);

struct SoundDescription {
  int sampleRate = 0;
  int channels = 0;
  std::int64_t frames = 0;  // may be an estimate for MPEG
  int format = 0;           // libsndfile's major | subtype
  std::string formatName;  // "FLAC (Free Lossless Audio Codec), Signed 16 bit PCM"
  // Bits of each stored sample for PCM; none for coded formats (Vorbis, Opus, MPEG, ADPCM, ...).
  std::optional<int> bits;
  bool exactLength = true;  // false where the frame count is only an estimate
  bool headerless = false;  // MPEG: found by its frames, which any bytes may seem to be
};

class SoundReader {
 public:
  ~SoundReader();
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  // Reads the sound in `file` from its start; nullptr and the library's reason
  // when it is no sound file libsndfile can read.
  static std::unique_ptr<SoundReader> Open(File& file, std::string& error);

  const SoundDescription& Description() const { return description_; }

  // Up to out.size() frames, the channels mixed to mono, in -1 to 1. 0 at the
  // end of the sound or after an error.
  std::size_t ReadMono(std::span<float> out);
  // The same in two steps, which may run on two threads: up to `frames`
  // frames of the file's own channels, interleaved (room for frames times
  // the channels); then MixToMono on them.
  std::size_t ReadFrames(float* out, std::size_t frames);
  // `frames` interleaved frames of `channels` mixed to mono in -1 to 1; `in`
  // may be `out` for one channel.
  static void MixToMono(const float* in, std::size_t frames, int channels, float* out);

  // True when the reader goes to any frame and decodes from there exactly
  // what reading up to it would have given (FLAC of a known length): two
  // readers may then take turns at stretches of one file.
  bool SeeksExactly() const;
  bool SeekFrame(std::uint64_t frame);
  // Takes over what a reader of other stretches of the same file read and
  // met, for FramesRead, IoError and Failure.
  void Merge(const SoundReader& other);

  // A read error of the file itself.
  const std::error_code& IoError() const;
  // How far into the file the decoder has read.
  std::uint64_t Position() const;
  // What is wrong with the data, when reading stopped early: the library's
  // complaint, or an end before the frames the header promised. Empty after
  // a complete read.
  std::string Failure() const;
  // For a source whose length is not known beforehand (MP3, Ogg): what was
  // damaged or missing, read past as far as the decoder could. Empty when
  // the stream was whole.
  std::string Damage() const;
  std::uint64_t FramesRead() const { return framesRead_; }

 private:
  struct Io;
  struct Mpeg;
  SoundReader();
  std::size_t ReadInterleaved(float* out, std::size_t frames);
  std::unique_ptr<Io> io_;
  std::unique_ptr<Mpeg> mpeg_;
  bool oggCut_ = false;
  void* sndfile_ = nullptr;
  SoundDescription description_;
  std::vector<float> interleaved_;
  std::uint64_t framesRead_ = 0;
  std::string otherFailure_;  // of a reader merged in
};

class SoundWriter {
 public:
  ~SoundWriter();
  SoundWriter(const SoundWriter&) = delete;
  SoundWriter& operator=(const SoundWriter&) = delete;

  // Mono at `sample_rate` in `format`; nullptr and the library's reason when
  // the format cannot take it.
  static std::unique_ptr<SoundWriter> Open(File& file, int format, int sample_rate, std::string& error);

  // True when libsndfile accepts the format at this rate (tried on nothing).
  static bool Accepts(int format, int sample_rate);

  bool Write(std::span<const std::int16_t> samples);
  bool Write(std::span<const float> samples);  // clipped to -1 to 1

  // Finishes the file, one without sound as a valid file of no frames;
  // false with the reason when writing failed.
  bool Close(std::string& error);
  const std::error_code& IoError() const;

 private:
  struct Io;
  SoundWriter();
  bool EndEmptyOpus();
  std::unique_ptr<Io> io_;
  void* sndfile_ = nullptr;
  std::string failure_;
  int format_ = 0;
  std::uint64_t framesWritten_ = 0;
};

// A mono stream from one rate to another at libsoxr's very high quality.
class Resampler {
 public:
  Resampler(double in_rate, double out_rate);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Appends to `out` what `in` gives; Finish appends the rest of the stream.
  bool Process(std::span<const float> in, std::vector<float>& out);
  bool Finish(std::vector<float>& out);
  const std::string& Error() const { return error_; }

 private:
  bool Run(const float* in, std::size_t n, std::vector<float>& out);
  void* soxr_ = nullptr;
  double ratio_;
  std::string error_;
};

// The rates the lossy formats take, tried in this order when the sound's own
// rate is refused: the first above it that the format accepts.
int RateFor(int format, int wanted);

}  // namespace varkel::zvdconv
