/*
 * Takes one sound from file to device and turns the outcome into an exit code. The stop handlers
 * go in first, then the file's plan is read, and only then is the device opened, so a refused file
 * never touches it. While the sound plays, hooks write text blocks to stdout and progress to
 * stderr; the progress line is ended before other output so that the two do not run together.
 */
#include "player/player_cli.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/cli.h"
#include "player/block_text.h"
#include "player/playback.h"
#include "player/sound_file.h"
#include "ui/terminal.h"

namespace varkel {

namespace {

// One line on stderr, rewritten in place while the sound plays.
class ProgressLine {
 public:
  ProgressLine(bool shown, std::string name) : shown_(shown), name_(std::move(name)) {}

  void Show(double played, double total) {
    if (!shown_) return;
    // Redraws once per tenth: 1.23 s and 1.28 s both give 12, and the second is skipped unless
    // Break has ended the line.
    long tenths = static_cast<long>(played * 10);
    if (tenths == last_ && open_) return;
    last_ = tenths;
    open_ = true;
    std::fprintf(stderr, "\r%s  %.1f s of %.1f s ", name_.c_str(), played, total);
    std::fflush(stderr);
  }

  // Ends the line so that other output starts on a fresh one.
  void Break() {
    if (!open_) return;
    std::fputc('\n', stderr);
    open_ = false;
  }

 private:
  bool shown_;
  std::string name_;
  long last_ = -1;
  bool open_ = false;
};

}  // namespace

bool ParseNumber(const std::string& text, unsigned long max, unsigned long& value) {
  // Ten digits are at most 9999999999, which a 64-bit unsigned long holds without wrapping. A
  // failed parse leaves the caller's value alone.
  if (text.empty() || text.size() > 10) return false;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v > max) return false;
  value = v;
  return true;
}

int RunPlayer(const PlayerRun& run) {
  InstallStopHandlers();
  std::string error;
  bool refused = false;
  std::optional<SoundFile> sound = OpenSoundFile(run.name, error, &refused);
  if (!sound) {
    std::fprintf(stderr, "%s: %s\n", run.program, error.c_str());
    return refused ? cli::kExitRefused : cli::kExitSource;
  }
  if (!run.quiet)
    for (const std::string& w : sound->plan.warnings)
      std::fprintf(stderr, "%s: %s: %s\n", run.program, run.name.c_str(), w.c_str());

  PcmOutput pcm;
  if (!pcm.Open(error)) {
    std::fprintf(stderr, "%s: %s\n", run.program, error.c_str());
    return cli::kExitWrite;
  }

  ProgressLine progress(!run.quiet && isatty(STDERR_FILENO), run.name);
  const bool utf8 = ui::Utf8Locale();
  PlaybackHooks hooks;
  if (run.showText && !run.quiet)
    hooks.onText = [&](std::string_view text) {
      progress.Break();
      std::string shown = BlockTextForTerminal(text, utf8);
      std::fwrite(shown.data(), 1, shown.size(), stdout);
      std::fflush(stdout);
    };
  hooks.onProgress = [&](double played, double total) { progress.Show(played, total); };

  SpeakerFilter filter(run.filter);
  PlayStatus status = PlayPlan(sound->plan, sound->file, pcm, filter, hooks, error);
  if (status != PlayStatus::kOk) pcm.Abandon();
  progress.Break();
  if (status == PlayStatus::kFailed) {
    std::fprintf(stderr, "%s: %s: %s\n", run.program, run.name.c_str(), error.c_str());
    return cli::kExitWrite;
  }
  if (status == PlayStatus::kStopped) {
    // The caller learns of the stop the Unix way: by the signal itself.
    int sig = StopSignal();
    // Without the default action back in place, raise would only run the handler again. The return
    // counts only if raise comes back, with 130 for SIGINT (2).
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return 128 + sig;
  }
  return cli::kExitOk;
}

}  // namespace varkel
