// The modem in the main program: the probe at start, the re-initialisation
// after the setup and on retry, and the playback and recording windows of
// the Play menu.
#include <string>

#include "app/modem/answer_window.h"
#include "app/modem/modem_window.h"
#include "app/modem/record_command.h"
#include "app/session.h"
#include "modem/modem.h"
#include "ui/application.h"
#include "ui/msgbox.h"

namespace varkel::app {
namespace {

// A device that cannot be opened is named, once the screen is there to
// show it (the probe at start runs before).
void ReportPortError(const Session& session) {
  const std::string& error = session.Modem.PortError;
  if (!error.empty() && ui::Application::Current() != nullptr) {
    ui::MessageBox(" " + error + " ", ui::mfError | ui::mfOKButton);
  }
}

}  // namespace

void InstallModem(Session& session) {
  varkel::SerialStartup();
  session.Device.ProbeModem = [](Session& s) {
    modem::ProbeModem(varkel::ComPort(), s.Settings.Port, s.Settings.Irq, s.Modem, KeepScreenTime);
    ReportPortError(s);
  };
  session.Device.ReinitModem = [](Session& s) {
    modem::ReinitModem(varkel::ComPort(), s.Settings.Port, s.Settings.Irq, s.Modem, KeepScreenTime);
    ReportPortError(s);
    s.Recording.Devices.clear();  // perhaps another modem now
  };
  session.ModemPlayback = [](Session& s, std::string_view title) {
    ShowModemPlayback(title, ModemPlayback(s.Modem, s.Choice.ZvdName, s.Settings.OutputDevice));
  };
  session.ModemRecording = RecordOnModem;
  session.AnswerCalls = AnswerCallsInWindow;
}

}  // namespace varkel::app
