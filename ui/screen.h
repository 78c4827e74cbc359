// The screen buffer every view draws into: a plain grid of cells, each a
// character and a PC text attribute (foreground in the low nibble, background
// in the high nibble). The terminal back end flushes it; tests read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.h"

namespace varkel::ui {

struct Cell {
  char32_t ch = U' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class ScreenBuffer {
 public:
  ScreenBuffer() = default;
  explicit ScreenBuffer(Point size) { Resize(size); }

  void Resize(Point size);
  Point Size() const { return size_; }
  int Width() const { return size_.x; }
  int Height() const { return size_.y; }
  Cell& At(int x, int y) { return cells_[static_cast<std::size_t>(y) * size_.x + x]; }
  const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y) * size_.x + x]; }

  // One row as UTF-8 text (for tests and dumps).
  std::string Row(int y) const;
  std::string Text() const;  // all rows joined with '\n'
  // Finds a text; returns its position or {-1,-1}.
  Point Find(std::string_view utf8) const;

  // The cursor the focused view asked for; visible false hides it.
  Point cursor;
  bool cursorVisible = false;

 private:
  Point size_;
  std::vector<Cell> cells_;
};

// A view's window into the buffer: coordinates relative to `origin`,
// writes outside `clip` (absolute) dropped.
class Canvas {
 public:
  Canvas(ScreenBuffer& buf, Point origin, Rect clip) : buf_(buf), origin_(origin), clip_(clip) {}

  void Put(int x, int y, char32_t ch, std::uint8_t attr);
  void Fill(const Rect& r, char32_t ch, std::uint8_t attr);
  void SetAttr(const Rect& r, std::uint8_t attr);
  // Writes UTF-8 text; returns the number of cells written (clipped or not).
  int Text(int x, int y, std::string_view utf8, std::uint8_t attr);
  int Text(int x, int y, std::u32string_view text, std::uint8_t attr);
  // "~F~ile": the part between tildes in `hot`, the rest in `normal`.
  int TildeText(int x, int y, std::string_view utf8, std::uint8_t normal, std::uint8_t hot);
  // A single-line or double-line box around r.
  void Box(const Rect& r, std::uint8_t attr, bool doubleLine);
  void Shadow(const Rect& r);  // darkens what is already drawn in r
  void SetCursor(int x, int y);

  Point Origin() const { return origin_; }
  Rect Clip() const { return clip_; }
  Canvas Sub(const Rect& relative) const;  // a canvas for a child area

 private:
  ScreenBuffer& buf_;
  Point origin_;
  Rect clip_;
};

}  // namespace varkel::ui
