/*
 * Keeps a grid of character cells with a window, a cursor and an attribute, and mirrors changed
 * cells to a terminal through terminfo. Text runs from Write through Put into a cell and on to
 * Draw, which sends nothing until an AlternateScreen has set terminfo up. That object therefore
 * has to exist before anything is drawn, as it does in InfoBox, where it is a member.
 */
#include "tools/common/screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/zvd_info.h"
#include "platform/output_file.h"
#include "ui/terminal.h"

namespace varkel::tools {

namespace {

// The PC's colour order to the terminal's.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Set by AlternateScreen and not cleared when it ends; Draw asks for no capability before that.
bool terminfo_ready = false;

void PutCapability(const char* name) {
  const std::string bytes = ui::CapabilityBytes(name);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

std::string Cp437(std::uint8_t code) { return ui::Cp437Char(code); }

std::string RepeatChar(int count, std::uint8_t code) {
  std::string out;
  const std::string one = Cp437(code);
  for (int i = 0; i < count; ++i) out += one;
  return out;
}

bool FileExists(std::string_view name) { return varkel::FileExists(name); }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void WriteLines(std::FILE* out, const std::vector<std::string>& text) {
  for (const std::string& line : text) {
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
  }
}

void Usage(const std::vector<std::string>& text, bool stop) {
  WriteLines(stdout, text);
  // Flushed so that the text is out before anything the caller then writes on standard error.
  std::fflush(stdout);
  if (stop) std::exit(1);
}

// ---- TextScreen

TextScreen::TextScreen(int width, int height, std::FILE* terminal)
    : columns_(width), rows_(height), terminal_(terminal), cells_(width * height),
      wx2_(width), wy2_(height) {}

void TextScreen::SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }

void TextScreen::Window(int x1, int y1, int x2, int y2) {
  // A window off the screen or turned inside out is ignored: the old one stays, and so does its
  // cursor.
  if (x1 < 1 || y1 < 1 || x2 > columns_ || y2 > rows_ || x1 > x2 || y1 > y2) return;
  wx1_ = x1;
  wy1_ = y1;
  wx2_ = x2;
  wy2_ = y2;
  x_ = y_ = 1;
}

void TextScreen::ClrScr() {
  for (int y = wy1_; y <= wy2_; ++y)
    for (int x = wx1_; x <= wx2_; ++x) {
      At(x, y) = Cell{" ", attribute_};
      Draw(x, y);
    }
  x_ = y_ = 1;
}

void TextScreen::GotoXY(int x, int y) {
  // The limits are the window's size, not the screen's: in a window from column 20 to 55, x runs
  // from 1 to 36. Outside them the cursor stays put, and the next Write goes on from there.
  if (x < 1 || y < 1 || x > wx2_ - wx1_ + 1 || y > wy2_ - wy1_ + 1) return;
  x_ = x;
  y_ = y;
}

void TextScreen::NewLine() {
  x_ = 1;
  if (wy1_ + y_ - 1 < wy2_) {
    ++y_;
    return;
  }
  // At the bottom: the window scrolls up one line.
  for (int y = wy1_; y < wy2_; ++y)
    for (int x = wx1_; x <= wx2_; ++x) At(x, y) = At(x, y + 1);
  for (int x = wx1_; x <= wx2_; ++x) At(x, wy2_) = Cell{" ", attribute_};
  // The shift above changed only the stored cells, so the whole window is drawn again.
  for (int y = wy1_; y <= wy2_; ++y)
    for (int x = wx1_; x <= wx2_; ++x) Draw(x, y);
}

void TextScreen::Put(std::string glyph) {
  // The wrap waits for the next glyph. After the last column the cursor stands one past the edge,
  // so a text that just fills the bottom line does not scroll the window.
  if (wx1_ + x_ - 1 > wx2_) NewLine();
  const int x = wx1_ + x_ - 1, y = wy1_ + y_ - 1;
  At(x, y) = Cell{std::move(glyph), attribute_};
  Draw(x, y);
  ++x_;
}

void TextScreen::Write(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      NewLine();
      ++i;
      continue;
    }
    // One UTF-8 sequence is one cell.
    const std::size_t len = std::min(ui::Utf8SequenceLength(c), text.size() - i);
    // A sequence cut off by the end of the text is stored as the bytes that are left.
    Put(std::string(text.substr(i, len)));
    i += len;
  }
  if (terminal_) std::fflush(terminal_);
}

// Cells lie row by row: with 80 columns, (3, 2) is at index 1 * 80 + 2 = 82. The caller must keep
// to the screen's range.
const std::string& TextScreen::CellAt(int x, int y) const { return cells_[(y - 1) * columns_ + (x - 1)].text; }

std::uint8_t TextScreen::AttributeAt(int x, int y) const {
  return cells_[(y - 1) * columns_ + (x - 1)].attribute;
}

std::string TextScreen::RowText(int y) const {
  std::string out;
  for (int x = 1; x <= columns_; ++x) out += CellAt(x, y);
  return out;
}

