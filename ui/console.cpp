/*
 * Keeps a grid of character cells and a write position, and works like a small terminal inside a
 * view. Write decodes UTF-8, changes the cells and asks for a redraw; Draw only copies the grid to
 * the canvas. The cells lie one row after another, so the cell at x, y has the index y * width +
 * x.
 */
#include "ui/console.h"

#include <algorithm>

#include "ui/text.h"

namespace varkel::ui {

TextConsole::TextConsole(const Rect& bounds, std::uint8_t attr) : View(bounds), attr_(attr) {
  eventMask = 0;
  Clear();
  SetState(sfCursorVis, true);
}

void TextConsole::Clear() {
  cells_.assign(static_cast<std::size_t>(std::max(0, Size().x * Size().y)), Cell{U' ', attr_});
  pos_ = {0, 0};
  cursor = pos_;
  DrawView();
}

void TextConsole::ClearToEol() {
  for (int x = pos_.x; x < Size().x; ++x) cells_[static_cast<std::size_t>(pos_.y) * Size().x + x] = Cell{U' ', attr_};
  DrawView();
}

void TextConsole::GotoXY(int x, int y) {
  pos_ = {std::clamp(x, 0, std::max(0, Size().x - 1)), std::clamp(y, 0, std::max(0, Size().y - 1))};
  cursor = pos_;
  DrawView();
}

void TextConsole::Scroll() {
  int w = Size().x;
  std::move(cells_.begin() + w, cells_.end(), cells_.begin());
  std::fill(cells_.end() - w, cells_.end(), Cell{U' ', attr_});
}

void TextConsole::Write(std::string_view s) {
  int w = Size().x, h = Size().y;
  if (w <= 0 || h <= 0) return;
  for (char32_t c : Utf8ToU32(s)) {
    if (c == U'\r') { pos_.x = 0; continue; }
    if (c == U'\n') {
      if (++pos_.y >= h) { Scroll(); pos_.y = h - 1; }
      continue;
    }
    if (c == 7) continue;
    // The wrap waits for the next character: 80 characters on 80 columns followed by CR LF move
    // down one row, not two.
    if (pos_.x >= w) {
      pos_.x = 0;
      if (++pos_.y >= h) { Scroll(); pos_.y = h - 1; }
    }
    cells_[static_cast<std::size_t>(pos_.y) * w + pos_.x] = Cell{c, attr_};
    ++pos_.x;
  }
  cursor = {std::min(pos_.x, w - 1), pos_.y};
  DrawView();
}

void TextConsole::Draw(Canvas& c) {
  int w = Size().x;
  for (int y = 0; y < Size().y; ++y)
    for (int x = 0; x < w; ++x) {
      const Cell& cell = cells_[static_cast<std::size_t>(y) * w + x];
      c.Put(x, y, cell.ch, cell.attr);
    }
}

}  // namespace varkel::ui
