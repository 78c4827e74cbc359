/*
 * Draws and drives lists with a focused item, and views that scroll over a larger area. In the
 * list code, keys, mouse and scroll bars all lead to FocusItem, which clamps the index, moves
 * topItem_ so the item is visible, copies the focus to the bars and redraws. A bar's change
 * broadcast comes back through HandleEvent and ends there once both sides agree. The scrolling
 * view works the other way round: its bars hold the position, and ScrollDraw copies their values
 * into delta before redrawing.
 */
#include "ui/lists.h"

#include <algorithm>

#include "ui/text.h"

namespace varkel::ui {

// ---------------------------------------------------------------- ListViewer

ListViewer::ListViewer(const Rect& bounds, int cols, ScrollBar* h, ScrollBar* v)
    : View(bounds), numCols(std::max(1, cols)), hBar(h), vBar(v) {
  options |= ofSelectable | ofFirstClick;
  eventMask |= evBroadcast;
  growMode = gfGrowHiX | gfGrowHiY;
}

std::span<const std::uint8_t> ListViewer::Palette() const {
  static constexpr std::uint8_t p[] = {26, 26, 27, 28, 29};
  return p;
}

std::string ListViewer::GetText(int, int) const { return {}; }

void ListViewer::ChangeBounds(const Rect& bounds) {
  View::ChangeBounds(bounds);
  // Focusing the same item again recomputes topItem_ and the bar steps, which both depend on the
  // height.
  FocusItem(focused_);
}

void ListViewer::UpdateBars() {
  // Both bars carry the focused index, from 0 to range_ - 1. With 10 rows and 2 columns the last
  // two arguments are 19 and 1 for the vertical bar, 20 and 10 for the horizontal one, so the
  // latter moves by whole columns.
  int per = std::max(1, Size().y) * numCols;
  if (vBar) vBar->SetParams(focused_, 0, std::max(0, range_ - 1), per - 1, 1);
  if (hBar) hBar->SetParams(focused_, 0, std::max(0, range_ - 1), per, std::max(1, Size().y));
}

void ListViewer::SetRange(int n) {
  range_ = std::max(0, n);
  // An empty list keeps focused_ at 0, so code that uses the focused item must also check range_.
  if (focused_ >= range_) focused_ = std::max(0, range_ - 1);
  topItem_ = std::min(topItem_, focused_);
  FocusItem(focused_);
  DrawView();
}

void ListViewer::FocusItem(int item) {
  int h = std::max(1, Size().y);
  int per = h * numCols;
  // Callers may pass any index, such as focused_ - per, and rely on this clamp.
  focused_ = std::clamp(item, 0, std::max(0, range_ - 1));
  if (focused_ < topItem_) {
    // With several columns the top item stays at the start of a column. With 10 rows, 2 columns
    // and topItem_ 0, focusing 25 gives 25 - 5 - 10 = 10, so the item lands in the second column.
    // One column scrolls just far enough: the same focus gives 16.
    topItem_ = numCols == 1 ? focused_ : focused_ - focused_ % h;
  } else if (focused_ >= topItem_ + per) {
    topItem_ = numCols == 1 ? focused_ - h + 1 : focused_ - focused_ % h - (numCols - 1) * h;
  }
  topItem_ = std::max(0, topItem_);
  UpdateBars();
  DrawView();
}

void ListViewer::SelectItem(int item) {
  (void)item;
  Message(Owner(), evBroadcast, cmListItemSelected, this);
}

void ListViewer::Draw(Canvas& c) {
  bool active = GetState(sfSelected | sfFocused) || GetState(sfFocused);
  std::uint8_t normal = GetColor(active ? 1 : 2);
  std::uint8_t focusedAttr = GetColor(3), selectedAttr = GetColor(4), divider = GetColor(5);
  int h = Size().y;
  // The extra 1 makes room for the divider, and the last column takes what is left. A width of 40
  // with 2 columns gives colWidth 21: 20 cells, the divider at x = 20, then 19 cells.
  int colWidth = Size().x / numCols + 1;
  for (int col = 0; col < numCols; ++col) {
    int x0 = col * colWidth;
    int w = col + 1 == numCols ? Size().x - x0 : colWidth - 1;
    for (int row = 0; row < h; ++row) {
      int item = topItem_ + col * h + row;
      std::uint8_t a = normal;
      // The range test keeps an empty list from highlighting row 0, since focused_ is 0 there too.
      if (item < range_ && item == focused_) a = GetState(sfFocused) ? focusedAttr : selectedAttr;
      c.Fill(Rect(x0, row, x0 + w, row + 1), U' ', a);
      // The cut is made after decoding, so it counts characters and cannot split a UTF-8 sequence,
      // even if GetText ignores its length argument.
      if (item < range_) c.Text(x0 + 1, row, Utf8ToU32(GetText(item, w - 1)).substr(0, std::max(0, w - 1)), a);
      if (col + 1 < numCols) c.Put(x0 + w, row, U'│', divider);
    }
  }
}

void ListViewer::HandleEvent(Event& e) {
  View::HandleEvent(e);
  int h = std::max(1, Size().y);
  if (e.what == evMouseDown) {
    int colWidth = Size().x / numCols + 1;
    // Saved now because MouseEvent overwrites e in the loop below.
    bool dbl = e.mouse.doubleClick;
    do {
      Point p = MakeLocal(e.mouse.where);
      if (Extent().Contains(p)) {
        // Must use the same column width as Draw. With width 40, 2 columns, 10 rows and topItem_
        // 0, a click at (25, 3) gives 1 * 10 + 3 = 13.
        int item = topItem_ + (p.x / colWidth) * h + p.y;
        if (item < range_) FocusItem(item);
      } else if (e.what == evMouseAuto || e.what == evMouseMove) {
        // Dragging past the edge scrolls.
        if (p.y < 0 || (numCols > 1 && p.x < 0)) FocusItem(focused_ - (numCols > 1 && p.x < 0 ? h : 1));
        else if (p.y >= h || (numCols > 1 && p.x >= Size().x)) FocusItem(focused_ + (numCols > 1 && p.x >= Size().x ? h : 1));
      }
    } while (MouseEvent(e, evMouseMove | evMouseAuto));
    // e now holds the last mouse event, so a double click selects only if that position is still
    // inside the list.
    Point p = MakeLocal(e.mouse.where);
    if (dbl && Extent().Contains(p) && range_ > 0) SelectItem(focused_);
    ClearEvent(e);
    return;
  }
  if (e.what == evKeyDown && GetState(sfFocused)) {
    int per = h * numCols;
    int n = focused_;
    switch (e.key.code) {
      case kbUp: n = focused_ - 1; break;
      case kbDown: n = focused_ + 1; break;
      // With one column the sideways keys are left uncleared for other views.
      case kbLeft: if (numCols == 1) return; n = focused_ - h; break;
      case kbRight: if (numCols == 1) return; n = focused_ + h; break;
      case kbPgUp: n = focused_ - per; break;
      case kbPgDn: n = focused_ + per; break;
      // Home and End stay on the visible page; Ctrl-PgUp and Ctrl-PgDn go to the ends of the list.
      case kbHome: n = topItem_; break;
      case kbEnd: n = std::min(range_ - 1, topItem_ + per - 1); break;
      case kbCtrlPgUp: n = 0; break;
      case kbCtrlPgDn: n = range_ - 1; break;
      default:
        if (e.key.code == kbSpace && range_ > 0) {
          SelectItem(focused_);
          ClearEvent(e);
        }
        return;
    }
    FocusItem(n);
    ClearEvent(e);
    return;
  }
  // The last test matters for a list without a bar: its null pointer would otherwise match a
  // broadcast that carries no info.
  if (e.what == evBroadcast && (e.message.info == hBar || e.message.info == vBar) && e.message.info) {
    if (e.message.command == cmScrollBarChanged) {
      auto* bar = static_cast<ScrollBar*>(e.message.info);
      // Skips the echo when the bar only repeats the focus that UpdateBars gave it.
      if (bar->Value() != focused_) FocusItem(bar->Value());
    } else if (e.message.command == cmScrollBarClicked) {
      Select();
    }
  }
}

// ---------------------------------------------------------------- StringList

StringList::StringList(const Rect& bounds, ScrollBar* v, std::vector<std::string> it)
    : ListViewer(bounds, 1, nullptr, v), items(std::move(it)) {
  // Called in the body, when items is already filled, because SetRange asks for a redraw and
  // drawing reads the texts.
  SetRange(static_cast<int>(items.size()));
}

std::string StringList::GetText(int item, int) const {
  return item >= 0 && item < static_cast<int>(items.size()) ? items[item] : std::string();
}

void StringList::SelectItem(int) {
  // The popup that runs this list ends on the broadcast.
  Event e = Event::Broadcast(cmListItemSelected, this);
  // Queued, where the base class sends the broadcast to the owner at once.
  PutEvent(e);
}

// ---------------------------------------------------------------- Scroller

Scroller::Scroller(const Rect& bounds, ScrollBar* h, ScrollBar* v) : View(bounds), hBar(h), vBar(v) {
  options |= ofSelectable;
  eventMask |= evBroadcast;
  growMode = gfGrowHiX | gfGrowHiY;
}

std::span<const std::uint8_t> Scroller::Palette() const {
  static constexpr std::uint8_t p[] = {6, 7};
  return p;
}

void Scroller::SetLimit(int x, int y) {
  limit = {x, y};
  Point s = Size();
  // The largest value leaves a full page in view: 100 lines in 20 rows scroll from 0 to 80, with a
  // page step of 19.
  if (hBar) hBar->SetParams(hBar->Value(), 0, std::max(0, x - s.x), std::max(1, s.x - 1), 1);
  if (vBar) vBar->SetParams(vBar->Value(), 0, std::max(0, y - s.y), std::max(1, s.y - 1), 1);
  ScrollDraw();
}

void Scroller::ScrollTo(int x, int y) {
  if (hBar) hBar->SetValue(x);
  if (vBar) vBar->SetValue(y);
  ScrollDraw();
}

void Scroller::ScrollDraw() {
  // An axis without a bar stays at 0, whatever ScrollTo was given.
  Point d{hBar ? hBar->Value() : 0, vBar ? vBar->Value() : 0};
  if (d != delta) {
    delta = d;
  }
  DrawView();
}

void Scroller::ChangeBounds(const Rect& bounds) {
  View::ChangeBounds(bounds);
  // The limit is unchanged, but the bar ranges and page steps depend on the new size.
  SetLimit(limit.x, limit.y);
}

void Scroller::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what == evBroadcast && e.message.command == cmScrollBarChanged && e.message.info &&
      (e.message.info == hBar || e.message.info == vBar))
    ScrollDraw();
}

}  // namespace varkel::ui
