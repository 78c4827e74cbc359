/*
 * Edits one line of text held as UTF-32, so positions and maxLen count code points, and keeps
 * numbered lists of earlier texts to choose from. An edit changes data_, curPos_ and the selection
 * first; AdjustFirst then derives the scroll offset and the cursor from them, and DrawView paints
 * the result. A History view adds its linked line's text to a list on cmRecordHistory. When
 * opened, it runs its own event loop over a temporary window and writes the choice back with
 * SetData. Views with the same history number share one list.
 */
#include "ui/inputline.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "ui/application.h"
#include "ui/lists.h"
#include "ui/text.h"
#include "ui/window.h"

namespace varkel::ui {

// ---------------------------------------------------------------- InputLine

InputLine::InputLine(const Rect& bounds, int max) : View(bounds), maxLen(max) {
  options |= ofSelectable | ofFirstClick;
  SetState(sfCursorVis, true);
  // Text starts in column 1; column 0 is kept for the left arrow.
  cursor = {1, 0};
}

std::span<const std::uint8_t> InputLine::Palette() const {
  // Draw asks for these by number: 1 unfocused, 2 focused, 3 selected text, 4 arrows.
  static constexpr std::uint8_t p[] = {19, 19, 20, 21};
  return p;
}

std::string InputLine::Data() const { return U32ToUtf8(data_); }

void InputLine::SetData(std::string_view s) {
  data_ = Utf8ToU32(s);
  // A longer text loses its tail; typing in HandleEvent keeps to the same limit.
  if (static_cast<int>(data_.size()) > maxLen) data_.resize(maxLen);
  curPos_ = static_cast<int>(data_.size());
  firstPos_ = 0;
  SelectAll(GetState(sfFocused));
}

void InputLine::SelectAll(bool enable) {
  selStart_ = 0;
  selEnd_ = enable ? static_cast<int>(data_.size()) : 0;
  curPos_ = static_cast<int>(data_.size());
  firstPos_ = 0;
  AdjustFirst();
  DrawView();
}

void InputLine::SetState(std::uint16_t mask, bool enable) {
  // The base class goes first, because the redraw in SelectAll needs the new focus state. Losing
  // the focus drops the selection and puts the cursor at the end.
  View::SetState(mask, enable);
  if (mask & sfFocused) SelectAll(enable);
}

void InputLine::AdjustFirst() {
  int room = std::max(1, Size().x - 2);
  if (curPos_ < firstPos_) firstPos_ = curPos_;
  // Scrolls just far enough to show the cursor. At width 10 room is 8, so curPos_ 8 with firstPos_
  // 0 gives firstPos_ 1 and cursor column 8, the last one for text.
  if (curPos_ - firstPos_ >= room) firstPos_ = curPos_ - room + 1;
  firstPos_ = std::max(0, firstPos_);
  cursor = {curPos_ - firstPos_ + 1, 0};
}

void InputLine::Draw(Canvas& c) {
  std::uint8_t a = GetColor(GetState(sfFocused) ? 2 : 1);
  std::uint8_t sel = GetColor(3), arrows = GetColor(4);
  int w = Size().x;
  c.Fill(Extent(), U' ', a);
  for (int x = 1; x < w - 1; ++x) {
    int i = firstPos_ + x - 1;
    if (i >= static_cast<int>(data_.size())) break;
    bool inSel = GetState(sfFocused) && i >= selStart_ && i < selEnd_;
    c.Put(x, 0, data_[i], inSel ? sel : a);
  }
  if (firstPos_ > 0) c.Put(0, 0, U'◄', arrows);
  if (static_cast<int>(data_.size()) - firstPos_ > w - 2) c.Put(w - 1, 0, U'►', arrows);
}

// Without a selection curPos_ stays put, so typing can call this unconditionally.
void InputLine::DeleteSelection() {
  if (selStart_ < selEnd_) {
    data_.erase(selStart_, selEnd_ - selStart_);
    curPos_ = selStart_;
  }
  selStart_ = selEnd_ = 0;
}

void InputLine::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what == evMouseDown) {
    Point p = MakeLocal(e.mouse.where);
    if (p.x == 0 && firstPos_ > 0) --firstPos_;
    // A click beyond the text puts the cursor behind the last character.
    curPos_ = std::clamp(firstPos_ + p.x - 1, 0, static_cast<int>(data_.size()));
    selStart_ = selEnd_ = 0;
    AdjustFirst();
    DrawView();
    ClearEvent(e);
    return;
  }
  if (e.what != evKeyDown || !GetState(sfFocused)) return;
  int n = static_cast<int>(data_.size());
  bool handled = true;
  switch (e.key.code) {
    case kbLeft: if (curPos_ > 0) --curPos_; selStart_ = selEnd_ = 0; break;
    case kbRight: if (curPos_ < n) ++curPos_; selStart_ = selEnd_ = 0; break;
    case kbHome: curPos_ = 0; selStart_ = selEnd_ = 0; break;
    case kbEnd: curPos_ = n; selStart_ = selEnd_ = 0; break;
    case kbBack:
      if (HasSelection()) DeleteSelection();
      else if (curPos_ > 0) data_.erase(--curPos_, 1);
      break;
    case kbDel:
      if (HasSelection()) DeleteSelection();
      else if (curPos_ < n) data_.erase(curPos_, 1);
      break;
    case kbIns: overwrite_ = !overwrite_; SetState(sfCursorIns, overwrite_); break;
    default:
      if (e.key.ch == 25 && (e.key.shift & kbCtrlShift)) {  // Ctrl-Y
        data_.clear();
        curPos_ = 0;
        selStart_ = selEnd_ = 0;
      } else if (e.key.ch >= U' ' && e.key.ch != 127 && !(e.key.shift & (kbAltShift | kbCtrlShift))) {
        DeleteSelection();
        // Overwriting removes the old character before the length check, so it still works when
        // the line is full. Inserting into a full line drops the key but counts as handled.
        if (overwrite_ && curPos_ < static_cast<int>(data_.size())) data_.erase(curPos_, 1);
        if (static_cast<int>(data_.size()) < maxLen) data_.insert(data_.begin() + curPos_++, e.key.ch);
      } else {
        // An unhandled key keeps its event, so Down can still reach a History view.
        handled = false;
      }
  }
  if (!handled) return;
  AdjustFirst();
  DrawView();
  ClearEvent(e);
}

