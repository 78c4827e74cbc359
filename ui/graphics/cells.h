// Drawing the graphics mode on a text terminal, as pure functions: the frame
// buffer and its palette become a grid of cells (each cell two pixels high,
// an upper half block over a lower one), and two grids become the bytes
// that turn the one on the screen into the other.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/graphics/palette.h"
#include "ui/graphics/videomemory.h"

namespace varkel::graphics {

// How many colours the terminal shows; decided once per run.
enum class ColourDepth : std::uint8_t { Direct, Indexed256, Indexed16, Indexed8 };

// Half blocks need a UTF-8 terminal; elsewhere a cell is one pixel of blank
// in its background colour.
enum class CellShape : std::uint8_t { HalfBlocks, WholeCells };

struct TerminalTraits {
  ColourDepth depth = ColourDepth::Direct;
  CellShape shape = CellShape::HalfBlocks;
  // A terminal that scrolls when its bottom-right cell is written.
  bool skipLastCell = false;
};

// COLORTERM wins; then the terminal description's RGB flag and colour count.
ColourDepth ChooseColourDepth(std::string_view colorterm, int colours, bool rgb_flag);

// A colour as the terminal is told it: 0xRRGGBB in direct colour, otherwise
// an index into the terminal's palette.
using TermColour = std::uint32_t;

std::uint8_t Nearest256(std::uint8_t r, std::uint8_t g, std::uint8_t b);
std::uint8_t Nearest16(std::uint8_t r, std::uint8_t g, std::uint8_t b);
std::uint8_t Nearest8(std::uint8_t r, std::uint8_t g, std::uint8_t b);
TermColour ToTerminal(Rgb6 colour, ColourDepth depth);

// The palette as the renderer uses it: each entry's terminal colour, and its
// brightness, which decides what a cell shows when it stands for several
// pixels (the brightest wins, so single points survive being scaled down).
struct ColourMap {
  std::array<TermColour, kPaletteSize> code{};
  std::array<std::uint16_t, kPaletteSize> brightness{};
};
ColourMap MapColours(const Palette& palette, ColourDepth depth);

struct Cell {
  TermColour top = 0, bottom = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class CellGrid {
 public:
  CellGrid() = default;
  CellGrid(int width, int height) { Resize(width, height); }
  void Resize(int width, int height) {
    width_ = width;
    height_ = height;
    cells_.assign(static_cast<std::size_t>(width) * height, Cell{});
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  Cell& At(int column, int row) { return cells_[static_cast<std::size_t>(row) * width_ + column]; }
  const Cell& At(int column, int row) const {
    return cells_[static_cast<std::size_t>(row) * width_ + column];
  }
  friend bool operator==(const CellGrid&, const CellGrid&) = default;

 private:
  int width_ = 0, height_ = 0;
  std::vector<Cell> cells_;
};

// Scales the 320 x 200 picture to a terminal of width x height cells,
// filling it as a monitor filled its screen.
class CellRenderer {
 public:
  CellRenderer(int width, int height, CellShape shape);
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Render(const VideoMemory& memory, const ColourMap& colours, CellGrid& out) const;

 private:
  struct Span {
    std::uint16_t begin, end;  // pixels [begin, end) of the picture
  };
  std::uint8_t Representative(const std::uint8_t* pixels, const ColourMap& colours, Span columns,
                              Span rows) const;

  int width_, height_;
  CellShape shape_;
  std::vector<Span> columns_;  // one per cell column
  std::vector<Span> rows_;     // one per pixel row of cells: two per cell with half blocks
};

// One-call form of CellRenderer for a single picture.
CellGrid RenderCells(const VideoMemory& memory, const Palette& palette, const TerminalTraits& traits,
                     int width, int height);

// Appends to out the bytes that turn a terminal showing `shown` into one
// showing `next`: only changed cells, each moved to and coloured only as
// far as the cell before left it. With shown null (or of another size)
// every cell is sent. The cursor and colours of the terminal count as
// unknown at the start. Returns the number of cells sent.
int EncodeChanges(const CellGrid* shown, const CellGrid& next, const TerminalTraits& traits,
                  std::string& out);

}  // namespace varkel::graphics
