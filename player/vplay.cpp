// vplay NAME [/Q]: plays a VOC (or WAVE) file on the sound device.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "player/player_cli.h"

namespace {

constexpr char kShortUsage[] = "Usage: vplay NAME [/Q]\n(--help tells more)\n";

constexpr char kUsage[] =
    "Usage: vplay NAME [/Q]\n"
    "Plays the VOC file NAME on the sound device (ALSA's \"default\"), at the\n"
    "file's own rate: sound, silence and repeats; text blocks are shown.\n"
    "So that no file plays forever, an endless repeat plays once.\n"
    "WAVE files (PCM, 8 or 16 bits) play too.\n"
    "\n"
    "  /Q      quiet: no text blocks, no progress, no warnings\n"
    "  --help  this text\n"
    "\n"
    "Ctrl-C stops at once. Exit code 0 after playing, 1 when the file or the\n"
    "device fails (the reason on standard error).\n";

bool IsQuietOption(const char* a) {
  return strcasecmp(a, "/Q") == 0 || std::strcmp(a, "-q") == 0 || std::strcmp(a, "--quiet") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  varkel::PlayerRun run;
  run.program = "vplay";
  run.show_text = true;
  bool have_name = false, options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!options_done && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!options_done && std::strcmp(a, "--") == 0) {
      options_done = true;
    } else if (!options_done && IsQuietOption(a)) {
      run.quiet = true;
    } else if (!options_done && a[0] == '-' && a[1] != '\0') {
      std::fprintf(stderr, "vplay: unknown option %s\n%s", a, kShortUsage);
      return 1;
    } else if (have_name) {
      std::fprintf(stderr, "vplay: one file at a time\n%s", kShortUsage);
      return 1;
    } else {
      run.name = a;
      have_name = true;
    }
  }
  if (!have_name) {
    std::fputs(kShortUsage, stderr);
    return 1;
  }
  return varkel::RunPlayer(run);
}
