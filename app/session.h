// What the main program's commands share for the whole run: the settings,
// the current file choice, the probe results, and the slots that the device,
// job and file-command parts of the program fill when they are built in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "app/config.h"
#include "core/status.h"
#include "core/voc.h"
#include "core/wav.h"
#include "core/zvd_info.h"
#include "platform/ticks.h"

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

// The work procedures of the program, filled before main() by the job
// files themselves (main.cpp copies them into the session), one line each
// beside the procedure:
//   VARKEL_REGISTER_JOB(3, AdpcmVocToZvd);
// (app/jobs is linked whole, so every file there is in the program.)
const JobTable& RegisteredJobs();

struct JobRegistration {
  JobRegistration(std::uint8_t code, WorkProcedure work);
};

#define VARKEL_JOB_CONCAT2(a, b) a##b
#define VARKEL_JOB_CONCAT(a, b) VARKEL_JOB_CONCAT2(a, b)
#define VARKEL_REGISTER_JOB(code, procedure)                                             \
  static const ::varkel::app::JobRegistration VARKEL_JOB_CONCAT(varkel_job_, __LINE__) { \
    code, procedure                                                                      \
  }

// The current choice of the file dialogs.
struct CurrentChoice {
  std::string VocName, ZvdName, WavName;  // full paths, empty when none
  bool VocChosen = false, ZvdChosen = false, WavChosen = false;
};

struct ModemResults {
  bool Found = false;  // answered "OK" to its echo-off command
  bool Voice = false;  // reported voice class 8
  std::string Ident;   // the first identification answer
  std::string Ident1;  // the second one; empty when never received
};

// Filled by the parts of the program that know the devices. Until they are
// built in, there is no modem and no sound card.
struct Devices {
  std::function<void(Session&)> ProbeModem;      // once at start
  std::function<void(Session&)> ReinitModem;     // after setup, on retry
  std::function<bool(Session&)> ProbeSoundCard;  // true: a card plays
};

struct Session {
  Config Settings;
  std::string ConfigPath;  // fixed at start; every write goes there
  CurrentChoice Choice;
  // What the readers found last; refilled by every file choice.
  VocInfo Voc;
  WavInfo Wav;
  ZvdInfo Zvd;
  ModemResults Modem;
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

  // DOS error code of the last program start that ran out of memory (8);
  // the main loop reports it once after the command and clears it.
  int PendingStartError = 0;

  Ticks SaverDeadline = 0;
};

// The parts of the main program built beside it hook themselves in here;
// main.cpp calls each once at start, before the settings are read.
// app/modem and app/files define theirs whenever they are built. app/jobs
// may define InstallJobs (it is linked whole, so that definition replaces
// the empty default) or register each procedure with VARKEL_REGISTER_JOB.
// A library elsewhere that has an Install function announces it with an
// INTERFACE compile definition:
//   target_compile_definitions(varkel_sound INTERFACE VARKEL_INSTALL_SOUND)
void InstallModem(Session& session);  // app/modem: Devices.ProbeModem, ReinitModem
void InstallFiles(Session& session);  // app/files: FileCommand, DeleteFiles, ModemPlayback
void InstallJobs(Session& session);   // app/jobs: session.Jobs; empty by default
void InstallSound(Session& session);  // player/: Devices.ProbeSoundCard

}  // namespace varkel::app
