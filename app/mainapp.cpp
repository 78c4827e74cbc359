/*
 * Builds the main screen and turns commands into actions. Events pass through HandleEvent, which
 * pushes back the screen saver deadline, lets the base class act first and gives remaining
 * commands to RunCommand; file commands, recording and answering go on to callbacks in the
 * session. Which modem and sound card commands are enabled follows the device state kept in the
 * session, set at construction and again after setup. The online document window is tracked by
 * doc_, shared with the window through its registry pointer.
 */
#include "app/mainapp.h"

#include "app/docviewer.h"
#include "app/document.h"
#include "app/helpers.h"
#include "app/programs.h"
#include "app/saverdeadline.h"
#include "app/setup.h"
#include "app/texts.h"
#include "platform/process.h"
#include "ui/controls.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace varkel::app {
namespace {

using ui::MenuItem;

ui::CommandSet CommandGroup(std::span<const Command> commands) {
  ui::CommandSet set;
  for (Command c : commands) set.Add(c);
  return set;
}

// A modal box of a given size with a static text and an OK button.
void TextBox(ui::Point size, const char* title, const ui::Rect& text_rect, std::string text,
             const ui::Rect& ok_rect) {
  // The application must already exist here, as its pointer is used without a test.
  auto* app = ui::Application::Current();
  auto* box = new ui::Dialog(ui::Rect(0, 0, size.x, size.y), title);
  box->options |= ui::ofCentered;
  box->Insert(new ui::StaticText(text_rect, std::move(text)));
  box->Insert(new ui::Button(ok_rect, "~O~K", ui::cmOK, ui::bfDefault));
  // ExecView returns once the box is closed, and the box is then deleted here; when ValidView
  // gives null, nothing is shown.
  if (ui::View* valid = app->ValidView(box)) {
    app->GetDesktop()->ExecView(valid);
    delete valid;
  }
}

}  // namespace

// Entries keep the order of kFileCommandEntries, and a separator goes in front of an entry marked
// lineBefore. Text, command and key come from that one table, so a change there reaches the
// Convert and Play menus together.
ui::Menu FileCommandMenu(FileMenu menu) {
  ui::Menu items;
  for (const FileCommandEntry& e : kFileCommandEntries) {
    if (e.menu != menu) continue;
    if (e.lineBefore) items.items.push_back(MenuItem::Line());
    items.items.push_back(MenuItem::Item(std::string(e.text), e.command, e.key, 0, std::string(e.keyText)));
  }
  return items;
}

// The sixteen file commands of the Play menu, and after a line the
// recording, which is none of them.
ui::Menu PlayMenu() {
  ui::Menu menu = FileCommandMenu(FileMenu::kPlay);
  menu.items.push_back(MenuItem::Line());
  menu.items.push_back(MenuItem::Item("~R~ecord ZVD on ZyXEL", cmRecordZvdModem));
  menu.items.push_back(MenuItem::Item("~A~nswer calls", cmAnswerCalls));
  return menu;
}

ui::Menu MainMenu() {
  return ui::Menu{
      MenuItem::Sub("  ~A~bout ¿  ",
                    ui::Menu{
                        MenuItem::Item("~V~arkel", cmAbout),
                        MenuItem::Item("~C~redits", cmCredits),
                        MenuItem::Item(std::string(kNoticeEntry), cmNotice),
                        MenuItem::Item("~O~nline Doc", cmOnlineDoc),
                    }),
      MenuItem::Sub("  ~F~ile ↕  ",
                    ui::Menu{
                        MenuItem::Item("~S~etup", cmSetup, ui::kbF9, 0, "F9"),
                        MenuItem::Item("~D~OS shell", cmDosShell),
                        MenuItem::Item("Delete a ~f~ile", cmDeleteFile),
                        MenuItem::Item("E~x~it   ", ui::cmQuit, ui::kbAltX),
                    }),
      MenuItem::Sub("  ~C~onvert ◄►  ", FileCommandMenu(FileMenu::kConvert)),
      MenuItem::Sub("  ~P~lay ■◄  ", PlayMenu()),
  };
}

// The keys of the file commands are looked up with FileCommandOf, so they stay the same as in the
// menus, but the labels are fixed text and have to be changed by hand. The last two entries have
// no text and carry just a key and a command.
std::vector<ui::StatusDef> MainStatusLine() {
  return {ui::StatusDef{0, 0xFFFF,
                        {
                            {"~F1~ ZyX»VOC", FileCommandOf(cmZvdToVoc).key, cmZvdToVoc},
                            {"~F2~ VOC»ZyX", FileCommandOf(cmVocToZvd).key, cmVocToZvd},
                            {"~C_F1~ PlayVOC", FileCommandOf(cmPlayVocSb).key, cmPlayVocSb},
                            {"~C_F4~ PlayZyX", FileCommandOf(cmPlayZvdModem).key, cmPlayZvdModem},
                            {"~F9~ Setup", ui::kbF9, cmSetup},
                            {"E~x~it", ui::kbAltX, ui::cmQuit},
                            {"", ui::kbF10, ui::cmMenu},
                            {"", ui::kbAltF3, ui::cmClose},
                        }}};
}

