// What the main program's commands share for the whole run: the settings,
// the current file choice, the probe results, and the slots that the device,
// job and file-command parts of the program fill at start.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "core/status.h"
#include "core/voc.h"
#include "core/wav.h"
#include "core/zvd_info.h"
#include "modem/modem_results.h"
#include "platform/ticks.h"
#include "settings/config.h"

namespace varkel::app {

class ProgressBar;
struct Session;

// A job's work: runs to completion, reports its own failures, and uses the
// bar only when there is one (jobs 11 and up get none).
using WorkProcedure = std::uint16_t (*)(Session& session, ProgressBar* bar);

// Job code to work procedure. A code without one runs nothing.
class JobTable {
 public:
  void Register(std::uint8_t code, WorkProcedure work) { work_[code] = work; }
  WorkProcedure Find(std::uint8_t code) const { return work_[code]; }

 private:
  std::array<WorkProcedure, 256> work_{};
};

// The current choice of the file dialogs.
struct CurrentChoice {
  std::string VocName, ZvdName, WavName;  // full paths, empty when none
  bool VocChosen = false, ZvdChosen = false, WavChosen = false;
};

// Filled by the parts of the program that know the devices; unset, there is
// no modem and no sound card.
struct Devices {
  std::function<void(Session&)> ProbeModem;      // once at start
  std::function<void(Session&)> ReinitModem;     // after setup, on retry
  std::function<bool(Session&)> ProbeSoundCard;  // true: a card plays
};

// The recording dialog's choices, kept for the session.
struct RecordChoice {
  std::vector<int> Devices;  // the modem's own list (AT+VLS=?), asked once
  int Device = 2;            // the telephone line
  bool Silence = true;       // quiet and silence end the recording
};

struct Session {
  settings::Config Settings;
  std::string ConfigPath;  // fixed at start; every write goes there
  CurrentChoice Choice;
  // What the readers found last; refilled by every file choice.
  VocInfo Voc;
  WavInfo Wav;
  ZvdInfo Zvd;
  modem::ModemResults Modem;  // filled by the probe
  Devices Device;
  JobTable Jobs;
  // The outcome of the last conversion of each converter family; 255 after
  // an abort. The file commands decide on it whether to save or play.
  VocConvStatus VocStatus = VocConvStatus::kOk;
  WavConvStatus WavStatus = WavConvStatus::kOk;

  // The handler of the sixteen file commands; unset: the command does nothing.
  std::function<void(Session&, Command)> FileCommand;
  // The delete-files prompt of the File menu, given the mask "*.*".
  std::function<void(Session&, std::string_view mask)> DeleteFiles;
  // The modem playback window for the current ZVD choice, given its title.
  std::function<void(Session&, std::string_view title)> ModemPlayback;
  // The recording from the modem into the given file; true when it holds one.
  std::function<bool(Session&, const std::string& output)> ModemRecording;
  // The answering machine in a window, messages into the current folder.
  std::function<void(Session&)> AnswerCalls;
  RecordChoice Recording;

  // DOS error code of the last program start that ran out of memory (8);
  // the main loop reports it once after the command and clears it.
  int PendingStartError = 0;

  Ticks SaverDeadline = 0;
};

// The parts of the main program built on the shell fill the session's
// slots; main.cpp calls each once at start, before the settings are read.
// Tests of the shell fill the slots with stand-ins instead.
void InstallModem(Session& session);  // app/modem: Devices.ProbeModem, ReinitModem, ModemPlayback, ModemRecording, AnswerCalls
void InstallJobs(Session& session);   // app/jobs: session.Jobs, Devices.ProbeSoundCard
void InstallFiles(Session& session);  // app/commands: FileCommand, DeleteFiles

}  // namespace varkel::app
