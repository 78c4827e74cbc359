// Varkel, the main program: settings, modem probe, banner, the event loop,
// and the farewell line.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "app/helpers.h"
#include "app/mainapp.h"
#include "app/saverdeadline.h"
#include "app/session.h"
#include "app/setup.h"
#include "app/texts.h"
#include "platform/cli.h"
#include "platform/ticks.h"

namespace {

constexpr const char* kHelp =
    "Usage: varkel\n"
    "\n"
    "The full-screen program for the voice files of the modem: converts ZVD,\n"
    "VOC and WAV files into each other, plays them on the modem or the sound\n"
    "card, and resamples VOC files. Run it in the folder that holds your voice\n"
    "files; F10 opens the menus, Alt-X quits.\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/varkel/Varkel.Cfg (default ~/.config/varkel/).\n"
    "COM1 to COM4 are /dev/ttyS0 to /dev/ttyS3 unless VARKEL_COM1 to VARKEL_COM4\n"
    "name other devices.\n";

int Main() {
  using namespace varkel::app;
  Session session;
  InstallModem(session);
  InstallJobs(session);
  InstallFiles(session);

  LoadConfig(session);
  if (session.Device.ProbeModem) session.Device.ProbeModem(session);
  // Said once, with the other lines before the screen: why the SB entries
  // will be grey.
  if (session.Device.ProbeSoundCard && !session.Device.ProbeSoundCard(session)) {
    std::printf(" %.*s\n", static_cast<int>(kNoSoundDevice.size()), kNoSoundDevice.data());
    std::fflush(stdout);
  }
  session.SaverDeadline = NextSaverDeadline(varkel::TickCount(), session.Settings.SaverDelay);
  {
    MainApp app(session);
    app.Clock().Update();
    app.Repaint();
    ShowInfo(BannerText(), 3000);
    // Another program has the modem: it is named before the offer to try again.
    if (session.Modem.PortHeld) ErrorBox(" " + session.Modem.PortError + " ");
    app.CheckModem();
    if (!session.Modem.ModemFound) {
      auto window = MakeInfoWindow(kPlayingDisabled);
      app.GetDesktop()->Insert(window.get());
      app.Invalidate();
      app.Beep();
      varkel::Delay(2000);
      app.GetDesktop()->Remove(window.get());
    }
    app.Run();
  }
  std::printf("%.*s\n", static_cast<int>(kFarewell.size()), kFarewell.data());
  std::fflush(stdout);
  varkel::Delay(1000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before the screen is touched.
  if (auto code = varkel::cli::AnswerStandardOptions(argc, argv, "varkel", kHelp, {},
                                                       varkel::app::kVersion)) return *code;
  if (argc > 1) return varkel::cli::UsageError("varkel", std::string("takes no arguments, not ") + argv[1]);
  // Without a terminal on both sides the screen would go to a file and the
  // event loop would spin on the end of input.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("varkel: standard input and output must be a terminal\n", stderr);
    return varkel::cli::kExitWrite;
  }
  try {
    return Main();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "varkel: %s\n", e.what());
    return 1;
  }
}
