/*
 * Moves the settings between the configuration file, the session and the setup dialog. LoadConfig
 * fixes the session's file path and reads the record; when that fails, it runs the dialog on an
 * application of its own and writes a new file. RunSetup fills the controls from the record, runs
 * the same dialog again after each test button, and on confirmation copies the controls back and
 * saves through SaveConfig. The path must be set before anything is saved, and RunSetup needs a
 * current application.
 */
#include "app/setup.h"

#include <cstdio>

#include "app/document.h"
#include "app/helpers.h"
#include "app/jobwindow.h"
#include "app/texts.h"
#include "platform/files.h"
#include "ui/application.h"
#include "ui/msgbox.h"

namespace varkel::app {
namespace {

using ui::Rect;

void LoadDialog(SetupDialog& d, const settings::Config& c) {
  d.port->SetValue(c.Port);
  d.irq->SetValue(c.Irq);
  d.format->SetValue(c.AdpcmFormat);
  d.device->SetValue(c.OutputDevice);
  d.saver->SetValue(c.SaverDelay);
  d.hiFilter->SetValue(c.HiFilter);
  d.pcClock->SetValue(c.PcClock);
}

// Takes the two speaker bars alone, because the speaker test has to put them into the session
// while the other controls are still unconfirmed.
void TakeBars(const SetupDialog& d, settings::Config& c) {
  c.PcClock = static_cast<std::uint16_t>(d.pcClock->Value());
  c.HiFilter = static_cast<std::uint16_t>(d.hiFilter->Value());
}

// Replaces the session's VOC choice and refills session.Voc; both stay that way after the test has
// played.
void SpeakerTest(Session& session) {
  CurrentChoice& choice = session.Choice;
  choice.VocChosen = true;
  choice.VocName = SpeakerTestFile();
  session.Voc = ReadVocInfo(choice.VocName);
  const VocInfo& v = session.Voc;
  // Duration is held in hundredths of a second, so 1234 is shown as 12.34 sek.
  const std::string info = "  File     : " + NameExt(choice.VocName) + "\r" +
                           "  Size     : " + RealStr(v.DataBytes, 6, 0) + " Byte\r" +
                           "  Samp/sec : " + RealStr(v.SampleRate, 6, 0) + "\r" +
                           "  Duration : " + RealStr(v.Duration / 100.0, 6, 2) + " sek.";
  JobWindow job(session, kJobPlayVocSpeaker, " Check the Speed !! ", info);
  job.Run();
}

}  // namespace

// SetupDialog keeps plain pointers to the controls handed over by Insert; they serve to set and
// read values and are never deleted through it.
std::unique_ptr<SetupDialog> MakeSetupDialog() {
  auto d = std::make_unique<SetupDialog>();
  d->dialog = std::make_unique<ui::Dialog>(Rect(8, 1, 71, 20), "Varkel Setup");
  ui::Dialog& g = *d->dialog;

  g.Insert(new ui::Button(Rect(30, 12, 44, 16), "~O~K", ui::cmOK, ui::bfDefault));
  g.Insert(new ui::Button(Rect(46, 12, 60, 16), "~C~ancel", ui::cmCancel, ui::bfNormal));

  d->port = new ui::RadioButtons(Rect(3, 2, 14, 7), {"1", "2", "3", "4", "NONE"});
  g.Insert(d->port);
  g.Insert(new ui::Label(Rect(5, 1, 17, 2), "~S~erial Port", d->port));

  d->irq = new ui::RadioButtons(Rect(14, 2, 25, 7), {"IRQ 3", "IRQ 4", "IRQ 5", "IRQ 7", "NONE "});
  g.Insert(d->irq);

  d->format = new ui::RadioButtons(Rect(3, 8, 25, 10), {"2-Bit", "3-Bit", "CELP "});
  g.Insert(d->format);
  g.Insert(new ui::Label(Rect(5, 7, 18, 8), "ADPCM ~F~ormat", d->format));

  d->device = new ui::RadioButtons(Rect(3, 11, 25, 13), {"Modem Speaker", "Telkom Line"});
  g.Insert(d->device);
  g.Insert(new ui::Label(Rect(5, 10, 23, 11), "ZVD Output ~D~evice", d->device));

  // The position in this list is the stored delay index: 0 is off and k stands for 2^(k-1)
  // minutes, so position 5 is the entry 16. Reordering the entries would change the meaning of
  // saved files.
  d->saver = new ui::RadioButtons(Rect(3, 14, 25, 17), {"Off", " 1", " 2", " 4", " 8", "16"});
  g.Insert(d->saver);
  g.Insert(new ui::Label(Rect(4, 13, 23, 14), "Screen Sa~v~er (min)", d->saver));

  g.Insert(new ui::StaticText(Rect(32, 1, 59, 2), "--- PC-Speaker-Settings ---"));

  d->hiFilter = new ui::ScrollBar(Rect(31, 5, 41, 6));
  d->hiFilter->SetParams(0, 0, 7, 1, 1);
  // Lets the bar take the focus, so that it can be reached and moved from the keyboard.
  d->hiFilter->options |= ui::ofSelectable;
  g.Insert(d->hiFilter);
  g.Insert(new ui::Label(Rect(31, 3, 41, 4), "~H~i-Filter", d->hiFilter));
  g.Insert(new ui::Button(Rect(42, 3, 60, 5), "Speaker ~T~est", cmSpeakerTest, ui::bfNormal));

  d->pcClock = new ui::ScrollBar(Rect(31, 9, 51, 10));
  // The value 4 is only a start within the range 4 to 50; LoadDialog puts the record's clock in
  // its place.
  d->pcClock->SetParams(4, 4, 50, 5, 1);
  d->pcClock->options |= ui::ofSelectable;
  g.Insert(d->pcClock);
  g.Insert(new ui::Label(Rect(31, 7, 41, 8), "~P~C-Clock ", d->pcClock));
  g.Insert(new ui::Button(Rect(42, 5, 60, 7), "~A~uto Clock", cmAutoClock, ui::bfNormal));

  // These two scales are plain text drawn above the bars, so they must be changed together with
  // the ranges given to SetParams.
  g.Insert(new ui::StaticText(Rect(32, 4, 40, 5), "0---4--7"));
  g.Insert(new ui::StaticText(Rect(32, 8, 50, 9), "4--16--25-33----50"));

  // Without a current application the check is skipped and the dialog is returned as built. On
  // refusal the dialog is destroyed with d, and the caller gets null.
  if (auto* app = ui::Application::Current(); app != nullptr && !d->dialog->Valid(ui::cmValid)) {
    app->OutOfMemory();
    return nullptr;
  }
  return d;
}

int RunSetup(Session& session, bool* saved) {
  // Cleared first, so that cancel and both early returns below leave it false.
  if (saved != nullptr) *saved = false;
  auto* app = ui::Application::Current();
  if (app == nullptr) return ui::cmCancel;
  auto d = MakeSetupDialog();
  if (!d) return ui::cmCancel;
  settings::Config& config = session.Settings;
  LoadDialog(*d, config);

  // This start value only lets the loop run the first time.
  int result = cmAutoClock;
  while (result == cmAutoClock || result == cmSpeakerTest) {
    result = app->GetDesktop()->ExecView(d->dialog.get());
    if (result == cmSpeakerTest) {
      // The bars go into the session before the sound is played, so the test follows what the user
      // has just set.
      TakeBars(*d, config);
      SpeakerTest(session);
    } else if (result == cmAutoClock) {
      // The record takes the clock back from the bar, not straight from the measurement, so the
      // two agree.
      d->pcClock->SetValue(settings::AutoClock());
      config.PcClock = static_cast<std::uint16_t>(d->pcClock->Value());
    }
  }
  if (result != ui::cmCancel) {
    // Has to be read before the record's IRQ is overwritten below: CoupleNone needs to know
    // whether it was NONE before this dialog.
    const bool irqLeftAtNone = config.Irq == settings::kIrqNone;
    config.Port = static_cast<std::uint16_t>(d->port->Value());
    config.Irq = static_cast<std::uint16_t>(d->irq->Value());
    config.AdpcmFormat = static_cast<std::uint16_t>(d->format->Value());
    config.OutputDevice = static_cast<std::uint16_t>(d->device->Value());
    config.SaverDelay = static_cast<std::uint16_t>(d->saver->Value());
    TakeBars(*d, config);
    settings::CoupleNone(config, irqLeftAtNone);
    const bool ok = SaveConfig(session);
    if (saved != nullptr) *saved = ok;
  }
  return result;
}

bool SaveConfig(Session& session, bool report) {
  std::error_code ec;
  if (settings::WriteConfigFile(session.ConfigPath, session.Settings, ec)) return true;
  if (report)
    ErrorBox(" Cannot save the settings to\r " + session.ConfigPath + "\r " + ErrorText(ec) +
           "\r The settings stay in use until Varkel ends.");
  return false;
}

void LoadConfig(Session& session) {
  // Comes first because SaveConfig, also when called from RunSetup, writes to this path.
  session.ConfigPath = settings::ConfigFilePath();
  std::printf(" Config : %s\n", session.ConfigPath.c_str());
  std::printf(" Initializing...\n");
  // Pushes both lines out before an application may take over the screen.
  std::fflush(stdout);

  std::error_code ec;
  if (auto config = settings::ReadConfigFile(session.ConfigPath, ec)) {
    session.Settings = *config;
    return;
  }
  // First start (or a file of another length): the framework's plain
  // application, only for the message and the setup dialog.
  ui::Application config_app(nullptr);
  // RunSetup returns cancel when there is no current application, so this one has to live until
  // the dialog has ended.
  config_app.Repaint();
  ui::MessageBox(kConfigNotFound, ui::mfError | ui::mfOKButton);
  bool saved = false;
  const bool confirmed = RunSetup(session, &saved) != ui::cmCancel;
  // A new file always carries the measured clock. A failure that the
  // dialog's OK has just reported is not reported twice.
  session.Settings.PcClock = settings::AutoClock();
  // Writes on every path, after cancel too. The box is left out only when OK was given and its
  // write failed: cancel gives !(false) and a successful OK gives !(true && false), which both
  // report.
  SaveConfig(session, !(confirmed && !saved));
}

std::string SpeakerTestFile() {
  constexpr std::string_view kName = "varkel.voc";
  if (auto here = ResolvePath(kName); here && IsRegularFile(*here)) return *here;
  const std::string dir = DataDirectory();
  // With an empty folder name the path would become "/varkel.voc", a file in the root folder, so
  // that case is skipped.
  if (!dir.empty())
    if (auto there = ResolvePath(dir + "/" + std::string(kName)); there && IsRegularFile(*there))
      return *there;
  return std::string(kName);
}

}  // namespace varkel::app