void TextScreen::Draw(int x, int y) {
  if (!terminal_ || !terminfo_ready) return;
  const Cell& cell = At(x, y);
  // The cup capability takes the row first and counts from 0, the cells from 1.
  std::string out = ui::CapabilityBytes("cup", y - 1, x - 1);
  if (cell.attribute != drawnAttribute_) {
    // sgr0 also drops bold and both colours, so all of them are set anew after it.
    out += ui::CapabilityBytes("sgr0");
    const int fg = cell.attribute & 0x0F, bg = (cell.attribute >> 4) & 0x07;
    const bool sixteen = ui::NumericCapability("colors") >= 16;
    // Foreground 12 has 12 & 7 = 4, which maps to 1: colour 9 with sixteen colours, otherwise
    // colour 1 made bold.
    out += ui::CapabilityBytes("setaf", kAnsiColour[fg & 7] + (fg & 8 && sixteen ? 8 : 0));
    if ((fg & 8) && !sixteen) out += ui::CapabilityBytes("bold");
    out += ui::CapabilityBytes("setab", kAnsiColour[bg]);
    drawnAttribute_ = cell.attribute;
  }
  std::fwrite(out.data(), 1, out.size(), terminal_);
  std::fputs(cell.text.c_str(), terminal_);
}

void WriteAt(TextScreen& screen, int column, int row, std::string_view text) {
  screen.GotoXY(column, row);
  screen.Write(text);
}

void DrawFrame(TextScreen& screen, int x1, int x2, int y1, int y2, int style, int edge_x, int edge_y) {
  static constexpr std::uint8_t kStyles[3][6] = {
      {218, 191, 179, 196, 192, 217}, {201, 187, 186, 205, 200, 188}, {219, 219, 219, 219, 219, 219}};
  if (style < 1 || style > 3) style = 1;
  const std::uint8_t* ch = kStyles[style - 1];
  const int saved_x = screen.WhereX(), saved_y = screen.WhereY();
  // From x1 = 0 to x2 = 80 with the default edge, both sides fall away and 79 fill characters
  // start at column 1.
  const int width = std::min(x2 - x1 - 1, edge_x);
  const bool left = x1 != 0, right = x2 < edge_x;
  auto row = [&](int y, std::uint8_t l, std::uint8_t r) {
    if (left) WriteAt(screen, x1, y, Cp437(l));
    if (width > 0) WriteAt(screen, x1 + 1, y, RepeatChar(width, ch[3]));
    if (right) WriteAt(screen, x2, y, Cp437(r));
  };
  row(y1, ch[0], ch[1]);
  for (int y = y1 + 1; y <= y2 - 1 && y < edge_y; ++y) {
    if (left) WriteAt(screen, x1, y, Cp437(ch[2]));
    if (right) WriteAt(screen, x2, y, Cp437(ch[2]));
  }
  if (y2 < edge_y) row(y2, ch[4], ch[5]);
  // WriteAt has moved the cursor, so the caller's position is put back.
  screen.GotoXY(saved_x, saved_y);
}

// ---- AlternateScreen

AlternateScreen::AlternateScreen() {
  if (!StandardOutputIsTerminal() || !ui::SetUpTerminfo(STDOUT_FILENO)) return;
  terminfo_ready = true;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns_ = ws.ws_col;
    rows_ = ws.ws_row;
  }
  // Output still buffered belongs on the normal screen and must go out before the switch.
  std::fflush(stdout);
  PutCapability("smcup");
  PutCapability("civis");
  std::fflush(stdout);
  active_ = true;
  // Ours after the removal of working files, so that it runs first.
  RemoveWorkingFilesOnSignals();
  ui::RestoreTerminalOnSignal(ui::TerminalRestoreBytes(false));
}

AlternateScreen::~AlternateScreen() {
  if (!active_) return;
  ui::RestoreTerminalOnSignal("");
  PutCapability("sgr0");
  PutCapability("cnorm");
  PutCapability("rmcup");
  std::fflush(stdout);
}

// ---- InfoBox

InfoBox::InfoBox(std::string_view title, std::string_view text) {
  if (!alternate_.Active()) return;
  // The box's place on an 80 x 25 screen, moved to the centre of another.
  constexpr int kLeft = 19, kRight = 56, kTop = 4, kBottom = 11;
  const int cols = alternate_.Columns(), rows = alternate_.Rows();
  int dx = 0, dy = 0;
  if (cols != 80 || rows != 25) {
    // On 100 columns the 38 wide box gets dx = (100 - 38) / 2 + 1 - 19 = 13: it covers 32 to 69,
    // with 31 free columns on either side.
    dx = (cols - (kRight - kLeft + 1)) / 2 + 1 - kLeft;
    dy = (rows - (kBottom - kTop + 1)) / 2 + 1 - kTop;
  }
  if (kLeft + dx < 1 || kRight + dx > cols || kTop + dy < 1 || kBottom + dy > rows) return;

  TextScreen screen(cols, rows, stdout);
  // A new TextScreen holds blanks but has drawn none of them, so the terminal is cleared to match.
  PutCapability("clear");
  screen.SetAttribute(0x70);  // black on light grey
  // A moved box is cut by the real screen's edges, not by those of 80 x 25.
  if (dx == 0 && dy == 0)
    DrawFrame(screen, kLeft, kRight, kTop, kBottom, 2);
  else
    DrawFrame(screen, kLeft + dx, kRight + dx, kTop + dy, kBottom + dy, 2, cols + 1, rows + 1);
  // Comes after the frame, whose top edge it overwrites, and before Window, while coordinates
  // still count from the screen's corner.
  WriteAt(screen, 30 + dx, 4 + dy, title);
  // The window is the inside of the frame, so wrapping and scrolling text cannot reach the border.
  screen.Window(kLeft + 1 + dx, kTop + 1 + dy, kRight - 1 + dx, kBottom - 1 + dy);
  screen.ClrScr();
  screen.Write(text);
  std::fflush(stdout);
}

// The box goes away with alternate_, whose destructor leaves the alternate screen.
InfoBox::~InfoBox() = default;

}  // namespace varkel::tools
