// The application: root of the view tree, owner of the screen buffer, the
// back end, the event queue and the command sets.
//
//   MainApp::MainApp() : varkel::ui::Application(nullptr) {      // nullptr: the terminal
//     SetMenuBar(std::make_unique<varkel::ui::MenuBar>(MenuBarBounds(), BuildMenu()));
//     SetStatusLine(std::make_unique<varkel::ui::StatusLine>(StatusLineBounds(), BuildStatus()));
//   }
//   app.Run();   // the event loop, until cmQuit
//
// The event loop waits in the terminal read for at most 50 ms and calls
// Idle() whenever no event waits, also while a modal dialog or message box
// runs (they all fetch through GetEvent). Exactly one Application exists at a
// time; Application::Current() reaches it.
#pragma once

#include <deque>
#include <memory>

#include "ui/backend.h"
#include "ui/view.h"

namespace varkel::ui {

class MenuBar;
class StatusLine;
class Window;

class Background : public View {
 public:
  Background(const Rect& bounds, char32_t pattern);
  void Draw(Canvas& c) override;
  std::span<const std::uint8_t> Palette() const override;
  char32_t pattern;
};

class Desktop : public Group {
 public:
  explicit Desktop(const Rect& bounds);
  Background* background = nullptr;
  void HandleEvent(Event& e) override;
  // After a resize every window is moved to fit whole, or where it cannot,
  // to the top-left corner.
  void ChangeBounds(const Rect& bounds) override;
};

class Application : public Group {
 public:
  // backend null: the ncursesw terminal.
  explicit Application(std::unique_ptr<Backend> backend);
  ~Application() override;

  static Application* Current() { return current_; }

  // The standard places of the three parts on a screen of this size.
  Rect MenuBarBounds() const;
  Rect StatusLineBounds() const;
  Rect DesktopBounds() const;
  // Replace the standard (empty) menu bar and status line; null removes them.
  void SetMenuBar(std::unique_ptr<MenuBar> bar);
  void SetStatusLine(std::unique_ptr<StatusLine> line);
  MenuBar* GetMenuBar() const { return menuBar_; }
  StatusLine* GetStatusLine() const { return statusLine_; }
  Desktop* GetDesktop() const { return desktop_; }

  // The event loop; returns when cmQuit arrives.
  void Run();
  // Events: the queue first, else the terminal (at most 50 ms), else Idle().
  // Keys and clicks pass the status line first, which turns its keys into commands.
  void GetEvent(Event& e);
  void PutEvent(const Event& e) { queue_.push_back(e); }
  // Reads a key from the terminal at once (no idle, no status line), for
  // code that polls the keyboard while it works. False when none is waiting.
  bool PollKey(Event& e, int timeoutMs = 0);
  void HandleEvent(Event& e) override;
  virtual void Idle();
  // Called while a command waits without fetching events (the modem's
  // dialogues), so that what shows the time keeps it; Idle's other work
  // (commands it posts) waits for the event loop.
  virtual void KeepTime() {}
  // Called when a view could not be created.
  virtual void OutOfMemory() {}
  // Returns p, or null (after OutOfMemory) when p is null or not Valid(cmValid).
  View* ValidView(View* p);

  // Command sets; a disabled command's menu entries, status items and
  // buttons show as disabled and do nothing.
  bool CommandEnabled(std::uint16_t command) const;
  void EnableCommands(const CommandSet& s);
  void DisableCommands(const CommandSet& s);
  void EnableCommand(std::uint16_t c) { EnableCommands(CommandSet{c}); }
  void DisableCommand(std::uint16_t c) { DisableCommands(CommandSet{c}); }

  // The innermost modal view, and the loop's end.
  View* TopModal() const { return modal_.empty() ? nullptr : modal_.back(); }
  void PushModal(View* v) { modal_.push_back(v); }
  void PopModal() { if (!modal_.empty()) modal_.pop_back(); }

  // Screen.
  ScreenBuffer& Screen() { return buffer_; }
  Backend& GetBackend() { return *backend_; }
  void Invalidate();      // something changed: repaint and flush now
  // Several changes, one repaint: while a batch is open Invalidate only
  // remembers; closing the last batch repaints once.
  void BeginBatch() { ++batch_; }
  void EndBatch();
  // How long GetEvent waits in the terminal read before it calls Idle
  // (0 to 50 ms; the screen saver wants its frames sooner).
  // Views that follow a held button (View::MouseEvent) get evMouseAuto
  // while it is held; nobody else does.
  void TrackMouse(bool on) { trackMouse_ += on ? 1 : -1; }
  void SetReadTimeout(int ms) { readTimeout_ = ms < 0 ? 0 : ms > 50 ? 50 : ms; }
  void Repaint();         // the whole tree into the buffer, then flush
  void Beep() { backend_->Beep(); }
  // Around a child program that owns the terminal.
  void Suspend();
  void Resume();
  // Follows a new terminal size: desktop, menu bar, status line relaid.
  void SetScreenSize(Point size);

  std::span<const std::uint8_t> Palette() const override;

 private:
  static Application* current_;
  std::unique_ptr<Backend> backend_;
  ScreenBuffer buffer_;
  Desktop* desktop_ = nullptr;
  MenuBar* menuBar_ = nullptr;
  StatusLine* statusLine_ = nullptr;
  std::deque<Event> queue_;
  std::vector<View*> modal_;
  CommandSet disabled_;
  bool commandsChanged_ = false;
  bool painting_ = false;
  bool dirty_ = false;
  int batch_ = 0;
  int readTimeout_ = 50;
  int trackMouse_ = 0;
  bool suspended_ = false;
  std::uint8_t mouseButtons_ = 0;
  Point mouseWhere_;
};

}  // namespace varkel::ui
