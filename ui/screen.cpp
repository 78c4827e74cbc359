/*
 * Holds a grid of character cells and draws into it through clipped, offset windows. A canvas adds
 * its origin to local coordinates and writes only inside its clip rectangle, which is kept in
 * buffer coordinates. Sub makes a canvas for a nested area, and Row, Text and Find read the
 * characters back.
 */
#include "ui/screen.h"

#include "ui/text.h"

namespace varkel::ui {

void ScreenBuffer::Resize(Point size) {
  // Negative sizes become 0. The cells are all reset, so everything must be drawn again after a
  // resize.
  size_ = {std::max(size.x, 0), std::max(size.y, 0)};
  cells_.assign(static_cast<std::size_t>(size_.x) * size_.y, Cell{});
}

std::string ScreenBuffer::Row(int y) const {
  std::string s;
  if (y < 0 || y >= size_.y) return s;
  for (int x = 0; x < size_.x; ++x) AppendUtf8(s, At(x, y).ch);
  return s;
}

std::string ScreenBuffer::Text() const {
  std::string s;
  for (int y = 0; y < size_.y; ++y) {
    s += Row(y);
    s += '\n';
  }
  return s;
}

Point ScreenBuffer::Find(std::string_view utf8) const {
  // Decoded first, so the search compares whole characters and the x returned is a column, not a
  // byte offset. A match must lie within one row; an empty text is never found.
  std::u32string needle = Utf8ToU32(utf8);
  if (needle.empty()) return {-1, -1};
  for (int y = 0; y < size_.y; ++y) {
    for (int x = 0; x + static_cast<int>(needle.size()) <= size_.x; ++x) {
      bool match = true;
      for (std::size_t k = 0; k < needle.size() && match; ++k)
        match = At(x + static_cast<int>(k), y).ch == needle[k];
      if (match) return {x, y};
    }
  }
  return {-1, -1};
}

void Canvas::Put(int x, int y, char32_t ch, std::uint8_t attr) {
  Point p{origin_.x + x, origin_.y + y};
  if (!clip_.Contains(p)) return;
  Cell& c = buf_.At(p.x, p.y);
  c.ch = ch;
  c.attr = attr;
}

void Canvas::Fill(const Rect& r, char32_t ch, std::uint8_t attr) {
  // Clipping the rectangle once means the loops need no test for each cell.
  Rect abs = r.Moved(origin_.x, origin_.y).Intersect(clip_);
  for (int y = abs.a.y; y < abs.b.y; ++y)
    for (int x = abs.a.x; x < abs.b.x; ++x) buf_.At(x, y) = Cell{ch, attr};
}

void Canvas::SetAttr(const Rect& r, std::uint8_t attr) {
  Rect abs = r.Moved(origin_.x, origin_.y).Intersect(clip_);
  for (int y = abs.a.y; y < abs.b.y; ++y)
    for (int x = abs.a.x; x < abs.b.x; ++x) buf_.At(x, y).attr = attr;
}

int Canvas::Text(int x, int y, std::u32string_view text, std::uint8_t attr) {
  for (char32_t c : text) Put(x++, y, c, attr);
  // The full length, even if part was clipped, so a caller can work out where the text ends.
  return static_cast<int>(text.size());
}

int Canvas::Text(int x, int y, std::string_view utf8, std::uint8_t attr) {
  return Text(x, y, Utf8ToU32(utf8), attr);
}

int Canvas::TildeText(int x, int y, std::string_view utf8, std::uint8_t normal, std::uint8_t hot) {
  bool inHot = false;
  int n = 0;
  for (char32_t c : Utf8ToU32(utf8)) {
    // A tilde switches the colour and takes no column: "~S~etup" draws a hot S and returns 5.
    if (c == U'~') { inHot = !inHot; continue; }
    Put(x + n++, y, c, inHot ? hot : normal);
  }
  return n;
}

void Canvas::Box(const Rect& r, std::uint8_t attr, bool dbl) {
  // Anything smaller has no room for separate corners.
  if (r.Width() < 2 || r.Height() < 2) return;
  char32_t h = dbl ? U'═' : U'─', v = dbl ? U'║' : U'│';
  int x1 = r.b.x - 1, y1 = r.b.y - 1;
  for (int x = r.a.x + 1; x < x1; ++x) { Put(x, r.a.y, h, attr); Put(x, y1, h, attr); }
  for (int y = r.a.y + 1; y < y1; ++y) { Put(r.a.x, y, v, attr); Put(x1, y, v, attr); }
  Put(r.a.x, r.a.y, dbl ? U'╔' : U'┌', attr);
  Put(x1, r.a.y, dbl ? U'╗' : U'┐', attr);
  Put(r.a.x, y1, dbl ? U'╚' : U'└', attr);
  Put(x1, y1, dbl ? U'╝' : U'┘', attr);
}

void Canvas::Shadow(const Rect& r) {
  Rect abs = r.Moved(origin_.x, origin_.y).Intersect(clip_);
  // Only the attribute changes, so the text underneath shows through in dark grey on black.
  for (int y = abs.a.y; y < abs.b.y; ++y)
    for (int x = abs.a.x; x < abs.b.x; ++x) buf_.At(x, y).attr = 0x08;
}

void Canvas::SetCursor(int x, int y) {
  Point p{origin_.x + x, origin_.y + y};
  // A position outside the clip leaves the cursor as it was, neither moved nor hidden.
  if (!clip_.Contains(p)) return;
  buf_.cursor = p;
  buf_.cursorVisible = true;
}

Canvas Canvas::Sub(const Rect& r) const {
  Rect abs = r.Moved(origin_.x, origin_.y);
  // The origin is not clipped, so a view partly off the edge keeps its own coordinates, while the
  // clip can only shrink and never reaches outside the parent's.
  return Canvas(buf_, abs.a, abs.Intersect(clip_));
}

}  // namespace varkel::ui
