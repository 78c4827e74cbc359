/*
 * Builds the texts of the banner, about, credits and notice boxes from a few shared fragments.
 * Each function returns a new string and keeps no state. Lines are joined by carriage returns, and
 * the centring character is put in front of each line that needs it, since it works for one line
 * only. The banner and the about box both start with the two emblem rows and differ in their
 * spacing.
 */
#include "app/texts.h"

namespace varkel::app {
namespace {

constexpr std::string_view kCentre = "\x03";
// Three characters on the screen but seven bytes in UTF-8, so size() does not give the width of an
// emblem row.
constexpr std::string_view kEmblemTop = "▄/▌";
constexpr std::string_view kEmblemBottom = "▀\\▌";
constexpr std::string_view kName = "Varkel Voicefile Utility";
constexpr std::string_view kRights = "Terminal edition, free to share";
constexpr std::string_view kClosing = "Voice files for the ZyXEL modem";

// Takes a string because the rule character "─" is several bytes long and cannot be repeated as a
// single char. A count of zero or less gives an empty string.
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The top emblem row padded with blanks to the length of the bottom row,
// which is the emblem (3 characters) followed by the gap and the name.
std::string EmblemRows(int gap, int trailing) {
  // Counts screen columns: 3 for the emblem, and size() for the name, which is plain ASCII. The
  // banner's gap 2 and trailing 2 give 3 + 2 + 24 + 2 = 31, so the top row gets 28 blanks. Equal
  // widths make centring start both rows in the same column, which keeps the emblem whole.
  const int bottom_length = 3 + gap + static_cast<int>(kName.size()) + trailing;
  std::string top = std::string(kCentre) + std::string(kEmblemTop) +
                    std::string(static_cast<std::size_t>(bottom_length - 3), ' ');
  std::string bottom = std::string(kCentre) + std::string(kEmblemBottom) +
                       std::string(static_cast<std::size_t>(gap), ' ') + std::string(kName) +
                       std::string(static_cast<std::size_t>(trailing), ' ');
  return top + "\r" + bottom;
}

std::string VersionDate() { return "Version " + std::string(kVersion) + ", 23 Mai 1993"; }

}  // namespace

std::string BannerText() {
  std::string t = EmblemRows(2, 2);
  t += "\r" + std::string(kCentre) + "     " + VersionDate();
  t += "\r" + std::string(kCentre) + Repeat("─", 33);
  t += "\r" + std::string(kCentre);
  t += "\r" + std::string(kCentre) + std::string(kRights);
  t += "\r" + std::string(kCentre);
  t += "\r" + std::string(kCentre) + std::string(kClosing);
  return t;
}

std::string AboutText() {
  std::string t = EmblemRows(4, 0);
  t += "\r" + std::string(kCentre) + "      " + VersionDate();
  t += "\r" + std::string(kCentre) + "  " + Repeat("─", 31);
  t += "\r";
  t += "\r" + std::string(kCentre) + std::string(kRights);
  t += "\r\r\r";
  t += "\r" + std::string(kCentre) + std::string(kClosing);
  return t;
}

std::string CreditsText(std::string_view modem_ident, std::string_view modem_ident1) {
  const std::string c(kCentre);
  std::string t = "\r";
  t += c + " ■ The window and menu library \r" + c + "written for this suite\r\r";
  t += c + " ■ The terminal, keyboard and \r" + c + "clock layer of this suite\r\r";
  t += c + " ■ The sound players vplay and \r" + c + "spkplay of this suite\r\r";
  t += c + " ■ ZyXEL Corporation ";
  // The empty test must stay first, as front() on an empty view is undefined. An empty first
  // identification therefore also adds the second line.
  if (modem_ident.empty() || modem_ident.front() != '?') t += "\r" + c + std::string(modem_ident1);
  return t;
}

std::string NoticeText() {
  const std::string c(kCentre);
  // From "Settings:" on, the lines carry no centring character and keep their leading blank at the
  // left edge.
  return "\r" +
         c + "This edition of Varkel runs in any\r" +
         c + "terminal of 80 x 25 or more. It keeps\r" +
         c + "every voice file byte for byte as\r" +
         c + "the old one wrote it.\r"
         "\r"
         " Settings:  ~/.config/varkel/Varkel.Cfg\r"
         " Manual:    About, Online Doc\r"
         "\r"
         " Keep a copy of every\r"
         " recording you cannot\r"
         " afford to lose.";
}

}  // namespace varkel::app
