// What every program of the suite answers on its command line the same way:
// --help and -h, --version, a usage error, and one table of exit codes.
//
//   if (auto code = cli::AnswerStandardOptions(argc, argv, "zvdlist", kHelp)) return *code;
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varkel::cli {

inline constexpr std::string_view kSuiteVersion = "2.50";

// One table for every program.
enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,    // a wrong command line
  kExitSource = 2,   // a source missing or unreadable
  kExitRefused = 3,  // a source of a kind or rate the program does not take
  kExitWrite = 4,    // the output could not be written; nothing partial is left
};

// The table as --help ends with it (and the manual pages show it).
inline constexpr std::string_view kExitCodeHelp =
    "Exit codes:\n"
    "  0  success\n"
    "  1  wrong command line\n"
    "  2  a source missing or unreadable\n"
    "  3  a source refused (not of a kind or rate the program takes)\n"
    "  4  the output could not be written (nothing partial is left)\n";

// "zvdpack (Varkel) 2.50": the version the program's own banner or about box
// shows; a program without one gives the suite's.
std::string VersionLine(std::string_view program, std::string_view version = kSuiteVersion);

enum class StandardOption { kNone, kHelp, kVersion };

// The first --help, -h or --version among the arguments, up to a "--".
StandardOption FindStandardOption(int argc, const char* const* argv);

// Answers --help (help, then the exit-code table and a program's own codes
// after it) or --version (with the program's version) on standard output.
// Returns the exit code when one of them was given, else nothing.
std::optional<int> AnswerStandardOptions(int argc, const char* const* argv, std::string_view program,
                                         std::string_view help, std::string_view ownExitCodes = {},
                                         std::string_view version = kSuiteVersion);

// A whole decimal number from low to high; false for anything else.
bool ParseNumber(const std::string& s, long low, long high, long& value);

// "program: why" and a pointer to --help on standard error; kExitUsage.
int UsageError(std::string_view program, std::string_view why);

// Standard output flushed; kExitWrite with the reason on standard error when
// that failed (a full disk, a closed pipe), else `code`.
int FinishOutput(std::string_view program, int code);

}  // namespace varkel::cli
