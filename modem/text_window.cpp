#include "modem/text_window.h"

#include <algorithm>

namespace varkel::modem {

TextWindow::TextWindow(int width, int height, std::uint8_t attr)
    : width_(std::max(1, width)), height_(std::max(1, height)), attr_(attr),
      cells_(static_cast<std::size_t>(width_ * height_), Cell{' ', attr}) {}

void TextWindow::ClrScr() {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', attr_});
  x_ = y_ = 1;
}

void TextWindow::ClrEol() {
  for (int x = x_; x <= width_; ++x) cells_[(y_ - 1) * width_ + (x - 1)] = Cell{' ', attr_};
}

void TextWindow::GotoXY(int x, int y) {
  if (x < 1 || x > width_ || y < 1 || y > height_) return;
  x_ = x;
  y_ = y;
}

void TextWindow::LineFeed() {
  if (y_ < height_) {
    ++y_;
    return;
  }
  std::copy(cells_.begin() + width_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - width_, cells_.end(), Cell{' ', attr_});
}

void TextWindow::Write(std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<std::uint8_t>(ch);
    if (c == '\r') {
      x_ = 1;
    } else if (c == '\n') {
      LineFeed();
    } else if (c == 7 || c == 0) {
    } else {
      cells_[(y_ - 1) * width_ + (x_ - 1)] = Cell{c, attr_};
      if (++x_ > width_) {
        x_ = 1;
        LineFeed();
      }
    }
  }
}

std::string TextWindow::Row(int y) const {
  std::string s;
  for (int x = 1; x <= width_; ++x) s += static_cast<char>(At(x, y).ch);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace varkel::modem
