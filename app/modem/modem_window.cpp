/*
 * Provides the modal window in which modem work runs and adapts it to the PlaybackHost interface.
 * ShowModemPlayback builds a ModemPlayWindow and executes it on the desktop; Execute creates the
 * text console and then runs Proc, whose result becomes the window's. While Proc runs it writes
 * through Text(), polls keys itself and calls Waiting so that the clock goes on. The window is
 * destroyed before ShowModemPlayback returns.
 */
#include "app/modem/modem_window.h"

#include <algorithm>

#include "ui/application.h"
#include "ui/console.h"
#include "ui/msgbox.h"
#include "ui/text.h"

namespace varkel::app {

// ConsoleOut on the framework's console view: code page 437 in, 1-based.
class ModemPlayWindow::Console : public modem::ConsoleOut {
 public:
  // Holds a reference to the window's pointer, not a copy, because the window builds this object
  // before Execute creates the view. Until then writes do nothing and the queries return defaults.
  explicit Console(ui::TextConsole*& view) : view_(view) {}
  void Write(std::string_view cp437) override {
    if (view_) view_->Write(ui::Cp437ToUtf8(cp437));
  }
  void SetAttr(std::uint8_t attr) override {
    if (view_) view_->SetAttr(attr);
  }
  std::uint8_t Attr() const override { return view_ ? view_->Attr() : 0x07; }
  void ClrEol() override {
    if (view_) view_->ClearToEol();
  }
  void GotoXY(int x, int y) override {
    // Callers count from 1 and the view from 0: (1, 7) becomes (0, 6).
    if (view_) view_->GotoXY(x - 1, y - 1);
  }
  int WhereX() const override { return view_ ? view_->X() + 1 : 1; }
  int WhereY() const override { return view_ ? view_->Y() + 1 : 1; }

 private:
  ui::TextConsole*& view_;
};

ModemPlayWindow::ModemPlayWindow(const ui::Rect& bounds, std::string title, PlaybackProc proc)
    : ui::Dialog(bounds, title.substr(0, 80)), Proc(std::move(proc)),
      console_(std::make_unique<Console>(view_)) {
  flags = 0;
}

ModemPlayWindow::~ModemPlayWindow() {
  // Takes the window out of its owner while it is still whole, so that the repaint after it no
  // longer draws it.
  if (Owner()) Owner()->Remove(this);
  if (auto* app = ui::Application::Current()) app->Repaint();
}

int ModemPlayWindow::Execute() {
  if (!Proc) return ui::cmCancel;
  view_ = new ui::TextConsole(Interior(), GetColor(6));
  Insert(view_);
  SetCurrent(view_);
  view_->Clear();
  view_->ShowCursor();
  int result = Proc(*this);
  view_->HideCursor();
  return result;
}

bool ModemPlayWindow::Valid(std::uint16_t command) {
  if (command == 0 && !Proc) return false;
  return ui::Dialog::Valid(command);
}

modem::ConsoleOut& ModemPlayWindow::Text() { return *console_; }

void ModemPlayWindow::Flush() {
  if (auto* app = ui::Application::Current()) app->Invalidate();
}

// Gives -1 when no key waits or no application runs. Escape is tested first so that it comes back
// as 27 whatever its character; a key without a character gives its key code.
int ModemPlayWindow::PollKey() {
  auto* app = ui::Application::Current();
  ui::Event e;
  if (!app || !app->PollKey(e, 0)) return -1;
  if (e.key.code == ui::kbEsc) return 27;
  if (e.key.ch != 0) return static_cast<int>(e.key.ch);
  return e.key.code;
}

void ModemPlayWindow::Waiting() { KeepScreenTime(); }

// A free function, so dialogues without a window can use it as their hook; before the application
// exists it does nothing.
void KeepScreenTime() {
  if (auto* app = ui::Application::Current()) app->KeepTime();
}

void ModemPlayWindow::Message(std::string_view text, bool warning) {
  ui::MessageBox(text, (warning ? ui::mfWarning : ui::mfError) | ui::mfOKButton);
}

std::uint16_t ShowModemPlayback(std::string_view title, PlaybackProc proc) {
  auto* app = ui::Application::Current();
  if (!app || !app->GetDesktop()) return ui::cmCancel;
  ui::Desktop* desktop = app->GetDesktop();
  // The position is meant in screen coordinates, but the desktop places its views in its own.
  ui::Point at = desktop->MakeLocal({20, 4});
  auto window = std::make_unique<ModemPlayWindow>(ui::Rect(0, 0, 40, 12).Moved(at.x, at.y), std::string(title),
                                                  std::move(proc));
  // A terminal shows no mouse cursor of its own to hide.
  int result = desktop->ExecView(window.get());
  return static_cast<std::uint16_t>(result);
}

PlaybackProc ModemPlayback(const modem::ModemResults& modem, std::string zvdName, int outputDevice) {
  // The results are captured by reference and must outlive the returned procedure; the name is its
  // own copy.
  return [&modem, zvdName = std::move(zvdName), outputDevice](modem::PlaybackHost& host) {
    return modem::PlayZvdOnModem(host, ComPort(), modem, zvdName, outputDevice);
  };
}

}  // namespace varkel::app
