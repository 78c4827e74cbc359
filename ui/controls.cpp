/*
 * Draws the dialog controls and turns mouse and key events into a new focus, a new value, a posted
 * command or a broadcast to the owner. Keys are judged by the owner's current phase, which keeps a
 * plain hot letter from being taken before the focused view has had it. Buttons, radio buttons and
 * scroll bars follow a mouse press in a loop inside HandleEvent, which returns only after the
 * button is released. An event that was acted on is cleared, and Message relies on this to tell
 * whether anybody answered.
 */
#include "ui/controls.h"

#include <algorithm>

#include "ui/application.h"
#include "ui/text.h"

namespace varkel::ui {

// Delivers the event directly, without the queue, so the receiver is finished when this returns.
// The result is the info left in a cleared event; null means no receiver, no answer, or an answer
// that carried null.
void* Message(View* receiver, std::uint16_t what, std::uint16_t command, void* info) {
  if (!receiver) return nullptr;
  Event e;
  e.what = what;
  e.message = {command, info};
  receiver->HandleEvent(e);
  return e.what == evNothing ? e.message.info : nullptr;
}

namespace {
// A hot letter key: Alt plus the letter, or the plain letter when allowed.
bool IsHotKey(const Event& e, char32_t hot, bool plainToo) {
  // A hot letter of zero means that the title has none. Only the typed side is converted below, so
  // hot must already be upper case.
  if (!hot || e.what != evKeyDown) return false;
  if (char a = AltChar(e.key.code); a && ToUpper(static_cast<char32_t>(a)) == hot) return true;
  // Ctrl and Alt combinations are not plain letters, even if they carry a character.
  return plainToo && e.key.ch && !(e.key.shift & (kbAltShift | kbCtrlShift)) && ToUpper(e.key.ch) == hot;
}
}  // namespace

// ---------------------------------------------------------------- StaticText

StaticText::StaticText(const Rect& bounds, std::string t) : View(bounds), text(std::move(t)) {
  // Static text takes no events; Label, built on it, sets its own mask afterwards.
  eventMask = 0;
}

std::span<const std::uint8_t> StaticText::Palette() const {
  static constexpr std::uint8_t p[] = {6};
  return p;
}

void StaticText::Draw(Canvas& c) {
  std::uint8_t a = GetColor(1);
  c.Fill(Extent(), U' ', a);
  int w = Size().x;
  auto lines = BreakText(text, w);
  for (int y = 0; y < Size().y && y < static_cast<int>(lines.size()); ++y) {
    const auto& l = lines[y];
    // A centred line of 7 characters in a width of 20 starts at column 6; one that is too long
    // starts at 0. Lines below the view's height are not drawn.
    int x = l.centred ? std::max(0, (w - static_cast<int>(l.text.size())) / 2) : 0;
    c.Text(x, y, l.text, a);
  }
}

// ---------------------------------------------------------------- Label

Label::Label(const Rect& bounds, std::string t, View* l) : StaticText(bounds, std::move(t)), link(l) {
  options |= ofPreProcess | ofPostProcess;
  eventMask = evMouseDown | evKeyDown | evBroadcast;
}

std::span<const std::uint8_t> Label::Palette() const {
  // Entries 1 and 2 are the text without and with focus on the link, 3 and 4 the hot letter in the
  // same two states.
  static constexpr std::uint8_t p[] = {7, 8, 9, 9};
  return p;
}

void Label::Draw(Canvas& c) {
  bool lit = link && link->GetState(sfFocused);
  std::uint8_t a = GetColor(lit ? 2 : 1);
  c.Fill(Extent(), U' ', a);
  c.TildeText(1, 0, text, a, GetColor(lit ? 4 : 3));
}

void Label::HandleEvent(Event& e) {
  if (e.what == evMouseDown) {
    if (link) link->Select();
    ClearEvent(e);
  } else if (e.what == evKeyDown) {
    auto* g = Owner();
    // Alt with the letter works in each phase the label sees, the bare letter only after the
    // focused view has let it pass, so typing into an input field does not move the focus.
    bool plain = g && g->phase == Phase::PostProcess;
    if (link && IsHotKey(e, HotLetter(text), plain)) {
      link->Select();
      ClearEvent(e);
    }
  }
}

// ---------------------------------------------------------------- Button

Button::Button(const Rect& bounds, std::string t, std::uint16_t cmd, std::uint8_t f)
    : View(bounds), title(std::move(t)), command(cmd), flags(f) {
  options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  eventMask |= evBroadcast;
}

std::span<const std::uint8_t> Button::Palette() const {
  // Entries 1 to 4 are the face when normal, default, focused and disabled, 5 to 7 the hot letter
  // for the first three, and 8 the shadow.
  static constexpr std::uint8_t p[] = {10, 11, 12, 13, 14, 14, 14, 15};
  return p;
}

// While Cancel has the focus, a default OK button loses its default look; it gets it back when the
// focus moves to a view that is not a button.
bool Button::LooksDefault() const {
  if (!(flags & bfDefault)) return false;
  // Another button with the focus is what Enter presses now; the look goes
  // with it, so that the screen never says otherwise.
  const Group* g = Owner();
  const View* focused = g ? g->Current() : nullptr;
  return focused == nullptr || focused == this || !focused->GetState(sfFocused) ||
         dynamic_cast<const Button*>(focused) == nullptr;
}

void Button::Draw(Canvas& c) {
  int w = Size().x, h = Size().y;
  if (w < 2 || h < 1) return;
  bool enabled = CommandEnabled(command);
  // Disabled outranks focused, and focused outranks default. A disabled button draws its hot
  // letter in the face colour, so the letter does not stand out.
  int ci = !enabled ? 4 : GetState(sfFocused) ? 3 : LooksDefault() ? 2 : 1;
  std::uint8_t face = GetColor(ci);
  std::uint8_t hot = enabled ? GetColor(ci == 1 ? 5 : ci == 2 ? 6 : 7) : face;
  std::uint8_t shadow = GetColor(8);
  int faceRows = h > 1 ? h - 1 : 1;
  c.Fill(Extent(), U' ', shadow);
  int x0 = down_ ? 1 : 0;
  // The face is one column narrower than the view. At 10 by 2 it covers columns 0 to 8 of row 0
  // and leaves column 9 and row 1 to the shadow; when pressed it moves to columns 1 to 9 and the
  // shadow characters are left out.
  c.Fill(Rect(x0, 0, x0 + w - 1, faceRows), U' ', face);
  int tw = TildeWidth(title);
  int ty = (faceRows - 1) / 2;
  int tx = (flags & bfLeftJust) ? x0 + 1 : x0 + std::max(0, (w - 1 - tw) / 2);
  c.TildeText(tx, ty, title, face, hot);
  if (!down_ && h > 1) {
    c.Put(w - 1, 0, U'▄', shadow);
    for (int y = 1; y < faceRows; ++y) c.Put(w - 1, y, U'█', shadow);
    for (int x = 1; x < w; ++x) c.Put(x, h - 1, U'▀', shadow);
  }
}

// A broadcast is handled by the owner before Press returns, whereas a command is only posted. Both
// carry the button as their info.
void Button::Press() {
  if (flags & bfBroadcast) {
    Message(Owner(), evBroadcast, command, this);
  } else {
    PutEvent(Event::Command(command, this));
  }
}

void Button::HandleEvent(Event& e) {
  bool enabled = CommandEnabled(command);
  if (e.what == evMouseDown) {
    if (!enabled) { ClearEvent(e); return; }
    if (!GetState(sfFocused)) Select();
    bool inside = true;
    for (;;) {
      inside = ContainsMouse(e);
      if (inside != down_) { down_ = inside; DrawView(); }
      if (e.what == evMouseUp) break;
      // Everything but mouse movement, repeats and the release is read and dropped here, so keys
      // typed while the button is held are lost.
      do GetEvent(e); while (!(e.what & (evMouseMove | evMouseAuto | evMouseUp)));
    }
    down_ = false;
    DrawView();
    // The last test was made on the release itself, so dragging off the button before letting go
    // cancels the press.
    if (inside) Press();
    ClearEvent(e);
    return;
  }
  View::HandleEvent(e);
  if (e.what == evKeyDown) {
    auto* g = Owner();
    bool plain = g && g->phase == Phase::PostProcess;
    // Buttons also see keys before and after the focused view; the phase test ties Space and Enter
    // to the pass for the focused view.
    bool focusedPress = GetState(sfFocused) && g && g->phase == Phase::Focused &&
                        (e.key.code == kbSpace || e.key.code == kbEnter);
    if (enabled && (focusedPress || IsHotKey(e, HotLetter(title), plain))) {
      Press();
      ClearEvent(e);
    }
  } else if (e.what == evBroadcast) {
    // Only an enabled default button answers; otherwise the broadcast stays uncleared, and its
    // sender can tell that nothing was pressed.
    if (e.message.command == cmDefault && (flags & bfDefault) && enabled) {
      Press();
      ClearEvent(e);
    } else if (e.message.command == cmCommandSetChanged) {
      DrawView();
    }
  }
}

// ---------------------------------------------------------------- RadioButtons

RadioButtons::RadioButtons(const Rect& bounds, std::vector<std::string> items)
    : View(bounds), items_(std::move(items)) {
  options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  SetState(sfCursorVis, true);
}

std::span<const std::uint8_t> RadioButtons::Palette() const {
  static constexpr std::uint8_t p[] = {16, 17, 18, 18, 31};
  return p;
}

void RadioButtons::SetState(std::uint16_t mask, bool enable) {
  View::SetState(mask, enable);
  // Column 2 of an item is the gap between the brackets, where the mark goes.
  if (mask & sfFocused) cursor = ItemPos(sel_) + Point{2, 0};
}

// Items fill columns from top to bottom, and each column takes its widest title plus 6: five cells
// for the brackets and one as a gap. With 3 rows and a widest title of 8 in the first column, item
// 4 is at x 14, row 1. An x of -1 marks an item whose column starts beyond the right edge.
Point RadioButtons::ItemPos(int i) const {
  int h = std::max(1, Size().y);
  int col = i / h, row = i % h;
  int x = 0;
  for (int c = 0; c < col; ++c) {
    int widest = 0;
    for (int k = c * h; k < (c + 1) * h && k < static_cast<int>(items_.size()); ++k)
      widest = std::max(widest, TildeWidth(items_[k]));
    x += widest + 6;
  }
  return {x < Size().x ? x : -1, row};
}

int RadioButtons::ItemAt(Point p) const {
  // The search runs backwards because an item claims everything to its right. With items 1 and 4
  // on one row at x 0 and 14, a click at 15 fits both, and item 4 must win.
  for (int i = static_cast<int>(items_.size()) - 1; i >= 0; --i) {
    Point q = ItemPos(i);
    if (q.x >= 0 && p.y == q.y && p.x >= q.x) return i;
  }
  return -1;
}

void RadioButtons::Draw(Canvas& c) {
  std::uint8_t normal = GetColor(1);
  c.Fill(Extent(), U' ', normal);
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    Point p = ItemPos(i);
    if (p.x < 0) continue;
    // The highlight follows sel_ and the mark follows value_; they differ while the mouse is
    // dragged over the items, before the release settles the choice.
    bool lit = GetState(sfFocused) && i == sel_;
    std::uint8_t a = lit ? GetColor(2) : normal;
    int w = TildeWidth(items_[i]) + 5;
    c.Fill(Rect(p.x, p.y, p.x + w, p.y + 1), U' ', a);
    c.Text(p.x, p.y, U" ( ) ", a);
    if (i == value_) c.Put(p.x + 2, p.y, U'•', a);
    c.TildeText(p.x + 5, p.y, items_[i], a, GetColor(3));
  }
}

