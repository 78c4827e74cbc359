// The main program's application: menu bar, status line and clock, the
// commands of the menus and keys, and the idle work that starts the
// screen saver.
#pragma once

#include <memory>

#include "app/clock.h"
#include "app/session.h"
#include "ui/application.h"
#include "ui/menu.h"
#include "ui/statusline.h"

namespace varkel::app {

class DocWindow;

// The menu bar and the status line exactly as the program shows them.
ui::Menu MainMenu();
// The file commands' entries of the Convert or the Play menu.
ui::Menu FileCommandMenu(FileMenu menu);
std::vector<ui::StatusDef> MainStatusLine();

class MainApp : public ui::Application {
 public:
  // backend null: the terminal.
  explicit MainApp(Session& session, std::unique_ptr<ui::Backend> backend = nullptr);
  ~MainApp() override;

  void HandleEvent(ui::Event& e) override;
  void Idle() override;
  void KeepTime() override;
  void OutOfMemory() override;

  // The modem check with its retry prompt, at start and after the setup.
  void CheckModem();

  ClockView& Clock() { return *clock_; }
  Session& GetSession() { return session_; }
  DocWindow* Document() const { return doc_; }

  // Runs one of the program's commands; false for a code that is not one.
  bool RunCommand(Command command);

 private:
  void ResetSaverDeadline();
  void SetDeviceGroups();
  void Setup();
  void About();
  void Credits();
  void Notice();
  void OnlineDoc();
  void ScreenSaver();
  void ReportPendingStartError();

  Session& session_;
  ClockView* clock_ = nullptr;  // owned by the view tree
  DocWindow* doc_ = nullptr;    // the open document window, if any
  bool saverDue_ = false;      // the saver command in hand is not stale
};

}  // namespace varkel::app
