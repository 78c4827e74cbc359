// The Record command of the Play menu, up to the save prompt (which the
// file commands show): the modem's device list, asked once, the small dialog
// for the device and the silence detection, and the recording window.
#include "app/modem/record_command.h"

#include <algorithm>
#include <csignal>
#include <memory>

#include "app/helpers.h"
#include "app/modem/modem_window.h"
#include "app/modem/record_window.h"
#include "core/zvd.h"
#include "modem/modem.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace varkel::app {
namespace {

using ui::Rect;

constexpr std::string_view kTitle = " Record ZVD on ZyXEL ";

bool AskDevices(Session& s) {
  if (!s.Recording.Devices.empty()) return true;
  auto window = MakeInfoWindow("\r\x03" "Asking the modem\r\x03" "for its devices ...");
  auto* desktop = ui::Application::Current()->GetDesktop();
  desktop->Insert(window.get());
  ui::Application::Current()->Invalidate();
  std::string failed;
  auto listed = modem::QueryModemDevices(ComPort(), failed, KeepScreenTime);
  desktop->Remove(window.get());
  window.reset();
  ui::Application::Current()->Invalidate();
  if (listed) s.Recording.Devices = RecordableDevices(*listed);
  if (s.Recording.Devices.empty()) {
    ErrorBox(failed.empty() ? " The modem lists no device\r to record from. "
                            : " The modem did not answer\r " + failed + "\r within 5 seconds. ");
    return false;
  }
  return true;
}

// The device and silence dialog; false when cancelled.
bool ChooseSettings(Session& s) {
  RecordChoice& c = s.Recording;
  const int rows = static_cast<int>(std::min<std::size_t>(c.Devices.size(), 8));
  const int height = std::max(rows, 2) + 7;
  ui::Dialog dialog(Rect(0, 0, 44, height), std::string(kTitle));
  dialog.options |= ui::ofCentered;

  std::vector<std::string> names;
  for (int i = 0; i < rows; ++i) {
    const int d = c.Devices[static_cast<std::size_t>(i)];
    names.push_back(modem::DeviceName(d) + " (" + std::to_string(d) + ")");
  }
  auto* device = new ui::RadioButtons(Rect(3, 2, 25, 2 + rows), names);
  dialog.Insert(device);
  dialog.Insert(new ui::Label(Rect(2, 1, 12, 2), "~D~evice", device));
  auto* silence = new ui::RadioButtons(Rect(27, 2, 41, 4), {"Off", "On"});
  dialog.Insert(silence);
  dialog.Insert(new ui::Label(Rect(26, 1, 36, 2), "~S~ilence", silence));
  dialog.Insert(new ui::Button(Rect(8, height - 3, 18, height - 1), "~O~K", ui::cmOK, ui::bfDefault));
  dialog.Insert(new ui::Button(Rect(24, height - 3, 36, height - 1), "~C~ancel", ui::cmCancel, ui::bfNormal));

  const auto at = std::find(c.Devices.begin(), c.Devices.begin() + rows, c.Device);
  device->SetValue(at == c.Devices.begin() + rows ? 0 : static_cast<int>(at - c.Devices.begin()));
  silence->SetValue(c.Silence ? 1 : 0);
  device->Select();

  if (ui::Application::Current()->GetDesktop()->ExecView(&dialog) == ui::cmCancel) return false;
  c.Device = c.Devices[static_cast<std::size_t>(device->Value())];
  c.Silence = silence->Value() == 1;
  return true;
}

}  // namespace

bool RecordOnModem(Session& s, const std::string& output) {
  if (!s.Modem.ModemFound || ui::Application::Current() == nullptr) return false;
  if (!AskDevices(s) || !ChooseSettings(s)) return false;

  modem::RecordSettings settings;
  // A setting past the last button takes the last one's, CELP.
  settings.compression =
      ZvdByte(CompressionFromAdpcmFormat(s.Settings.AdpcmFormat).value_or(ZvdCompression::kCelp));
  settings.device = s.Recording.Device;
  if (!s.Recording.Silence) settings.silenceSensitivity = settings.silenceTime = 0;

  bool kept = false;
  ShowModemPlayback(kTitle, [&](modem::PlaybackHost& host) -> std::uint16_t {
    // A closed terminal or a kill while the modem records: the recording
    // stops the modem and keeps what came before the program ends by it.
    HeldSignals ending({SIGHUP, SIGTERM, SIGQUIT, SIGINT});
    const modem::RecordResult r = RecordInWindow(host, ComPort(), settings, output, &ending);
    ending.Deliver();
    kept = r.kept;
    return ui::cmCancel;
  });
  return kept;
}

}  // namespace varkel::app
