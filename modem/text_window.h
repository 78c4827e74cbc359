// A console-style text window: a grid of code page 437 characters with
// attributes, a cursor, carriage return and line feed, wrapping at the right
// edge and scrolling at the bottom, kept in memory: the modem dialogues'
// text where no screen shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varkel::modem {

// Console-style output: code page 437 text at a cursor, positions 1-based.
class ConsoleOut {
 public:
  virtual ~ConsoleOut() = default;
  // CR goes to column 1, LF one line down (scrolling at the bottom).
  virtual void Write(std::string_view cp437) = 0;
  virtual void SetAttr(std::uint8_t attr) = 0;
  virtual std::uint8_t Attr() const = 0;
  virtual void ClrEol() = 0;
  virtual void GotoXY(int x, int y) = 0;
  virtual int WhereX() const = 0;
  virtual int WhereY() const = 0;
};

class TextWindow : public ConsoleOut {
 public:
  struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
  };

  TextWindow(int width, int height, std::uint8_t attr = 0x07);

  int Width() const { return width_; }
  int Height() const { return height_; }

  // CR goes to column 1, LF one line down (scrolling at the bottom), BEL and
  // NUL are not shown; every other byte is a character.
  void Write(std::string_view cp437) override;
  void SetAttr(std::uint8_t attr) override { attr_ = attr; }
  std::uint8_t Attr() const override { return attr_; }
  void ClrScr();
  void ClrEol() override;
  // Positions outside the window are ignored.
  void GotoXY(int x, int y) override;
  int WhereX() const override { return x_; }
  int WhereY() const override { return y_; }

  const Cell& At(int x, int y) const { return cells_[(y - 1) * width_ + (x - 1)]; }
  // The characters of row y, trailing blanks removed.
  std::string Row(int y) const;

 private:
  void LineFeed();

  int width_, height_;
  std::uint8_t attr_;
  int x_ = 1, y_ = 1;
  std::vector<Cell> cells_;
};

}  // namespace varkel::modem
