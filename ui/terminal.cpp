#include "ui/terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/letter_case.h"
#include "platform/output_file.h"
#include "platform/signal_chain.h"

// terminfo; its header defines macros with common names, so it comes last.
#include <curses.h>
#include <term.h>
#undef columns
#undef lines
#undef buttons

namespace varkel::ui {

// ---- Characters

namespace {

// Indexed by the byte itself, so the order of the entries is the mapping.
constexpr std::array<char16_t, 32> kLow = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// Indexed by the byte minus 0x80; the row marks give the byte of each row's first entry.
constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

// 0x7F lies between the two tables and needs its own case. Byte 0xC4, for example, reads
// kHigh[0x44], which is 0x2500, the horizontal line.
char32_t Cp437(std::uint8_t b) {
  if (b < 0x20) return kLow[b];
  if (b < 0x7F) return b;
  if (b == 0x7F) return 0x2302;
  return kHigh[b - 0x80];
}

std::string Cp437Char(std::uint8_t b) {
  std::string out;
  if (b < 0x80) out += static_cast<char>(b);
  else AppendUtf8(out, Cp437(b));
  return out;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b == 3 || b == 13 || b == 10) out += static_cast<char>(b);
    else AppendUtf8(out, Cp437(b));
  }
  return out;
}

char AsciiFallback(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  switch (c) {
    case 0x2500: case 0x2550: case 0x2580: case 0x2584: case 0x25AC: return '-';
    case 0x2502: case 0x2551: case 0x258C: case 0x2590: return '|';
    // Shades and blocks each their own, so that a bar's filled and empty
    // parts and a scroll bar's thumb stay apart.
    case 0x2591: return '.';
    case 0x2592: return ':';
    case 0x2593: return '%';
    case 0x2588: return '#';
    case 0x25A0: return 'o';
    case 0x25BA: case 0x2192: case 0x00BB: return '>';
    case 0x25C4: case 0x2190: case 0x00AB: return '<';
    case 0x25B2: case 0x2191: return '^';
    case 0x25BC: case 0x2193: return 'v';
    case 0x2195: case 0x2194: return '|';
    case 0x2022: case 0x2219: case 0x00B7: return '*';
    case 0x00BD: return '%';
    case 0x00BF: return '?';
    case 0x00A0: return ' ';
    case 0x00FC: return 'u';
    case 0x00E4: return 'a';
    case 0x00F6: return 'o';
    case 0x00DF: return 's';
    default: break;
  }
  if (c >= 0x2500 && c <= 0x257F) return '+';  // remaining box corners and joints
  return '?';
}

// Joints that mix single and double lines, such as 0x2552, have no case and give 0, as does the
// dark shade 0x2593, though AsciiFallback has a character for both.
char LineDrawingLetter(char32_t c) {
  switch (c) {
    case 0x2591: return 'h';                // board of squares
    case 0x2592: return 'a';                // checker board
    case 0x2588: case 0x25A0: return '0';   // solid block
    case 0x2500: case 0x2550: return 'q';
    case 0x2502: case 0x2551: return 'x';
    case 0x250C: case 0x2554: return 'l';
    case 0x2510: case 0x2557: return 'k';
    case 0x2514: case 0x255A: return 'm';
    case 0x2518: case 0x255D: return 'j';
    case 0x251C: case 0x2560: return 't';
    case 0x2524: case 0x2563: return 'u';
    case 0x252C: case 0x2566: return 'w';
    case 0x2534: case 0x2569: return 'v';
    case 0x253C: case 0x256C: return 'n';
    default: return 0;
  }
}

// The lead byte carries the top bits and each following byte six more: 0x2500 becomes E2 94 80.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u32string Utf8ToU32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes the lead byte announces: 0xE2 >> 4 is 14, so two
    // follow. A stray continuation byte, or a lead of 0xF8 and above, gives -1.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n == 0) { out += c; ++i; continue; }
    // The last byte of the sequence is at i + n, so that index must still lie inside the text; a
    // sequence cut off by the end counts as malformed.
    if (n < 0 || i + n >= s.size()) {
      out += U'\uFFFD'; ++i; continue;
    }
    // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for n of 1, 2 or
    // 3.
    char32_t cp = c & (0x3F >> n);
    bool ok = true;
    for (int k = 1; k <= n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Skips the lead byte alone, so that the bytes after it are decoded afresh: E2 41 42 gives
    // U+FFFD, then 'A' and 'B'.
    if (!ok) { out += U'\uFFFD'; ++i; continue; }
    out += cp;
    i += n + 1;
  }
  return out;
}

std::string U32ToUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

