// Events, the 16-bit key codes of the PC keyboard (scan code in the high
// byte, character in the low byte) and the framework's command numbers.
// Application code compares these old codes; the terminal back end maps
// what the terminal sends onto them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ui/geometry.h"

namespace varkel::ui {

class View;

// Event kinds; also the bits of View::eventMask.
enum : std::uint16_t {
  evNothing = 0x0000,
  evMouseDown = 0x0001,
  evMouseUp = 0x0002,
  evMouseMove = 0x0004,
  evMouseAuto = 0x0008,
  evKeyDown = 0x0010,
  evCommand = 0x0100,
  evBroadcast = 0x0200,

  evMouse = 0x000F,
  evKeyboard = 0x0010,
  evMessage = 0xFF00,
};

// Mouse buttons.
enum : std::uint8_t { mbLeftButton = 0x01, mbRightButton = 0x02 };

// Shift state bits carried with keys.
enum : std::uint8_t { kbShift = 0x03, kbCtrlShift = 0x04, kbAltShift = 0x08 };

struct KeyInfo {
  std::uint16_t code = 0;   // old key code, e.g. 0x3B00 for F1, 0x1C0D for Enter
  char32_t ch = 0;          // the character typed (Unicode), 0 for function keys
  std::uint8_t shift = 0;   // kbShift / kbCtrlShift / kbAltShift
};

struct MouseInfo {
  Point where;                 // absolute screen position
  std::uint8_t buttons = 0;    // buttons held
  bool doubleClick = false;
};

struct MessageInfo {
  std::uint16_t command = 0;
  void* info = nullptr;        // sender, or the view that consumed a cleared event
};

struct Event {
  std::uint16_t what = evNothing;
  KeyInfo key;
  MouseInfo mouse;
  MessageInfo message;

  static Event Key(std::uint16_t code, char32_t ch = 0, std::uint8_t shift = 0) {
    Event e; e.what = evKeyDown; e.key = {code, ch, shift}; return e;
  }
  static Event Command(std::uint16_t cmd, void* info = nullptr) {
    Event e; e.what = evCommand; e.message = {cmd, info}; return e;
  }
  static Event Broadcast(std::uint16_t cmd, void* info = nullptr) {
    Event e; e.what = evBroadcast; e.message = {cmd, info}; return e;
  }
  static Event Mouse(std::uint16_t what, Point where, std::uint8_t buttons = mbLeftButton,
                     bool dbl = false) {
    Event e; e.what = what; e.mouse = {where, buttons, dbl}; return e;
  }
};

// Standard commands. Application commands start at 100.
enum : std::uint16_t {
  cmValid = 0,
  cmQuit = 1,
  cmError = 2,
  cmMenu = 3,
  cmClose = 4,
  cmZoom = 5,
  cmResize = 6,
  cmNext = 7,
  cmPrev = 8,
  cmHelp = 9,
  cmOK = 10,
  cmCancel = 11,
  cmYes = 12,
  cmNo = 13,
  cmDefault = 14,
  cmFileOpen = 800,

