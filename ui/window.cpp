/*
 * Draws framed windows and dialogs and turns mouse, key, command and broadcast events into moving,
 * resizing, zooming, closing and focus changes. Window::HandleEvent passes an event to Group first
 * and acts on what comes back unconsumed; Dialog::HandleEvent runs after that and adds Escape,
 * Enter and the commands that end a modal run. DrawFrame and the mouse branch of HandleEvent use
 * the same icon columns, so a change to one needs the same change in the other. Closing deletes a
 * non-modal window at once, while a modal one only posts cmCancel and leaves the rest to its loop.
 */
#include "ui/window.h"

#include <algorithm>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/text.h"

namespace varkel::ui {

Window::Window(const Rect& bounds, std::string t, int n) : Group(bounds), title(std::move(t)), number(n) {
  options |= ofSelectable | ofTopSelect;
  SetState(sfShadow, true);
  eventMask |= evBroadcast;
  growMode = 0;
}

std::span<const std::uint8_t> Window::Palette() const {
  switch (palette) {
    case WindowPalette::Cyan: return kCyanWindow;
    case WindowPalette::Gray: return kGrayWindow;
    default: return kBlueWindow;
  }
}

void Window::SizeLimits(Point& min, Point& max) const {
  View::SizeLimits(min, max);
  // Replaces the minimum only; the maximum stays what View gives. At 16 columns DrawFrame still
  // has 6 cells for the title.
  min = {16, 6};
}

void Window::DrawFrame(Canvas& c) {
  bool active = GetState(sfFocused) || GetState(sfModal);
  bool dragging = GetState(sfDragging);
  std::uint8_t fa = GetColor(active && !dragging ? 2 : 1);
  std::uint8_t icon = GetColor(3);
  int w = Size().x, h = Size().y;
  c.Box(Extent(), fa, active && !dragging);
  if (!title.empty()) {
    std::u32string t = Utf8ToU32(title);
    // Lengths count code points, not UTF-8 bytes. With w = 30 and a 6-character title, room is 20,
    // x is 12 and the blanks land in columns 11 and 18.
    int room = w - 10;
    if (room > 0 && static_cast<int>(t.size()) > room) t.resize(room);
    int x = (w - static_cast<int>(t.size())) / 2;
    c.Text(x - 1, 0, U" ", fa);
    c.Text(x, 0, t, fa);
    c.Text(x + static_cast<int>(t.size()), 0, U" ", fa);
  }
  // The shift by 4 puts the digit at w - 7, left of the zoom icon, even while a passive frame
  // hides that icon, so the digit stays put when the focus changes.
  if (number > 0 && number < 10) c.Put(w - 3 - (flags & wfZoom ? 4 : 0), 0, U'0' + number, fa);
  if (active) {
    if (flags & wfClose) { c.Text(2, 0, U"[", fa); c.Put(3, 0, U'■', icon); c.Text(4, 0, U"]", fa); }
    if (flags & wfZoom) {
      Point min, max;
      SizeLimits(min, max);
      bool zoomed = Owner() && Size() == Owner()->Size();
      c.Text(w - 5, 0, U"[", fa);
      c.Put(w - 4, 0, zoomed ? U'↕' : U'↑', icon);
      c.Text(w - 3, 0, U"]", fa);
    }
    if (flags & wfGrow) { c.Put(w - 2, h - 1, U'─', icon); c.Put(w - 1, h - 1, U'┘', icon); }
  }
}

void Window::Draw(Canvas& c) {
  c.Fill(Extent(), U' ', GetColor(6));
  // The frame goes before the children because scroll bars sit on it and must cover its line.
  DrawFrame(c);
  DrawChildren(c);
}

ScrollBar* Window::StandardScrollBar(bool vertical, bool handleKeyboard) {
  // Both bars leave the corners free: in a 40 x 20 window the vertical one covers rows 1 to 18 of
  // column 39, the horizontal one columns 2 to 37 of row 19, clear of the grow corner.
  Rect r = vertical ? Rect(Size().x - 1, 1, Size().x, Size().y - 1) : Rect(2, Size().y - 1, Size().x - 2, Size().y);
  auto* bar = new ScrollBar(r);
  if (handleKeyboard) bar->options |= ofPostProcess;
  Insert(bar);
  return bar;
}

// Needs a window made with new. Unless Valid refuses, the object is gone on return, so callers
// must not touch members afterwards.
void Window::Close() {
  if (!Valid(cmClose)) return;
  delete this;
}

void Window::Zoom() {
  if (!Owner()) return;
  Rect full = Owner()->Extent();
  // The old bounds are saved only on the way up, so the next call can restore them. A window that
  // filled its owner from the start has an empty zoomRect_ and stays as it is.
  if (Bounds() != full) {
    zoomRect_ = Bounds();
    Locate(full);
  } else if (!zoomRect_.Empty()) {
    Locate(zoomRect_);
  }
}

void Window::DragMove(Event& e) {
  Point start = e.mouse.where;
  Rect orig = Bounds();
  SetState(sfDragging, true);
  while (MouseEvent(e, evMouseMove)) {
    // The offset is taken from the start of the drag, not the last step, so clamped moves do not
    // add up to a drift.
    Point d = e.mouse.where - start;
    Rect r = orig.Moved(d.x, d.y);
    if (Owner()) {
      // A 40-wide window in an 80-wide owner may have its left edge from -38 to 78, which leaves
      // two columns in view.
      Point os = Owner()->Size();
      // Keep the title row reachable.
      int dx = std::clamp(r.a.x, -r.Width() + 2, os.x - 2) - r.a.x;
      int dy = std::clamp(r.a.y, 0, os.y - 1) - r.a.y;
      r.Move(dx, dy);
    }
    Locate(r);
  }
  SetState(sfDragging, false);
}

void Window::DragGrow(Event& e) {
  Point start = e.mouse.where;
  Rect orig = Bounds();
  SetState(sfDragging, true);
  while (MouseEvent(e, evMouseMove)) {
    Point d = e.mouse.where - start;
    Rect r = orig;
    r.b = r.b + d;
    Locate(r);
  }
  SetState(sfDragging, false);
}

void Window::HandleEvent(Event& e) {
  Group::HandleEvent(e);
  switch (e.what) {
    case evCommand:
      if (e.message.command == cmClose && (flags & wfClose) &&
          (!e.message.info || e.message.info == this)) {
        // The event is cleared first because Close may delete this; after that only the return is
        // allowed.
        ClearEvent(e);
        if (GetState(sfModal)) PutEvent(Event::Command(cmCancel));
        else Close();  // deletes this
        return;
      }
      if (e.message.command == cmZoom && (flags & wfZoom) && (!e.message.info || e.message.info == this)) {
        ClearEvent(e);
        Zoom();
      }
      break;
    case evKeyDown:
      if (e.key.code == kbTab || e.key.code == kbShiftTab) {
        SelectNext(e.key.code == kbTab);
        ClearEvent(e);
      }
      break;
    case evBroadcast:
      // The info pointer carries the window number itself and is compared, never dereferenced.
      if (e.message.command == cmSelectWindowNum && number > 0 &&
          e.message.info == reinterpret_cast<void*>(static_cast<std::intptr_t>(number)) &&
          (options & ofSelectable)) {
        Select();
        ClearEvent(e);
      }
      break;
    case evMouseDown: {
      Point p = MakeLocal(e.mouse.where);
      int w = Size().x, h = Size().y;
      if (p.y == 0 && (flags & wfClose) && p.x >= 2 && p.x <= 4) {
        ClearEvent(e);
        if (GetState(sfModal)) PutEvent(Event::Command(cmCancel));
        else Close();
        return;
      }
      // The icons are tested before the title drag, since they share row 0 with it.
      if (p.y == 0 && (flags & wfZoom) && p.x >= w - 5 && p.x <= w - 3) {
        ClearEvent(e);
        Zoom();
      } else if (p.y == 0 && (flags & wfMove)) {
        DragMove(e);
        ClearEvent(e);
      } else if (p.y == h - 1 && p.x >= w - 2 && (flags & wfGrow)) {
        DragGrow(e);
        ClearEvent(e);
      }
      break;
    }
    default:
      break;
  }
}

Dialog::Dialog(const Rect& bounds, std::string t) : Window(bounds, std::move(t)) {
  flags = wfMove | wfClose;
  growMode = 0;
}

std::span<const std::uint8_t> Dialog::Palette() const { return kDialogPalette; }

void Dialog::HandleEvent(Event& e) {
  Window::HandleEvent(e);
  switch (e.what) {
    case evKeyDown:
      if (e.key.code == kbEsc) {
        ClearEvent(e);
        PutEvent(Event::Command(cmCancel));
      } else if (e.key.code == kbEnter) {
        // The broadcast goes through this dialog's own HandleEvent, so the default button can
        // answer it before the key is consumed.
        Event b = Event::Broadcast(cmDefault, this);
        HandleEvent(b);
        ClearEvent(e);
      }
      break;
    case evCommand:
      switch (e.message.command) {
        case cmOK: case cmCancel: case cmYes: case cmNo:
          if (GetState(sfModal)) {
            EndModal(e.message.command);
            ClearEvent(e);
          }
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

bool Dialog::Valid(std::uint16_t command) {
  // Cancelling skips Group::Valid, so its checks cannot hold the dialog open.
  if (command == cmCancel) return true;
  return Group::Valid(command);
}

}  // namespace varkel::ui
