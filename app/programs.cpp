/*
 * Starts other programs and waits for them, suspending the user interface when the child needs the
 * terminal. RunHelperFor and RunDosShell look up the executable, run it, and pass the result to
 * NoteFailure, which shows an error box or stores the out-of-memory code in the session. A program
 * that is not found gets a made-up result, so it takes the same path as a failed start.
 */
#include "app/programs.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "app/helpers.h"
#include "app/texts.h"
#include "ui/application.h"

namespace varkel::app {
namespace {

// While a child owns the terminal, Ctrl-C and Ctrl-\ are meant for it, not
// for the program waiting behind it.
class IgnoreTerminalSignals {
 public:
  IgnoreTerminalSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // The previous handlers are saved in int_ and quit_ for the destructor to put back.
    sigaction(SIGINT, &ignore, &int_);
    sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~IgnoreTerminalSignals() {
    sigaction(SIGINT, &int_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
    // A shell with job control may leave the terminal to another process
    // group; take it back before drawing again.
    if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) != getpgrp()) {
      struct sigaction ignore {}, old {};
      ignore.sa_handler = SIG_IGN;
      // By default SIGTTOU stops a background process that calls tcsetpgrp, and this process is in
      // the background here. Ignoring the signal lets the call go through.
      sigaction(SIGTTOU, &ignore, &old);
      tcsetpgrp(STDIN_FILENO, getpgrp());
      sigaction(SIGTTOU, &old, nullptr);
    }
  }

 private:
  struct sigaction int_ {}, quit_ {};
};

// Looks at whether the program could be started, not at its exit status. Running out of memory
// shows no box here; the code waits in PendingStartError.
void NoteFailure(Session& session, std::string_view name, const ProgramResult& result) {
  if (result.DosError == kDosOk) return;
  if (result.DosError == kDosNoMemory) {
    session.PendingStartError = kDosNoMemory;
    return;
  }
  ErrorBox(StartFailureText(name, result));
}

ProgramResult RunOwningTerminal(const std::string& path, std::string_view banner) {
  auto* app = ui::Application::Current();
  if (app != nullptr) app->Suspend();
  ProgramResult result;
  {
    // The inner block ends before Resume, so the destructor has restored the signals and the
    // foreground group by the time the interface draws again.
    IgnoreTerminalSignals quiet;
    if (!banner.empty()) {
      std::fwrite(banner.data(), 1, banner.size(), stdout);
      std::fputc('\n', stdout);
      // Without the flush the banner could stay in the buffer and appear after the child's own
      // output.
      std::fflush(stdout);
    }
    result = RunProgram(path, {});
  }
  if (app != nullptr) app->Resume();
  return result;
}

}  // namespace

// A program "drowse" that is not found gives " Cannot start drowse:\r not found". Codes without a
// case of their own use the system's text for Errno when there is one.
std::string StartFailureText(std::string_view name, const ProgramResult& result) {
  std::string reason;
  switch (result.DosError) {
    case kDosNotFound: reason = "not found"; break;
    case kDosNoPermission: reason = "not allowed to run it"; break;
    default: reason = result.Errno != 0 ? std::strerror(result.Errno) : "it failed to start";
  }
  return " Cannot start " + std::string(name) + ":\r " + reason;
}

ProgramResult RunHelperFor(Session& session, std::string_view name,
                           const std::vector<std::string>& args, const StartOptions& options,
                           bool owns_terminal) {
  ProgramResult result;
  const auto path = FindHelper(name);
  if (!path) {
    result.DosError = kDosNotFound;
    result.Errno = ENOENT;
  } else if (owns_terminal) {
    auto* app = ui::Application::Current();
    if (app != nullptr) app->Suspend();
    {
      IgnoreTerminalSignals quiet;
      result = RunProgram(*path, args, options);
    }
    if (app != nullptr) app->Resume();
  } else {
    result = RunProgram(*path, args, options);
  }
  NoteFailure(session, name, result);
  // A failure has been noted by now, so callers can act on the result without reporting it again.
  return result;
}

void RunDosShell(Session& session) {
  const char* shell = std::getenv("SHELL");
  // An empty SHELL counts as unset. A shell that is named but not found is reported under its
  // name; /bin/sh is not tried in its place.
  const std::string name = (shell != nullptr && shell[0] != '\0') ? shell : "/bin/sh";
  ProgramResult result;
  if (const auto path = FindOnPath(name)) {
    result = RunOwningTerminal(*path, kShellPrompt);
  } else {
    result.DosError = kDosNotFound;
    result.Errno = ENOENT;
  }
  NoteFailure(session, name, result);
}

void RunScreenSaver(Session& session) {
  RunHelperFor(session, "drowse", {}, {}, /*owns_terminal=*/true);
}

}  // namespace varkel::app
