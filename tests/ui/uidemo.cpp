// A small program built on the UI framework for the terminal tests: menus,
// a dialog with radio buttons, a scroll bar and an input line, message boxes,
// the file dialog and a scrolling window that closes with Alt-F3.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/filedialog.h"
#include "ui/inputline.h"
#include "ui/lists.h"
#include "ui/menu.h"
#include "ui/msgbox.h"
#include "ui/statusline.h"
#include "ui/window.h"

namespace {

enum : std::uint16_t {
  cmDialog = 100,
  cmMessage = 101,
  cmFiles = 102,
  cmScroll = 103,
  cmDisabled = 104,
  cmConfirm = 105,
  cmChild = 106,
};

extern "C" char** environ;

// A child program that owns the terminal until Enter is pressed.
void RunChild() {
  const char* argv[] = {"sh", "-c", "printf 'child owns the terminal\\n'; read line", nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
    int status;
    waitpid(pid, &status, 0);
  }
}

class DemoApp : public ui::Application {
 public:
  DemoApp() : ui::Application(nullptr) {
    using ui::MenuItem;
    SetMenuBar(std::make_unique<ui::MenuBar>(MenuBarBounds(), ui::Menu{
        MenuItem::Sub("  ~F~ile  ", ui::Menu{
            MenuItem::Item("~O~pen file...", cmFiles, ui::kbF3, 0, "F3"),
            MenuItem::Item("~D~isabled", cmDisabled),
            MenuItem::Item("~C~hild program", cmChild, ui::kbF7, 0, "F7"),
            MenuItem::Line(),
            MenuItem::Item("E~x~it", ui::cmQuit, ui::kbAltX, 0, "Alt-X"),
        }),
        MenuItem::Sub("  ~T~est  ", ui::Menu{
            MenuItem::Item("~D~ialog...", cmDialog, ui::kbF2, 0, "F2"),
            MenuItem::Item("~M~essage", cmMessage, ui::kbCtrlF1, 0, "Ctrl-F1"),
            MenuItem::Item("~C~onfirm", cmConfirm),
            MenuItem::Item("~S~croller", cmScroll, ui::kbF4, 0, "F4"),
        }),
    }));
    SetStatusLine(std::make_unique<ui::StatusLine>(StatusLineBounds(), std::vector<ui::StatusDef>{
        ui::StatusDef{0, 0xFFFF, {
            {"~F2~ Dialog", ui::kbF2, cmDialog},
            {"~F3~ Files", ui::kbF3, cmFiles},
            {"~F4~ Scroll", ui::kbF4, cmScroll},
            {"E~x~it", ui::kbAltX, ui::cmQuit},
            {"", ui::kbF10, ui::cmMenu},
            {"", ui::kbAltF3, ui::cmClose},
        }}}));
    DisableCommand(cmDisabled);
  }

  void HandleEvent(ui::Event& e) override {
    ui::Application::HandleEvent(e);
    if (e.what != ui::evCommand) return;
    switch (e.message.command) {
      case cmMessage:
        ui::MessageBox("\x03Hello from the message box.\r\x03Second line.", ui::mfInformation | ui::mfOKButton);
        break;
      case cmConfirm: {
        int r = ui::MessageBoxRect(ui::Rect(20, 7, 50, 16), "  Really go on?\r  Answer me. ",
                                   ui::mfConfirmation | ui::mfYesButton | ui::mfNoButton);
        Last(r == ui::cmYes ? "Yes" : r == ui::cmNo ? "No" : "Cancel");
        break;
      }
      case cmDialog: RunDialog(); break;
      case cmFiles: {
        ui::FileDialog d("*.TXT", "Open a File", "~N~ame", ui::fdOKButton, 100);
        int r = GetDesktop()->ExecView(&d);
        Last(r == ui::cmCancel ? std::string("Cancel") : "File " + d.FileName());
        break;
      }
      case cmScroll: OpenScroller(); break;
      case cmChild:
        Suspend();
        RunChild();
        Resume();
        break;
      default: return;
    }
    ClearEvent(e);
  }

  void Idle() override {
    ui::Application::Idle();
    ++idles;
  }

  void Last(const std::string& what) {
    if (!answer_) {
      answer_ = new ui::StaticText(ui::Rect(1, 1, 60, 2), "");
      GetDesktop()->Insert(answer_);
    }
    answer_->text = "Last answer: " + what;
    answer_->DrawView();
  }

  void RunDialog() {
    auto d = std::make_unique<ui::Dialog>(ui::Rect(0, 0, 50, 16), "Test Dialog");
    d->options |= ui::ofCentered;
    auto* radios = new ui::RadioButtons(ui::Rect(3, 3, 25, 6), {"~R~ed", "~G~reen", "~B~lue", "~C~yan", "~M~agenta"});
    d->Insert(radios);
    d->Insert(new ui::Label(ui::Rect(2, 2, 10, 3), "~C~olour", radios));
    auto* name = new ui::InputLine(ui::Rect(3, 10, 25, 11), 40);
    d->Insert(name);
    d->Insert(new ui::Label(ui::Rect(2, 9, 8, 10), "~N~ame", name));
    d->Insert(new ui::History(ui::Rect(25, 10, 28, 11), name, 7));
    auto* bar = new ui::ScrollBar(ui::Rect(3, 8, 21, 9));
    bar->SetParams(10, 0, 15, 1, 1);
    bar->options |= ui::ofSelectable;
    d->Insert(bar);
    d->Insert(new ui::Label(ui::Rect(2, 7, 12, 8), "~V~olume", bar));
    d->Insert(new ui::Button(ui::Rect(30, 12, 40, 14), "O~K~", ui::cmOK, ui::bfDefault));
    d->Insert(new ui::Button(ui::Rect(38, 3, 48, 5), "Cancel", ui::cmCancel, ui::bfNormal));
    int r = GetDesktop()->ExecView(d.get());
    Last(std::string(r == ui::cmOK ? "OK" : "Cancel") + " colour " + std::to_string(radios->Value()) +
         " volume " + std::to_string(bar->Value()) + " name " + name->Data());
  }

  void OpenScroller() {
    auto* w = new ui::Window(ui::Rect(2, 2, 50, 14), "Numbers", 1);
    w->options |= ui::ofTileable;
    auto* bar = w->StandardScrollBar(true, true);
    auto* view = new NumberView(w->Interior(), bar);
    w->Insert(view);
    view->SetLimit(40, 200);
    GetDesktop()->Insert(w);
  }

  // Lines "Line 1" to "Line 200", scrolled by the window's scroll bar.
  class NumberView : public ui::Scroller {
   public:
    NumberView(const ui::Rect& r, ui::ScrollBar* v) : ui::Scroller(r, nullptr, v) {}
    void Draw(ui::Canvas& c) override {
      for (int y = 0; y < Size().y; ++y) {
        c.Fill(ui::Rect(0, y, Size().x, y + 1), U' ', GetColor(1));
        int line = delta.y + y + 1;
        if (line <= limit.y) c.Text(1, y, "Line " + std::to_string(line), GetColor(1));
      }
    }
  };

  long idles = 0;

 private:
  ui::StaticText* answer_ = nullptr;
};

}  // namespace

int main() {
  long idles = 0;
  {
    DemoApp app;
    app.Run();
    idles = app.idles;
  }
  std::printf("uidemo ended after %ld idle calls\n", idles);
  return 0;
}