MainApp::MainApp(Session& session, std::unique_ptr<ui::Backend> backend)
    : ui::Application(std::move(backend)), session_(session) {
  SetMenuBar(std::make_unique<ui::MenuBar>(MenuBarBounds(), MainMenu()));
  // The broad enabling comes before the groups are switched off; done afterwards, it could turn
  // them on again.
  EnableCommands(ui::CommandSet::Range(0, 129));
  if (!session_.Modem.ModemVoice) DisableCommands(CommandGroup(kModemGroup));
  // An unset probe counts as no card, so InstallJobs has to run before this constructor.
  const bool card = session_.Device.ProbeSoundCard && session_.Device.ProbeSoundCard(session_);
  if (!card) DisableCommands(CommandGroup(kSoundCardGroup));
  SetStatusLine(std::make_unique<ui::StatusLine>(StatusLineBounds(), MainStatusLine()));
  clock_ = new ClockView(ClockView::PlaceOn(Size()));
  Insert(clock_);
}

MainApp::~MainApp() {
  // The registry holds the address of doc_, which is gone before the base class is destroyed, so a
  // document window still open must not keep it.
  if (doc_ != nullptr) doc_->registry = nullptr;
}

void MainApp::ResetSaverDeadline() {
  session_.SaverDeadline = NextSaverDeadline(TickCount(), session_.Settings.SaverDelay);
}

void MainApp::HandleEvent(ui::Event& e) {
  // Judged before this very event pushes the deadline back; commands posted
  // while a job or a dialog ran may be stale by now.
  saverDue_ = e.what == ui::evCommand && e.message.command == cmScreenSaver &&
               SaverDue(TickCount(), session_.SaverDeadline, session_.Settings.SaverDelay);
  // Commands count as activity as well as keys, and so does the posted screen saver command
  // itself.
  if (e.what != ui::evNothing) ResetSaverDeadline();
  ui::Application::HandleEvent(e);
  // Reached with a command only if the base class left the event in place. A command that
  // RunCommand takes is cleared, and a start error it left behind is shown.
  if (e.what == ui::evCommand && RunCommand(e.message.command)) {
    ClearEvent(e);
    ReportPendingStartError();
  }
}

void MainApp::ReportPendingStartError() {
  // Other error values stay in the session untouched. The field is reset before the box opens, so
  // one failure is reported once.
  if (session_.PendingStartError != kDosNoMemory) return;
  session_.PendingStartError = 0;
  OutOfMemory();
}

void MainApp::Idle() {
  ui::Application::Idle();
  if (clock_ != nullptr) clock_->Update();
  // The saver is posted as a command instead of being run from here, so that HandleEvent can judge
  // again whether it is still due when the command arrives.
  if (SaverDue(TickCount(), session_.SaverDeadline, session_.Settings.SaverDelay))
    PutEvent(ui::Event::Command(cmScreenSaver));
}

void MainApp::KeepTime() {
  if (clock_ != nullptr) clock_->Update();
}

void MainApp::OutOfMemory() { ui::MessageBox(kOutOfMemory, ui::mfError | ui::mfOKButton); }

// The result says whether the command belongs to this class, not whether it succeeded: HandleEvent
// clears the event on true and leaves it alone on false. A command whose session callback is unset
// therefore still counts as handled and does nothing.
bool MainApp::RunCommand(Command command) {
  switch (command) {
    case cmSetup: Setup(); return true;
    case cmAbout: About(); return true;
    case cmCredits: Credits(); return true;
    case cmNotice: Notice(); return true;
    case cmOnlineDoc: OnlineDoc(); return true;
    case cmDosShell: RunDosShell(session_); return true;
    case cmScreenSaver: ScreenSaver(); return true;
    case cmAnswerCalls:
      if (session_.AnswerCalls) session_.AnswerCalls(session_);
      return true;
    case cmDeleteFile:
      if (session_.DeleteFiles) session_.DeleteFiles(session_, "*.*");
      return true;
    default: break;
  }
  // The recording ends in the save prompt of the file commands.
  if (IsFileCommand(command) || command == cmRecordZvdModem) {
    if (session_.FileCommand) session_.FileCommand(session_, command);
    return true;
  }
  return false;
}

