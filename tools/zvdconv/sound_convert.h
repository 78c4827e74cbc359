// The conversions between the modem's data and the sound files of today:
// any format libsndfile reads into ZVD or RMD at the true speed, ZVD or RMD
// out to FLAC, Ogg, Opus, MP3, AIFF or AU, and the header swap between ZVD
// and RMD. The suite's own VOC and WAV paths are in suite_convert.cpp.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "core/progress.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "tools/zvdconv/convert.h"

namespace varkel::zvdconv {

// The source's bytes taken so far, handed to options.progress; also the
// suite converters' bar.
class ReportProgress final : public Progress {
 public:
  ReportProgress(const Options& options, std::uint64_t total) : options_(options), total_(total) {}
  void Report(std::uint64_t done) const;
  void Update(std::int64_t count) override { Report(static_cast<std::uint64_t>(count)); }
  void HandleNextEvent() override {}
  bool Aborted() const override { return false; }

 private:
  const Options& options_;
  std::uint64_t total_;
};

// Mixed to mono, brought to 9600 samples/s by libsoxr and coded in
// options.bits; `to` is kZvd or kRmd.
Outcome SoundToZvd(const Source& source, const std::string& target, Kind to, const Options& options);

// ZVD or RMD data decoded into a mono sound file of `to`'s format, at
// options.rate or the data's 9600 (or the next rate the format takes).
Outcome ZvdToSound(const Source& source, const std::string& target, Kind to, const Options& options);

// The same data under the other header: ZVD to RMD or RMD to ZVD.
// `stream`, when given, is written instead of `target`.
Outcome SwapHeader(const Source& source, const std::string& target, Kind to, const Options& options,
                   OutputFile* stream = nullptr);

// True when the suite's own conversion into ZVD takes this VOC or WAV file:
// its layout and rate are those the suite reads. Otherwise `why` says what
// it holds instead, when that can be told. For a VOC file, `samples` gets the
// count of its sound samples.
bool SuiteTakes(const std::string& path, Kind kind, std::string& why, std::uint64_t* samples = nullptr);

// The fields --info gives for every kind.
struct CommonInfo {
  bool valid = false;
  std::string error;  // when not valid
  std::optional<double> seconds;
  std::optional<int> sampleRate;
  std::optional<int> channels;
  std::optional<int> bits;
  std::optional<std::string> format;
};
CommonInfo DescribeFile(const Source& source);
// By the data's header (ZVD, RMD), by the core's VOC walk (VOC files that
// libsndfile misreads, else as DescribeSound), by libsndfile.
CommonInfo DescribeData(const Source& source, File& file);
CommonInfo DescribeVoc(const Source& source, File& file);
CommonInfo DescribeSound(const Source& source, File& file);

// True when the true-speed path reads the file: libsndfile does, or it is
// a VOC file of plain 8-bit mono sound blocks.
bool TrueSpeedReads(const Source& source);

// A file of this program's own in the folder for temporary files, without
// a name there: nothing in that folder (a link, a FIFO, another user's file)
// can stand in for it, and it goes with the program however that ends.
class TempFile {
 public:
  static std::unique_ptr<TempFile> Create(std::error_code& ec);
  // The folder it is made in ($TMPDIR, else /tmp), for the messages.
  static std::string Folder();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Where its bytes are, for reading: the program's own link to it.
  const std::string& Path() const { return path_; }
  // A stream that writes it from its start, for a conversion whose result
  // goes here; committing the stream only closes it.
  OutputFile Writer(std::error_code& ec) const;

 private:
  TempFile() = default;
  File file_;
  std::string path_;
};

// Standard input copied into a temporary file, and the kind of its data:
// `from` when given, else what its first bytes say. Nullptr, the message
// (naming standard input) in `error` and the exit code in `code` when it
// cannot be read or copied, or is empty or of no kind its first bytes tell.
std::unique_ptr<TempFile> SpoolStandardInput(Kind from, Kind& kind, std::string& error, int& code);

// The data of an RMD file under a ZVD header in a temporary file, so that
// the suite's conversions read it; nullptr and the outcome when refused.
std::unique_ptr<TempFile> RmdAsZvd(const Source& source, Outcome& outcome);

}  // namespace varkel::zvdconv
