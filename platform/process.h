// Starting other programs: the helpers of the suite and the user's shell.
//
// Programs are started with posix_spawn and an argument vector, never
// through a shell, so a file name is always exactly one argument. What the
// old command lines did with "<" and ">" is done here by opening the files
// for the child. The outcome of a start is the DOS error code the callers
// know: 0 started, 2 not found, 5 no permission, 8 not enough memory, 1 any
// other failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace varkel {

inline constexpr int kDosOk = 0;
inline constexpr int kDosOther = 1;
inline constexpr int kDosNotFound = 2;
inline constexpr int kDosNoPermission = 5;
inline constexpr int kDosNoMemory = 8;

// The DOS error code for an errno value of a failed start.
int DosErrorFromErrno(int error);

// The suite's helper directories, in search order: <exe dir>/../libexec/varkel
// when installed, then <exe dir> itself (the build tree).
std::vector<std::string> HelperDirectories();

// Finds a helper of the suite by its name: the helper directories, then the
// absolute directories of PATH. Never the current directory. nullopt when
// no executable of that name is found.
std::optional<std::string> FindHelper(std::string_view name);

// Finds a program given by the user (e.g. $SHELL): a name with "/" is taken
// as it is, a bare name is searched on the absolute directories of PATH.
std::optional<std::string> FindOnPath(std::string_view name);

struct StartOptions {
  std::string StdIn;   // file given to the child as standard input; empty: inherit
  std::string StdOut;  // file created as its standard output; empty: inherit
  // Changes to the inherited environment: "NAME=value" sets NAME, a bare
  // "NAME" removes it.
  std::vector<std::string> Environment;
};

// A started child. Move-only; a child still running when its handle dies is
// waited for, so no zombie is left.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // The DOS error code of the start; the child exists only when it is 0.
  int DosError() const { return dosError_; }
  // The errno behind a failed start (0 when it started).
  int Errno() const { return errno_; }
  bool Started() const { return pid_ > 0 || finished_; }

  // Non-blocking: the exit code once the child has ended, else nullopt.
  std::optional<int> Poll();
  // Waits for the end; the exit code, 128 + signal number when killed, or
  // -1 when the child never started.
  int Wait();

 private:
  friend ChildProcess StartProgram(const std::string&, const std::vector<std::string>&,
                                   const StartOptions&);
  static int DecodeStatus(int status);

  pid_t pid_ = -1;
  int dosError_ = kDosOther;
  int errno_ = 0;
  bool finished_ = false;
  int exitCode_ = -1;
};

// Starts the program at path (as found by FindHelper or FindOnPath) with
// args as argv[1..]; argv[0] is the program's path.
ChildProcess StartProgram(const std::string& path, const std::vector<std::string>& args,
                          const StartOptions& options = {});

struct ProgramResult {
  int DosError = kDosOther;  // as ChildProcess::DosError
  int Errno = 0;
  int ExitCode = -1;         // as ChildProcess::Wait
};

// Finds the helper by name, starts it and waits for its end. A helper that
// is not found gives DosError 2.
ProgramResult RunHelper(std::string_view name, const std::vector<std::string>& args,
                        const StartOptions& options = {});

// Starts a program at a known path and waits for its end.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const StartOptions& options = {});

}  // namespace varkel
