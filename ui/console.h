// A console inside a view: text written line by line like a terminal, for
// work that reports its progress as it goes (the modem playback). Carriage
// return goes to the start of the line, line feed one line down (scrolling
// at the bottom); the cursor shows where the next character goes. Every
// write is on the screen at once.
#pragma once

#include <string_view>
#include <vector>

#include "ui/view.h"

namespace varkel::ui {

class TextConsole : public View {
 public:
  TextConsole(const Rect& bounds, std::uint8_t attr);
  void Draw(Canvas& c) override;

  void Write(std::string_view utf8);
  void WriteLine(std::string_view utf8) { Write(utf8); Write("\r\n"); }
  void SetAttr(std::uint8_t a) { attr_ = a; }
  std::uint8_t Attr() const { return attr_; }
  void Clear();
  void ClearToEol();
  // Column and row, 0-based, clamped to the console.
  void GotoXY(int x, int y);
  int X() const { return pos_.x; }
  int Y() const { return pos_.y; }
  const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y) * Size().x + x]; }

 private:
  void Scroll();
  std::vector<Cell> cells_;
  Point pos_;
  std::uint8_t attr_;
};

}  // namespace varkel::ui
