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
  // The list ends with a null pointer because posix_spawnp finds the end of the arguments by it.
  // The first "sh" is only the name the child sees as its own; the program to start is the second
  // argument of the call.
  const char* argv[] = {"sh", "-c", "printf 'child owns the terminal\\n'; read line", nullptr};
  pid_t pid;
  // A result of 0 means the child was started and pid is set. On failure pid holds nothing usable,
  // so the wait is skipped and the caller simply carries on.
  if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
    int status;
    // Blocks until the shell has exited, which also reaps it. The caller takes the terminal back
    // right after this returns, so without the wait both programs would use the terminal at once.
    waitpid(pid, &status, 0);
  }
}

// Menu and status line turn keys into commands, and HandleEvent turns commands into calls. Each
// finished dialog reports through Last, which puts the outcome on the desktop as text a test can
// read from the screen.
class DemoApp : public varkel::ui::Application {
 public:
  DemoApp() : varkel::ui::Application(nullptr) {
    using varkel::ui::MenuItem;
    SetMenuBar(std::make_unique<varkel::ui::MenuBar>(MenuBarBounds(), varkel::ui::Menu{
        MenuItem::Sub("  ~F~ile  ", varkel::ui::Menu{
            MenuItem::Item("~O~pen file...", cmFiles, varkel::ui::kbF3, 0, "F3"),
            MenuItem::Item("~D~isabled", cmDisabled),
            MenuItem::Item("~C~hild program", cmChild, varkel::ui::kbF7, 0, "F7"),
            MenuItem::Line(),
            MenuItem::Item("E~x~it", varkel::ui::cmQuit, varkel::ui::kbAltX, 0, "Alt-X"),
        }),
        MenuItem::Sub("  ~T~est  ", varkel::ui::Menu{
            MenuItem::Item("~D~ialog...", cmDialog, varkel::ui::kbF2, 0, "F2"),
            MenuItem::Item("~M~essage", cmMessage, varkel::ui::kbCtrlF1, 0, "Ctrl-F1"),
            MenuItem::Item("~C~onfirm", cmConfirm),
            MenuItem::Item("~S~croller", cmScroll, varkel::ui::kbF4, 0, "F4"),
        }),
    }));
    // These entries send the same command values as the menu items, so either way of asking ends
    // in the one switch in HandleEvent.
    SetStatusLine(std::make_unique<varkel::ui::StatusLine>(StatusLineBounds(), std::vector<varkel::ui::StatusDef>{
        varkel::ui::StatusDef{0, 0xFFFF, {
            {"~F2~ Dialog", varkel::ui::kbF2, cmDialog},
            {"~F3~ Files", varkel::ui::kbF3, cmFiles},
            {"~F4~ Scroll", varkel::ui::kbF4, cmScroll},
            {"E~x~it", varkel::ui::kbAltX, varkel::ui::cmQuit},
            {"", varkel::ui::kbF10, varkel::ui::cmMenu},
            {"", varkel::ui::kbAltF3, varkel::ui::cmClose},
        }}}));
    // HandleEvent has no case for this command either, so it would fall through to the default
    // there.
    DisableCommand(cmDisabled);
  }

  // The base class goes first and may use the event up. What is still a command afterwards is
  // looked at here, and an event handled here is cleared so that it does not count as open any
  // longer.
  void HandleEvent(varkel::ui::Event& e) override {
    varkel::ui::Application::HandleEvent(e);
    if (e.what != varkel::ui::evCommand) return;
    switch (e.message.command) {
      case cmMessage:
        // A hex escape runs on as long as hex digits follow. "H" and "S" end it here, but a text
        // beginning with a letter from A to F would be swallowed into the escape.
        varkel::ui::MessageBox("\x03Hello from the message box.\r\x03Second line.", varkel::ui::mfInformation | varkel::ui::mfOKButton);
        break;
      case cmConfirm: {
        int r = varkel::ui::MessageBoxRect(varkel::ui::Rect(20, 7, 50, 16), "  Really go on?\r  Answer me. ",
                                   varkel::ui::mfConfirmation | varkel::ui::mfYesButton | varkel::ui::mfNoButton);
        // Any result other than yes or no is reported as "Cancel".
        Last(r == varkel::ui::cmYes ? "Yes" : r == varkel::ui::cmNo ? "No" : "Cancel");
        break;
      }
      case cmDialog: RunDialog(); break;
      case cmFiles: {
        // The dialog lives on the stack and outlasts ExecView, so the chosen name can still be
        // read from it afterwards.
        varkel::ui::FileDialog d("*.TXT", "Open a File", "~N~ame", varkel::ui::fdOKButton, 100);
        int r = GetDesktop()->ExecView(&d);
        Last(r == varkel::ui::cmCancel ? std::string("Cancel") : "File " + d.FileName());
        break;
      }
      case cmScroll: OpenScroller(); break;
      case cmChild:
        // The order matters: the framework lets go of the terminal, the child runs to its end, and
        // only then does the framework resume.
        Suspend();
        RunChild();
        Resume();
        break;
      // Returns past ClearEvent, so a command unknown here stays in the event.
      default: return;
    }
    ClearEvent(e);
  }