void RadioButtons::SetValue(int v) {
  // Values out of range are ignored, so with an empty list the key handling below can ask for -1
  // or 0 without harm.
  if (v < 0 || v >= static_cast<int>(items_.size())) return;
  value_ = v;
  sel_ = v;
  cursor = ItemPos(sel_) + Point{2, 0};
  DrawView();
}

void RadioButtons::MoveTo(int i) {
  if (i < 0 || i >= static_cast<int>(items_.size())) return;
  SetValue(i);
}

void RadioButtons::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what == evMouseDown) {
    int i = ItemAt(MakeLocal(e.mouse.where));
    if (!GetState(sfFocused)) Select();
    do {
      int now = ItemAt(MakeLocal(e.mouse.where));
      // Dragging moves only the highlight; value_ stays until the release.
      if (now >= 0 && now != sel_ && ContainsMouse(e)) { sel_ = now; DrawView(); }
      i = ContainsMouse(e) ? now : -1;
    } while (MouseEvent(e, evMouseMove | evMouseAuto));
    // The loop body does not run for the event that ended the loop, so the final position is
    // looked up here.
    if (ContainsMouse(e)) i = ItemAt(MakeLocal(e.mouse.where));
    // A negative i means that no item was hit, and SetValue(value_) then takes the highlight back
    // to the chosen item.
    if (i >= 0) MoveTo(i);
    else SetValue(value_);
    ClearEvent(e);
    return;
  }
  if (e.what != evKeyDown) return;
  auto* g = Owner();
  bool focused = GetState(sfFocused) && g && g->phase == Phase::Focused;
  int n = static_cast<int>(items_.size());
  int h = std::max(1, Size().y);
  if (focused) {
    switch (e.key.code) {
      case kbUp: MoveTo(sel_ > 0 ? sel_ - 1 : n - 1); ClearEvent(e); return;
      case kbDown: MoveTo(sel_ + 1 < n ? sel_ + 1 : 0); ClearEvent(e); return;
      // Left and Right move by a whole column, which is h items. With 3 rows and 5 items in two
      // visible columns, Right goes from 1 to 4, but from 2 to the last item, 4; Left goes from 4
      // to 1, and from 1 to 0.
      case kbLeft: if (sel_ - h >= 0) MoveTo(sel_ - h); else MoveTo(0); ClearEvent(e); return;
      case kbRight: if (sel_ + h < n && ItemPos(sel_ + h).x >= 0) MoveTo(sel_ + h); else MoveTo(n - 1); ClearEvent(e); return;
      case kbSpace: MoveTo(sel_); ClearEvent(e); return;
      default: break;
    }
  }
  for (int i = 0; i < n; ++i) {
    // Bare letters count only while this control has the focus, unlike those of labels and
    // buttons; Alt with the letter works in the other phases too. If two items share a letter, the
    // first one wins.
    if (IsHotKey(e, HotLetter(items_[i]), focused)) {
      Select();
      MoveTo(i);
      ClearEvent(e);
      return;
    }
  }
}

