// zvdconv: converts voice files between ZVD, VOC and WAV from the command
// line, for scripts and batch work.
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/cli.h"
#include "platform/files.h"
#include "core/adpcm_search.h"
#include "core/zvd_info.h"
#include "platform/output_file.h"
#include "tools/zvdconv/convert.h"
#include "tools/zvdconv/info.h"
#include "tools/zvdconv/progress_line.h"

namespace {

using namespace varkel::zvdconv;

constexpr std::string_view kUsage =
    "Usage: zvdconv [OPTION]... SRC DST\n"
    "       zvdconv --to KIND [OPTION]... [--jobs N] FILE...\n"
    "       zvdconv --info FILE...\n"
    "\n"
    "Converts voice files of the modem (.zvd, and .rmd of Linux answering\n"
    "machines) to and from .voc, .wav and today's sound formats. The\n"
    "conversion follows the extensions, in any letter case:\n"
    "  into .zvd or .rmd: from .voc, .wav, or any sound file libsndfile reads\n"
    "    (.flac, .ogg, .opus, .mp3, .aiff, .au, ...), mixed to mono and brought\n"
    "    to the modem's 9600 samples/s at true speed; .zvd and .rmd into each\n"
    "    other keep every data byte\n"
    "  out of .zvd or .rmd: to .voc or .wav as the suite writes them, or to\n"
    "    .flac, .ogg, .opus, .mp3, .aiff or .au at the true 9600 samples/s\n"
    "    (16-bit where the format has it; Opus and MP3 at the next rate they take)\n"
    "A .voc or .wav source in the suite's own layout (8-bit mono, about 9600 or\n"
    "11025 samples/s) takes the suite's conversion, byte for byte as zvdpack and\n"
    "varkel write it; any other .voc or .wav is converted at true speed, and a\n"
    "line on standard error says so.\n"
    "\n";

// The null for bits comes from DescribeData, which sets that field only for ADPCM: compression 1
// gives 1 + 1 = 2 bits, compression 2 gives 3, and CELP (0) leaves it unset.
constexpr std::string_view kEpilogue =
    "\n"
    "With standard error on a terminal, a long conversion shows its percentage\n"
    "and --to a line of the files and bytes done.\n"
    "\n"
    "--info gives \"file\" and \"kind\"; the suite's fields of the kind (.zvd:\n"
    "DataBytes, Seconds, Compression, CompressionName; .voc: DataBytes, Duration,\n"
    "SampleRate, Pack, PackName, MultiBlock, HasRepeat, RepeatCount; .wav:\n"
    "DataBytes, ByteRate, Seconds); and for every kind:\n"
    "  valid           false when the file is not of its kind, with\n"
    "  error           the reason (only when valid is false)\n"
    "  seconds         the true playing time, a real number; null when the file\n"
    "                  does not tell it (an Ogg stream cut short)\n"
    "  sample_rate     samples per second\n"
    "  channels        channels\n"
    "  bits            bits of each stored sample; null for coded formats\n"
    "                  whose samples have no bits of their own (CELP, Vorbis,\n"
    "                  Opus, MP3)\n"
    "  format          the coding, in words (\"2-Bit-ADPCM\", \"FLAC (Free Lossless\n"
    "                  Audio Codec), Signed 16 bit PCM\")\n"
    "Fields that cannot be told for an invalid file are null.\n"
    "\n";

// Mistakes in how the options and files go together end main through this, before a conversion has
// started or a target has been opened.
int Usage(const std::string& why) { return varkel::cli::UsageError("zvdconv", why); }

// Counts the cores this process may run on, not those of the machine: under an affinity mask of 2
// cores on a machine with 16 it gives 2. The fallback may answer 0 when the number is unknown, so
// it is raised to 1.
unsigned CoresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

using varkel::cli::Sets;
using varkel::cli::TakesNumber;

// Prints the message whatever the exit code is: a damaged sound file that could be read in part
// comes back from SoundToZvd as kExitOk with the damage as its message.
void Report(const Outcome& o) {
  if (!o.message.empty()) std::fprintf(stderr, "zvdconv: %s\n", o.message.c_str());
}

}  // namespace