  void Idle() override {
    varkel::ui::Application::Idle();
    ++idles;
  }

  // The text view is made and inserted at the first answer and reused after that, so a later
  // answer replaces the earlier one in the same row.
  void Last(const std::string& what) {
    if (!answer_) {
      answer_ = new varkel::ui::StaticText(varkel::ui::Rect(1, 1, 60, 2), "");
      GetDesktop()->Insert(answer_);
    }
    answer_->text = "Last answer: " + what;
    answer_->DrawView();
  }

  void RunDialog() {
    auto d = std::make_unique<varkel::ui::Dialog>(varkel::ui::Rect(0, 0, 50, 16), "Test Dialog");
    d->options |= varkel::ui::ofCentered;
    // Five choices share an area three rows high, so they cannot all stand in one column.
    auto* radios = new varkel::ui::RadioButtons(varkel::ui::Rect(3, 3, 25, 6), {"~R~ed", "~G~reen", "~B~lue", "~C~yan", "~M~agenta"});
    d->Insert(radios);
    // A label takes a pointer to its control, so the control has to be created first. The same
    // holds for the other labels and for the history beside the input line.
    d->Insert(new varkel::ui::Label(varkel::ui::Rect(2, 2, 10, 3), "~C~olour", radios));
    auto* name = new varkel::ui::InputLine(varkel::ui::Rect(3, 10, 25, 11), 40);
    d->Insert(name);
    d->Insert(new varkel::ui::Label(varkel::ui::Rect(2, 9, 8, 10), "~N~ame", name));
    d->Insert(new varkel::ui::History(varkel::ui::Rect(25, 10, 28, 11), name, 7));
    auto* bar = new varkel::ui::ScrollBar(varkel::ui::Rect(3, 8, 21, 9));
    bar->SetParams(10, 0, 15, 1, 1);
    bar->options |= varkel::ui::ofSelectable;
    d->Insert(bar);
    d->Insert(new varkel::ui::Label(varkel::ui::Rect(2, 7, 12, 8), "~V~olume", bar));
    d->Insert(new varkel::ui::Button(varkel::ui::Rect(30, 12, 40, 14), "O~K~", varkel::ui::cmOK, varkel::ui::bfDefault));
    d->Insert(new varkel::ui::Button(varkel::ui::Rect(38, 3, 48, 5), "Cancel", varkel::ui::cmCancel, varkel::ui::bfNormal));
    // The controls are read after the dialog has ended but before the unique_ptr destroys it. The
    // values are reported for "Cancel" as well as for "OK".
    int r = GetDesktop()->ExecView(d.get());
    Last(std::string(r == varkel::ui::cmOK ? "OK" : "Cancel") + " colour " + std::to_string(radios->Value()) +
         " volume " + std::to_string(bar->Value()) + " name " + name->Data());
  }

  // The window is inserted, not executed, so this returns at once and the window stays open beside
  // the menus. Each call adds another one at the same place.
  void OpenScroller() {
    auto* w = new varkel::ui::Window(varkel::ui::Rect(2, 2, 50, 14), "Numbers", 1);
    w->options |= varkel::ui::ofTileable;
    auto* bar = w->StandardScrollBar(true, true);
    auto* view = new NumberView(w->Interior(), bar);
    w->Insert(view);
    view->SetLimit(40, 200);
    GetDesktop()->Insert(w);
  }

  // Lines "Line 1" to "Line 200", scrolled by the window's scroll bar.
  class NumberView : public varkel::ui::Scroller {
   public:
    NumberView(const varkel::ui::Rect& r, varkel::ui::ScrollBar* v) : varkel::ui::Scroller(r, nullptr, v) {}
    void Draw(varkel::ui::Canvas& c) override {
      for (int y = 0; y < Size().y; ++y) {
        c.Fill(varkel::ui::Rect(0, y, Size().x, y + 1), U' ', GetColor(1));
        int line = delta.y + y + 1;
        if (line <= limit.y) c.Text(1, y, "Line " + std::to_string(line), GetColor(1));
      }
    }
  };

  long idles = 0;

 private:
  // Null until the first call of Last.
  varkel::ui::StaticText* answer_ = nullptr;
};

}  // namespace

int main() {
  long idles = 0;
  {
    // The inner block destroys the application before anything is printed, so the count has to be
    // copied out first.
    DemoApp app;
    app.Run();
    idles = app.idles;
  }
  std::printf("uidemo ended after %ld idle calls\n", idles);
  return 0;
}
