// The text and the terminal, for every program of the suite: the old
// character set (code page 437) and its Unicode glyphs, UTF-8, whether the
// locale shows UTF-8, the letter-case rule of the old system, the terminal
// description (terminfo), mouse reporting, and giving the terminal back when
// a signal ends the program.
//
// Only this unit talks to terminfo outside the framework's curses back end;
// the tools and the screen saver come through it and never include curses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varkel::ui {

// ---- Characters

// The Unicode character of a code page 437 byte; the control bytes 1-31 as
// their glyphs, 0 stays 0.
char32_t Cp437(std::uint8_t byte);
// The UTF-8 form of a code page 437 character, ASCII (control bytes too)
// as it is.
std::string Cp437Char(std::uint8_t byte);
// A string of code page 437 bytes as UTF-8; the centring mark (3), carriage
// return and line feed keep their control meaning.
std::string Cp437ToUtf8(std::string_view bytes);
// The ASCII stand-in for a character outside ASCII, for a terminal whose
// locale is not UTF-8.
char AsciiFallback(char32_t c);
// The letter that stands for a character in the terminal's own line-drawing
// set (terminfo's acsc: 'q' a horizontal line, 'a' the checker board, '0'
// the solid block), or 0 when that set has none like it. Double lines
// become single ones there.
char LineDrawingLetter(char32_t c);

void AppendUtf8(std::string& out, char32_t c);
// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
std::u32string Utf8ToU32(std::string_view s);
std::string U32ToUtf8(std::u32string_view s);
// Bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t Utf8SequenceLength(unsigned char lead);

// The upper case of a letter as the old system's programs made it: a to z,
// and the German ä, ö, ü of code page 437; every other character stays.
char32_t ToUpper(char32_t c);

// True when the locale's characters are UTF-8. A program still in the "C"
// locale takes the user's first, as the terminal shows what that says.
bool Utf8Locale();

// ---- The terminal description

// Reads the description of $TERM for the terminal on `fd` (once per
// process). False when there is none; `status` is setupterm's.
bool SetUpTerminfo(int fd, int* status = nullptr);
// A string capability, or nullptr when the terminal lacks it.
const char* Capability(const char* name);
// The capability's bytes with any padding worked out, empty when it lacks it.
std::string CapabilityBytes(const char* name);
// The capability with its parameters filled in; empty when it lacks it.
std::string CapabilityBytes(const char* name, int p1, int p2 = 0);
int NumericCapability(const char* name);  // -1 when absent
bool FlagCapability(const char* name);

// Mouse reporting with motion events, so that a drag and "any mouse movement"
// are seen; the button-press mode first for terminals without the other.
// Terminfo has no capability for it, only the sign (kmous) that the terminal
// speaks the protocol.
inline constexpr std::string_view kMouseReportingOn = "\x1b[?1000h\x1b[?1003h";
inline constexpr std::string_view kMouseReportingOff = "\x1b[?1003l\x1b[?1000l";
bool SpeaksMouse();

// ---- Giving the terminal back

// The bytes that give the terminal back as the program found it, for a
// screen that took it over: attributes off, mouse reporting off (with
// `mouse`), keypad local, cursor shown, alternate screen left.
std::string TerminalRestoreBytes(bool mouse);

// While a program has taken the terminal over, these bytes are written (and
// the modes saved with SaveTerminalModes put back) when SIGINT, SIGTERM,
// SIGHUP or SIGQUIT ends it; the working files of the output policy go too.
// Handlers already in place run after ours, then the signal ends the program
// as it would have. An empty text stops the
// restore; InstallTerminalRestore puts the handlers in place early (before
// the curses library looks for them) and is called by the first.
void RestoreTerminalOnSignal(std::string_view bytes);
void SaveTerminalModes(int fd);
void InstallTerminalRestore();
// What the handler does; async-signal-safe, for other handlers to call.
void RestoreTerminalNow();

}  // namespace varkel::ui