// ---------------------------------------------------------------- history lists

namespace {
constexpr std::size_t kHistoryDepth = 20;
std::map<int, std::vector<std::string>>& Lists() {
  static std::map<int, std::vector<std::string>> lists;
  return lists;
}
}  // namespace

void HistoryAdd(int id, std::string_view text) {
  if (text.empty()) return;
  auto& l = Lists()[id];
  // An older copy of the text goes first, so a repeated entry moves to the front instead of
  // appearing twice.
  l.erase(std::remove(l.begin(), l.end(), text), l.end());
  l.insert(l.begin(), std::string(text));
  if (l.size() > kHistoryDepth) l.resize(kHistoryDepth);
}

int HistoryCount(int id) {
  // Uses find rather than [], so asking about an unknown id creates no empty list.
  auto it = Lists().find(id);
  return it == Lists().end() ? 0 : static_cast<int>(it->second.size());
}

std::string HistoryStr(int id, int index) {
  auto it = Lists().find(id);
  if (it == Lists().end() || index < 0 || index >= static_cast<int>(it->second.size())) return {};
  return it->second[index];
}

void HistoryClear() { Lists().clear(); }

// ---------------------------------------------------------------- History

History::History(const Rect& bounds, InputLine* l, int id) : View(bounds), link(l), historyId(id) {
  // History must see keys the focused line left over, for Down, and broadcasts, for
  // cmRecordHistory.
  options |= ofPostProcess;
  eventMask |= evBroadcast;
}

std::span<const std::uint8_t> History::Palette() const {
  static constexpr std::uint8_t p[] = {22, 23};
  return p;
}

