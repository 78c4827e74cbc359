// Recording from the voice modem into a ZVD or RMD file: the AT dialogue
// that puts the modem into voice reception, the DLE-shielded data with the
// modem's events, the stop code, and the closing dialogue. The data goes
// into the file as it arrives, so a recording cut short (a hang-up, a full
// disk, a stop) keeps everything received; one that received nothing
// replaces nothing. Every wait is bounded, the stop too. Who watches (a
// window, a terminal, nobody) is behind RecordHost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "modem/dialogue.h"
#include "platform/output_file.h"
#include "platform/serial.h"

namespace varkel::modem {

// The file a recording goes into: a ZVD header, or the RMD header of the
// converters, then the modem's data. RMD has no CELP: a caller refuses
// that pair before it records.
enum class RecordKind { kZvd, kRmd };

// The kind of a target by its extension (any letter case): ".zvd", ".rmd";
// nullopt for another.
std::optional<RecordKind> RecordKindOf(std::string_view path);

struct RecordSettings {
  RecordKind kind = RecordKind::kZvd;
  std::uint8_t compression = 1;  // the ZVD header byte: 2-bit ADPCM
  int device = 2;                // AT+VLS number; 2 is the telephone line
  int silenceSensitivity = 15;   // AT+VSD sds, 0 to 31; 0 off
  int silenceTime = 70;          // AT+VSD sdi, tenths of a second; 0 off
  bool keepGoing = false;        // quiet and silence do not end it
  std::uint64_t maxBytes = 0;    // the data kept at most; 0 no limit
  // The modem is in a call already, off-hook in voice mode: only the
  // compression, the silence detection and the reception are set up.
  bool inCall = false;
};

// The watching side of a recording.
class RecordHost {
 public:
  virtual ~RecordHost() = default;
  // Asked while data comes: true once the user wants the recording to end.
  virtual bool StopWanted() = 0;
  // The reception began (the modem said CONNECT).
  virtual void Started() {}
  // Data bytes in the file so far.
  virtual void Progress(std::uint64_t bytes) = 0;
  // An event the modem reported (the character after DLE).
  virtual void Event(char code) = 0;
  // Called again and again while the recording waits, at least every
  // kWaitSliceMs: time passes for the screen too.
  virtual void Waiting() {}
  // Puts a recording that holds data in place and names where. This one
  // replaces the target, as a result does; a host that must never
  // overwrite keeps it elsewhere (KeepUnderFreeName).
  virtual bool Keep(OutputFile& out, std::string& keptAs, std::error_code& ec);
};

enum class RecordOutcome {
  kStopped,      // the user ended it
  kCancelled,    // the user ended it during the set-up
  kLimit,        // maxBytes reached
  kModemEvent,   // quiet, silence, busy or dial tone ended it
  kModemEnded,   // the modem ended the data without being asked
  kNoModem,      // nothing answered the first command
  kNoAnswer,     // a set-up command got no answer
  kRefused,      // the modem answered a set-up command with ERROR
  kSetupFailed,  // the line failed before any data came
  kHungUp,       // the line failed during the reception
  kStalled,      // the modem stopped sending during the reception
  kWriteFailed,  // the file could not be written (what was written whole is kept)
};

struct RecordResult {
  RecordOutcome outcome = RecordOutcome::kStopped;
  std::uint64_t bytes = 0;  // data bytes in the file
  char event = 0;           // the event that ended it (kModemEvent)
  std::string command;      // the command without its answer (kNoAnswer, kRefused)
  std::string reason;       // the system's words (line or file failures)
  bool kept = false;        // the file is there with its header and data
  std::string keptAs;       // its name
  bool unstopped = false;   // the modem went on sending after the stop code
  std::uint8_t compression = 1;  // the ZVD header byte of the data
};

// A recording that ended, or was stopped, before a byte of data came: the
// file is not written.
bool NothingRecorded(const RecordResult& result);

// The command sequence before the data, in order.
std::vector<DialogueStep> RecordSetupSteps(const RecordSettings& settings);

// The name of an event: "presumed hang-up", "presumed end of message",
// "busy tone", "dial tone", "DTMF 5"; "event x" for others.
std::string EventName(char code);
// Whether the event ends a recording.
bool EventEnds(char code, bool keepGoing);

// Data bytes per second of a ZVD compression code (0 for an unknown one).
std::uint32_t RecordRate(std::uint8_t compression);

// Records on `com` into `path`, through the output policy: the data goes
// into the working file as it arrives, and that file becomes the target
// (host.Keep) when any data came, however the recording ended: a hang-up,
// a modem that stops sending, or a write failure, which keeps what was
// written whole. Nothing is left when the set-up failed, the file could not
// be created, or no data came; an earlier file of that name stays then.
// After the stop code no more data goes into the file.
RecordResult RecordZvdOnModem(SerialPort& com, const RecordSettings& settings, const std::string& path,
                              RecordHost& host, TargetNames names = TargetNames::kDos);

// The devices the modem lists for AT+VLS=?, in voice mode; the modem is
// back in data mode afterwards. nullopt (with `failed` naming the command)
// when it does not answer.
std::optional<std::vector<int>> QueryModemDevices(SerialPort& com, std::string& failed,
                                                 const WaitHook& waiting = {});

// Keeps `out` as PREFIXnnnnn.EXT in `folder` ("" the current one): the
// number after the highest such name there (any letter case), never over
// an existing file.
bool KeepUnderFreeName(OutputFile& out, const std::string& folder, std::string_view prefix,
                       std::string_view extension, std::string& keptAs, std::error_code& ec);

// The seconds that `bytes` of data hold, with one decimal: "12.5".
std::string SecondsText(std::uint64_t bytes, std::uint8_t compression);

// A device's name for a chooser: "Telco Line" for 2, "int. Speaker" for 16.
std::string DeviceName(int device);

// What a recording's end means to whoever tells of it.
enum class RecordEnding {
  kAsAsked,      // stopped, cancelled, a limit or an event: nothing to tell
  kNoModem,      // no modem, no answer, or the line failed before the data
  kRefused,      // the modem refused a set-up command
  kWriteFailed,  // the file could not be written; what was written whole is kept
  kCutShort,     // the line failed or fell silent during the data, which is kept
  kNothing,      // no data came: nothing is written, an earlier file stays
};

// A result in the words of both places that tell it: the main program's
// message box (lines broken at carriage returns) and a terminal's line
// (without its end). Both are empty when it ended as asked and the modem
// stopped when told.
struct RecordReport {
  RecordEnding ending = RecordEnding::kAsAsked;
  std::string box;
  std::string line;
  // The box is a warning: a modem that went on sending after the stop code,
  // beside a recording that is complete.
  bool warning = false;
};

// `device` names the port in the line, `path` the file in both.
RecordReport ReportRecording(const RecordResult& result, const std::string& device, const std::string& path);

}  // namespace varkel::modem