// ---------------------------------------------------------------- ScrollBar

ScrollBar::ScrollBar(const Rect& bounds) : View(bounds) {
  // A selectable bar acts on the click that selects it.
  options |= ofFirstClick;
  // The bar stays at its owner's right or bottom edge and grows along its own length.
  growMode = Vertical() ? (gfGrowLoX | gfGrowHiX | gfGrowHiY) : (gfGrowLoY | gfGrowHiX | gfGrowHiY);
}

std::span<const std::uint8_t> ScrollBar::Palette() const {
  static constexpr std::uint8_t p[] = {4, 5, 5};
  return p;
}

// The two arrows take a cell each; a bar shorter than that has a track of 0.
int ScrollBar::TrackLength() const { return std::max(0, (Vertical() ? Size().y : Size().x) - 2); }

int ScrollBar::ThumbPos() const {
  int len = TrackLength();
  if (len <= 1 || max_ <= min_) return 0;
  long num = static_cast<long>(value_ - min_) * (len - 1);
  // Half the range is added to round to the nearest cell: a track of 10 with a range of 0 to 100
  // puts value 50 at (450 + 50) / 100 = 5. The test above rules out a division by zero.
  return static_cast<int>((num + (max_ - min_) / 2) / (max_ - min_));
}

void ScrollBar::SetParams(int v, int mn, int mx, int page, int arrow) {
  // An inverted range shrinks to the single value mn, which also keeps the bounds given to clamp
  // in order.
  if (mx < mn) mx = mn;
  v = std::clamp(v, mn, mx);
  bool changed = v != value_;
  bool redraw = changed || mn != min_ || mx != max_;
  // The new state is stored before anything is drawn or sent, because the owner may read the bar
  // while it handles the broadcast. A change of range alone redraws the bar but sends nothing.
  value_ = v; min_ = mn; max_ = mx; pageStep_ = page; arrowStep_ = arrow;
  if (redraw) DrawView();
  if (changed) ScrollDraw();
}