// The modem group follows the flag already in the session, while the sound card is probed afresh
// on each call, so a card that has come or gone since the start is noticed.
void MainApp::SetDeviceGroups() {
  if (session_.Modem.ModemVoice) EnableCommands(CommandGroup(kModemGroup));
  else DisableCommands(CommandGroup(kModemGroup));
  const bool card = session_.Device.ProbeSoundCard && session_.Device.ProbeSoundCard(session_);
  if (card) EnableCommands(CommandGroup(kSoundCardGroup));
  else DisableCommands(CommandGroup(kSoundCardGroup));
}

void MainApp::Setup() {
  RunSetup(session_);
  // The delay may have been changed in the setup, so the deadline is worked out again from the new
  // value.
  ResetSaverDeadline();
  if (session_.Settings.Port == settings::kPortNone) {
    // No modem any more: the old port is let go and its commands go off.
    if (session_.Device.ReinitModem) session_.Device.ReinitModem(session_);
    // Both flags are cleared after the reinitialization, so whatever it stored in them does not
    // survive a setup without a port.
    session_.Modem.ModemFound = session_.Modem.ModemVoice = false;
    DisableCommands(CommandGroup(kModemGroup));
    ShowInfo(kNoModemConfigured, 2000);
    return;
  }
  // The window is only inserted, not run modally, so the code goes straight on to the modem while
  // the message is up.
  auto window = MakeInfoWindow(kReinitializing);
  GetDesktop()->Insert(window.get());
  Invalidate();
  if (session_.Device.ReinitModem) session_.Device.ReinitModem(session_);
  SetDeviceGroups();
  // The desktop must release the window before reset destroys it, or it would be left with a
  // dangling pointer.
  GetDesktop()->Remove(window.get());
  window.reset();
  Invalidate();
  CheckModem();
}

// Offers another try until the modem is found, no port is configured or the answer is anything but
// Yes. With the modem already found no question appears, so it can be called after each
// initialization.
void MainApp::CheckModem() {
  while (!session_.Modem.ModemFound && session_.Settings.Port != settings::kPortNone) {
    const int answer = ui::MessageBoxRect(ui::Rect(20, 7, 50, 16), kRetryModem,
                                          ui::mfConfirmation | ui::mfYesButton | ui::mfNoButton);
    if (answer != ui::cmYes) break;
    auto window = MakeInfoWindow(kInitializing);
    GetDesktop()->Insert(window.get());
    Invalidate();
    if (session_.Device.ReinitModem) session_.Device.ReinitModem(session_);
    GetDesktop()->Remove(window.get());
    window.reset();
    Invalidate();
  }
  if (session_.Modem.ModemFound) EnableCommands(CommandGroup(kModemGroup));
}

void MainApp::About() {
  TextBox({45, 12}, " About Varkel ", ui::Rect(1, 1, 44, 11), AboutText(),
          ui::Rect(15, 8, 25, 10));
}

void MainApp::Credits() {
  TextBox({40, 17}, "Credits", ui::Rect(1, 1, 39, 13),
          CreditsText(session_.Modem.ModemIdent, session_.Modem.ModemIdent1), ui::Rect(15, 14, 25, 16));
}

void MainApp::Notice() {
  // The title is copied because TextBox wants a C string; the temporary copy lives until the call
  // returns, which is after the box has closed.
  TextBox({50, 15}, std::string(kNoticeTitle).c_str(), ui::Rect(1, 1, 49, 14), NoticeText(),
          ui::Rect(36, 10, 46, 14));
}

void MainApp::OnlineDoc() {
  // A document window that is still open is replaced, not reused. Both links are cut before the
  // delete, so its destructor has no registry to reach doc_ through.
  if (doc_ != nullptr) {
    DocWindow* old = doc_;
    doc_ = nullptr;
    old->registry = nullptr;
    delete old;  // removes it from the desktop
  }
  const auto path = FindDocument();
  auto window = std::make_unique<DocWindow>(DocWindowBounds(Size()), kDocumentName,
                                            path.value_or(kDocumentName));
  // The registry is set only once the window is known to be usable, so one that failed never
  // touches doc_. After release the raw pointer goes to the desktop, and doc_ merely remembers it.
  if (path && window->Valid(ui::cmValid)) {
    window->registry = &doc_;
    doc_ = window.release();
    GetDesktop()->Insert(doc_);
    doc_->Select();
    return;
  }
  window.reset();
  ErrorBox(std::string("Cannot open file ") + kDocumentName + ".");
  // The command goes off after a failure, so the menu does not offer the same error again.
  DisableCommand(cmOnlineDoc);
}

void MainApp::ScreenSaver() {
  // The flag was set by HandleEvent for the event now being handled, so a command left over from
  // before some activity ends here.
  if (!saverDue_) return;
  RunScreenSaver(session_);
  // Time went on while the saver ran; with the old deadline the next idle call would post it again
  // at once.
  ResetSaverDeadline();
}

}  // namespace varkel::app
