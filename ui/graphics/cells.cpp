/*
 * Turns the palette-indexed picture into coloured terminal cells and encodes the difference
 * between two cell grids as escape sequences. MapColours prepares a terminal colour and a
 * brightness for each palette entry. CellRenderer fixes which pixels belong to which cell when
 * built, and Render picks one pixel's colour for each cell or half cell. EncodeChanges walks the
 * new grid row by row, using Cursor to remember the position and colours already sent so that
 * repeats are left out. Grids should be compared and encoded with the same traits they were
 * rendered with, since colour codes depend on the depth.
 */
#include "ui/graphics/cells.h"

#include <algorithm>
#include <cstdlib>

namespace varkel::graphics {
namespace {

struct Rgb8 {
  int r, g, b;
};

// Squared distance is enough for comparing; its maximum, 3 * 255 * 255 = 195075, fits an int
// easily.
int Distance(Rgb8 a, Rgb8 b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// The terminals' usual values for the sixteen ANSI colours.
constexpr Rgb8 kAnsi[16] = {
    {0, 0, 0},      {170, 0, 0},    {0, 170, 0},    {170, 170, 0},
    {0, 0, 170},    {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
    {85, 85, 85},   {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
    {85, 85, 255},  {255, 85, 255}, {85, 255, 255}, {255, 255, 255},
};

// The table needs at least one entry. On a tie the lower index stays, because the comparison is
// strict.
std::uint8_t NearestOf(const Rgb8* table, int n, Rgb8 c) {
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (Distance(table[i], c) < Distance(table[best], c)) best = i;
  return static_cast<std::uint8_t>(best);
}

// The six levels of the 6 x 6 x 6 colour cube of 256-colour terminals.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// Returns the index of the level, not its value: 128 gives 2, since 135 is 7 away and 95 is 33
// away.
int NearestCubeLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
  return best;
}

void AppendNumber(std::string& out, unsigned n) {
  // Ten digits hold the largest 32-bit value. They are produced last digit first and then copied
  // out in reverse.
  char digits[10];
  int len = 0;
  // A do loop, so that 0 still writes one digit.
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (len > 0) out.push_back(digits[--len]);
}

// No colour is this value, so it stands for "not known".
constexpr TermColour kUnknown = 0xFFFFFFFFu;

// One SGR parameter group: fg selects the foreground (38/3x/9x), else the
// background (48/4x/10x).
void AppendColour(std::string& out, ColourDepth depth, bool fg, TermColour c) {
  switch (depth) {
    case ColourDepth::Direct:
      out += fg ? "38;2;" : "48;2;";
      AppendNumber(out, (c >> 16) & 0xFF);
      out.push_back(';');
      AppendNumber(out, (c >> 8) & 0xFF);
      out.push_back(';');
      AppendNumber(out, c & 0xFF);
      return;
    case ColourDepth::Indexed256:
      out += fg ? "38;5;" : "48;5;";
      AppendNumber(out, c);
      return;
    // Colours 8 to 15 use the separate bright ranges: foreground 9 is sent as 91, background 9 as
    // 101.
    case ColourDepth::Indexed16:
    case ColourDepth::Indexed8:
      if (c < 8)
        AppendNumber(out, (fg ? 30 : 40) + c);
      else
        AppendNumber(out, (fg ? 90 : 100) + (c - 8));
      return;
  }
}

// The terminal as the encoder has left it so far.
class Cursor {
 public:
  Cursor(ColourDepth depth, std::string& out) : depth_(depth), out_(out) {}

  void MoveTo(int column, int row) {
    // Nothing is sent when the cursor already stands there, the usual case for neighbouring
    // changed cells.
    if (row == row_ && column == column_) return;
    out_ += "\x1b[";
    if (row == row_ && column > column_) {
      // Forward on the same row is shorter than an absolute move.
      if (column - column_ > 1) AppendNumber(out_, column - column_);
      out_.push_back('C');
    } else {
      // Terminal positions count from 1, the grid from 0.
      AppendNumber(out_, row + 1);
      out_.push_back(';');
      AppendNumber(out_, column + 1);
      out_.push_back('H');
    }
    row_ = row;
    column_ = column;
  }

  void SetColours(TermColour fg, TermColour bg) {
    // Passing kUnknown means "leave this colour alone". Both colours share one escape sequence
    // when both change.
    const bool new_fg = fg != kUnknown && fg != fg_;
    const bool new_bg = bg != kUnknown && bg != bg_;
    if (!new_fg && !new_bg) return;
    out_ += "\x1b[";
    if (new_fg) AppendColour(out_, depth_, true, fg);
    if (new_fg && new_bg) out_.push_back(';');
    if (new_bg) AppendColour(out_, depth_, false, bg);
    out_.push_back('m');
    if (new_fg) fg_ = fg;
    if (new_bg) bg_ = bg;
  }

  TermColour Fg() const { return fg_; }
  TermColour Bg() const { return bg_; }

  // After a glyph the cursor stands on the next cell; past the last column
  // terminals differ, so the next move there is absolute.
  void Advanced(int width) {
    // Row -1 matches no real row, so the next MoveTo falls into its absolute branch.
    if (++column_ >= width) row_ = -1;
  }

 private:
  ColourDepth depth_;
  std::string& out_;
  // Starting values that match no cell or colour, so the first move is absolute and the first
  // colours are sent in full.
  int row_ = -1, column_ = -1;
  TermColour fg_ = kUnknown, bg_ = kUnknown;
};

constexpr const char* kUpperHalf = "\xE2\x96\x80";  // U+2580
constexpr const char* kLowerHalf = "\xE2\x96\x84";  // U+2584
constexpr const char* kFullBlock = "\xE2\x96\x88";  // U+2588

// Counts how many of the two colours would have to be sent, from 0 to 2.
int Changes(TermColour want_fg, TermColour want_bg, const Cursor& at) {
  return (want_fg != at.Fg()) + (want_bg != at.Bg());
}

}  // namespace

ColourDepth ChooseColourDepth(std::string_view colorterm, int colours, bool rgb_flag) {
  if (colorterm == "truecolor" || colorterm == "24bit") return ColourDepth::Direct;
  if (rgb_flag || colours >= (1 << 24)) return ColourDepth::Direct;
  if (colours >= 256) return ColourDepth::Indexed256;
  if (colours >= 16) return ColourDepth::Indexed16;
  // Any count below 16 ends here, including zero or a negative count.
  return ColourDepth::Indexed8;
}

// Compares the best cube colour with the best grey and keeps the nearer one. For (128, 128, 128)
// the cube offers 135 on each channel, while the grey step k = 12 is exactly 128, so the result is
// 244. Pure red goes to the cube as 16 + 36 * 5 = 196.
std::uint8_t Nearest256(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const Rgb8 c{r, g, b};
  const int ri = NearestCubeLevel(r), gi = NearestCubeLevel(g), bi = NearestCubeLevel(b);
  const Rgb8 cube{kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]};
  const int average = (r + g + b) / 3;
  // The greys run 8, 18, ... 238. Adding 5 before the division rounds to the nearest step, and the
  // clamp covers averages outside that range.
  const int k = std::clamp((average - 8 + 5) / 10, 0, 23);
  const Rgb8 grey{8 + 10 * k, 8 + 10 * k, 8 + 10 * k};
  // A tie goes to the cube.
  if (Distance(grey, c) < Distance(cube, c)) return static_cast<std::uint8_t>(232 + k);
  return static_cast<std::uint8_t>(16 + 36 * ri + 6 * gi + bi);
}

std::uint8_t Nearest16(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return NearestOf(kAnsi, 16, Rgb8{r, g, b});
}

// Searches the first eight entries alone, as the bright ones cannot be shown at this depth.
std::uint8_t Nearest8(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return NearestOf(kAnsi, 8, Rgb8{r, g, b});
}

TermColour ToTerminal(Rgb6 colour, ColourDepth depth) {
  // The table searches compare 8-bit channels, so the palette's 6-bit values are widened first.
  const std::uint8_t r = Widen6(colour.r), g = Widen6(colour.g), b = Widen6(colour.b);
  switch (depth) {
    case ColourDepth::Direct:
      return (TermColour{r} << 16) | (TermColour{g} << 8) | b;
    case ColourDepth::Indexed256:
      return Nearest256(r, g, b);
    case ColourDepth::Indexed16:
      return Nearest16(r, g, b);
    case ColourDepth::Indexed8:
      return Nearest8(r, g, b);
  }
  return 0;
}

ColourMap MapColours(const Palette& palette, ColourDepth depth) {
  ColourMap map;
  for (int i = 0; i < kPaletteSize; ++i) {
    const Rgb6 c = palette[i];
    map.code[i] = ToTerminal(c, depth);
    // Weights green most and blue least. They add up to 256, so an equal grey of v on all channels
    // scores 256 * v without any division.
    map.brightness[i] = static_cast<std::uint16_t>(77 * (c.r & kDacMask) + 150 * (c.g & kDacMask) +
                                                   29 * (c.b & kDacMask));
  }
  return map;
}

// Sizes below 1 are raised to 1, which keeps the span division from dividing by zero.
CellRenderer::CellRenderer(int width, int height, CellShape shape)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), shape_(shape) {
  // Divides the pixels among the cells without gaps: 320 pixels over 3 cells give 0 to 106, 106 to
  // 213 and 213 to 320.
  auto spans = [](int cells, int pixels) {
    std::vector<Span> out(cells);
    for (int i = 0; i < cells; ++i) {
      const int begin = i * pixels / cells;
      // With more cells than pixels a span could come out empty; it is widened to one pixel, so
      // neighbouring cells repeat it.
      const int end = std::max(begin + 1, (i + 1) * pixels / cells);
      out[i] = Span{static_cast<std::uint16_t>(begin), static_cast<std::uint16_t>(end)};
    }
    return out;
  };
  columns_ = spans(width_, kScreenWidth);
  // Half blocks give each cell two spans, stored in pairs: cell row r uses entries 2r and 2r + 1.
  rows_ = spans(shape_ == CellShape::HalfBlocks ? 2 * height_ : height_, kScreenHeight);
}

std::uint8_t CellRenderer::Representative(const std::uint8_t* pixels, const ColourMap& colours,
                                          Span columns, Span rows) const {
  // The first pixel is the starting choice, which relies on spans not being empty. Equal
  // brightness keeps the pixel met first.
  std::uint8_t best = pixels[rows.begin * kScreenWidth + columns.begin];
  std::uint16_t best_brightness = colours.brightness[best];
  for (int y = rows.begin; y < rows.end; ++y) {
    const std::uint8_t* line = pixels + y * kScreenWidth;
    for (int x = columns.begin; x < columns.end; ++x) {
      const std::uint8_t p = line[x];
      if (colours.brightness[p] > best_brightness) {
        best = p;
        best_brightness = colours.brightness[p];
      }
    }
  }
  return best;
}

void CellRenderer::Render(const VideoMemory& memory, const ColourMap& colours, CellGrid& out) const {
  // Old contents need no clearing, since the loops write both halves of every cell.
  if (out.Width() != width_ || out.Height() != height_) out.Resize(width_, height_);
  const std::uint8_t* pixels = memory.Pixels();
  const bool halves = shape_ == CellShape::HalfBlocks;
  for (int row = 0; row < height_; ++row) {
    const Span top = rows_[halves ? 2 * row : row];
    const Span bottom = rows_[halves ? 2 * row + 1 : row];
    for (int column = 0; column < width_; ++column) {
      const Span span = columns_[column];
      Cell& cell = out.At(column, row);
      cell.top = colours.code[Representative(pixels, colours, span, top)];
      // A whole cell copies its top colour, so the halves match and comparing cells stays
      // meaningful.
      cell.bottom = halves ? colours.code[Representative(pixels, colours, span, bottom)] : cell.top;
    }
  }
}

CellGrid RenderCells(const VideoMemory& memory, const Palette& palette, const TerminalTraits& traits,
                     int width, int height) {
  CellGrid grid;
  // The grid takes its size from the renderer, which may have raised width or height to 1.
  CellRenderer(width, height, traits.shape).Render(memory, MapColours(palette, traits.depth), grid);
  return grid;
}

int EncodeChanges(const CellGrid* shown, const CellGrid& next, const TerminalTraits& traits,
                  std::string& out) {
  // Cells of a grid with another size do not correspond, so everything is sent as if nothing were
  // shown.
  if (shown && (shown->Width() != next.Width() || shown->Height() != next.Height())) shown = nullptr;
  Cursor at(traits.depth, out);
  const bool halves = traits.shape == CellShape::HalfBlocks;
  int sent = 0;
  for (int row = 0; row < next.Height(); ++row) {
    for (int column = 0; column < next.Width(); ++column) {
      const Cell cell = next.At(column, row);
      if (shown && shown->At(column, row) == cell) continue;
      // The skipped cell is also left out of the returned count.
      if (traits.skipLastCell && row == next.Height() - 1 && column == next.Width() - 1) continue;
      at.MoveTo(column, row);
      if (!halves || cell.top == cell.bottom) {
        // One colour: a blank in it, or a full block when the foreground
        // already has it.
        if (halves && at.Fg() == cell.top && at.Bg() != cell.top) {
          // Draws with the foreground already set and so needs no colour sequence.
          out += kFullBlock;
        } else {
          // A blank shows the background alone, so the foreground is left as it is.
          at.SetColours(kUnknown, cell.top);
          out.push_back(' ');
        }
      } else if (Changes(cell.bottom, cell.top, at) < Changes(cell.top, cell.bottom, at)) {
        // Either half block can draw the cell, so the one needing fewer colour changes is used.
        // After red over blue, a cell of blue over red needs none with the lower block but two
        // with the upper. Ties take the upper block.
        at.SetColours(cell.bottom, cell.top);
        out += kLowerHalf;
      } else {
        at.SetColours(cell.top, cell.bottom);
        out += kUpperHalf;
      }
      // Must follow each glyph, or the next MoveTo would work from a stale column.
      at.Advanced(next.Width());
      ++sent;
    }
  }
  return sent;
}

}  // namespace varkel::graphics
