// Running one of the suite's helper programs from a job: no terminal of its
// own, what it writes kept for the report of a failure.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "platform/process.h"

namespace varkel::app {

struct HelperOutcome {
  ProgramResult result;
  std::string said;  // its standard error, then its standard output
};

// Starts the helper with input from stdin_path, by default /dev/null (a
// question it asks gets "no"), and output kept aside, since it would land on the full-screen
// display; calls while_running about every 20 ms until it ends. A start
// that fails for lack of memory is kept for the report after the command,
// any other is shown at once.
HelperOutcome RunQuietly(Session& session, std::string_view name, const std::vector<std::string>& args,
                         const std::function<void()>& while_running = {},
                         const std::string& stdin_path = "/dev/null");

// The first few non-empty lines of what a helper said, each after a
// carriage return, for a message box.
std::string FirstLines(const std::string& text);

}  // namespace varkel::app
