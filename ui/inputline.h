// Input lines and their history lists.
//
// An InputLine edits one line of text (UTF-8 in and out, at most maxLen
// characters): typing inserts (Ins toggles overwrite), Left/Right/Home/End
// move, Backspace/Del delete, Ctrl-Y clears; the text scrolls sideways with
// arrows at the edges. When it gets the focus its whole text is selected, so
// typing replaces it.
//
// History lists are kept by number for the whole run: HistoryAdd puts a text
// at the front (once). A History button (▐↓▌) next to an input line opens its
// list with a click or with Down while the line is focused; when the dialog
// ends with anything but cmCancel the line's text is added to the list.
#pragma once

#include <string>
#include <string_view>

#include "ui/view.h"

namespace varkel::ui {

class InputLine : public View {
 public:
  InputLine(const Rect& bounds, int maxLen);
  void Draw(Canvas& c) override;
  void HandleEvent(Event& e) override;
  void SetState(std::uint16_t mask, bool enable) override;
  std::span<const std::uint8_t> Palette() const override;

  std::string Data() const;
  void SetData(std::string_view utf8);
  void SelectAll(bool enable);
  int CursorPos() const { return curPos_; }
  int FirstPos() const { return firstPos_; }
  bool HasSelection() const { return selStart_ < selEnd_; }
  int maxLen;

 private:
  void DeleteSelection();
  void AdjustFirst();
  std::u32string data_;
  int curPos_ = 0, firstPos_ = 0, selStart_ = 0, selEnd_ = 0;
  bool overwrite_ = false;
};

void HistoryAdd(int id, std::string_view text);
int HistoryCount(int id);
// Entry `index` of list id, 0 the most recent; empty when out of range.
std::string HistoryStr(int id, int index);
void HistoryClear();

class History : public View {
 public:
  History(const Rect& bounds, InputLine* link, int historyId);
  void Draw(Canvas& c) override;
  void HandleEvent(Event& e) override;
  std::span<const std::uint8_t> Palette() const override;
  // Shows the list under the input line; returns the chosen text, or nothing.
  bool Choose(std::string& out);
  InputLine* link;
  int historyId;
};

}  // namespace varkel::ui
