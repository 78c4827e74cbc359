/*
 * Joins a tree of views to a back end. Input enters through GetEvent, is shown to the status line
 * and then travels down the tree by HandleEvent. Changes come back through Invalidate, which calls
 * Repaint to draw the whole tree into buffer_ and flush it. The flags painting_, suspended_ and
 * batch_ decide whether a change is painted at once, remembered or dropped. The desktop, menu bar
 * and status line are children as well as members, so one that is replaced must leave the tree
 * before it is deleted.
 */
#include "ui/application.h"

#include <algorithm>
#include <new>

#include "ui/menu.h"
#include "ui/palette.h"
#include "ui/statusline.h"

namespace varkel::ui {

Application* Application::current_ = nullptr;

Background::Background(const Rect& bounds, char32_t p) : View(bounds), pattern(p) {
  growMode = gfGrowHiX | gfGrowHiY;
  eventMask = 0;
}

void Background::Draw(Canvas& c) { c.Fill(Extent(), pattern, GetColor(1)); }

std::span<const std::uint8_t> Background::Palette() const {
  static constexpr std::uint8_t p[] = {1};
  return p;
}

Desktop::Desktop(const Rect& bounds) : Group(bounds) {
  growMode = gfGrowHiX | gfGrowHiY;
  background = new Background(Extent(), U'▒');
  Insert(background);
}

void Desktop::HandleEvent(Event& e) {
  // The group sees the event first, so a window that consumes cmNext itself prevents the switch.
  Group::HandleEvent(e);
  if (e.what == evCommand && e.message.command == cmNext) {
    // Bring the window at the back to the front.
    for (View* v : Children())
      if (v->options & ofTopSelect) { v->Select(); break; }
    ClearEvent(e);
  }
}

void Desktop::ChangeBounds(const Rect& bounds) {
  Group::ChangeBounds(bounds);
  Point s = Size();
  // Each window comes whole into view where the desktop is big enough (its
  // buttons must stay reachable), else to the top-left corner, so that its
  // title and first controls show.
  auto place = [](int at, int length, int room) { return length <= room ? std::clamp(at, 0, room - length) : 0; };
  for (View* v : Children()) {
    if (v == background) continue;
    Rect b = v->Bounds();
    // With a desktop 80 wide, a window 30 wide at x 60 is clamped to 50, so dx is -10; one 90 wide
    // goes to 0.
    int dx = place(b.a.x, b.Width(), s.x) - b.a.x;
    int dy = place(b.a.y, b.Height(), s.y) - b.a.y;
    if (dx || dy) v->ChangeBounds(b.Moved(dx, dy));
  }
}

Application::Application(std::unique_ptr<Backend> backend)
    : Group(Rect(0, 0, 80, 25)), backend_(backend ? std::move(backend) : MakeCursesBackend()) {
  current_ = this;
  Point size = backend_->Size();
  // The three bounds functions read Size(), so the real size must be in place before any part is
  // built; the 80 by 25 given to the base only serves until the back end exists.
  Group::ChangeBounds(Rect({0, 0}, size));
  buffer_.Resize(size);
  SetState(sfSelected | sfFocused | sfExposed, true);
  desktop_ = new Desktop(DesktopBounds());
  Insert(desktop_);
  SetCurrent(desktop_);
  SetStatusLine(std::make_unique<StatusLine>(StatusLineBounds(), StatusLine::Standard()));
  SetMenuBar(std::make_unique<MenuBar>(MenuBarBounds(), Menu{}));
}

Application::~Application() {
  // Children go first, while Current() still answers their DrawView calls;
  // nothing is drawn any more.
  painting_ = true;
  // Remove shortens the list, so the last child is fetched afresh on each pass.
  while (!Children().empty()) {
    View* v = Children().back();
    Remove(v);
    delete v;
  }
  current_ = nullptr;
}

// Rectangles exclude their right and bottom edges: at 80 by 25 the menu bar has row 0, the status
// line row 24 and the desktop rows 1 to 23.
Rect Application::MenuBarBounds() const { return Rect(0, 0, Size().x, 1); }
Rect Application::StatusLineBounds() const { return Rect(0, Size().y - 1, Size().x, Size().y); }
Rect Application::DesktopBounds() const { return Rect(0, 1, Size().x, Size().y - 1); }

// The tree takes over ownership: the released pointer becomes a child, and the destructor deletes
// it with the others.
void Application::SetMenuBar(std::unique_ptr<MenuBar> bar) {
  if (menuBar_) {
    Remove(menuBar_);
    delete menuBar_;
    menuBar_ = nullptr;
  }
  if (bar) {
    menuBar_ = bar.release();
    Insert(menuBar_);
  }
}

void Application::SetStatusLine(std::unique_ptr<StatusLine> line) {
  if (statusLine_) {
    Remove(statusLine_);
    delete statusLine_;
    statusLine_ = nullptr;
  }
  if (line) {
    statusLine_ = line.release();
    Insert(statusLine_);
  }
}

// A failed allocation in a handler unwinds to this loop, which calls OutOfMemory and starts
// Execute again; only a normal return from Execute leaves it.
void Application::Run() {
  Repaint();
  PushModal(this);
  for (;;) {
    try {
      Execute();
      break;
    } catch (const std::bad_alloc&) {
      OutOfMemory();
    }
  }
  PopModal();
}

void Application::GetEvent(Event& e) {
  if (!queue_.empty()) {
    e = queue_.front();
    queue_.pop_front();
  } else {
    // The flag is still set after EnableCommands or DisableCommands has called Invalidate, so a
    // change made while Invalidate was dropping calls gets its repaint here.
    if (commandsChanged_) {
      commandsChanged_ = false;
      Invalidate();
    }
    bool resized = false;
    Event in;
    // The terminal belongs to another program now, so nothing is read from it; the empty event
    // still leads to Idle.
    if (suspended_) {
      e = Event{};
    } else if (backend_->Read(in, readTimeout_, resized)) {
      if (resized) {
        SetScreenSize(backend_->Size());
        e = Event{};
      } else {
        e = in;
      }
    } else if (mouseButtons_ && trackMouse_ > 0) {
      // A held button repeats, so scroll arrows keep going.
      e = Event::Mouse(evMouseAuto, mouseWhere_, mouseButtons_);
    } else {
      e = Event{};
    }
    if (e.what & evMouse) {
      mouseWhere_ = e.mouse.where;
      // A press that names no button counts as the left one, because zero would mean that nothing
      // is held and would stop the repeat.
      if (e.what == evMouseDown) mouseButtons_ = e.mouse.buttons ? e.mouse.buttons : std::uint8_t{mbLeftButton};
      if (e.what == evMouseUp) mouseButtons_ = 0;
    }
    if (e.what == evNothing) Idle();
  }
  // This stands after both branches, so posted keys pass the status line just like typed ones.
  if (statusLine_ && (e.what == evKeyDown ||
                      (e.what == evMouseDown && statusLine_->ContainsMouse(e))))
    statusLine_->HandleEvent(e);
}

// Input other than a key is discarded, not queued, and posted events are not looked at. A resize
// is applied at once but still gives false; e is written only on success.
bool Application::PollKey(Event& e, int timeoutMs) {
  bool resized = false;
  Event in;
  if (!backend_->Read(in, timeoutMs, resized)) return false;
  if (resized) {
    SetScreenSize(backend_->Size());
    return false;
  }
  if (in.what != evKeyDown) return false;
  e = in;
  return true;
}

void Application::HandleEvent(Event& e) {
  Group::HandleEvent(e);
  if (e.what == evKeyDown) {
    // Alt-1 .. Alt-9 bring the window of that number to the front.
    char a = AltChar(e.key.code);
    if (a >= '1' && a <= '9') {
      // The window number travels in the pointer itself: Alt-3 sends the value 3. The key is
      // consumed only if the broadcast was cleared, that is, if some view answered it.
      Event b = Event::Broadcast(cmSelectWindowNum, reinterpret_cast<void*>(static_cast<std::intptr_t>(a - '0')));
      desktop_->HandleEvent(b);
      if (b.what == evNothing) ClearEvent(e);
    }
  }
  if (e.what == evCommand && e.message.command == cmQuit) {
    EndModal(cmQuit);
    ClearEvent(e);
  }
}

void Application::Idle() {
  if (statusLine_) statusLine_->Update();
}

// A view that fails the check is deleted here, so callers must go on with the returned pointer and
// not with their own.
View* Application::ValidView(View* p) {
  if (!p) {
    OutOfMemory();
    return nullptr;
  }
  if (!p->Valid(cmValid)) {
    delete p;
    OutOfMemory();
    return nullptr;
  }
  return p;
}

// The set holds the disabled commands, so a command that was never mentioned is enabled.
bool Application::CommandEnabled(std::uint16_t c) const { return !disabled_.Has(c); }

void Application::EnableCommands(const CommandSet& s) {
  s.ForEach([this](std::uint16_t c) {
    if (disabled_.Has(c)) { disabled_.Remove(c); commandsChanged_ = true; }
  });
  if (commandsChanged_) Invalidate();
}

void Application::DisableCommands(const CommandSet& s) {
  s.ForEach([this](std::uint16_t c) {
    if (!disabled_.Has(c)) { disabled_.Add(c); commandsChanged_ = true; }
  });
  if (commandsChanged_) Invalidate();
}

// Calls made while painting are dropped, or a view that asks for a redraw from its own Draw would
// start Repaint inside itself. Calls while suspended can be dropped because Resume repaints.
void Application::Invalidate() {
  if (painting_ || suspended_) return;
  if (batch_ > 0) {
    dirty_ = true;
    return;
  }
  Repaint();
}

// Batches nest: two BeginBatch calls need two EndBatch calls before anything is painted. A surplus
// EndBatch does nothing.
void Application::EndBatch() {
  if (batch_ > 0 && --batch_ == 0 && dirty_) Repaint();
}

void Application::Repaint() {
  if (suspended_) return;
  dirty_ = false;
  painting_ = true;
  buffer_.cursorVisible = false;
  Canvas c(buffer_, {0, 0}, Rect({0, 0}, buffer_.Size()));
  Draw(c);
  // The cursor belongs to the deepest focused view that shows one.
  const View* v = this;
  while (auto* g = dynamic_cast<const Group*>(v)) {
    if (!g->Current()) break;
    v = g->Current();
  }
  if (v != this && v->GetState(sfCursorVis) && v->Exposed()) {
    Point p = v->MakeGlobal(v->cursor);
    // The cursor must lie both on the screen and inside its own view; otherwise it stays hidden,
    // as set before drawing.
    if (Rect({0, 0}, buffer_.Size()).Contains(p) && v->Extent().Contains(v->cursor)) {
      buffer_.cursor = p;
      buffer_.cursorVisible = true;
    }
  }
  painting_ = false;
  backend_->Flush(buffer_);
}

void Application::Suspend() {
  if (suspended_) return;
  backend_->Suspend();
  suspended_ = true;
}

void Application::Resume() {
  if (!suspended_) return;
  backend_->Resume();
  // This must come before the repaint, since Repaint returns at once while the flag is set.
  suspended_ = false;
  Point size = backend_->Size();
  if (size != buffer_.Size()) SetScreenSize(size);
  else Repaint();
}

void Application::SetScreenSize(Point size) {
  buffer_.Resize(size);
  // Views ask for redraws as their bounds change; with painting_ set these are dropped, and the
  // single Repaint below shows the finished layout.
  painting_ = true;
  ChangeBounds(Rect({0, 0}, size));
  painting_ = false;
  Repaint();
}

std::span<const std::uint8_t> Application::Palette() const { return kAppColors; }

}  // namespace varkel::ui
