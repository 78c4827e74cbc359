// Varkel, the main program: settings, modem probe, banner, the event loop,
// and the farewell line.
#include <cstdio>
#include <exception>

#include "app/helpers.h"
#include "app/mainapp.h"
#include "app/saverdeadline.h"
#include "app/session.h"
#include "app/setup.h"
#include "app/texts.h"
#include "platform/ticks.h"

namespace {

int Main() {
  using namespace varkel::app;
  Session session;
  InstallModem(session);
  InstallJobs(session);
  InstallFiles(session);

  LoadConfig(session);
  if (session.Device.ProbeModem) session.Device.ProbeModem(session);
  session.SaverDeadline = NextSaverDeadline(varkel::TickCount(), session.Settings.SaverDelay);
  {
    MainApp app(session);
    app.Clock().Update();
    app.Repaint();
    ShowInfo(BannerText(), 3000);
    app.CheckModem();
    if (!session.Modem.Found) {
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

int main() {
  try {
    return Main();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "varkel: %s\n", e.what());
    return 1;
  }
}
