// The PC keyboard's scan codes for the characters of the US layout, which is
// what the old key codes carry in their high byte.
#include <cstring>

#include "ui/event.h"

namespace varkel::ui {

namespace {
// A character's position plus the row's first scan code gives its key: 'e' is at 2 in kRow2, so
// 0x10 + 2 = 0x12. The shifted row must keep the same order.
const char kRow1[] = "1234567890-=";          // scan 0x02..0x0D
const char kRow1s[] = "!@#$%^&*()_+";
const char kRow2[] = "qwertyuiop[]";          // 0x10..0x1B
const char kRow2s[] = "QWERTYUIOP{}";
const char kRow3[] = "asdfghjkl;'`";          // 0x1E..0x29
const char kRow3s[] = "ASDFGHJKL:\"~";
const char kRow4[] = "\\zxcvbnm,./";          // 0x2B..0x35
const char kRow4s[] = "|ZXCVBNM<>?";

int ScanOf(char c) {
  const char* p;
  // strchr also finds the terminating zero, so the test of c keeps a zero character from getting a
  // scan code.
  if ((p = std::strchr(kRow1, c)) && c) return 0x02 + static_cast<int>(p - kRow1);
  if ((p = std::strchr(kRow1s, c)) && c) return 0x02 + static_cast<int>(p - kRow1s);
  if ((p = std::strchr(kRow2, c)) && c) return 0x10 + static_cast<int>(p - kRow2);
  if ((p = std::strchr(kRow2s, c)) && c) return 0x10 + static_cast<int>(p - kRow2s);
  if ((p = std::strchr(kRow3, c)) && c) return 0x1E + static_cast<int>(p - kRow3);
  if ((p = std::strchr(kRow3s, c)) && c) return 0x1E + static_cast<int>(p - kRow3s);
  if ((p = std::strchr(kRow4, c)) && c) return 0x2B + static_cast<int>(p - kRow4);
  if ((p = std::strchr(kRow4s, c)) && c) return 0x2B + static_cast<int>(p - kRow4s);
  if (c == ' ') return 0x39;
  return 0;
}
}  // namespace

std::uint16_t AltCode(char32_t ch) {
  if (ch >= 'A' && ch <= 'Z') ch += 32;
  // Digits have codes of their own instead of their scan codes: '3' gives 0x7A00.
  if (ch >= '1' && ch <= '9') return static_cast<std::uint16_t>(0x7800 + ((ch - '1') << 8));
  if (ch == '0') return kbAlt0;
  if (ch >= 'a' && ch <= 'z') return static_cast<std::uint16_t>(ScanOf(static_cast<char>(ch)) << 8);
  return 0;
}

// Reverses AltCode, giving letters in upper case. A nonzero low byte means the code carries a
// character, so it is no Alt code.
char AltChar(std::uint16_t code) {
  if (code & 0x00FF) return 0;
  int scan = code >> 8;
  if (scan >= 0x78 && scan <= 0x80) return static_cast<char>('1' + scan - 0x78);
  if (scan == 0x81) return '0';
  for (char c = 'A'; c <= 'Z'; ++c)
    if (ScanOf(static_cast<char>(c + 32)) == scan) return c;
  return 0;
}

std::uint16_t PlainKeyCode(char32_t ch) {
  // Enter, Tab and Backspace must be tested before the control letters, whose range 1 to 26
  // includes them.
  if (ch == '\r' || ch == '\n') return kbEnter;
  if (ch == '\t') return kbTab;
  if (ch == 8 || ch == 127) return kbBack;
  if (ch == 27) return kbEsc;
  // Ctrl-Y is 25: 'y' has scan code 0x15, so the result is 0x1519.
  if (ch >= 1 && ch <= 26) return static_cast<std::uint16_t>((ScanOf(static_cast<char>('a' + ch - 1)) << 8) | ch);
  if (ch < 0x80 && ch >= 0x20) return static_cast<std::uint16_t>((ScanOf(static_cast<char>(ch)) << 8) | ch);
  return 0;
}

}  // namespace varkel::ui