void History::Draw(Canvas& c) {
  c.Put(0, 0, U'▐', GetColor(2));
  c.Put(1, 0, U'↓', GetColor(1));
  c.Put(2, 0, U'▌', GetColor(2));
}

bool History::Choose(std::string& out) {
  Group* g = Owner();
  if (!g || !link) return false;
  std::vector<std::string> items;
  for (int i = 0; i < HistoryCount(historyId); ++i) items.push_back(HistoryStr(historyId, i));
  Rect lb = link->Bounds();
  // The frame surrounds the line and reaches seven rows below it: a line at (10,5)-(30,6) gives
  // (9,4)-(31,13), with seven rows inside. Clipping to the owner may shrink this, and too small a
  // rest opens nothing.
  Rect r(lb.a.x - 1, lb.a.y - 1, lb.b.x + 1, lb.b.y + 7);
  r = r.Intersect(g->Extent());
  if (r.Height() < 3 || r.Width() < 4) return false;
  // The window lives on the stack, so it must leave the group and the modal stack before this
  // method returns.
  Window w(r, "");
  w.flags = wfClose;
  w.palette = WindowPalette::Cyan;
  w.SetState(sfShadow, false);
  auto* bar = new ScrollBar(Rect(r.Width() - 1, 1, r.Width(), r.Height() - 1));
  w.Insert(bar);
  auto* list = new StringList(Rect(1, 1, r.Width() - 1, r.Height() - 1), bar, items);
  w.Insert(list);
  w.SetCurrent(list);
  // Enter or a double click chooses; Escape or a click outside leaves.
  int result = cmCancel;
  {
    auto* app = Application::Current();
    g->Insert(&w);
    g->SetCurrent(&w);
    if (app) app->PushModal(&w);
    w.SetState(sfModal, true);
    w.endState = 0;
    // Closing keys, outside clicks and commands are tested before the window gets the event;
    // setting endState ends the loop at the next test.
    while (w.endState == 0) {
      Event e;
      GetEvent(e);
      if (e.what == evKeyDown && (e.key.code == kbEnter || e.key.code == kbEsc)) {
        w.endState = e.key.code == kbEnter ? cmOK : cmCancel;
        continue;
      }
      if (e.what == evMouseDown && !w.ContainsMouse(e)) {
        w.endState = cmCancel;
        continue;
      }
      if (e.what == evBroadcast && e.message.command == cmListItemSelected) {
        w.endState = cmOK;
        continue;
      }
      if (e.what == evCommand && (e.message.command == cmCancel || e.message.command == cmClose)) {
        w.endState = cmCancel;
        continue;
      }
      w.HandleEvent(e);
    }
    result = w.endState;
    w.SetState(sfModal, false);
    if (app) app->PopModal();
    g->Remove(&w);
    // Gives the focus back to the line the list was opened for.
    g->SetCurrent(link);
  }
  // Enter on an empty list also yields cmOK, so Range is checked before indexing items.
  if (result != cmOK || list->Range() == 0) return false;
  out = list->items[list->FocusedItem()];
  return true;
}

void History::HandleEvent(Event& e) {
  View::HandleEvent(e);
  bool open = false;
  if (e.what == evMouseDown) {
    open = true;
  } else if (e.what == evKeyDown && link && link->GetState(sfFocused) && e.key.code == kbDown) {
    open = true;
  } else if (e.what == evBroadcast && e.message.command == cmRecordHistory && link) {
    // The event is not cleared, so other History views can record their lines from the same
    // broadcast.
    HistoryAdd(historyId, link->Data());
  }
  if (!open) return;
  ClearEvent(e);
  // Focus moves to the line before the list opens, so that a click on the button acts like Down in
  // the line.
  if (link && !link->GetState(sfFocused)) link->Select();
  std::string chosen;
  if (Choose(chosen) && link) {
    link->SetData(chosen);
    // Selects the chosen text whatever the focus state, so the next typed character replaces it.
    link->SelectAll(true);
  }
}

}  // namespace varkel::ui
