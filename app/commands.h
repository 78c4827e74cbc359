// Command codes of the main program. The framework's own keep their
// standard numbers (quit 1, menu 3, close 4, OK 10, cancel 11, yes 12, no 13).
#pragma once

#include <cstdint>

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
inline constexpr Command cmDeleteFile = 1000;

// The setup dialog's two extra buttons end its modal run with the
// framework's yes and no.
inline constexpr Command cmAutoClock = 12;
inline constexpr Command cmSpeakerTest = 13;

// The sixteen commands that work on one voice file.
inline constexpr Command kFileCommands[] = {
    cmPlayVocSb,  cmWavToVoc,       cmVocToZvd,    cmZvdToVoc,    cmPlayZvdModem, cmPlayWavSb,
    cmVocToWav,   cmPlayVocSpeaker, cmResampleVoc, cmPlayZvdSb,   cmPlayZvdSpeaker,
    cmZvdToWav,   cmWavToZvd,       cmPlayWavSpeaker, cmPlayWavModem, cmPlayVocModem};

inline constexpr Command kModemGroup[] = {cmPlayZvdModem, cmPlayWavModem, cmPlayVocModem, cmRecordZvdModem};
inline constexpr Command kSoundCardGroup[] = {cmPlayVocSb, cmPlayWavSb, cmPlayZvdSb};

constexpr bool IsFileCommand(Command c) {
  for (Command f : kFileCommands)
    if (f == c) return true;
  return false;
}

}  // namespace varkel::app
