// spkplay NAME DELAY 1 FILTER: the speaker player's command line, played on
// the sound device with the speaker's dull sound.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cli.h"
#include "player/player_cli.h"
#include "player/speaker_filter.h"

namespace {

constexpr char kUsage[] =
    "Usage: spkplay NAME DELAY 1 FILTER\n"
    "Plays the VOC or WAVE file NAME on the sound device (ALSA's \"default\")\n"
    "the way the PC's little speaker sounds.\n"
    "\n"
    "  DELAY   the speaker timing value (a whole number); it is checked but has\n"
    "          no effect on Linux, where the sound device keeps the time\n"
    "  1       always 1\n"
    "  FILTER  0 to 7: the speaker's dull sound, from none (0) to strongest (7)\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"
    "\n"
    "Ctrl-C stops at once.\n";

int Refuse(const std::string& why) { return varkel::cli::UsageError("spkplay", why); }

}  // namespace

// Checks the arguments in order and stops at the first bad one, so neither the sound file nor the
// device is opened until all four are accepted.
int main(int argc, char** argv) {
  // Comes before the count check, since the help and version options are given without the four
  // arguments.
  if (auto code = varkel::cli::AnswerStandardOptions(argc, argv, "spkplay", kUsage)) return *code;
  if (argc != 5) return Refuse("four arguments are needed");
  unsigned long delay = 0, mode = 0, filter = 0;
  // Parsed only to turn down a bad value; delay is not used afterwards.
  if (!varkel::ParseNumber(argv[2], 0xFFFFFFFFul, delay))
    return Refuse(std::string("DELAY must be a whole number, not \"") + argv[2] + "\"");
  // The limit of 1 still lets 0 through, hence the second test.
  if (!varkel::ParseNumber(argv[3], 1, mode) || mode != 1)
    return Refuse(std::string("the third argument must be 1, not \"") + argv[3] + "\"");
  if (!varkel::ParseNumber(argv[4], varkel::kMaxSpeakerFilter, filter))
    return Refuse(std::string("FILTER must be 0 to 7, not \"") + argv[4] + "\"");

  // The flags quiet and showText keep their default of false: warnings and progress appear, text
  // blocks do not.
  varkel::PlayerRun run;
  run.program = "spkplay";
  run.name = argv[1];
  run.filter = static_cast<int>(filter);
  return varkel::RunPlayer(run);
}