  // Broadcasts used inside the framework (numbers outside the application's range).
  cmReceivedFocus = 50,
  cmReleasedFocus = 51,
  cmCommandSetChanged = 52,
  cmScrollBarChanged = 53,
  cmScrollBarClicked = 54,
  cmSelectWindowNum = 55,
  cmListItemSelected = 56,
  cmRecordHistory = 60,
  cmFileFocused = 802,
  cmFileDoubleClicked = 803,
};

// Key codes.
enum : std::uint16_t {
  kbNoKey = 0x0000,
  kbEsc = 0x011B, kbEnter = 0x1C0D, kbTab = 0x0F09, kbShiftTab = 0x0F00,
  kbBack = 0x0E08, kbCtrlBack = 0x0E7F, kbSpace = 0x3920,
  kbUp = 0x4800, kbDown = 0x5000, kbLeft = 0x4B00, kbRight = 0x4D00,
  kbHome = 0x4700, kbEnd = 0x4F00, kbPgUp = 0x4900, kbPgDn = 0x5100,
  kbIns = 0x5200, kbDel = 0x5300,
  kbCtrlLeft = 0x7300, kbCtrlRight = 0x7400, kbCtrlHome = 0x7700, kbCtrlEnd = 0x7500,
  kbCtrlPgUp = 0x8400, kbCtrlPgDn = 0x7600,
  kbF1 = 0x3B00, kbF2 = 0x3C00, kbF3 = 0x3D00, kbF4 = 0x3E00, kbF5 = 0x3F00,
  kbF6 = 0x4000, kbF7 = 0x4100, kbF8 = 0x4200, kbF9 = 0x4300, kbF10 = 0x4400,
  kbF11 = 0x8500, kbF12 = 0x8600,
  kbShiftF1 = 0x5400, kbShiftF10 = 0x5D00,
  kbCtrlF1 = 0x5E00, kbCtrlF2 = 0x5F00, kbCtrlF3 = 0x6000, kbCtrlF4 = 0x6100,
  kbCtrlF5 = 0x6200, kbCtrlF6 = 0x6300, kbCtrlF7 = 0x6400, kbCtrlF8 = 0x6500,
  kbCtrlF9 = 0x6600, kbCtrlF10 = 0x6700,
  kbAltF1 = 0x6800, kbAltF2 = 0x6900, kbAltF3 = 0x6A00, kbAltF10 = 0x7100,
  kbAltA = 0x1E00, kbAltB = 0x3000, kbAltC = 0x2E00, kbAltD = 0x2000, kbAltE = 0x1200,
  kbAltF = 0x2100, kbAltG = 0x2200, kbAltH = 0x2300, kbAltI = 0x1700, kbAltJ = 0x2400,
  kbAltK = 0x2500, kbAltL = 0x2600, kbAltM = 0x3200, kbAltN = 0x3100, kbAltO = 0x1800,
  kbAltP = 0x1900, kbAltQ = 0x1000, kbAltR = 0x1300, kbAltS = 0x1F00, kbAltT = 0x1400,
  kbAltU = 0x1600, kbAltV = 0x2F00, kbAltW = 0x1100, kbAltX = 0x2D00, kbAltY = 0x1500,
  kbAltZ = 0x2C00,
  kbAlt1 = 0x7800, kbAlt9 = 0x8000, kbAlt0 = 0x8100,
};

// Key code of Alt plus a letter or digit; 0 for other characters.
std::uint16_t AltCode(char32_t ch);
// The letter or digit of an Alt key code; 0 when it is none.
char AltChar(std::uint16_t code);
// Key code of a plain ASCII character (scan code and character), as the PC keyboard gives it.
std::uint16_t PlainKeyCode(char32_t ch);

// A set of command numbers, for enabling and disabling groups of commands.
class CommandSet {
 public:
  CommandSet() = default;
  CommandSet(std::initializer_list<std::uint16_t> cmds) { for (auto c : cmds) Add(c); }
  static CommandSet Range(std::uint16_t first, std::uint16_t last) {
    CommandSet s;
    for (unsigned c = first; c <= last; ++c) s.Add(static_cast<std::uint16_t>(c));
    return s;
  }
  void Add(std::uint16_t c) { if (bits_.size() <= c) bits_.resize(c + 1u); bits_[c] = true; }
  void Remove(std::uint16_t c) { if (c < bits_.size()) bits_[c] = false; }
  bool Has(std::uint16_t c) const { return c < bits_.size() && bits_[c]; }
  template <class F> void ForEach(F f) const {
    for (std::size_t c = 0; c < bits_.size(); ++c) if (bits_[c]) f(static_cast<std::uint16_t>(c));
  }

 private:
  std::vector<bool> bits_;
};

}  // namespace varkel::ui
