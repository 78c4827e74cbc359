// vplay NAME [/Q]: plays a VOC (or WAVE) file on the sound device.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cli.h"
#include "player/player_cli.h"

namespace {

constexpr char kUsage[] =
    "Usage: vplay NAME [/Q]\n"
    "Plays the VOC file NAME on the sound device (ALSA's \"default\"), at the\n"
    "file's own rate: sound, silence and repeats; text blocks are shown.\n"
    "So that no file plays forever, an endless repeat plays once.\n"
    "WAVE files (PCM, 8 or 16 bits) play too.\n"
    "\n"
    "  /Q, -q, --quiet  quiet: no text blocks, no progress, no warnings\n"
    "  -h, --help       this text\n"
    "  --version        the version\n"
    "\n"
    "Ctrl-C stops at once.\n";

// The slash form ignores case, so /q works too. The dash forms must match exactly: -Q is no quiet
// option and ends as an unknown option.
bool IsQuietOption(const char* a) {
  return strcasecmp(a, "/Q") == 0 || std::strcmp(a, "-q") == 0 || std::strcmp(a, "--quiet") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto code = varkel::cli::AnswerStandardOptions(argc, argv, "vplay", kUsage)) return *code;
  varkel::PlayerRun run;
  run.program = "vplay";
  run.showText = true;
  bool have_name = false, options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // The first "--" ends the options, so a name such as -x.voc can follow it. A second "--" is
    // then taken as a name itself.
    if (!options_done && std::strcmp(a, "--") == 0) {
      options_done = true;
    } else if (!options_done && IsQuietOption(a)) {
      run.quiet = true;
    } else if (!options_done && a[0] == '-' && a[1] != '\0') {
      // A lone "-" and words that start with a slash get past this test, which keeps absolute
      // paths like /tmp/a.voc usable as names.
      return varkel::cli::UsageError("vplay", std::string("unknown option ") + a);
    } else if (have_name) {
      return varkel::cli::UsageError("vplay", "one file at a time");
    } else {
      run.name = a;
      have_name = true;
    }
  }
  // Reached with options alone too: vplay /Q ends here.
  if (!have_name) return varkel::cli::UsageError("vplay", "no file given");
  return varkel::RunPlayer(run);
}
