// Lists and scrollers.
//
// A ListViewer shows `range` items in numCols columns, one focused item,
// and follows its scroll bars (their value is the focused item). Up/Down,
// Left/Right (between columns), PgUp/PgDn, Home/End, Ctrl-PgUp/Ctrl-PgDn
// move the focus; a double click or Space selects (SelectItem). Derived
// classes give the texts (GetText).
//
// A Scroller shows part of a larger area: `delta` is the first column and
// line shown, `limit` the size of the whole; its scroll bars move it.
// Derived classes draw their rows from delta.
#pragma once

#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/view.h"

namespace varkel::ui {

class ListViewer : public View {
 public:
  ListViewer(const Rect& bounds, int numCols, ScrollBar* hBar, ScrollBar* vBar);
  void Draw(Canvas& c) override;
  void HandleEvent(Event& e) override;
  void ChangeBounds(const Rect& bounds) override;
  std::span<const std::uint8_t> Palette() const override;

  virtual std::string GetText(int item, int maxLen) const;
  virtual void FocusItem(int item);
  virtual void SelectItem(int item);
  void SetRange(int n);
  int Range() const { return range_; }
  int FocusedItem() const { return focused_; }
  int TopItem() const { return topItem_; }
  int numCols;
  ScrollBar* hBar;
  ScrollBar* vBar;

 protected:
  void UpdateBars();
  int range_ = 0;
  int focused_ = 0;
  int topItem_ = 0;
};

// A list of plain strings (the history popup uses it).
class StringList : public ListViewer {
 public:
  StringList(const Rect& bounds, ScrollBar* vBar, std::vector<std::string> items);
  std::string GetText(int item, int maxLen) const override;
  void SelectItem(int item) override;
  std::vector<std::string> items;
};

class Scroller : public View {
 public:
  Scroller(const Rect& bounds, ScrollBar* hBar, ScrollBar* vBar);
  void HandleEvent(Event& e) override;
  void ChangeBounds(const Rect& bounds) override;
  std::span<const std::uint8_t> Palette() const override;
  void SetLimit(int x, int y);
  void ScrollTo(int x, int y);
  Point delta;
  Point limit;
  ScrollBar* hBar;
  ScrollBar* vBar;

 protected:
  // The bars moved: delta follows, the view redraws.
  virtual void ScrollDraw();
};

}  // namespace varkel::ui