void ScrollBar::ScrollDraw() { Message(Owner(), evBroadcast, cmScrollBarChanged, this); }

void ScrollBar::Draw(Canvas& c) {
  std::uint8_t page = GetColor(1), arrows = GetColor(2);
  int len = TrackLength();
  bool v = Vertical();
  // i counts along the bar: 0 is the first arrow, 1 to len the track and len + 1 the last arrow.
  // HandleEvent uses the same count, hence the + 1 on ThumbPos there.
  auto put = [&](int i, char32_t ch, std::uint8_t a) { if (v) c.Put(0, i, ch, a); else c.Put(i, 0, ch, a); };
  put(0, v ? U'▲' : U'◄', arrows);
  for (int i = 0; i < len; ++i) put(i + 1, U'▒', page);
  put(len + 1, v ? U'▼' : U'►', arrows);
  if (len > 0) put(ThumbPos() + 1, U'■', arrows);
}

void ScrollBar::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what == evMouseDown) {
    Message(Owner(), evBroadcast, cmScrollBarClicked, this);
    bool v = Vertical();
    auto posOf = [&](const Event& ev) { Point p = MakeLocal(ev.mouse.where); return v ? p.y : p.x; };
    int len = TrackLength();
    int at = posOf(e);
    int thumb = ThumbPos() + 1;
    // A track of one cell would make len - 1 zero in the division below, so dragging needs at
    // least two.
    if (at == thumb && len > 1 && max_ > min_) {
      // Drag the thumb.
      while (MouseEvent(e, evMouseMove | evMouseAuto)) {
        int t = std::clamp(posOf(e) - 1, 0, len - 1);
        // The reverse of ThumbPos, rounded as well: cell 5 of 10 in a range of 0 to 100 gives (500
        // + 4) / 9 = 56, which ThumbPos puts back in cell 5.
        SetValue(min_ + static_cast<int>((static_cast<long>(t) * (max_ - min_) + (len - 1) / 2) / (len - 1)));
      }
    } else {
      // Arrows and the track repeat while the button is held.
      do {
        // In a do loop, continue goes on to the condition, so scrolling only pauses while the
        // pointer is off the bar.
        if (!ContainsMouse(e)) continue;
        int p = posOf(e);
        // The thumb is located again on each round, so paging stops once it has reached the
        // pointer.
        int t = ThumbPos() + 1;
        if (p <= 0) SetValue(value_ - arrowStep_);
        else if (p >= len + 1) SetValue(value_ + arrowStep_);
        else if (p < t) SetValue(value_ - pageStep_);
        else if (p > t) SetValue(value_ + pageStep_);
      } while (MouseEvent(e, evMouseAuto));
    }
    ClearEvent(e);
    return;
  }
  // A hidden bar leaves the keys to others.
  if (e.what != evKeyDown || !GetState(sfVisible)) return;
  int nv = value_;
  bool known = true;
  // Each direction has keys of its own, so a vertical and a horizontal bar can serve the same
  // window; a key that is not known stays uncleared for other views.
  if (Vertical()) {
    switch (e.key.code) {
      case kbUp: nv -= arrowStep_; break;
      case kbDown: nv += arrowStep_; break;
      case kbPgUp: nv -= pageStep_; break;
      case kbPgDn: nv += pageStep_; break;
      case kbCtrlPgUp: nv = min_; break;
      case kbCtrlPgDn: nv = max_; break;
      default: known = false;
    }
  } else {
    switch (e.key.code) {
      case kbLeft: nv -= arrowStep_; break;
      case kbRight: nv += arrowStep_; break;
      case kbCtrlLeft: nv -= pageStep_; break;
      case kbCtrlRight: nv += pageStep_; break;
      case kbHome: nv = min_; break;
      case kbEnd: nv = max_; break;
      default: known = false;
    }
  }
  if (known) {
    SetValue(nv);
    ClearEvent(e);
  }
}

}  // namespace varkel::ui
