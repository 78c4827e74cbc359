// The fixed texts of the main program's windows, boxes and console lines.
//
// In the window texts a carriage return breaks the line and character 3 at
// the start of a line centres it.
#pragma once

#include <string>
#include <string_view>

namespace varkel::app {

inline constexpr std::string_view kConfigNotFound =
    " Configuration not found ! \r Now go create a new one ... \r";
inline constexpr std::string_view kInitializing = "Initializing...";
inline constexpr std::string_view kReinitializing = "Re-Initializing...";
inline constexpr std::string_view kNoModemConfigured = "No Modem configured!";
inline constexpr std::string_view kPlayingDisabled = "Internal playing of ZVD-files is disabled !";
inline constexpr std::string_view kRetryModem =
    "  ZyXEL Modem not found\r  or not initialised.\r  Retry initialisation ? ";
inline constexpr std::string_view kOutOfMemory =
    "      Not enough memory for  \r      this action available. \r";
// The console line at start when the sound-card entries will be grey.
inline constexpr std::string_view kNoSoundDevice = "no sound device: ALSA's default cannot be opened";
inline constexpr std::string_view kShellPrompt = "Type exit to return to Varkel...";
inline constexpr std::string_view kFarewell =
    " Have a nice DOS ...... and keep your voice mail safe.";
inline constexpr std::string_view kNoticeTitle = " Notice ";
// The version the banner and the about box show, and --version.
inline constexpr std::string_view kVersion = "3.00";
// The About menu's notice entry; its hot letter is "a".
inline constexpr std::string_view kNoticeEntry = "~A~ Notice";

// The start banner shown for three seconds.
std::string BannerText();
// The text of the about box.
std::string AboutText();
// The credits; the modem's second identification line follows when its
// first one does not begin with "?".
std::string CreditsText(std::string_view modem_ident, std::string_view modem_ident1);
// The text of the notice box.
std::string NoticeText();

}  // namespace varkel::app
