/*
 * Checks the way from a paletted pixel screen to the bytes a terminal receives. Tests write pixels
 * into VideoMemory, RenderCells turns them into a CellGrid with a top and a bottom colour per
 * cell, and EncodeChanges turns the difference between two grids into cursor moves, colour
 * settings and glyphs. Some tests compare those bytes literally; others replay them on
 * ModelTerminal, which starts from the old picture and has to end on the new one. Colour depth
 * choice, colour conversion and the retrace times of FrameClock are tested on their own.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ui/graphics/cells.h"
#include "ui/graphics/frameclock.h"

using namespace varkel::graphics;

namespace {

// The last field set to true makes the encoder leave out the bottom right cell; with false here,
// every changed cell is expected in the bytes.
const TerminalTraits kDirect{ColourDepth::Direct, CellShape::HalfBlocks, false};

// Just enough of a terminal to replay what EncodeChanges sends: cursor
// moves, colours and the four glyphs it uses.
class ModelTerminal {
 public:
  // The terminal begins with the picture it is supposed to show already, so a cell the bytes leave
  // out keeps its old colours. Cursor and colours begin unknown, and the bytes must set both
  // before the first glyph.
  ModelTerminal(const CellGrid& start, ColourDepth depth) : screen_(start), depth_(depth) {}

  // Play, Control and Put return void because the fatal gtest assertions they use need that.
  void Play(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\x1b') {
        ASSERT_EQ(bytes.at(i + 1), '[');
        // The parameters run from here to the first letter. For ESC [ 1 ; 3 H at i = 0, end is 5,
        // the parameters are "1;3" and reading goes on at byte 6.
        std::size_t end = i + 2;
        while (end < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[end]))) ++end;
        ASSERT_LT(end, bytes.size());
        Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else if (bytes.compare(i, 3, "\xE2\x96\x80") == 0) {
        // The upper half block paints the top in the foreground colour and leaves the bottom in
        // the background.
        Put(fg_, bg_), i += 3;
      } else if (bytes.compare(i, 3, "\xE2\x96\x84") == 0) {
        // The lower half block is the reverse, so the same two colour settings also serve a cell
        // with its halves swapped.
        Put(bg_, fg_), i += 3;
      } else if (bytes.compare(i, 3, "\xE2\x96\x88") == 0) {
        Put(fg_, fg_), i += 3;
      } else {
        // Anything that is not an escape or one of the three blocks must be a space, which shows
        // the background in both halves.
        ASSERT_EQ(bytes[i], ' ') << "at byte " << i;
        Put(bg_, bg_), ++i;
      }
    }
  }
  const CellGrid& Screen() const { return screen_; }

 private:
  // Splits "38;5;196" into 38, 5 and 196. An empty string gives an empty list, which is how
  // Control recognises a move without a count.
  static std::vector<unsigned> Numbers(const std::string& params) {
    std::vector<unsigned> out;
    std::size_t pos = 0;
    while (pos <= params.size() && !params.empty()) {
      const std::size_t semi = params.find(';', pos);
      // On the last number semi is npos, and the huge length then makes substr take the rest of
      // the string.
      out.push_back(std::stoul(params.substr(pos, semi - pos)));
      if (semi == std::string::npos) break;
      pos = semi + 1;
    }
    return out;
  }

  void Control(const std::string& params, char final) {
    const auto n = Numbers(params);
    switch (final) {
      case 'H':
        ASSERT_EQ(n.size(), 2u);
        // The sequence gives the row first and counts from 1, while the grid counts from 0: "1;3"
        // is row 0, column 2.
        row_ = static_cast<int>(n[0]) - 1, column_ = static_cast<int>(n[1]) - 1;
        return;
      case 'C':
        ASSERT_GE(column_, 0) << "relative move from an unknown place";
        // Without a number the move is one column.
        column_ += n.empty() ? 1 : static_cast<int>(n[0]);
        return;
      case 'm':
        for (std::size_t k = 0; k < n.size(); ++k) {
          // 38 and 48 introduce an extended colour for foreground and background. The numbers
          // after them belong to that colour and must not be read as codes of their own.
          if (n[k] == 38 || n[k] == 48) {
            TermColour& target = n[k] == 38 ? fg_ : bg_;
            if (n.at(k + 1) == 2) {
              ASSERT_EQ(depth_, ColourDepth::Direct);
              // In "38;2;255;0;0;48;..." the three parts make 0xFF0000. Adding 4 to k puts it on
              // the last part, and the loop's own step brings it to 48.
              target = (n.at(k + 2) << 16) | (n.at(k + 3) << 8) | n.at(k + 4);
              k += 4;
            } else {
              ASSERT_EQ(n[k + 1], 5u);
              ASSERT_EQ(depth_, ColourDepth::Indexed256);
              // The form "38;5;196" takes two numbers after the code, hence the smaller step.
              target = n.at(k + 2);
              k += 2;
            }
          } else if (n[k] >= 30 && n[k] <= 37) {
            fg_ = n[k] - 30;
          } else if (n[k] >= 40 && n[k] <= 47) {
            bg_ = n[k] - 40;
          } else if (n[k] >= 90 && n[k] <= 97) {
            // The bright colours follow the eight normal ones: 90 becomes 8 and 97 becomes 15. In
            // "31;101" the foreground is 1 and the background 101 - 100 + 8 = 9.
            fg_ = n[k] - 90 + 8;
          } else if (n[k] >= 100 && n[k] <= 107) {
            bg_ = n[k] - 100 + 8;
          } else {
            FAIL() << "unexpected SGR " << n[k];
          }
        }
        return;
      default:
        FAIL() << "unexpected control " << final;
    }
  }

  // Writes one cell and moves the cursor one column on, as a printed character does. The checks
  // come before the write, because At is then called with a place inside the grid.
  void Put(TermColour top, TermColour bottom) {
    ASSERT_GE(row_, 0);
    ASSERT_LT(column_, screen_.Width()) << "written past the right edge";
    ASSERT_LT(row_, screen_.Height());
    ASSERT_NE(top, kNone) << "colour used before it was set";
    ASSERT_NE(bottom, kNone) << "colour used before it was set";
    screen_.At(column_, row_) = Cell{top, bottom};
    // With the row unknown again, the next glyph passes the check above only after an absolute
    // move; a relative one changes just the column.
    if (++column_ == screen_.Width()) row_ = -1;  // wrap behaviour differs: must move
  }

  // Lies above every 24-bit colour and every palette index, so it cannot be mistaken for a colour
  // that was set.
  static constexpr TermColour kNone = 0xFFFFFFFF;
  CellGrid screen_;
  ColourDepth depth_;
  int row_ = -1, column_ = -1;
  TermColour fg_ = kNone, bg_ = kNone;
};

// The two known COLORTERM values win even over a count of 8 colours. Otherwise the rgb flag or
// 0x1000000 colours give Direct, and after that the count decides: 88 is short of 256 and falls to
// 16 colours, and an unknown count of -1 gets the smallest depth. A value such as "yes" is passed
// over.
TEST(ColourDepth, ChosenFromColortermThenTheTerminalDescription) {
  const struct {
    const char* colorterm;
    int colours;
    bool rgb;
    ColourDepth depth;
  } cases[] = {
      {"truecolor", 8, false, ColourDepth::Direct},   {"24bit", 256, false, ColourDepth::Direct},
      {"", 256, true, ColourDepth::Direct},           {"", 0x1000000, false, ColourDepth::Direct},
      {"", 256, false, ColourDepth::Indexed256},      {"yes", 256, false, ColourDepth::Indexed256},
      {"", 88, false, ColourDepth::Indexed16},        {"", 16, false, ColourDepth::Indexed16},
      {"", 8, false, ColourDepth::Indexed8},          {"", -1, false, ColourDepth::Indexed8},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseColourDepth(c.colorterm, c.colours, c.rgb), c.depth)
        << c.colorterm << " " << c.colours << " " << c.rgb;
}

// Palette parts have six bits and are widened first: 63, 0, 42 becomes 255, 0, 170, which is
// 0xFF00AA. At 256 colours the expected entry is a close one: grey 170 gives 248, whose usual
// level is 168, while the nearest colour cube level is 175.
TEST(ToTerminal, PaletteColoursInEachDepth) {
  const struct {
    Rgb6 colour;
    ColourDepth depth;
    TermColour expected;
  } cases[] = {
      {{63, 0, 42}, ColourDepth::Direct, 0xFF00AA},   {{12, 8, 14}, ColourDepth::Direct, 0x302038},
      {{0, 0, 0}, ColourDepth::Indexed256, 16},       {{63, 63, 63}, ColourDepth::Indexed256, 231},
      {{63, 0, 0}, ColourDepth::Indexed256, 196},     {{0, 0, 63}, ColourDepth::Indexed256, 21},
      {{42, 42, 42}, ColourDepth::Indexed256, 248},   {{12, 8, 14}, ColourDepth::Indexed256, 236},
      {{42, 0, 0}, ColourDepth::Indexed16, 1},        {{63, 63, 21}, ColourDepth::Indexed16, 11},
      {{0, 0, 42}, ColourDepth::Indexed16, 4},        {{63, 63, 63}, ColourDepth::Indexed8, 7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToTerminal(c.colour, c.depth), c.expected)
        << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
}

// gtest builds a new fixture for each test, so no pixels carry over from one test to the next.
class Rendering : public ::testing::Test {
 protected:
  // The expected colour of a default palette entry. It is worked out in Direct depth and can be
  // compared only with grids rendered in that depth.
  TermColour Code(int entry) const { return ToTerminal(DefaultPalette()[entry], ColourDepth::Direct); }
  // The lit halves of a grid: cells not all black.
  int LitHalves(const CellGrid& g) const {
    // Black is 0 in Direct depth, which this count relies on; with 256 colours black would be 16
    // and every half would count as lit.
    int n = 0;
    for (int r = 0; r < g.Height(); ++r)
      for (int c = 0; c < g.Width(); ++c) n += (g.At(c, r).top != 0) + (g.At(c, r).bottom != 0);
    return n;
  }
  VideoMemory memory;
};

TEST_F(Rendering, OneToOneEachCellIsTwoPixelsHigh) {
  memory.PutPixel(5, 40, 15);
  memory.PutPixel(5, 41, 1);
  memory.PutPixel(319, 199, 4);
  // 320 by 100 cells give 320 by 200 halves, one for each pixel. Rows 40 and 41 become the top and
  // bottom of cell row 20, and row 199 the bottom of row 99.
  const CellGrid g = RenderCells(memory, DefaultPalette(), kDirect, 320, 100);
  EXPECT_EQ(g.At(5, 20), (Cell{Code(15), Code(1)}));
  EXPECT_EQ(g.At(319, 99), (Cell{0, Code(4)}));
  EXPECT_EQ(LitHalves(g), 3);
}

TEST_F(Rendering, ScaledDownTheBrightestPixelOfABlockWins) {
  // 80 x 25 cells: each half cell stands for 4 x 4 pixels.
  memory.PutPixel(7, 13, 1);
  // All three pixels fall into one block: 6 / 4 is column 1 and 12 / 4 is half row 3, the bottom
  // of cell row 1. The bright one is written between the other two, so the order of writing cannot
  // explain the result.
  memory.PutPixel(6, 12, 15);
  memory.PutPixel(4, 15, 2);
  const CellGrid g = RenderCells(memory, DefaultPalette(), kDirect, 80, 25);
  EXPECT_EQ(g.At(1, 1), (Cell{0, Code(15)}));
  EXPECT_EQ(LitHalves(g), 1);
}

// The sizes include some that do not divide the screen evenly, where uneven blocks could skip a
// pixel or count it twice, and the points include corners and places near the edges.
TEST_F(Rendering, ALonePointIsNeverLostAtAnySize) {
  const std::pair<int, int> sizes[] = {{80, 25}, {200, 60}, {333, 77}, {1, 1}, {320, 100}, {640, 240}};
  const std::pair<int, int> points[] = {{0, 0}, {319, 199}, {160, 100}, {1, 198}, {317, 3}};
  for (auto [w, h] : sizes) {
    for (auto [x, y] : points) {
      // The fixture lives through all the loops, so the point of the previous round has to go
      // first.
      memory.Clear();
      memory.PutPixel(x, y, 15);
      const CellGrid g = RenderCells(memory, DefaultPalette(), kDirect, w, h);
      ASSERT_EQ(g.Width(), w);
      ASSERT_EQ(g.Height(), h);
      const int lit = LitHalves(g);
      // If neither direction is enlarged, a pixel belongs to exactly one half cell. Rows are
      // compared as 2 * h because each cell has two halves. Once a direction is enlarged, a pixel
      // may cover several.
      if (w <= 320 && 2 * h <= 200)
        EXPECT_EQ(lit, 1) << w << "x" << h << " point " << x << "," << y;
      else
        EXPECT_GE(lit, 1) << w << "x" << h << " point " << x << "," << y;
    }
  }
  memory.Clear();
  memory.PutPixel(100, 50, 15);
  // 640 columns and 400 half rows make each pixel two halves wide and two high, which gives 4.
  EXPECT_EQ(LitHalves(RenderCells(memory, DefaultPalette(), kDirect, 640, 200)), 4)
      << "scaled up twice each way";
}

// With one colour per cell, 80 by 25 cells stand for blocks of 4 by 8 pixels, so the last pixel
// lands in cell 79, 24. Top and bottom must be equal, since the cell has no separate halves.
TEST_F(Rendering, WholeCellsAreOnePixelRowEach) {
  const TerminalTraits plain{ColourDepth::Direct, CellShape::WholeCells, false};
  memory.PutPixel(319, 199, 15);
  memory.PutPixel(0, 0, 4);
  const CellGrid g = RenderCells(memory, DefaultPalette(), plain, 80, 25);
  EXPECT_EQ(g.At(79, 24), (Cell{Code(15), Code(15)}));
  EXPECT_EQ(g.At(0, 0), (Cell{Code(4), Code(4)}));
}

TEST_F(Rendering, UsesThePaletteItIsGiven) {
  Dac dac;
  dac.WriteIndex(200);
  // Red, green and blue in turn; the entry takes its new colour with the third write.
  for (std::uint8_t v : {63, 0, 0}) dac.WriteData(v);
  memory.PutPixel(0, 0, 200);
  const CellGrid g = RenderCells(memory, dac.Colours(), kDirect, 320, 100);
  EXPECT_EQ(g.At(0, 0).top, 0xFF0000u);
}

// Gives the encoder tests a picture of one colour pair, with single cells then changed as needed.
CellGrid Filled(int w, int h, Cell cell) {
  CellGrid g(w, h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) g.At(c, r) = cell;
  return g;
}

// Fixes the exact bytes, and so also how few are sent. A blank needs no foreground, and swapped
// colours change the glyph and not the setting. In the gap case the cursor stands on column 1
// after the first cell, so one step reaches column 2; from column 3 two steps reach column 5.
TEST(EncodeChanges, LiteralBytes) {
  const Cell redBlue{0xFF0000, 0x0000FF}, blueRed{0x0000FF, 0xFF0000}, green{0x00FF00, 0x00FF00};
  const struct {
    const char* what;
    CellGrid shown;
    std::vector<std::pair<int, Cell>> changes;  // column on row 0
    TerminalTraits traits;
    std::string bytes;
  } cases[] = {
      {"two cells, one colour setting", Filled(2, 1, {}), {{0, redBlue}, {1, redBlue}}, kDirect,
       "\x1b[1;1H\x1b[38;2;255;0;0;48;2;0;0;255m\xE2\x96\x80\xE2\x96\x80"},
      {"swapped colours use the lower half", Filled(2, 1, {}), {{0, redBlue}, {1, blueRed}}, kDirect,
       "\x1b[1;1H\x1b[38;2;255;0;0;48;2;0;0;255m\xE2\x96\x80\xE2\x96\x84"},
      {"one colour is a blank", Filled(3, 1, {}), {{2, green}}, kDirect,
       "\x1b[1;3H\x1b[48;2;0;255;0m "},
      {"a gap on the row is skipped forward", Filled(6, 1, {}),
       {{0, green}, {2, green}, {5, green}}, kDirect,
       "\x1b[1;1H\x1b[48;2;0;255;0m \x1b[C \x1b[2C "},
      {"256 colours", Filled(1, 1, {}), {{0, {196, 21}}},
       {ColourDepth::Indexed256, CellShape::HalfBlocks, false},
       "\x1b[1;1H\x1b[38;5;196;48;5;21m\xE2\x96\x80"},
      {"16 colours", Filled(1, 1, {}), {{0, {1, 9}}},
       {ColourDepth::Indexed16, CellShape::HalfBlocks, false}, "\x1b[1;1H\x1b[31;101m\xE2\x96\x80"},
      {"whole cells show the top colour", Filled(1, 1, {}), {{0, {4, 4}}},
       {ColourDepth::Indexed8, CellShape::WholeCells, false}, "\x1b[1;1H\x1b[44m "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both grids start equal, so the listed cells are the whole difference.
    CellGrid next = c.shown;
    for (auto [column, cell] : c.changes) next.At(column, 0) = cell;
    std::string out;
    // The result counts cells sent and not bytes.
    EXPECT_EQ(EncodeChanges(&c.shown, next, c.traits, out), static_cast<int>(c.changes.size()));
    EXPECT_EQ(out, c.bytes);
  }
}

// Not even a cursor move or a colour setting may be sent for an unchanged picture.
TEST(EncodeChanges, NothingChangedSendsNothing) {
  const CellGrid g = Filled(80, 25, {0x123456, 0x654321});
  std::string out;
  EXPECT_EQ(EncodeChanges(&g, g, kDirect, out), 0);
  EXPECT_TRUE(out.empty());
}

// The smaller grid holds the same colours, so only its size can be the reason for sending all 4 *
// 3 = 12 cells.
TEST(EncodeChanges, WithoutAPictureOrAtAnotherSizeEveryCellIsSent) {
  const CellGrid next = Filled(4, 3, {0x010203, 0x040506});
  const CellGrid smaller = Filled(3, 3, {0x010203, 0x040506});
  std::string out;
  EXPECT_EQ(EncodeChanges(nullptr, next, kDirect, out), 12);
  out.clear();
  EXPECT_EQ(EncodeChanges(&smaller, next, kDirect, out), 12);
}

// Printing in the last cell can make a terminal scroll. Three of the four cells are sent, and the
// old 9, 9 on the model shows that the corner was not touched.
TEST(EncodeChanges, CanLeaveTheBottomRightCellAlone) {
  const TerminalTraits traits{ColourDepth::Indexed256, CellShape::HalfBlocks, true};
  const CellGrid next = Filled(2, 2, {1, 2});
  std::string out;
  EXPECT_EQ(EncodeChanges(nullptr, next, traits, out), 3);
  ModelTerminal term(Filled(2, 2, {9, 9}), traits.depth);
  term.Play(out);
  EXPECT_EQ(term.Screen().At(1, 1), (Cell{9, 9}));
  // The other cell of the bottom row must still arrive.
  EXPECT_EQ(term.Screen().At(0, 1), (Cell{1, 2}));
}

// Whatever changes, a terminal that showed the old grid shows the new one
// after the bytes; and only the changed cells are sent.
TEST(EncodeChanges, ReplayedOnATerminalGivesTheNewPicture) {
  // The fixed seed gives the same grids on every run, so a failing round can be repeated.
  std::mt19937 rng(7);
  const struct {
    ColourDepth depth;
    // First value that is no longer a colour in this depth; the remainder below keeps all colours
    // under it.
    TermColour range;
  } depths[] = {{ColourDepth::Direct, 1 << 24},
                {ColourDepth::Indexed256, 256},
                {ColourDepth::Indexed16, 16},
                {ColourDepth::Indexed8, 8}};
  for (const auto& d : depths) {
    // Few colours, so that neighbours often share them.
    std::vector<TermColour> colours(5);
    for (auto& c : colours) c = rng() % d.range;
    auto pick = [&] { return colours[rng() % colours.size()]; };
    for (int round = 0; round < 50; ++round) {
      const int w = 1 + rng() % 30, h = 1 + rng() % 12;
      CellGrid shown(w, h);
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) shown.At(c, r) = Cell{pick(), pick()};
      CellGrid next = shown;
      int changed = 0;
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
          if (rng() % 3 == 0) {
            const Cell cell{pick(), pick()};
            // A new pair drawn from so few colours may equal the old one. Such a cell must not be
            // counted, and the comparison has to come before the assignment below.
            changed += !(cell == next.At(c, r));
            next.At(c, r) = cell;
          }
      const TerminalTraits traits{d.depth, CellShape::HalfBlocks, false};
      std::string out;
      EXPECT_EQ(EncodeChanges(&shown, next, traits, out), changed);
      ModelTerminal term(shown, d.depth);
      term.Play(out);
      // Cells that were wrongly left out show up here, because the model still has their old
      // colours.
      ASSERT_EQ(term.Screen(), next) << "depth " << int(d.depth) << " round " << round;

      // This model starts from default cells instead of the old picture, so the second set of
      // bytes cannot lean on what was shown before.
      ModelTerminal fresh(Filled(w, h, {}), d.depth);
      out.clear();
      EncodeChanges(nullptr, next, traits, out);
      fresh.Play(out);
      ASSERT_EQ(fresh.Screen(), next) << "full picture, depth " << int(d.depth);
    }
  }
}

TEST(FrameClock, RetracesStartSeventyTimesASecond) {
  using namespace std::chrono;
  const FrameClock::Clock::time_point origin{seconds(100)};
  const FrameClock clock(origin);
  const auto period = FrameClock::kPeriod;
  // A retrace starting exactly at the given time does not count as the next one.
  EXPECT_EQ(clock.NextRetrace(origin), origin + period);
  EXPECT_EQ(clock.NextRetrace(origin + period - nanoseconds(1)), origin + period);
  EXPECT_EQ(clock.NextRetrace(origin + period), origin + 2 * period) << "one under way has begun";
  // Seventy periods fit into one second, so just after it the next start is the 71st.
  EXPECT_EQ(clock.NextRetrace(origin + seconds(1) + nanoseconds(1)), origin + 71 * period);
  // Before the origin the answer is the origin itself, not an earlier multiple of the period.
  EXPECT_EQ(clock.NextRetrace(origin - seconds(1)), origin);
  EXPECT_NEAR(duration<double>(period).count(), 1.0 / 70, 1e-9);
}

}  // namespace
