// Points and rectangles in screen cells. A rectangle runs from `a`
// (inclusive) to `b` (exclusive), the way every layout in the program is
// written down.
#pragma once

#include <algorithm>

namespace varkel::ui {

// A position or an offset, depending on use; the operators work on each axis separately.
struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Rect {
  Point a;
  Point b;

  Rect() = default;
  Rect(int ax, int ay, int bx, int by) : a{ax, ay}, b{bx, by} {}
  Rect(Point pa, Point pb) : a(pa), b(pb) {}

  int Width() const { return b.x - a.x; }
  int Height() const { return b.y - a.y; }
  Point Size() const { return {Width(), Height()}; }
  // True for zero and for negative extents, so a rectangle with swapped corners counts as empty.
  bool Empty() const { return a.x >= b.x || a.y >= b.y; }
  bool Contains(Point p) const { return p.x >= a.x && p.x < b.x && p.y >= a.y && p.y < b.y; }

  Rect& Move(int dx, int dy) { a.x += dx; a.y += dy; b.x += dx; b.y += dy; return *this; }
  // Moves every side outwards: Grow(1, 1) turns (2, 2, 4, 4) into (1, 1, 5, 5). Negative values
  // shrink.
  Rect& Grow(int dx, int dy) { a.x -= dx; a.y -= dy; b.x += dx; b.y += dy; return *this; }
  Rect Moved(int dx, int dy) const { Rect r = *this; return r.Move(dx, dy); }
  Rect Grown(int dx, int dy) const { Rect r = *this; return r.Grow(dx, dy); }
  Rect Intersect(const Rect& o) const {
    Rect r(std::max(a.x, o.a.x), std::max(a.y, o.a.y), std::min(b.x, o.b.x), std::min(b.y, o.b.y));
    // Rectangles that do not overlap give crossed corners: x ranges 0 to 3 and 5 to 8 yield 5 to
    // 3. Collapsing to r.a makes the width 0 instead of -2.
    if (r.Empty()) r = Rect(r.a, r.a);
    return r;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace varkel::ui
