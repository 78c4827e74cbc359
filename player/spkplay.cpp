// spkplay NAME DELAY 1 FILTER: the speaker player's command line, played on
// the sound device with the speaker's dull sound.
#include <cstdio>
#include <cstring>
#include <string>

#include "player/player_cli.h"
#include "player/speaker_filter.h"

namespace {

constexpr char kShortUsage[] = "Usage: spkplay NAME DELAY 1 FILTER\n(--help tells more)\n";

constexpr char kUsage[] =
    "Usage: spkplay NAME DELAY 1 FILTER\n"
    "Plays the VOC or WAVE file NAME on the sound device (ALSA's \"default\")\n"
    "the way the PC's little speaker sounds.\n"
    "\n"
    "  DELAY   the speaker timing value (a whole number); it is checked but has\n"
    "          no effect on Linux, where the sound device keeps the time\n"
    "  1       always 1\n"
    "  FILTER  0 to 7: the speaker's dull sound, from none (0) to strongest (7)\n"
    "  --help  this text\n"
    "\n"
    "Ctrl-C stops at once. Exit code 0 after playing, 1 when the file or the\n"
    "device fails (the reason on standard error).\n";

int Refuse(const std::string& why) {
  std::fprintf(stderr, "spkplay: %s\n%s", why.c_str(), kShortUsage);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  if (argc != 5) return Refuse("four arguments are needed");
  unsigned long delay = 0, mode = 0, filter = 0;
  if (!varkel::ParseNumber(argv[2], 0xFFFFFFFFul, delay))
    return Refuse(std::string("DELAY must be a whole number, not \"") + argv[2] + "\"");
  if (!varkel::ParseNumber(argv[3], 1, mode) || mode != 1)
    return Refuse(std::string("the third argument must be 1, not \"") + argv[3] + "\"");
  if (!varkel::ParseNumber(argv[4], varkel::kMaxSpeakerFilter, filter))
    return Refuse(std::string("FILTER must be 0 to 7, not \"") + argv[4] + "\"");

  varkel::PlayerRun run;
  run.program = "spkplay";
  run.name = argv[1];
  run.filter = static_cast<int>(filter);
  return varkel::RunPlayer(run);
}