std::size_t Utf8SequenceLength(unsigned char lead) {
  return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

char32_t ToUpper(char32_t c) { return varkel::UpperLetter(c); }

bool Utf8Locale() {
  // Worked out on the first call and kept; a later change of locale does not alter the answer.
  static const bool utf8 = [] {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    if (current == nullptr || std::strcmp(current, "C") == 0) std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  }();
  return utf8;
}

// ---- The terminal description

namespace {

// Set by success alone, so a failed SetUpTerminfo can be tried again.
bool terminfo_ready = false;

// tputs hands its bytes to a function without context; they go here.
std::string* tputs_target = nullptr;
// Valid only while Expanded is running, as tputs_target is null at other times.
extern "C" int AppendTerminalByte(int c) {
  tputs_target->push_back(static_cast<char>(c));
  return c;
}

// Null is accepted and gives an empty string, so callers can pass Capability's result straight in.
// The shared target means that two calls must not overlap.
std::string Expanded(const char* s) {
  std::string out;
  if (s == nullptr) return out;
  tputs_target = &out;
  tputs(s, 1, AppendTerminalByte);
  tputs_target = nullptr;
  return out;
}

}  // namespace

bool SetUpTerminfo(int fd, int* status) {
  if (terminfo_ready) return true;
  int err = 0;
  // With a place for the error code, setupterm returns on failure; given a null pointer it would
  // print a message and exit the program.
  const bool ok = setupterm(nullptr, fd, &err) == OK;
  if (status != nullptr) *status = err;
  terminfo_ready = ok;
  return ok;
}

const char* Capability(const char* name) {
  char* s = tigetstr(name);
  // tigetstr answers -1 for a name that is not a string capability and null for one that is
  // absent; an empty string is treated the same way here.
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
  return s;
}

std::string CapabilityBytes(const char* name) { return Expanded(Capability(name)); }

std::string CapabilityBytes(const char* name, int p1, int p2) {
  const char* s = Capability(name);
  return s ? Expanded(tiparm(s, p1, p2)) : std::string();
}

int NumericCapability(const char* name) {
  // tigetnum has two negative answers, -1 for absent and -2 for not numeric; both become -1.
  const int n = tigetnum(name);
  return n < 0 ? -1 : n;
}

bool FlagCapability(const char* name) { return tigetflag(name) > 0; }

bool SpeaksMouse() { return Capability("kmous") != nullptr; }

// ---- Giving the terminal back

std::string TerminalRestoreBytes(bool mouse) {
  std::string out = CapabilityBytes("sgr0");
  if (mouse) {
    out += kMouseReportingOff;
    // The curses library's own mouse mode, with its encoding (SGR reports).
    out += CapabilityBytes("XM", 0);
  }
  out += CapabilityBytes("rmkx");
  out += CapabilityBytes("cnorm");
  out += CapabilityBytes("rmcup");
  return out;
}

namespace {

// Read by the handler: fixed storage and atomics only.
char restore_bytes[512];
std::atomic<std::size_t> restore_length{0};
// True only while restore_bytes and restore_length hold a complete text.
std::atomic<bool> armed{false};
// Meaningful only once restore_fd is no longer negative.
struct termios restore_modes;
std::atomic<int> restore_fd{-1};

varkel::SignalChain end_signals;

extern "C" void EndWithTerminalRestored(int sig, siginfo_t* info, void* context) {
  RestoreTerminalNow();
  // The program ends: the result it was writing must not stay half-made.
  varkel::RemoveWorkingFiles();
  // Must come last, since the process may end in here.
  end_signals.HandOn(sig, info, context);
}

}  // namespace

void InstallTerminalRestore() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  end_signals.Install({SIGINT, SIGTERM, SIGHUP, SIGQUIT}, EndWithTerminalRestored,
                      {SIGINT, SIGTERM, SIGHUP, SIGQUIT});
}

void SaveTerminalModes(int fd) {
  // The descriptor is stored after the modes have been read, so a handler that sees it finds
  // restore_modes filled in.
  if (tcgetattr(fd, &restore_modes) == 0) restore_fd = fd;
}

void RestoreTerminalOnSignal(std::string_view bytes) {
  InstallTerminalRestore();
  // Disarmed before the buffer changes: a signal during the copy then writes nothing, where it
  // could otherwise send a mix of old and new bytes.
  armed = false;
  // Anything beyond the 512 bytes of the buffer is left out.
  const std::size_t n = std::min(bytes.size(), sizeof restore_bytes);
  std::memcpy(restore_bytes, bytes.data(), n);
  restore_length = n;
  armed = n > 0;
}

void RestoreTerminalNow() {
  // Taken once: a second signal finds nothing left to do.
  if (!armed.exchange(false)) return;
  // write and tcsetattr may change errno, which the code interrupted by the signal may be about to
  // read.
  const int saved_errno = errno;
  const std::size_t n = restore_length.load();
  // A write may take only part of the text: after 20 of 60 bytes the next one starts at offset 20.
  // An interrupted write is repeated; any other failure ends the loop, and the modes are still put
  // back.
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = write(STDOUT_FILENO, restore_bytes + done, n - done);
    if (w > 0) done += static_cast<std::size_t>(w);
    else if (!(w < 0 && errno == EINTR)) break;
  }
  // TCSANOW applies the modes at once, without waiting for pending output to drain. This is
  // reached only when armed, so with an empty text the modes stay untouched too.
  if (const int fd = restore_fd.load(); fd >= 0) tcsetattr(fd, TCSANOW, &restore_modes);
  errno = saved_errno;
}

}  // namespace varkel::ui
