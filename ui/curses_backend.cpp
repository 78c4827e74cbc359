// The terminal back end on ncursesw: all terminal quirks live here.
//
// Keys are decoded by terminfo names, never by hard-coded escape sequences,
// except the xterm modifier encodings of F1-F12 and the Ctrl cursor keys,
// which are added with define_key only where terminfo does not know them
// (TERM=screen and friends). Ctrl-Fn is KEY_F(24+n), Shift-Fn KEY_F(12+n),
// Alt-Fn KEY_F(48+n); Alt-letter is ESC followed by the letter, told apart
// from a lone Escape by a short ESC delay. UTF-8 is decided once from the
// locale; without it, lines, shades and blocks come from the terminal's
// line-drawing set where it has them, the rest as ASCII stand-ins.
#include "ui/backend.h"
#include "ui/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <term.h>
#undef lines
#undef columns
#undef buttons

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace varkel::ui {

namespace {

constexpr int kEscDelayMs = 25;

// Our own key numbers for keys that terminfo may not name.
enum : int {
  kCtrlLeft = KEY_MAX + 1, kCtrlRight, kCtrlUp, kCtrlDown, kCtrlHome, kCtrlEnd,
  kCtrlPgUp, kCtrlPgDn,
};

// DOS colour number -> curses colour number.
constexpr short kDosToCurses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
// DOS colour number -> xterm 256-colour index, close to the VGA text colours.
constexpr short kDosTo256[16] = {16, 19, 34, 37, 124, 127, 130, 248,
                                 240, 63, 83, 87, 203, 207, 227, 231};

class CursesBackend : public Backend {
 public:
  CursesBackend() {
    utf8_ = Utf8Locale();
    // Ours before the curses library looks: it then leaves SIGINT and SIGTERM
    // to us, and every end signal gives the terminal back the same way.
    InstallTerminalRestore();
    SaveTerminalModes(STDOUT_FILENO);
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) throw std::runtime_error("cannot open the terminal (is TERM set?)");
    mouse_ = SpeaksMouse();
    set_term(screen_);
    set_escdelay(kEscDelayMs);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    curs_set(0);
    if (has_colors()) {
      start_color();
      colors_ = COLORS;
      pairs_ = COLOR_PAIRS;
    }
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
    mouseinterval(0);
    MouseMode(true);
    DefineKeys();
    if (!utf8_) ReadLineDrawing();
    RestoreTerminalOnSignal(TerminalRestoreBytes(mouse_));
  }

  ~CursesBackend() override {
    RestoreTerminalOnSignal("");
    MouseMode(false);
    endwin();
    delscreen(screen_);
  }

  Point Size() const override { return {COLS, LINES}; }

  bool Read(Event& e, int timeoutMs, bool& resized) override {
    resized = false;
    if (resizePending_) {
      resizePending_ = false;
      resized = true;
      forceAll_ = true;
      return true;
    }
    if (pending_) {
      e = *pending_;
      pending_.reset();
      return true;
    }
    wint_t ch = 0;
    wtimeout(stdscr, timeoutMs);
    int r = wget_wch(stdscr, &ch);
    if (r == ERR) return false;
    if (r == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        resized = true;
        forceAll_ = true;
        return true;
      }
      if (ch == KEY_MOUSE) return Mouse(e);
      return FunctionKey(static_cast<int>(ch), false, e);
    }
    if (ch == 27) {
      // ESC and what follows at once: Alt plus that key.
      wint_t next = 0;
      wtimeout(stdscr, kEscDelayMs);
      int r2 = wget_wch(stdscr, &next);
      if (r2 == ERR) {
        e = Event::Key(kbEsc, 27);
        return true;
      }
      if (r2 == KEY_CODE_YES) {
        if (next == KEY_MOUSE || next == KEY_RESIZE) {
          e = Event::Key(kbEsc, 27);
          Event m;
          if (next == KEY_MOUSE && Mouse(m)) pending_ = m;
          if (next == KEY_RESIZE) resizePending_ = true;
          return true;
        }
        return FunctionKey(static_cast<int>(next), true, e);
      }
      if (next == 27) {
        e = Event::Key(kbEsc, 27);
        pending_ = Event::Key(kbEsc, 27);
        return true;
      }
      if (next == '[' || next == 'O') {
        // A sequence terminfo does not know (its bytes follow at once) is
        // dropped whole instead of being typed as text; alone it is Alt-[ or Alt-O.
        wint_t more = 0;
        wtimeout(stdscr, 5);
        if (wget_wch(stdscr, &more) == OK) {
          if (next == '[') {
            while (more >= 0x20 && more <= 0x3F && wget_wch(stdscr, &more) == OK) {
            }
          }
          return false;
        }
      }
      std::uint16_t code = AltCode(static_cast<char32_t>(next));
      e = Event::Key(code, code ? 0 : static_cast<char32_t>(next), kbAltShift);
      return true;
    }
    return Char(static_cast<char32_t>(ch), e);
  }

  void Flush(const ScreenBuffer& buf) override {
    if (buf.Size() != last_.Size() || forceAll_) {
      last_.Resize(buf.Size());
      for (int y = 0; y < last_.Height(); ++y)
        for (int x = 0; x < last_.Width(); ++x) last_.At(x, y).ch = 0xFFFFFFFF;
      forceAll_ = false;
    }
    int h = std::min(buf.Height(), LINES), w = std::min(buf.Width(), COLS);
    std::vector<cchar_t> run;
    for (int y = 0; y < h; ++y) {
      int x = 0;
      while (x < w) {
        if (buf.At(x, y) == last_.At(x, y)) { ++x; continue; }
        int start = x;
        run.clear();
        while (x < w && !(buf.At(x, y) == last_.At(x, y))) {
          const Cell& c = buf.At(x, y);
          run.push_back(Convert(c));
          last_.At(x, y) = c;
          ++x;
        }
        mvwadd_wchnstr(stdscr, y, start, run.data(), static_cast<int>(run.size()));
      }
    }
    bool show = buf.cursorVisible && buf.cursor.x < w && buf.cursor.y < h;
    if (show) wmove(stdscr, buf.cursor.y, buf.cursor.x);
    if (show != cursorShown_) {
      curs_set(show ? 1 : 0);
      cursorShown_ = show;
    }
    wnoutrefresh(stdscr);
    doupdate();
  }

  void Suspend() override {
    RestoreTerminalOnSignal("");
    MouseMode(false);
    endwin();
  }

  void Resume() override {
    reset_prog_mode();
    clearok(curscr, TRUE);
    forceAll_ = true;
    MouseMode(true);
    curs_set(cursorShown_ ? 1 : 0);
    wrefresh(stdscr);
    RestoreTerminalOnSignal(TerminalRestoreBytes(mouse_));
  }

  void Beep() override { beep(); }

 private:
  void MouseMode(bool on) {
    if (!mouse_) return;
    const std::string_view bytes = on ? kMouseReportingOn : kMouseReportingOff;
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
  }

  void Bind(int key, std::uint16_t code) { keys_[key] = code; }

  // Adds a key that terminfo names (extended names like kPRV5), or its xterm
  // encoding when the terminal description lacks it.
  void BindNamed(const char* capname, const char* xtermSeq, int fallback, std::uint16_t code) {
    if (const char* s = Capability(capname)) {
      int k = key_defined(s);
      if (k > 0) { Bind(k, code); return; }
    }
    if (key_defined(xtermSeq) <= 0) define_key(xtermSeq, fallback);
    Bind(key_defined(xtermSeq) > 0 ? key_defined(xtermSeq) : fallback, code);
  }

  void DefineKeys() {
    Bind(KEY_UP, kbUp); Bind(KEY_DOWN, kbDown); Bind(KEY_LEFT, kbLeft); Bind(KEY_RIGHT, kbRight);
    Bind(KEY_HOME, kbHome); Bind(KEY_END, kbEnd); Bind(KEY_PPAGE, kbPgUp); Bind(KEY_NPAGE, kbPgDn);
    Bind(KEY_IC, kbIns); Bind(KEY_DC, kbDel); Bind(KEY_BACKSPACE, kbBack); Bind(KEY_ENTER, kbEnter);
    Bind(KEY_BTAB, kbShiftTab); Bind(KEY_A1, kbHome); Bind(KEY_C1, kbEnd); Bind(KEY_A3, kbPgUp);
    Bind(KEY_C3, kbPgDn); Bind(KEY_FIND, kbHome); Bind(KEY_SELECT, kbEnd);
    // F1-F10 3B00h..4400h, F11/F12 8500h/8600h; Shift 5400h.., Ctrl 5E00h.., Alt 6800h..
    static const char* const kXtermF[12] = {"P", "Q", "R", "S", "15", "17", "18", "19", "20", "21", "23", "24"};
    for (int n = 1; n <= 12; ++n) {
      bool high = n > 10;
      auto code = [&](int base10, int base11) {
        return static_cast<std::uint16_t>(high ? (base11 + (n - 11)) << 8 : (base10 + n - 1) << 8);
      };
      Bind(KEY_F(n), code(0x3B, 0x85));
      struct Mod { int offset; int xterm; int base10; int base11; } mods[] = {
          {12, 2, 0x54, 0x87}, {24, 5, 0x5E, 0x89}, {48, 3, 0x68, 0x8B}};
      for (const auto& m : mods) {
        Bind(KEY_F(n + m.offset), code(m.base10, m.base11));
        // Where terminfo lacks the modified F-keys, teach ncurses xterm's encoding.
        char seq[16];
        if (n <= 4) std::snprintf(seq, sizeof seq, "\033[1;%d%s", m.xterm, kXtermF[n - 1]);
        else std::snprintf(seq, sizeof seq, "\033[%s;%d~", kXtermF[n - 1], m.xterm);
        if (key_defined(seq) <= 0) define_key(seq, KEY_F(n + m.offset));
      }
    }
    BindNamed("kLFT5", "\033[1;5D", kCtrlLeft, kbCtrlLeft);
    BindNamed("kRIT5", "\033[1;5C", kCtrlRight, kbCtrlRight);
    BindNamed("kHOM5", "\033[1;5H", kCtrlHome, kbCtrlHome);
    BindNamed("kEND5", "\033[1;5F", kCtrlEnd, kbCtrlEnd);
    BindNamed("kPRV5", "\033[5;5~", kCtrlPgUp, kbCtrlPgUp);
    BindNamed("kNXT5", "\033[6;5~", kCtrlPgDn, kbCtrlPgDn);
  }

  bool FunctionKey(int k, bool alt, Event& e) {
    auto it = keys_.find(k);
    if (it == keys_.end()) return false;
    std::uint16_t code = it->second;
    // ESC before F1-F10 is how some terminals send Alt-Fn.
    if (alt && code >= kbF1 && code <= kbF10) code = static_cast<std::uint16_t>(code + 0x2D00);
    e = Event::Key(code, 0, alt ? kbAltShift : 0);
    return true;
  }

  bool Char(char32_t ch, Event& e) {
    if (ch == '\r' || ch == '\n') { e = Event::Key(kbEnter, '\r'); return true; }
    if (ch == '\t') { e = Event::Key(kbTab, '\t'); return true; }
    if (ch == 127 || ch == 8) { e = Event::Key(kbBack, 8); return true; }
    if (ch == 0) { e = Event::Key(0x0300, 0, kbCtrlShift); return true; }  // Ctrl-Space / Ctrl-@
    if (ch < 32) { e = Event::Key(PlainKeyCode(ch), ch, kbCtrlShift); return true; }
    e = Event::Key(PlainKeyCode(ch), ch);
    return true;
  }

  bool Mouse(Event& e) {
    MEVENT m;
    if (getmouse(&m) != OK) return false;
    Point where{m.x, m.y};
    mmask_t b = m.bstate;
    constexpr mmask_t kPress = BUTTON1_PRESSED | BUTTON2_PRESSED | BUTTON3_PRESSED;
    constexpr mmask_t kRelease = BUTTON1_RELEASED | BUTTON2_RELEASED | BUTTON3_RELEASED;
    constexpr mmask_t kClick = BUTTON1_CLICKED | BUTTON2_CLICKED | BUTTON3_CLICKED;
    std::uint8_t which = (b & (BUTTON3_PRESSED | BUTTON3_RELEASED | BUTTON3_CLICKED)) ? mbRightButton : mbLeftButton;
    if (b & BUTTON4_PRESSED) { e = Event::Key(kbUp); return true; }
#ifdef BUTTON5_PRESSED
    if (b & BUTTON5_PRESSED) { e = Event::Key(kbDown); return true; }
#endif
    if (b & (kPress | kClick)) {
      auto now = std::chrono::steady_clock::now();
      bool dbl = where == lastPress_ && now - lastPressTime_ < std::chrono::milliseconds(400);
      lastPress_ = where;
      lastPressTime_ = dbl ? std::chrono::steady_clock::time_point{} : now;
      held_ = which;
      e = Event::Mouse(evMouseDown, where, which, dbl);
      if (b & kClick) {
        pending_ = Event::Mouse(evMouseUp, where, 0);
        held_ = 0;
      }
      return true;
    }
    if (b & kRelease) {
      held_ = 0;
      e = Event::Mouse(evMouseUp, where, 0);
      return true;
    }
    if (b & REPORT_MOUSE_POSITION) {
      e = Event::Mouse(evMouseMove, where, held_);
      return true;
    }
    return false;
  }

  cchar_t Convert(const Cell& c) {
    char32_t ch = c.ch;
    attr_t attrs = A_NORMAL;
    if (ch < 32) ch = ch == 0 ? U' ' : Cp437(static_cast<std::uint8_t>(ch));
    if (!utf8_ && ch >= 0x80) {
      if (const char letter = TerminalLineDrawing(ch)) {
        ch = static_cast<char32_t>(letter);
        attrs |= A_ALTCHARSET;
      } else {
        ch = static_cast<char32_t>(AsciiFallback(ch));
      }
    }
    wchar_t wc[2] = {static_cast<wchar_t>(ch), 0};
    short pair = Pair(c.attr, attrs);
    cchar_t cc;
    setcchar(&cc, wc, attrs, pair, nullptr);
    return cc;
  }

  // The line-drawing letter of a character when the terminal has that glyph;
  // for one it lacks, curses would print its own stand-in, which may be the
  // same '#' for the shades and the block.
  char TerminalLineDrawing(char32_t ch) const {
    const char letter = LineDrawingLetter(ch);
    return letter != 0 && lineDrawing_[static_cast<unsigned char>(letter) & 0x7F] ? letter : 0;
  }

  // Which letters the terminal's line-drawing set holds: the keys of its
  // acsc pairs, when it can switch to that set at all.
  void ReadLineDrawing() {
    const char* acsc = Capability("acsc");
    if (acsc == nullptr || Capability("smacs") == nullptr) return;
    for (std::size_t i = 0; acsc[i] != '\0' && acsc[i + 1] != '\0'; i += 2)
      lineDrawing_[static_cast<unsigned char>(acsc[i]) & 0x7F] = true;
  }

  // The colour pair for a PC attribute, set up on first use.
  short Pair(std::uint8_t attr, attr_t& attrs) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x0F;
    if (colors_ >= 16 && pairs_ > 256) {
      int n = 1 + fg + bg * 16;
      if (!inited_[n]) {
        if (colors_ >= 256) init_pair(static_cast<short>(n), kDosTo256[fg], kDosTo256[bg]);
        else init_pair(static_cast<short>(n), static_cast<short>(kDosToCurses[fg & 7] + (fg & 8)),
                       static_cast<short>(kDosToCurses[bg & 7] + (bg & 8)));
        inited_[n] = true;
      }
      return static_cast<short>(n);
    }
    if (colors_ >= 8 && pairs_ >= 64) {
      // Eight colours: bright foregrounds become bold, bright backgrounds dim.
      if (fg & 8) attrs |= A_BOLD;
      short f = kDosToCurses[fg & 7], g = kDosToCurses[bg & 7];
      int n = g * 8 + (7 - f);  // white on black is pair 0, the terminal's own
      if (n && !inited_[n]) {
        init_pair(static_cast<short>(n), f, g);
        inited_[n] = true;
      }
      return static_cast<short>(n);
    }
    if (fg & 8) attrs |= A_BOLD;
    if ((bg & 7) >= 2 && bg != 4 && bg != 1) attrs |= A_REVERSE;
    return 0;
  }

  SCREEN* screen_ = nullptr;
  bool utf8_ = false;
  bool mouse_ = false;
  int colors_ = 0, pairs_ = 0;
  bool inited_[300] = {};
  bool lineDrawing_[128] = {};
  bool forceAll_ = true;
  bool resizePending_ = false;
  bool cursorShown_ = false;
  ScreenBuffer last_;
  std::unordered_map<int, std::uint16_t> keys_;
  std::optional<Event> pending_;
  std::uint8_t held_ = 0;
  Point lastPress_{-1, -1};
  std::chrono::steady_clock::time_point lastPressTime_;
};

}  // namespace

std::unique_ptr<Backend> MakeCursesBackend() { return std::make_unique<CursesBackend>(); }

}  // namespace varkel::ui
