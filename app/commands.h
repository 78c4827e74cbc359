// Command codes of the main program. The framework's own keep their
// standard numbers (quit 1, menu 3, close 4, OK 10, cancel 11, yes 12, no 13).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/event.h"

namespace varkel::app {

using Command = std::uint16_t;

inline constexpr Command cmSetup = 100;
inline constexpr Command cmAbout = 102;
inline constexpr Command cmPlayVocSb = 103;
inline constexpr Command cmWavToVoc = 104;
inline constexpr Command cmVocToZvd = 105;
inline constexpr Command cmZvdToVoc = 106;
inline constexpr Command cmDosShell = 109;
inline constexpr Command cmPlayZvdModem = 110;
inline constexpr Command cmPlayWavSb = 111;
inline constexpr Command cmVocToWav = 112;
inline constexpr Command cmPlayVocSpeaker = 113;
inline constexpr Command cmResampleVoc = 114;
inline constexpr Command cmCredits = 115;
inline constexpr Command cmScreenSaver = 116;
inline constexpr Command cmPlayZvdSb = 117;
inline constexpr Command cmPlayZvdSpeaker = 118;
inline constexpr Command cmZvdToWav = 119;
inline constexpr Command cmWavToZvd = 120;
inline constexpr Command cmNotice = 121;
inline constexpr Command cmPlayWavSpeaker = 122;
inline constexpr Command cmPlayWavModem = 123;
inline constexpr Command cmRecordZvdModem = 124;
inline constexpr Command cmOnlineDoc = 128;
inline constexpr Command cmPlayVocModem = 129;
inline constexpr Command cmAnswerCalls = 130;
inline constexpr Command cmDeleteFile = 1000;

// The setup dialog's two extra buttons end its modal run with the
// framework's yes and no.
inline constexpr Command cmAutoClock = 12;
inline constexpr Command cmSpeakerTest = 13;

// The sixteen commands that work on one voice file, in the order of their
// menus, with what the menus show of them. The menu bar is built from this
// table, the status line takes its keys from it, and the file commands'
// own table (app/commands) must list the same commands in the same order.
enum class FileMenu : std::uint8_t { kConvert, kPlay };

struct FileCommandEntry {
  Command command;
  FileMenu menu;
  bool lineBefore;  // a separator line above the entry
  std::string_view text;
  std::uint16_t key;
  std::string_view keyText;  // as shown, "Crtl" included
};

inline constexpr FileCommandEntry kFileCommandEntries[] = {
    {cmZvdToVoc, FileMenu::kConvert, false, "~Z~VD ► VOC", ui::kbF1, "F1"},
    {cmVocToZvd, FileMenu::kConvert, true, "~V~OC ► ZVD", ui::kbF2, "F2"},
    {cmResampleVoc, FileMenu::kConvert, false, "VOC ► ~9~600", ui::kbF3, "F3"},
    {cmVocToWav, FileMenu::kConvert, true, "V~O~C ► WAV", ui::kbF4, "F4"},
    {cmWavToVoc, FileMenu::kConvert, false, "~W~AV ► VOC", ui::kbF5, "F5"},
    {cmWavToZvd, FileMenu::kConvert, true, "W~A~V ► ZVD", ui::kbF6, "F6"},
    {cmZvdToWav, FileMenu::kConvert, false, "ZVD ► ~W~AV", ui::kbF7, "F7"},
    {cmPlayVocSb, FileMenu::kPlay, false, "V~O~C ► SB", ui::kbCtrlF1, "Ctrl-F1"},
    {cmPlayVocSpeaker, FileMenu::kPlay, false, "V~O~C ► SPK", ui::kbCtrlF2, "Crtl-F2"},
    {cmPlayVocModem, FileMenu::kPlay, false, "VO~C~ ► ZyXEL", ui::kbCtrlF3, "Ctrl-F3"},
    {cmPlayZvdSb, FileMenu::kPlay, true, "Z~V~D ► SB", ui::kbCtrlF5, "Crtl-F5"},
    {cmPlayZvdSpeaker, FileMenu::kPlay, false, "ZV~D~ ► SPK", ui::kbCtrlF6, "Ctrl-F6"},
    {cmPlayZvdModem, FileMenu::kPlay, false, "~Z~VD ► ZyXEL", ui::kbCtrlF4, "Crtl-F4"},
    {cmPlayWavSb, FileMenu::kPlay, true, "~W~AV ► SB", ui::kbCtrlF7, "Ctrl-F7"},
    {cmPlayWavSpeaker, FileMenu::kPlay, false, "~W~AV ► SPK", ui::kbCtrlF8, "Ctrl-F8"},
    {cmPlayWavModem, FileMenu::kPlay, false, "~W~AV ► ZyXEL", ui::kbCtrlF9, "Ctrl-F9"},
};

inline constexpr std::size_t kFileCommandCount = std::size(kFileCommandEntries);

// The entry of a file command; a code that is none is a constant-evaluation
// error where a constant is asked for.
constexpr const FileCommandEntry& FileCommandOf(Command c) {
  for (const FileCommandEntry& e : kFileCommandEntries)
    if (e.command == c) return e;
  throw "not a file command";
}

inline constexpr Command kModemGroup[] = {cmPlayZvdModem, cmPlayWavModem, cmPlayVocModem, cmRecordZvdModem,
                                             cmAnswerCalls};
inline constexpr Command kSoundCardGroup[] = {cmPlayVocSb, cmPlayWavSb, cmPlayZvdSb};

constexpr bool IsFileCommand(Command c) {
  for (const FileCommandEntry& e : kFileCommandEntries)
    if (e.command == c) return true;
  return false;
}

}  // namespace varkel::app