// Reads the command line into `options` and `files`, then takes one of three ways: --info, a batch
// with --to, or one source and one target. The checks of options against each other need the whole
// command line, so they stand after ReadCommandLine and not in the option handlers.
int main(int argc, char** argv) {
  Options options;
  // kUnknown stands for "no --to given" until the target kind is worked out further down.
  Kind to = Kind::kUnknown;
  bool info = false;
  bool quiet = false;
  // 0 means not given; the option itself takes nothing below 1, so the two cannot be confused.
  long jobs = 0;
  std::vector<std::string> files;

  const std::string kind_words = KindList("");
  const std::string to_takes = "--to takes " + kind_words;
  const std::string from_takes = "--from takes " + kind_words;
  const std::string search_takes =
      "--search takes a level from 0 to " + std::to_string(varkel::AdpcmSearchEncoder::kMaxLevel) + ", or best";
  // Makes the handler for an option that names a kind: it stores the kind in the variable passed
  // in and returns false for a name KindFromName does not know. The variable is held by reference,
  // so it must live until the command line has been read.
  auto kind = [](Kind& into) {
    return [&into](const std::string& v) { return (into = KindFromName(v)) != Kind::kUnknown; };
  };
  const varkel::cli::CommandLine command_line{
      "zvdconv",
      kUsage,
      {
          {{}, 0, "SRC DST",
           "convert one file; SRC - reads standard input, DST - writes\n"
           "to standard output (then --to names the target kind: voc\n"
           "for a .zvd or .rmd source, zvd otherwise, when not given)",
           {}, {}},
          {"to", 0, "KIND",
           "convert each FILE next to its source, with the new extension\n"
           "(zvd, rmd, voc, wav, flac, ogg, opus, mp3, aiff, au)",
           kind(to), to_takes},
          {"bits", 0, "2|3|celp",
           "compression of a .zvd target: 2-bit ADPCM (default),\n"
           "3-bit ADPCM, or CELP (not in .rmd)",
           [&](const std::string& v) {
             // The comma expression stores 0, the mark for CELP, and yields true for "accepted".
             // CompressionOf later turns bits 0, 2 and 3 into the compression bytes 0, 1 and 2.
             return v == "celp" ? (options.bits = 0, true) : TakesNumber(2, 3, options.bits)(v);
           },
           "--bits takes 2, 3 or celp"},
          {"search", 0, "N|best",
           "how hard the ADPCM encoder looks for codes that play closer\n"
           "to the source: 0 the plain encoder, as zvdpack and varkel\n"
           "write; 1 to 6 weigh 2 to 64 code sequences at once, each\n"
           "level about twice the time of the one below; best is 6.\n"
           "On speech, level 3 gains about 2.6 dB of segmental SNR at\n"
           "2-bit and 2.2 dB at 3-bit, at 100 times real time or\n"
           "more; level 6 about 2.8 and 2.4 dB, at 12 times real time.\n"
           "Default: 3 for sound files of today, 0 for the suite's own\n"
           ".voc and .wav layouts. The data is plain ZVD data to the\n"
           "modem and every reader",
           [&](const std::string& v) {
             // Level 0 is a real choice here, so "not given" has to be a negative value:
             // SoundToZvd puts its default level in place of anything below 0.
             return v == "best" ? (options.search = varkel::AdpcmSearchEncoder::kMaxLevel, true)
                                : TakesNumber(0, varkel::AdpcmSearchEncoder::kMaxLevel, options.search)(v);
           },
           search_takes},
          {"volume", 0, "N", "sample factor in tenths, 0 to 15 (default 10: unchanged)",
           TakesNumber(0, 15, options.volume),
           "--volume takes a number from 0 to 15"},
          {"native", 0, {},
           "a .wav target at the true 9600 samples/s of the data, for\n"
           "players and editors that need the right speed (without it\n"
           "the suite's WAV, marked 11025, plays about 5 % fast)",
           Sets(options.native), {}},
          {"rate", 0, "N",
           "samples/s of a sound target other than .voc (default: 9600);\n"
           "a .wav target then is 16-bit at that rate",
           TakesNumber(1000, 384000, options.rate), "--rate takes samples per second, 1000 to 384000"},
          {"resample", 0, {}, "the suite's own .voc and .wav layouts at true speed too", Sets(options.resample), {}},
          {"strict", 0, {},
           "refuse a .voc or .wav source not in the suite's layout\n"
           "(exit 3) instead of converting it at true speed",
           Sets(options.strict), {}},
          {"from", 0, "KIND",
           "the kind of standard input (zvd, rmd, voc, wav, or a sound\n"
           "format) when its first bytes do not tell: an MP3 without\n"
           "an ID3 tag, or raw data, is refused without it",
           kind(options.from), from_takes},
          {"force", 'f', {},
           "with --to, replace targets that are there already (never\n"
           "one that is a source of the same run); without it each is\n"
           "named on standard error, left alone, and the exit is 1",
           Sets(options.force), {}},
          {"jobs", 0, "N", "files converted at once with --to (default: all cores)", TakesNumber(1, 4096, jobs),
           "--jobs takes a number of 1 or more"},
          {"quiet", 'q', {}, "no progress line and no note of the true-speed path", Sets(quiet), {}},
          {"info", 0, {}, "one JSON object per file, one line each (see below)", Sets(info), {}},
      },
      kEpilogue,
      {},
      16,
      [&](const std::string& file) {
        files.push_back(file);
        return std::string();
      },
  };
  if (auto code = varkel::cli::ReadCommandLine(command_line, argc, argv)) return *code;

  // Comes before the checks on conversion options, so those have no effect on an --info run.
  if (info) {
    if (files.empty()) return Usage("--info needs at least one file");
    int code = kExitOk;
    // A bad name does not end the run: the remaining files still get their lines, and the exit
    // code tells of the trouble at the end.
    for (const std::string& f : files) {
      if (!varkel::FileExists(f)) {
        std::fprintf(stderr, "zvdconv: %s: not found (no ordinary file of that name)\n", f.c_str());
        code = kExitSource;
        continue;
      }
      if (KindOf(f) == Kind::kUnknown) {
        std::fprintf(stderr, "zvdconv: %s: not a .zvd, .rmd, .voc or .wav file, nor a sound file libsndfile knows by its extension\n", f.c_str());
        code = std::max(code, static_cast<int>(kExitUsage));
        continue;
      }
      std::printf("%s\n", InfoJson(f, KindOf(f)).c_str());
    }
    // Output may sit in the buffer until now, so a full disk can show up only at this flush. A
    // failure here takes the place of the code gathered from the files.
    return std::fflush(stdout) == 0 ? code : kExitWrite;
  }

  // Must precede the conversions, which create the working files. The stage threads block signals,
  // so a signal is handled on one of the other threads.
  varkel::RemoveWorkingFilesOnSignals();
  if (options.resample && options.strict) return Usage("--resample and --strict contradict each other");
  // A search level of 0 given by hand is refused with CELP as well, since only a negative value
  // counts as not given.
  if (options.search >= 0 && options.bits == 0) return Usage("--search is for 2-bit and 3-bit ADPCM, not CELP");
  const bool show_progress = !quiet && isatty(STDERR_FILENO);
  // Messages are printed even with --quiet; the notice is extra, for successes only, and --quiet
  // drops it.
  auto report = [&](const Outcome& o) {
    Report(o);
    if (o.exitCode == kExitOk && !o.notice.empty() && !quiet)
      std::fprintf(stderr, "zvdconv: %s\n", o.notice.c_str());
  };
  // Returns the reason for a refusal, or an empty string when the options suit the target. A kind
  // without a Container row fails --native but passes --rate here; whether the format can have
  // that rate is checked in ZvdToSoundInto.
  auto check_target = [&](Kind kind) -> std::string {
    const Container* row = ContainerOf(kind);
    if (options.native && !(row && row->takesNative)) return "--native is for a .wav target";
    if (options.native && options.rate) return "--native and --rate contradict each other";
    if (options.rate && row && !row->takesRate) return "--rate is for a .wav target or a sound format";
    return {};
  };

  // SRC - with --to: one conversion to standard output.
  const bool to_stdout = files.size() == 2 && files[1] == "-";
  // Here every name is a source. With exactly two names and "-" as the second, the run goes on to
  // the single conversion below instead.
  if (to != Kind::kUnknown && !to_stdout) {
    if (files.empty()) return Usage("--to needs at least one file");
    if (const std::string why = check_target(to); !why.empty()) return Usage(why);
    std::vector<Outcome> outcomes;
    // The sizes are the progress line's alone: without one, no lookups.
    std::vector<std::uint64_t> sizes(files.size(), 0);
    for (std::size_t i = 0; show_progress && i < files.size(); ++i) {
      std::error_code ec;
      const auto path = varkel::ResolvePath(files[i]);
      if (path) sizes[i] = std::filesystem::file_size(*path, ec);
      // On an error file_size returns the largest value of its type, which would spoil the batch
      // total, so the size goes back to 0.
      if (ec) sizes[i] = 0;
    }
    ProgressLine line(stderr, "", sizes);
    if (show_progress)
      options.progress = [&](std::size_t slot, std::uint64_t done, std::uint64_t total) {
        line.Update(slot, done, total);
      };
    // The outcomes are gathered and printed only after the progress line has ended; printed during
    // the run, they would land in the middle of the line being redrawn.
    const int code = ConvertBatch(files, to, options, jobs > 0 ? static_cast<unsigned>(jobs) : CoresAvailable(),
                                  outcomes,
                                  show_progress ? std::function<void(std::size_t, std::size_t)>(
                                                      [&](std::size_t, std::size_t slot) { line.FileDone(slot); })
                                                : nullptr);
    if (show_progress) line.Finish();
    for (const Outcome& o : outcomes) report(o);
    return code;
  }

  if (files.size() != 2) return Usage("give a source and a target, or --to with files");
  // Standard input to standard output takes its kind from the data's first
  // bytes, once they are read.
  const bool by_source = to == Kind::kUnknown && to_stdout && files[0] == "-";
  // An explicit --to wins. Otherwise the target's extension decides, or for standard output the
  // source's kind: "a.wav b.zvd" gives ZVD by the name b.zvd, while "a.zvd -" gives VOC.
  if (to == Kind::kUnknown && !by_source) to = to_stdout ? DefaultTarget(KindOf(files[0])) : KindOf(files[1]);
  // With both ends on "-" the kind is still kUnknown and would fail this check, so it is let
  // through; ConvertFile then picks VOC for ZVD or RMD data and ZVD for the rest.
  if (!by_source && !IsTarget(to)) return Usage(files[1] + ": the target needs the extension " + KindList("."));
  if (const std::string why = check_target(to); !why.empty()) return Usage(why);
  if (to_stdout && isatty(STDOUT_FILENO))
    return Usage("standard output is a terminal; redirect it to a file or a program");
  // One size entry makes this the single-file form of the line, with a name and a percentage. The
  // size can be 0 because each update brings its own total.
  ProgressLine line(stderr, files[0] == "-" ? "standard input" : files[0], {0});
  if (show_progress)
    options.progress = [&](std::size_t slot, std::uint64_t done, std::uint64_t total) {
      line.Update(slot, done, total);
    };
  const Outcome o = ConvertFile(files[0], files[1], to, options);
  // Ends the progress line first, so that the report starts on a line of its own.
  if (show_progress) line.Finish();
  report(o);
  return o.exitCode;
}
