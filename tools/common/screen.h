// The text-screen helpers that Zvdpack and Zvdunpak share, and the little
// text screen they draw on: a window with a cursor and a text attribute, like
// the old console unit, drawn with terminfo on the terminal's alternate screen.
//
// Texts are UTF-8; characters of code page 437 are given by their code and
// shown as their Unicode equivalents (ui/terminal.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/letter_case.h"

namespace varkel::tools {

// The UTF-8 form of a code page 437 character (ASCII stays as it is).
std::string Cp437(std::uint8_t code);

// count copies of a code page 437 character.
std::string RepeatChar(int count, std::uint8_t code);

// Every letter upper-cased: a to z, and the German ä, ö, ü to Ä, Ö, Ü.
using varkel::UpperName;

// The directory search with the archive attribute: an ordinary file.
bool FileExists(std::string_view name);

// A screen of cells with the old console unit's operations. Coordinates are
// 1-based, in the manner of that unit. With a terminal stream every change is
// also drawn there at once; without one, the cells are only kept (tests).
class TextScreen {
 public:
  TextScreen(int columns, int rows, std::FILE* terminal = nullptr);

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  // The PC text attribute: low nibble the foreground, high the background.
  void SetAttribute(std::uint8_t attribute);
  // A window of the whole-screen coordinates; the cursor goes to its top left.
  void Window(int x1, int y1, int x2, int y2);
  // Clears the window in the current attribute.
  void ClrScr();
  // Cursor position within the window.
  void GotoXY(int x, int y);
  int WhereX() const { return x_; }
  int WhereY() const { return y_; }
  // Writes at the cursor; wraps at the window's right edge and scrolls it at
  // the bottom. '\n' starts a new line.
  void Write(std::string_view text);

  // The cell at whole-screen coordinates, as UTF-8 (for tests).
  const std::string& CellAt(int x, int y) const;
  std::uint8_t AttributeAt(int x, int y) const;
  // One row of cells as text.
  std::string RowText(int y) const;

 private:
  struct Cell {
    std::string text = " ";
    std::uint8_t attribute = 0x07;
  };
  Cell& At(int x, int y) { return cells_[(y - 1) * columns_ + (x - 1)]; }
  void Put(std::string glyph);
  void NewLine();
  void Draw(int x, int y);  // one cell on the terminal

  int columns_, rows_;
  std::FILE* terminal_;
  std::vector<Cell> cells_;
  int wx1_ = 1, wy1_ = 1, wx2_, wy2_;
  int x_ = 1, y_ = 1;
  std::uint8_t attribute_ = 0x07;
  std::uint8_t drawnAttribute_ = 0xFF;  // what the terminal was last told
};

// Moves the cursor to column, row of the current window and writes text.
void WriteAt(TextScreen& screen, int column, int row, std::string_view text);

// Frame styles: 1 single line, 2 double line, 3 full block; others give 1.
// Laid out for an 80 x 25 screen: no left edge at column 0, no right edge at
// column 80 or beyond, no rows from 25 on (edge_x, edge_y move those limits).
void DrawFrame(TextScreen& screen, int x1, int x2, int y1, int y2, int style, int edge_x = 80,
               int edge_y = 25);

// The terminal's alternate screen, entered for the lifetime of the object:
// leaving it restores the screen and the cursor as they were.
class AlternateScreen {
 public:
  // Nothing happens when standard output is not a terminal.
  AlternateScreen();
  ~AlternateScreen();
  AlternateScreen(const AlternateScreen&) = delete;
  AlternateScreen& operator=(const AlternateScreen&) = delete;

  bool Active() const { return active_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

 private:
  bool active_ = false;
  int columns_ = 80, rows_ = 25;
};

// The information box of Zvdpack and Zvdunpak: a double frame with the
// title on its top edge, and the lines inside, at its place of an 80 x 25
// screen; on a screen of another size, the box is centred. Drawn only on a
// terminal, and only while the object lives.
class InfoBox {
 public:
  InfoBox(std::string_view title, std::string_view text);
  ~InfoBox();

 private:
  AlternateScreen alternate_;
};

// The usage text of a program on standard output; with stop, the program
// ends with exit code 1.
void Usage(const std::vector<std::string>& text, bool stop);

// True when standard output is a terminal.
bool StandardOutputIsTerminal();

// Writes the lines, each ended with a new line.
void WriteLines(std::FILE* out, const std::vector<std::string>& lines);

}  // namespace varkel::tools
